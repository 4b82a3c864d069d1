// The real message box behind the dialogs seam, as a person would see it.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace velmora;

namespace
{

// Shows a message through the real seam and hands the box, once on screen, to `look` before
// closing it.
void showMessage(const QString& caption, const QString& text, MessageIcon icon,
                 const std::function<void(QMessageBox*)>& look)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || seen)
            return;
        seen = true;
        look(box);
        box->accept();
    });
    poll.start(10);
    QtDialogs dialogs;
    dialogs.message(nullptr, caption, text, icon);
    EXPECT_TRUE(seen) << "no box shown";
}

// The widget that shows the box's text to the eye.
QLabel* shownText(QMessageBox* box)
{
    const auto* own = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    for (QLabel* label : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label != own && label->isVisible() && !label->text().isEmpty())
            return label;
    return own != nullptr && own->isVisible() ? const_cast<QLabel*>(own) : nullptr;
}

// The shape of Qt's own box for `text`, as the program's error messages look: the box's size
// and where in it the label lies.
struct Shape {
    QSize box;
    QRect label;
};
Shape stockShape(const QString& text)
{
    QMessageBox stock;
    stock.setWindowTitle(QStringLiteral("Error"));
    stock.setTextFormat(Qt::PlainText);
    stock.setText(text);
    stock.setIcon(QMessageBox::Critical);
    stock.setStandardButtons(QMessageBox::Ok);
    stock.show();
    QApplication::processEvents();
    const auto* label = stock.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    return {stock.size(), QRect(label->mapTo(&stock, QPoint(0, 0)), label->size())};
}

} // namespace

TEST(QtDialogs, MessageShowsItsTextPlainWithAnEmptyCaptionKeptEmpty)
{
    const QString text = QStringLiteral("/music/<b>loud</b>.wav\nFile load error! ");
    showMessage(QString(), text, MessageIcon::error, [&](QMessageBox* box) {
        // X11 would put the application's name into an empty title.
        EXPECT_EQ(box->windowTitle(), " ");
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        QLabel* shown = shownText(box);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), text);
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);

        // Qt lays the box out anew for another style, as when the desktop's theme changes.
        std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Windows")));
        box->setStyle(style.get());
        QApplication::processEvents();
        EXPECT_EQ(shownText(box), shown);
        EXPECT_GE(box->layout()->indexOf(shown), 0) << "still in its place";
        box->setStyle(nullptr);
    });
}

TEST(QtDialogs, MessageLinesBreakAtBlanksAndSlashesAndWithinTooLongRuns)
{
    const QFont font = QApplication::font();
    const QFontMetricsF metrics(font);
    const auto fits = [&](const QString& piece) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(piece))) + 1;
    };
    const QString run(30, QLatin1Char('x'));
    const struct {
        const char* name;
        QString text;
        int width;
        QStringList lines;
    } cases[] = {
        {"short", "Please add files at first!", 1000, {"Please add files at first!"}},
        {"line breaks end lines",
         "/music/a.wav\nFile load error! ",
         1000,
         {"/music/a.wav\n", "File load error! "}},
        {"blank lines stay", "a\n\nb\n", 1000, {"a\n", "\n", "b\n", ""}},
        {"a path breaks after a slash",
         "/xxxx/xxxx/xxxx/xxxx",
         fits("/xxxx/xxxx/"),
         {"/xxxx/xxxx/", "xxxx/xxxx"}},
        {"words break at blanks first",
         "Cannot open /xxxx/xxxx.wav now",
         fits("Cannot open /xxxx/"),
         {"Cannot open /xxxx/", "xxxx.wav now"}},
        {"a run longer than a line breaks anywhere",
         run,
         fits(run.left(10)),
         {run.left(10), run.mid(10, 10), run.mid(20)}},
        {"nothing", "", 100, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = messageLines(c.text, font, c.width);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(lines.join(QString()), c.text) << "nothing added, nothing lost";
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), c.width) << line.toStdString();
    }
}

