/*
 * Table-driven tests for four free functions of the number field. leaveFieldText decides what a
 * field keeps when focus leaves it, and isDecimalNumber holds the grammar that decision rests on.
 * numberKeyPasses filters key presses, and limitInsertion trims newly inserted text to a length
 * limit. Each test walks a case array and tags every failure with the input or a short
 * description.
 */
#include "ui/number_edit.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(NumberEdit, LeavingAFieldTable)
{
    // Each text is tried against two fallbacks, so a row whose two expected columns equal the two
    // fallbacks marks a rejected text, and a row equal to the input in both marks a kept one. A
    // leading "." is first completed with "0", so ".5" becomes "0.5", while "." alone yields "0.",
    // which still counts as a number.
    const struct {
        const char* text;
        const char* trim;    // fallback "0.1"
        const char* padding; // fallback "1.000"
    } cases[] = {
        {"", "0.1", "1.000"},
        {".", "0.", "0."},
        {"5.", "5.", "5."},
        {"1.2.3", "0.1", "1.000"},
        {"00.5", "00.5", "00.5"},
        {".5", "0.5", "0.5"},
        {"..", "0.1", "1.000"}, // it first becomes "0..", which is no number
        {".1234", "0.1234", "0.1234"},
        {"12345", "12345", "12345"},
        {" .5", "0.5", "0.5"}, // a pasted blank goes with the leading "."
        {" 5 ", " 5 ", " 5 "}, // blanks around a number stay
        {"abc", "0.1", "1.000"},
        {"1e5", "1e5", "1e5"},
        {"-2", "-2", "-2"},
        {"1,5", "0.1", "1.000"},
        {"\t5", "0.1", "1.000"}, // only blanks may surround the number
    };
    for (const auto& c : cases) {
        // The quotes around the input make blanks and an empty text visible in a failure message.
        EXPECT_EQ(leaveFieldText(c.text, "0.1"), c.trim) << '"' << c.text << '"';
        EXPECT_EQ(leaveFieldText(c.text, "1.000"), c.padding) << '"' << c.text << '"';
    }
}

// From the cases, a number is an optional sign followed by digits with at most one point, and a
// lone "." counts. It may end in an exponent whose sign and digits may be missing, as in "1e+",
// and blanks may surround it but not split it, as "1 2" and "5 ." show.
TEST(NumberEdit, NumberGrammar)
{
    const struct {
        const char* text;
        bool number;
    } cases[] = {
        {"0", true},      {"+1", true},     {"-1.", true},  {"-.5", true},    {".", true},
        {"1E", true},     {"1e+", true},    {"1e-7", true}, {"  12  ", true}, {"1.5E3", true},
        {"", false},      {"+", false},     {"e5", false},  {"+e5", false},   {"1 2", false},
        {"1.2.3", false}, {"1e5.5", false}, {"--1", false}, {"0x10", false},  {"5 .", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDecimalNumber(c.text), c.number) << '"' << c.text << '"';
}

// Digits, the point, Backspace, Tab and keys that carry no text, such as arrows, Home and F1, pass
// even with modifiers. Other characters are blocked, and so is any Ctrl or Alt press that carries
// text. Delete is the exception: X11 sends it with character 127 and it still passes, while
// Ctrl+Backspace is blocked in either form.
TEST(NumberEdit, KeyFilter)
{
    const auto none = Qt::NoModifier;
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool passes;
    } cases[] = {
        {"digit", Qt::Key_7, none, QStringLiteral("7"), true},
        {"keypad digit", Qt::Key_0, Qt::KeypadModifier, QStringLiteral("0"), true},
        {"point", Qt::Key_Period, none, QStringLiteral("."), true},
        {"backspace", Qt::Key_Backspace, none, QStringLiteral("\b"), true},
        {"letter", Qt::Key_A, none, QStringLiteral("a"), false},
        {"minus", Qt::Key_Minus, none, QStringLiteral("-"), false},
        {"comma", Qt::Key_Comma, none, QStringLiteral(","), false},
        {"blank", Qt::Key_Space, none, QStringLiteral(" "), false},
        {"plus", Qt::Key_Plus, Qt::ShiftModifier, QStringLiteral("+"), false},
        {"non-ASCII", Qt::Key_Adiaeresis, none, QStringLiteral("ä"), false},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, QString(QChar(3)), false},
        {"Ctrl+V without text", Qt::Key_V, Qt::ControlModifier, QString(), false},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, QString(QChar(24)), false},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, QString(QChar(26)), false},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, QString(QChar(1)), false},
        {"Ctrl+digit", Qt::Key_5, Qt::ControlModifier, QStringLiteral("5"), false},
        {"Alt+digit", Qt::Key_5, Qt::AltModifier, QStringLiteral("5"), false},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, QString(QChar(127)), false},
        {"Enter", Qt::Key_Return, none, QStringLiteral("\r"), false},
        {"Escape", Qt::Key_Escape, none, QString(QChar(27)), false},
        {"two characters", Qt::Key_unknown, none, QStringLiteral("12"), false},
        {"Tab", Qt::Key_Tab, none, QStringLiteral("\t"), true},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, QString(), true},
        {"left arrow", Qt::Key_Left, none, QString(), true},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, QString(), true},
        {"Delete", Qt::Key_Delete, none, QString(), true},
        {"Delete as X11 sends it", Qt::Key_Delete, none, QString(QChar(127)), true},
        {"Shift+Delete as X11 sends it", Qt::Key_Delete, Qt::ShiftModifier, QString(QChar(127)),
         true},
        {"Ctrl+Delete as X11 sends it", Qt::Key_Delete, Qt::ControlModifier, QString(QChar(127)),
         true},
        {"Ctrl+Backspace as X11 sends it", Qt::Key_Backspace, Qt::ControlModifier,
         QStringLiteral("\b"), false},
        {"Home", Qt::Key_Home, Qt::ShiftModifier, QString(), true},
        {"F1", Qt::Key_F1, none, QString(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberKeyPasses(c.key, c.modifiers, c.text), c.passes) << c.what;
}

// Only characters added beyond the limit are cut, taken from the insertion just before the cursor,
// which moves back by the number cut. For "09.015" with cursor 2, limit 5 and previous length 5,
// one character over is removed before the cursor, giving "0.015" with cursor 1. Text already
// longer than the limit may stay at its previous length or shrink, but never grows.
TEST(NumberEdit, LengthLimitCutsWhatIsInserted)
{
    const struct {
        const char* what;
        const char* text; // after the change
        int cursor;
        int limit;
        int previousLength;
        const char* kept;
        int keptCursor;
    } cases[] = {
        {"typing within the limit", "0.015", 5, 5, 4, "0.015", 5},
        {"typing at the limit", "0.0155", 6, 5, 5, "0.015", 5},
        {"typing in the middle", "09.015", 2, 5, 5, "0.015", 1},
        {"paste is cut to fit", "1234567", 7, 5, 2, "12345", 5},
        {"paste in the middle", "1abcd2", 5, 5, 2, "1abc2", 4},
        {"over-long text takes nothing more", "0.12345", 7, 5, 6, "0.1234", 6},
        {"over-long text may shrink", "0.124", 4, 5, 6, "0.124", 4},
        {"deleting", "1.00", 4, 7, 5, "1.00", 4},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.text);
        // limitInsertion updates both text and cursor through references, so each case works on
        // copies.
        int cursor = c.cursor;
        limitInsertion(text, cursor, c.limit, c.previousLength);
        EXPECT_EQ(text, QString::fromLatin1(c.kept)) << c.what;
        EXPECT_EQ(cursor, c.keptCursor) << c.what;
    }
}
