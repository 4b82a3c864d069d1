#include "rules/silence_threshold.h"

#include <charconv>
#include <cmath>

namespace velmora
{

std::optional<double> thresholdDecibels(std::string_view text)
{
    std::size_t i = text.starts_with('-') ? 1 : 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            ++digits;
    if (digits == 0 || i != text.size())
        return std::nullopt;
    // Read as the encoder's parser reads it (strtod, correctly rounded).
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string thresholdFilterValue(std::string_view text)
{
    const auto db = thresholdDecibels(text);
    if (db && *db == -40)
        return "0.01";
    return std::string(text) + (db ? "dB" : "");
}

std::optional<double> thresholdLevel(std::string_view text)
{
    const auto db = thresholdDecibels(text);
    if (!db)
        return std::nullopt;
    if (*db == -40)
        return 0.01;
    // The encoder's exp10: exp2 of log2(10) times the exponent.
    return std::exp2(3.32192809488736234787 * (*db / 20));
}

} // namespace velmora
