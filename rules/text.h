#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora
{

// Removes leading and trailing characters whose code is at most that of the blank (blanks, tabs,
// line breaks and the other control characters); bytes above 127 stay.
std::string trimmed(std::string_view text);
// The same, as a part of the text.
std::string_view trimControls(std::string_view text);

// Only the letters A to Z are lowered; every other byte stays as it is.
std::string asciiLower(std::string_view text);

// The last part of a path, after its last "/": the file's name.
std::string_view fileNameOf(std::string_view path);
// Only the letters a to z are raised; every other byte stays as it is.
std::string asciiUpper(std::string_view text);

// Reads the whole text as a decimal number with "." as separator, whatever the locale. Empty text,
// anything left over, and infinities or NaN give nothing.
std::optional<long double> readDecimal(std::string_view text);

} // namespace velmora
