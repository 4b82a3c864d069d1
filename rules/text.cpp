/*
 * Byte-level text helpers that never consult the locale: trimming, case change of ASCII letters,
 * strict decimal reading and the name part of a path.
 */
#include "rules/text.h"

#include <charconv>
#include <cmath>

namespace velmora
{

namespace
{

bool isBlankOrControl(char c)
{
    // The cast keeps bytes above 127, such as the bytes of UTF-8 letters, from counting as
    // negative and being trimmed.
    return static_cast<unsigned char>(c) <= ' ';
}

// The text with the letters from `first` to `last` moved to the other case; nothing else changes.
std::string otherCase(std::string_view text, char first, char last, char to)
{
    std::string out(text);
    for (char& c : out)
        if (c >= first && c <= last)
            c = static_cast<char>(c - first + to);
    return out;
}

} // namespace

std::string_view trimControls(std::string_view text)
{
    while (!text.empty() && isBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string trimmed(std::string_view text)
{
    return std::string(trimControls(text));
}

std::string asciiLower(std::string_view text)
{
    return otherCase(text, 'A', 'Z', 'a');
}

std::string asciiUpper(std::string_view text)
{
    return otherCase(text, 'a', 'z', 'A');
}

std::optional<long double> readDecimal(std::string_view text)
{
    long double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // ptr must reach the end, so "1.5x" is refused. "inf" and "nan" can be read but fail the
    // finiteness test.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string_view fileNameOf(std::string_view path)
{
    // Only "/" separates the parts, so a path written with "\" is returned whole.
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace velmora
