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

// The key filter of a field that takes a negative number (the silence threshold in dB): that of
// the parameter fields, and a "-" too when it would be the text's first character and its only
// minus. The key replaces the characters from `selectionStart` to `selectionEnd` (both the cursor
// position when nothing is selected) of `fieldText`.
bool signedNumberKeyPasses(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                           const QString& fieldText, int selectionStart, int selectionEnd);

// The text of a dB field after its leave-field check: blanks around it go, since the filter
// writes "dB" right after it; a point that begins the number gets a "0" before it (".5" becomes
// "0.5", "-.5" becomes "-0.5"); a text that is then no dB value (an optional minus, digits, an
// optional point with digits) from `lowest` to `highest` becomes the fallback; any other stays
// as typed.
std::string leaveDecibelFieldText(std::string_view text, double lowest, double highest,
                                  std::string_view fallback);

} // namespace velmora

namespace velmora
{

// The field's length limit as a plain edit control applies it: an insertion that would make the
// text longer than `limit` is cut to fit (its last characters, just before the cursor, go), and
// a text that is already longer, as the leave-field check can make it, takes no further
// characters. `previousLength` is the text's length before the change.
void limitInsertion(QString& text, int& cursor, int limit, int previousLength);

} // namespace velmora
