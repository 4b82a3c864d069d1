/*
 * Settles the parameter fields' texts with one moving index: isDecimalNumber walks the grammar
 * from left to right, and each leave-field check first repairs a leading point, then keeps the
 * text only when its test passes and otherwise returns the fallback.
 */
#include "rules/number_text.h"

#include "rules/silence_threshold.h"
#include "rules/text.h"

namespace velmora
{

bool isDecimalNumber(std::string_view text)
{
    std::size_t i = 0;
    const auto at = [&](char c) { return i < text.size() && text[i] == c; };
    const auto digits = [&] {
        std::size_t n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++n;
        }
        return n;
    };
    while (at(' '))
        ++i;
    if (at('+') || at('-'))
        ++i;
    // Any point makes a mantissa, even with no digits on either side, so "." and "-." pass, while
    // "e5" alone fails.
    bool mantissa = digits() > 0;
    if (at('.')) {
        ++i;
        digits();
        mantissa = true;
    }
    if (!mantissa)
        return false;
    if (at('E') || at('e')) {
        ++i;
        if (at('+') || at('-'))
            ++i;
        digits();
    }
    while (at(' '))
        ++i;
    return i == text.size();
}

std::string leaveFieldText(std::string_view text, std::string_view fallback)
{
    std::string result(text);
    const std::string_view trimmed = trimControls(text);
    // The point is tested on the trimmed text, but the untrimmed text stays when no point leads: "
    // .5" becomes "0.5", while " 5 " stays " 5 ", which still passes because blanks are allowed.
    if (!trimmed.empty() && trimmed.front() == '.')
        result = "0" + std::string(trimmed);
    if (!isDecimalNumber(result))
        result = fallback;
    return result;
}

std::string leaveDecibelFieldText(std::string_view text, double lowest, double highest,
                                  std::string_view fallback)
{
    std::string result(trimControls(text));
    // For "-.5", `number` is 1, so the "0" goes after the minus and the text becomes "-0.5" before
    // it is read.
    const std::size_t number = result.starts_with('-') ? 1 : 0;
    if (result.size() > number && result[number] == '.')
        result.insert(number, "0");
    const auto db = thresholdDecibels(result);
    if (!db || *db < lowest || *db > highest)
        result = fallback;
    return result;
}

} // namespace velmora
