// The main window's menu: adding a folder with its sub-folders, Exit, the help page (also on F1)
// and the about box.
#include "ui/p_main.h"

#include "ui/dialogs.h"
#include "ui/help_page.h"
#include "ui/p_about.h"
#include "ui/velmora_application.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace velmora
{

void Tmain::buildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral(" File "));
    file->setObjectName(QStringLiteral("File1"));
    AddFolderTree1 = file->addAction(QStringLiteral("Add Folder with Sub-folders"));
    AddFolderTree1->setObjectName(QStringLiteral("AddFolderTree1"));
    // A shortcut of the window's, as F1 is, so the keyboard reaches it with the menu closed.
    AddFolderTree1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    AddFolderTree1->setShortcutContext(Qt::WindowShortcut);
    addAction(AddFolderTree1);
    connect(AddFolderTree1, &QAction::triggered, this,
            [this] { runGuarded([this] { addFolderTreeClick(); }); });
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    // What became of every file of the last batch; there is none before the first.
    Account1 = file->addAction(QStringLiteral("Batch Account..."));
    Account1->setObjectName(QStringLiteral("Account1"));
    Account1->setEnabled(false);
    connect(Account1, &QAction::triggered, this, [this] { runGuarded([this] { showAccount(); }); });
    file->addSeparator();
    Exit1 = file->addAction(QStringLiteral("Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral(" Help "));
    help->setObjectName(QStringLiteral("Help1"));
    HelpContents1 = help->addAction(QStringLiteral("Help Contents "));
    HelpContents1->setObjectName(QStringLiteral("HelpContents1"));
    HelpContents1->setShortcut(QKeySequence(Qt::Key_F1));
    HelpContents1->setShortcutContext(Qt::WindowShortcut);
    // The shortcut belongs to the window, so F1 works with the menu closed.
    addAction(HelpContents1);
    connect(HelpContents1, &QAction::triggered, this, [this] { HelpContents1Click(); });
    help->addSeparator()->setObjectName(QStringLiteral("N2"));
    About1 = help->addAction(QStringLiteral("About"));
    About1->setObjectName(QStringLiteral("About1"));
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
}

void Tmain::Exit1Click()
{
    close();
}

void Tmain::HelpContents1Click()
{
    dialogs_.openUrl(helpPageUrl());
}

void Tmain::About1Click()
{
    if (about_ != nullptr)
        about_->exec();
}

} // namespace velmora
