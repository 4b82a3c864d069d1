// The real message box behind the dialogs seam, as a person would see it.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace velmora;

TEST(QtDialogs, MessageShowsItsTextPlainWithAnEmptyCaptionKeptEmpty)
{
    struct Seen {
        QString title, text;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool found = false;
    } seen;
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
    dialogs.message(nullptr, QString(), QStringLiteral("/music/<b>loud</b>.wav\nFile load error! "),
                    MessageIcon::error);

    ASSERT_TRUE(seen.found);
    // X11 would put the application's name into an empty title.
    EXPECT_EQ(seen.title, " ");
    EXPECT_EQ(seen.text, "/music/<b>loud</b>.wav\nFile load error! ");
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}
