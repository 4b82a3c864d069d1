#pragma once

#include "batch/batch_account.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velmora
{

class Dialogs;

// The account of a batch: every file of its list with its output as placed, its lengths before
// and after and what became of it, the totals, and the output folder and a CSV copy at hand.
class AccountDialog : public QDialog
{
public:
    AccountDialog(const BatchAccount& account, Dialogs& dialogs, QWidget* parent = nullptr);

    QTreeWidget* table;
    QLabel* totals;
    QPushButton* openFolder;
    QPushButton* saveCsv;
    QPushButton* closeButton;

    void openFolderClick();
    void saveCsvClick();

private:
    const BatchAccount account_;
    Dialogs& dialogs_;
};

} // namespace velmora
