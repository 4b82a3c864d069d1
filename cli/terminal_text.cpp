/*
 * Escapes the control bytes of a text one byte at a time so that it can be printed on a terminal.
 * C0 controls and DEL become a backslash letter or a three-digit octal escape, and a two-byte
 * UTF-8 control of the upper half becomes two octal escapes. Every other byte passes through
 * unchanged.
 */
#include "cli/terminal_text.h"

#include <cstdio>

namespace velmora
{

namespace
{

std::string octal(unsigned char byte)
{
    char text[5];
    // Four characters and the terminating zero fit, since a byte is at most 377 in octal, so the
    // escape is never cut short.
    std::snprintf(text, sizeof text, "\\%03o", byte);
    return text;
}

} // namespace

std::string escapedForTerminal(std::string_view text, bool keepLineBreaks)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' && keepLineBreaks) {
            shown += '\n';
        } else if (byte < 0x20 || byte == 0x7f) {
            static constexpr std::string_view named = "\a\b\t\n\v\f\r";
            static constexpr std::string_view letters = "abtnvfr";
            const std::size_t at = named.find(static_cast<char>(byte));
            shown += at == std::string_view::npos ? octal(byte) : std::string{'\\', letters[at]};
        } else if (byte == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // A control character of the upper half, as UTF-8 writes it: some terminals obey
            // U+009B as the start of a control sequence.
            shown += octal(byte) + octal(static_cast<unsigned char>(text[++i]));
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

} // namespace velmora