TEST(QtDialogs, ALongPathWrapsWithoutChangingTheText)
{
    // Several hundred characters, a component longer than any line, and characters that a
    // label could take for markup or a shortcut's mark.
    const QString path = QStringLiteral("/home/user/Music/Simon & Garfunkel/<b>Live</b>/") +
                         QString(150, QLatin1Char('f')) + QLatin1Char('/') +
                         QString(20, QLatin1Char('d')) + QStringLiteral("/x").repeated(170) +
                         QStringLiteral("_end.wav");
    ASSERT_GE(path.size(), 500);
    const QString text = QStringLiteral("Cannot open file \"") + path +
                         QStringLiteral("\". No such file or directory.");
    ASSERT_GE(text.size(), 600);
    QApplication::clipboard()->clear();

    showMessage(QStringLiteral("Velmora"), text, MessageIcon::error, [&](QMessageBox* box) {
        // The text as the program knows it, as Ctrl+C copies it and as a screen reader reads it.
        EXPECT_EQ(box->text(), text);
        QTest::keyClick(box->focusWidget() != nullptr ? box->focusWidget() : box, Qt::Key_C,
                        Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), text);
        QAccessibleInterface* boxReader = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(boxReader, nullptr);
        EXPECT_EQ(boxReader->text(QAccessible::Value), text);
        QStringList readTexts;
        for (int i = 0; i < boxReader->childCount(); ++i) {
            QAccessibleInterface* child = boxReader->child(i);
            if (child->role() == QAccessible::StaticText && !child->state().invisible)
                readTexts << child->text(QAccessible::Name);
        }
        EXPECT_EQ(readTexts, QStringList{text});

        // The whole of it on screen: the box within the screen, the text within the box, tall
        // enough for every line, each line a piece of the text.
        QLabel* shown = shownText(box);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), text);
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->width(), screen.width());
        // As wide as Qt's box for a long message of words.
        EXPECT_EQ(
            box->width(),
            stockShape(QStringLiteral("Every word fits on a line. ").repeated(20)).box.width());
        EXPECT_LE(box->height(), screen.height());
        const QRect place(shown->mapTo(box, QPoint(0, 0)), shown->size());
        EXPECT_TRUE(box->rect().contains(place)) << "the text stays inside the box";
        EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()))
            << "every line of it shows";
        const QStringList lines = messageLines(text, shown->font(), shown->width());
        EXPECT_GT(lines.size(), 5);
        EXPECT_EQ(lines.join(QString()), text);
        EXPECT_TRUE(lines.at(1).endsWith(QLatin1Char('/'))) << "a break after a \"/\"";
    });
    EXPECT_EQ(QApplication::clipboard()->text(), text) << "the copy outlives the box";
}

TEST(QtDialogs, AMessageOfWordsTakesTheShapeOfQtsOwnBox)
{
    const QString sentence =
        QStringLiteral("The encoder stopped before it reported any progress. ");
    for (const QString& text :
         {QStringLiteral("Please add files at first!"),
          QStringLiteral("/music/a.wav\nFile load error! "), sentence.repeated(6).trimmed()}) {
        SCOPED_TRACE(text.toStdString());
        const Shape stock = stockShape(text);
        showMessage(QStringLiteral("Error"), text, MessageIcon::error, [&](QMessageBox* box) {
            QLabel* shown = shownText(box);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->mapTo(box, QPoint(0, 0)), stock.label.topLeft());
            EXPECT_EQ(shown->width(), stock.label.width());
            EXPECT_EQ(box->width(), stock.box.width());
            // Qt's label and a text layout measure a line's height alike, to a pixel or two.
            EXPECT_NEAR(shown->height(), stock.label.height(), 2);
            EXPECT_NEAR(box->height(), stock.box.height(), 2);
        });
    }
}
