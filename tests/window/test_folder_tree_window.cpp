// Adding a folder with its sub-folders through the main window: the menu item, the one message
// naming what could not be read, and the busy window that Cancel stops.
#include "inputs/file_list_logic.h"
#include "inputs/folder_tree.h"
#include "tests/support/batch_windows.h"
#include "tests/support/file_tree.h"
#include "tests/support/folder_access.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace velmora;

using velmora::test::canList;
using velmora::test::Tree;
using velmora::test::WithoutReadingOverride;

namespace
{

class FolderTreeWindow : public ::testing::Test
{
protected:
    test::Windows<> w;
    Tree t;

    // Chooses `folder` in the chooser and adds it through the menu item.
    void addTree(const std::string& folder)
    {
        w.dialogs.folderAnswers.push_back(QString::fromStdString(folder));
        w.main.AddFolderTree1->trigger();
    }
    std::vector<std::pair<std::string, std::string>> rows() const
    {
        std::vector<std::pair<std::string, std::string>> list;
        for (int row = 0; row < w.main.rowCount(); ++row)
            list.emplace_back(w.main.rowText(row).substr(t.root.size()), w.main.rowSubfolder(row));
        return list;
    }
};

} // namespace

TEST_F(FolderTreeWindow, TheMenuItemAddsTheFilesWithTheirSubFolders)
{
    ASSERT_NE(w.main.AddFolderTree1, nullptr);
    EXPECT_EQ(w.main.AddFolderTree1->text(), "Add Folder with Sub-folders");
    EXPECT_EQ(w.main.AddFolderTree1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    EXPECT_TRUE(w.main.actions().contains(w.main.AddFolderTree1)) << "reached with the menu shut";
    // A screen reader finds the item in the File menu under its text.
    auto* fileMenu = w.main.findChild<QMenu*>(QStringLiteral("File1"));
    ASSERT_NE(fileMenu, nullptr);
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(fileMenu);
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (int i = 0; i < menu->childCount(); ++i)
        names << menu->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains(QStringLiteral("Add Folder with Sub-folders")))
        << names.join('|').toStdString();
    for (const char* name : {"a.wav", "s/b.mp3", "s/t/c.flac", "s/skip.txt"})
        t.file(name);

    addTree(t.root);

    const std::vector<std::pair<std::string, std::string>> expected{
        {"a.wav", ""}, {"s/b.mp3", "s"}, {"s/t/c.flac", "s/t"}};
    EXPECT_EQ(rows(), expected);
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_EQ(w.main.findChild<QProgressDialog*>(), nullptr) << "the busy dialog has gone";
    EXPECT_TRUE(w.main.ListView1->updatesEnabled());

    // Rows added otherwise go to the output folder itself; the folder button still stays in its
    // folder.
    w.main.add_file_b(t.root + "s/b.mp3");
    w.dialogs.folderAnswers.push_back(QString::fromStdString(t.root));
    w.main.btn_openfolderClick();
    EXPECT_EQ(w.main.rowCount(), 5);
    EXPECT_EQ(w.main.rowSubfolder(3), "");
    EXPECT_EQ(w.main.rowSubfolder(4), "");
    EXPECT_EQ(w.main.rowText(4), t.root + "a.wav");

    // A cancelled chooser adds nothing.
    w.main.AddFolderTree1->trigger();
    EXPECT_EQ(w.main.rowCount(), 5);
}

// A file that cannot be opened keeps its row, to fail in the batch as that file's failure, and
// the adding goes on; the message names it after the folders.
TEST_F(FolderTreeWindow, UnreadableFoldersAndFilesAreNamedInOneMessageAtTheEnd)
{
    for (const char* name : {"a/one.wav", "a/shut.wav", "k1/x.wav", "k2/y.wav", "z/two.wav"})
        t.file(name);
    ASSERT_EQ(::chmod((t.root + "a/shut.wav").c_str(), 0), 0);
    for (const char* locked : {"k1", "k2"})
        ASSERT_EQ(::chmod((t.root + locked).c_str(), 0), 0);
    {
        const WithoutReadingOverride lowered; // the walk's thread inherits it
        if (canList(t.root + "k1")) {
            for (const char* locked : {"k1", "k2"})
                ::chmod((t.root + locked).c_str(), 0700);
            GTEST_SKIP() << "a folder without permissions can still be read here";
        }
        addTree(t.root);
    }
    for (const char* locked : {"k1", "k2"})
        ::chmod((t.root + locked).c_str(), 0700);

    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{
                          {"a/one.wav", "a"}, {"a/shut.wav", "a"}, {"z/two.wav", "z"}}));
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].text,
              QString::fromStdString("2 folders could not be read:\n" + t.root + "k1/\n" + t.root +
                                     "k2/\n" +
                                     cannotOpenText(t.root + "a/shut.wav", "Permission denied")));
    EXPECT_EQ(w.dialogs.messages[0].owner, &w.main);
}

TEST_F(FolderTreeWindow, AHundredThousandFilesLeaveTheWindowResponsiveAndCancelStops)
{
    constexpr int files = 100000;
    for (int folder = 0; folder < 100; ++folder) {
        const std::string sub = t.folder("f" + std::to_string(folder));
        for (int i = 0; i < files / 100; ++i)
            std::ofstream(sub + std::to_string(i) + ".wav");
    }

    // The longest wait of a main-thread timer while the folder is added.
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer since;
    qint64 longest = 0;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longest = std::max(longest, since.restart()); });
    since.start();
    tick.start();
    addTree(t.root);
    tick.stop();

    EXPECT_EQ(w.main.rowCount(), files);
    EXPECT_EQ(w.main.rowSubfolder(files - 1), "f99");
    EXPECT_LT(longest, 1000) << "ms without the event loop";
    EXPECT_TRUE(w.dialogs.messages.empty());

    // Cancel as soon as the busy dialog is there: the adding stops short of the whole tree.
    w.main.btn_clearClick();
    QTimer cancel;
    cancel.setInterval(1);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* busy = w.main.findChild<QProgressDialog*>(); busy && busy->isVisible()) {
            QTest::keyClick(busy, Qt::Key_Escape);
            cancel.stop();
        }
    });
    cancel.start();
    addTree(t.root);
    EXPECT_FALSE(cancel.isActive()) << "the busy dialog was shown";
    EXPECT_LT(w.main.rowCount(), files);
    EXPECT_TRUE(w.main.ListView1->updatesEnabled());
}
