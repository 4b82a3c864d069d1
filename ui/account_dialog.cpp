/*
 * Builds a dialog that lists a finished batch's files in a table with their lengths, state and
 * reason, shows the account's totals line, and offers to open the output folder or save the
 * account as CSV. The constructor fills every row once from the BatchAccount copy it keeps in
 * account_. The two click handlers read that same account later and go through the Dialogs object
 * for opening the folder, asking for a save path and reporting errors.
 */
#include "ui/account_dialog.h"

#include "analysis/silence_plan.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace velmora
{

namespace
{

QString local(const std::string& text)
{
    // Decodes with the locale's 8-bit encoding and passes the length, so the whole std::string is
    // taken rather than stopping at a first null byte.
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QString length(double seconds)
{
    // Negative seconds leave the cell empty; zero and up are formatted by lengthText.
    return seconds >= 0 ? QString::fromStdString(lengthText(seconds)) : QString();
}

} // namespace

AccountDialog::AccountDialog(const BatchAccount& account, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), table(new QTreeWidget(this)), totals(new QLabel(this)),
      openFolder(new QPushButton(QStringLiteral("Open Output Folder"), this)),
      saveCsv(new QPushButton(QStringLiteral("Save as CSV..."), this)),
      closeButton(new QPushButton(QStringLiteral("Close"), this)), account_(account),
      dialogs_(dialogs)
{
    setObjectName(QStringLiteral("account"));
    setWindowTitle(QStringLiteral("Batch account"));
    resize(1000, 420);

    table->setObjectName(QStringLiteral("accountTable"));
    table->setAccessibleName(QStringLiteral("Files of the batch"));
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Output"),
                            QStringLiteral("Before"), QStringLiteral("After"),
                            QStringLiteral("State"), QStringLiteral("Reason")});
    // One row per file, in the account's order; the reason joins message and detail with a single
    // space and is repeated as column 5's tooltip so long text can be read whole.
    for (const FileOutcome& file : account_.files) {
        QString reason = local(file.message);
        if (!file.detail.empty())
            reason += QStringLiteral(" ") + local(file.detail);
        auto* row = new QTreeWidgetItem(
            table, {local(file.input), local(file.output), length(file.secondsBefore),
                    length(file.secondsAfter), QString::fromLatin1(stateName(file.state)), reason});
        row->setToolTip(0, local(file.input));
        // The Output tooltip names the trash path when one is recorded, otherwise it repeats the
        // output path.
        if (!file.trashPath.empty())
            row->setToolTip(1, QStringLiteral("The file it replaced is in the trash: ") +
                                   local(file.trashPath));
        else
            row->setToolTip(1, local(file.output));
        row->setToolTip(5, reason);
        // Before and After hold lengths, right-aligned so their digits line up.
        for (int column : {2, 3})
            row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Paths lose their middle, so that the file's name stays in sight.
    table->setTextElideMode(Qt::ElideMiddle);
    // Only the first five columns get a width; the sixth, Reason, is left to the header.
    const int widths[] = {250, 250, 70, 70, 80};
    for (int column = 0; column < 5; ++column)
        table->header()->resizeSection(column, widths[column]);

    totals->setObjectName(QStringLiteral("accountTotals"));
    totals->setTextFormat(Qt::PlainText);
    totals->setWordWrap(true);
    totals->setText(QString::fromStdString(accountTotals(account_)));

    openFolder->setObjectName(QStringLiteral("openFolder"));
    saveCsv->setObjectName(QStringLiteral("saveCsv"));
    closeButton->setObjectName(QStringLiteral("closeAccount"));
    // With no output folder there is nothing to open, so the button starts disabled.
    openFolder->setEnabled(!account_.outputFolder.empty());
    closeButton->setDefault(true);
    // The lambdas use this as context, so the connections end when the dialog is destroyed.
    connect(openFolder, &QPushButton::clicked, this, [this] { openFolderClick(); });
    connect(saveCsv, &QPushButton::clicked, this, [this] { saveCsvClick(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(openFolder);
    buttons->addWidget(saveCsv);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(totals);
    layout->addLayout(buttons);
    setTabOrder(table, openFolder);
    setTabOrder(openFolder, saveCsv);
    setTabOrder(saveCsv, closeButton);
}

void AccountDialog::openFolderClick()
{
    dialogs_.openUrl(QUrl::fromLocalFile(local(account_.outputFolder)));
}

void AccountDialog::saveCsvClick()
{
    // The suggested name sits in the output folder, or in the home directory when the account has
    // none; for example, /music/out gives /music/out/batch-account.csv.
    const QString folder =
        account_.outputFolder.empty() ? QDir::homePath() : local(account_.outputFolder);
    const auto chosen = dialogs_.saveFile(this, QStringLiteral("Save the batch account"),
                                          folder + QStringLiteral("/batch-account.csv"),
                                          QStringLiteral("CSV files (*.csv)"));
    // A cancelled prompt writes nothing.
    if (!chosen)
        return;
    QSaveFile file(*chosen);
    const std::string csv = accountCsv(account_);
    // QSaveFile replaces the target only on commit, so a failed open, a short write or a failed
    // commit leaves any existing file as it was and shows one error with the path and Qt's reason.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) !=
            static_cast<qint64>(csv.size()) ||
        !file.commit()) {
        dialogs_.message(this, QString(),
                         QStringLiteral("The account could not be saved:\n") + *chosen +
                             QLatin1Char('\n') + file.errorString(),
                         MessageIcon::error);
    }
}

} // namespace velmora
