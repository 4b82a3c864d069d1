/*
 * Small ASCII text helpers: trimming, case changes that leave every byte outside A–Z and a–z as it
 * is, and a strict decimal reader.
 */
#include "batch/text.h"

#include <charconv>
#include <cmath>

namespace velmora
{

namespace
{

bool isBlankOrControl(char c)
{
    // Every byte up to and including space counts, so tabs and newlines are trimmed. Bytes from
    // 128 up are not trimmed, since the cast makes them large.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string trimmed(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlankOrControl(text[first]))
        ++first;
    while (last > first && isBlankOrControl(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string asciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<long double> readDecimal(std::string_view text)
{
    long double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The whole text must be the number: "1.5" gives 1.5. "1.5s", an empty text, "inf" and "nan"
    // give nothing.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace velmora
