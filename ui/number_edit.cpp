#include "ui/number_edit.h"

#include "rules/number_text.h"

#include <algorithm>

namespace velmora
{

bool numberKeyPasses(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    const bool chord = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_Backspace)
        return !(modifiers & Qt::ControlModifier); // Ctrl+Backspace types code 127
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return true; // moves the focus; no character reaches the field
    // Delete edits the field and types nothing, though X11 hands it the text code 127.
    if (key == Qt::Key_Delete)
        return true;
    // A control chord on a character key types a control character (Ctrl+C is code 3, ...).
    if (chord && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return false;
    if (text.isEmpty())
        return true;
    if (chord || text.size() != 1)
        return false;
    const QChar c = text.front();
    return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool signedNumberKeyPasses(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                           const QString& fieldText, int selectionStart, int selectionEnd)
{
    const bool chord = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (text != QLatin1String("-") || chord)
        return numberKeyPasses(key, modifiers, text);
    return selectionStart == 0 && !fieldText.mid(selectionEnd).contains(QLatin1Char('-'));
}

} // namespace velmora

namespace velmora
{

void limitInsertion(QString& text, int& cursor, int limit, int previousLength)
{
    const int room = std::max(limit, previousLength);
    if (text.size() <= room || text.size() <= previousLength)
        return;
    const int excess = std::min<int>(static_cast<int>(text.size()) - room, cursor);
    text.remove(cursor - excess, excess);
    cursor -= excess;
}

} // namespace velmora
