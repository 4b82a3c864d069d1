// The main window's bottom panel: the output format, the Process button and the message that
// announces a completed run.
#include "ui/p_main.h"

#include "ui/play_controls.h"

#include "ui/list_preview.h"

#include "rules/product.h"
#include "ui/account_dialog.h"
#include "ui/button_icons.h"
#include "ui/desktop_notification.h"
#include "ui/dialogs.h"
#include "ui/p_progress.h"
#include "ui/velmora_application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <limits>

namespace velmora
{

void Tmain::buildPanel12()
{
    Panel12 = new QWidget(this);
    Panel12->setObjectName(QStringLiteral("Panel12"));
    Panel12->setFixedHeight(299);

    // Blank until the first count.
    label_totalfiles = new QLabel(QStringLiteral("          "), Panel12);
    label_totalfiles->setObjectName(QStringLiteral("label_totalfiles"));
    label_totalfiles->setGeometry(9, 2, 200, 15);

    edit1Field = new QLineEdit(Panel12);
    edit1Field->setObjectName(QStringLiteral("edit1"));
    edit1Field->setAccessibleName(QStringLiteral("Encoder's description of the current file"));
    edit1Field->setGeometry(415, 2, 1, 21);
    // In effect invisible: no frame, and the panel's colour where its one pixel shows.
    edit1Field->setFrame(false);
    QPalette hidden = edit1Field->palette();
    hidden.setColor(QPalette::Base, hidden.color(QPalette::Window));
    hidden.setColor(QPalette::Text, hidden.color(QPalette::Window));
    edit1Field->setPalette(hidden);
    // The probe's description goes in here, up to the probe's own limit of 1 MB; the field's
    // default limit would cut it far sooner.
    edit1Field->setMaxLength(std::numeric_limits<int>::max());
    // Only the probe writes here.
    edit1Field->setAcceptDrops(false);
    // Nobody can see it, so the keyboard never stops on it.
    edit1Field->setFocusPolicy(Qt::NoFocus);

    buildOptions();

    BitBtn1 = new QPushButton(QStringLiteral("   Process"), Panel12);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAccessibleName(QStringLiteral("Process"));
    BitBtn1->setGeometry(325, 251, 155, 42);
    BitBtn1->setIcon(processIcon());
    BitBtn1->setIconSize(QSize(24, 24));
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn1Click(); }); });

    cbk_audioformatconverting = new QCheckBox(QStringLiteral("Audio Format Converting"), Panel12);
    cbk_audioformatconverting->setObjectName(QStringLiteral("cbk_audioformatconverting"));
    cbk_audioformatconverting->setGeometry(521, 264, 168, 19);

    // Unchecked at start: a failed file stops the batch, as it always has.
    cbk_goon = new QCheckBox(QStringLiteral("Go on when a file fails"), Panel12);
    cbk_goon->setObjectName(QStringLiteral("cbk_goon"));
    cbk_goon->setAccessibleName(QStringLiteral("Go on when a file fails"));
    cbk_goon->setGeometry(12, 264, 200, 19);

    cb_audioformat = new QComboBox(Panel12);
    cb_audioformat->setObjectName(QStringLiteral("cb_audioformat"));
    // Qt on Linux announces a drop-down list by its value; other platforms take this name.
    cb_audioformat->setAccessibleName(QStringLiteral("Output format"));
    cb_audioformat->setGeometry(690, 262, 68, 21);
    cb_audioformat->setEditable(false);
    cb_audioformat->setMaxVisibleItems(100);
}

void Tmain::BitBtn1Click()
{
    playControls->stop();
    if (rowCount() == 0) {
        dialogs_.message(this, QStringLiteral("Error"),
                         QString::fromLatin1(product::noFilesMessage), MessageIcon::error);
        return;
    }
    // A value pasted past the fields' key filters, or beyond what the encoder takes, is refused
    // before anything is asked or converted.
    if (const SettingsReading settings = readSettings(fieldTexts()); !settings.settings) {
        dialogs_.message(this, QStringLiteral("Error"),
                         QString::fromLocal8Bit(settings.refusal) + QLatin1Char('.'),
                         MessageIcon::error);
        return;
    }
    if (!browsefolder(QStringLiteral("Select an output folder for output files"), outputfolder_))
        return;
    if (progress_ == nullptr)
        return;
    progress_->Label1->clear();
    progress_->Label2->clear();
    progress_->Gauge1->setValue(0);
    stopflag_ = false;
    // No decoding for the preview competes with the batch.
    preview->setPaused(true);
    struct Resume {
        ListPreview* preview;
        ~Resume() { preview->setPaused(false); }
    } resume{preview};
    // The task bar shows the batch's percentage in the title while it runs.
    const QString title = windowTitle();
    const auto showPercent = [this, title](int percent) {
        setWindowTitle(QString::fromStdString(percentTitle(percent, title.toStdString())));
    };
    showPercent(progress_->Gauge1->value());
    const QMetaObject::Connection percent =
        connect(progress_->Gauge1, &QProgressBar::valueChanged, this, showPercent);
    struct Restore {
        Tmain* main;
        QMetaObject::Connection percent;
        QString title;
        ~Restore()
        {
            QObject::disconnect(percent);
            main->setWindowTitle(title);
        }
    } restore{this, percent, title};
    progress_->exec();
    Account1->setEnabled(true);
    batchEnded(progress_->lastBatch());
}

void Tmain::batchEnded(const BatchRecord& batch)
{
    if (notifiesEnd(batch.seconds, batch.activeAtEnd))
        dialogs_.notify(QString::fromLatin1(product::title),
                        outcomeText(outcomeOf(batch.rows, batch.placed, batch.failures)));
}

void Tmain::Timer_endmsgTimer()
{
    Timer_endmsg->stop();
    if (dialogs_.messageWithDetails(this, QString(), QString::fromLatin1(product::completedMessage),
                                    MessageIcon::exclamation))
        showAccount();
}

void Tmain::showAccount(QWidget* owner)
{
    if (progress_ == nullptr)
        return;
    AccountDialog account(progress_->account(), dialogs_, owner != nullptr ? owner : this);
    account.exec();
}

} // namespace velmora
