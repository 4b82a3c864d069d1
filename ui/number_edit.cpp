#include "ui/number_edit.h"

#include "batch/silence_threshold.h"
#include "ui/file_list_logic.h"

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
    if (!trimmed.empty() && trimmed.front() == '.')
        result = "0" + std::string(trimmed);
    if (!isDecimalNumber(result))
        result = fallback;
    return result;
}

bool signedNumberKeyPasses(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                           const QString& fieldText, int selectionStart, int selectionEnd)
{
    const bool chord = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (text != QLatin1String("-") || chord)
        return numberKeyPasses(key, modifiers, text);
    return selectionStart == 0 && !fieldText.mid(selectionEnd).contains(QLatin1Char('-'));
}

std::string leaveDecibelFieldText(std::string_view text, double lowest, double highest,
                                  std::string_view fallback)
{
    std::string result(trimControls(text));
    const std::size_t number = result.starts_with('-') ? 1 : 0;
    if (result.size() > number && result[number] == '.')
        result.insert(number, "0");
    const auto db = thresholdDecibels(result);
    if (!db || *db < lowest || *db > highest)
        result = fallback;
    return result;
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
