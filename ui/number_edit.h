#pragma once

#include "rules/number_text.h"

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

// The key filter of a field that takes a negative number (the silence threshold in dB): that of
// the parameter fields, and a "-" too when it would be the text's first character and its only
// minus. The key replaces the characters from `selectionStart` to `selectionEnd` (both the cursor
// position when nothing is selected) of `fieldText`.
bool signedNumberKeyPasses(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                           const QString& fieldText, int selectionStart, int selectionEnd);

} // namespace velmora

namespace velmora
{

// The field's length limit as a plain edit control applies it: an insertion that would make the
// text longer than `limit` is cut to fit (its last characters, just before the cursor, go), and
// a text that is already longer, as the leave-field check can make it, takes no further
// characters. `previousLength` is the text's length before the change.
void limitInsertion(QString& text, int& cursor, int limit, int previousLength);

} // namespace velmora
