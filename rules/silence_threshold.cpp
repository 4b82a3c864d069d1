/*
 * Moves the silence threshold between the field's dB text, a number, and the linear level that
 * silenceremove compares with.
 */
#include "rules/silence_threshold.h"

#include <charconv>
#include <cmath>
#include <cstdio>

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
    // A lone "-" or "." has no digit and is refused. A leading "+" is refused too.
    if (digits == 0 || i != text.size())
        return std::nullopt;
    // Read as the encoder's parser reads it (strtod, correctly rounded).
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

Threshold thresholdAt(double decibels)
{
    char buffer[32];
    // -47.46 rounds to -47.5 and is written "-47.5". Reading that text back keeps the text and the
    // value equal.
    std::snprintf(buffer, sizeof buffer, "%.1f", std::round(decibels * 10) / 10);
    const std::string text = buffer;
    return Threshold{false, text, thresholdDecibels(text).value_or(decibels)};
}

double thresholdLevel(const Threshold& threshold)
{
    // -40 returns the literal 0.01, the level that the commands write for the default.
    if (threshold.decibels == -40)
        return 0.01;
    // The encoder's exp10: exp2 of log2(10) times the exponent.
    return std::exp2(3.32192809488736234787 * (threshold.decibels / 20));
}

} // namespace velmora
