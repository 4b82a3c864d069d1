#pragma once

#include <QString>
#include <Qt>

#include <string>
#include <string_view>

namespace velmora
{

// The key filter of the parameter fields: true when the key may reach the field. Backspace, "."
// and the digits pass; so do keys that type nothing (arrows, Home, Delete, Tab, F1). Every other
// character, control characters included, is discarded, so Ctrl+C/V/X/Z do nothing.
bool numberKeyPasses(int key, Qt::KeyboardModifiers modifiers, const QString& text);

// A decimal number with "." as its point: blanks, an optional sign, digits, an optional "." with
// digits, an optional exponent, blanks. A digit or the "." must come before the exponent.
bool isDecimalNumber(std::string_view text);

// The field's text after the leave-field check: a leading "." (after trimming) gets a "0" in
// front; a text that is then not a number becomes the fallback; any other text stays as typed.
std::string leaveFieldText(std::string_view text, std::string_view fallback);

} // namespace velmora

namespace velmora
{

// The field's length limit as a plain edit control applies it: an insertion that would make the
// text longer than `limit` is cut to fit (its last characters, just before the cursor, go), and
// a text that is already longer, as the leave-field check can make it, takes no further
// characters. `previousLength` is the text's length before the change.
void limitInsertion(QString& text, int& cursor, int limit, int previousLength);

} // namespace velmora
