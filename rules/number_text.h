#pragma once

// The parameter fields' texts as their leave-field check settles them: what the window's fields
// hold and what the terminal's options are held to.

#include <string>
#include <string_view>

namespace velmora
{

// A decimal number with "." as its point: blanks, an optional sign, digits, an optional "." with
// digits, an optional exponent, blanks. A digit or the "." must come before the exponent.
bool isDecimalNumber(std::string_view text);

// The field's text after the leave-field check: a leading "." (after trimming) gets a "0" in
// front; a text that is then not a number becomes the fallback; any other text stays as typed.
std::string leaveFieldText(std::string_view text, std::string_view fallback);

// The text of a dB field after its leave-field check: blanks around it go, since the filter
// writes "dB" right after it; a point that begins the number gets a "0" before it (".5" becomes
// "0.5", "-.5" becomes "-0.5"); a text that is then no dB value (an optional minus, digits, an
// optional point with digits) from `lowest` to `highest` becomes the fallback; any other stays
// as typed.
std::string leaveDecibelFieldText(std::string_view text, double lowest, double highest,
                                  std::string_view fallback);

} // namespace velmora
