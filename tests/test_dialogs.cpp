// The real message box behind the dialogs seam, as a person would see it.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

using namespace velmora;

// An empty caption must reach the window as a single space, and text with markup must show
// literally, with the error icon.
TEST(QtDialogs, MessageShowsItsTextPlainWithAnEmptyCaptionKeptEmpty)
{
    // The box exists only while message() runs, so its properties are copied out here for checking
    // afterwards.
    struct Seen {
        QString title, text;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool found = false;
    } seen;
    // message() blocks in the box's own modal loop; this timer fires inside that loop every 10 ms,
    // records the active modal box and accepts it, which is what lets message() return.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        seen = {box->windowTitle(), box->text(), box->textFormat(), box->icon(), true};
        box->accept();
    });
    poll.start(10);

    QtDialogs dialogs;
    // The <b> tags and the newline test that the text is shown as plain text and kept unchanged.
    dialogs.message(nullptr, QString(), QStringLiteral("/music/<b>loud</b>.wav\nFile load error! "),
                    MessageIcon::error);

    ASSERT_TRUE(seen.found);
    // X11 would put the application's name into an empty title.
    EXPECT_EQ(seen.title, " ");
    EXPECT_EQ(seen.text, "/music/<b>loud</b>.wav\nFile load error! ");
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST(QtDialogs, LongRunsGetBreakPointsAtSlashesAndWhereStillTooLong)
{
    // U+200B, the zero-width space, gives the label a place to wrap without showing anything.
    const QString z(QChar(0x200B));
    // In a run longer than longRun, a break follows each "/" that is not last, and any stretch
    // still longer than longRun is cut every longRun characters: "/aaaaaaa/b" at 5 gives "/",
    // break, "aaaaa", break, "aa/", break, "b".
    const struct {
        QString text;
        int longRun;
        QString shown;
    } cases[] = {
        {"/short/path.wav is fine", 40, "/short/path.wav is fine"},
        {"/abc/def/gh", 10, "/" + z + "abc/" + z + "def/" + z + "gh"},
        {"x /abc/def/gh/", 10, "x /" + z + "abc/" + z + "def/" + z + "gh/"},
        {"abcdefghijklmn", 5, "abcde" + z + "fghij" + z + "klmn"},
        {"/aaaaaaa/b", 5, "/" + z + "aaaaa" + z + "aa/" + z + "b"},
        {"a\n/abcdefgh/ij", 6, "a\n/" + z + "abcdef" + z + "gh/" + z + "ij"},
        {"", 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(breakableText(c.text, c.longRun), c.shown) << c.text.toStdString();
}

TEST(QtDialogs, ALongPathWrapsSoThatTheWholeMessageShows)
{
    // 11 + 120 characters of folder, then "/" and 110 + 8 of name, give a 250-character path with
    // no space to wrap at.
    const QString folder = QStringLiteral("/home/user/") + QString(120, QLatin1Char('f'));
    const QString path =
        folder + QLatin1Char('/') + QString(110, QLatin1Char('n')) + QStringLiteral("_end.wav");
    ASSERT_GE(path.size(), 240);
    const QString text = QStringLiteral("Cannot open file \"") + path +
                         QStringLiteral("\". No such file or directory.");
    struct Seen {
        QRect box, label, screen;
        int neededHeight = 0;
        QString shown;
        bool found = false;
    } seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The geometry is read only once the box is visible, when its layout has been made.
        if (box == nullptr || !box->isVisible())
            return;
        // Found by the object name that QMessageBox gives its text label.
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen.found = label != nullptr;
        if (label != nullptr) {
            seen.box = box->geometry();
            seen.label = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
            // The height the text needs at the label's actual width; a label at least this tall
            // clips no line.
            seen.neededHeight = label->heightForWidth(label->width());
            seen.shown = label->text();
        }
        seen.screen = box->screen()->availableGeometry();
        box->accept();
    });
    poll.start(10);

    QtDialogs dialogs;
    dialogs.message(nullptr, QStringLiteral("Velmora"), text, MessageIcon::error);

    ASSERT_TRUE(seen.found);
    EXPECT_LE(seen.box.width(), seen.screen.width());
    EXPECT_LE(seen.label.right(), seen.box.width()) << "the text stays inside the box";
    EXPECT_GE(seen.label.height(), seen.neededHeight) << "every line of it shows";
    QString visible = seen.shown;
    // With the break points removed, what the label shows must equal the original text.
    visible.remove(QChar(0x200B));
    EXPECT_EQ(visible, text) << "nothing but invisible break points added";
}
