/*
 * Builds the main window: the file list beside Panel13, the waveform strip with its play buttons
 * below, then Panel12 and the menu. It is also the batch's BatchHost, answering row counts, paths,
 * sub-folders and known levels from the list and the preview queue, and turning each control into
 * the settings texts. The ListPreview is made after the controls, since its settings callback
 * reads them, and every mode radio and parameter field tells it of changes.
 */
#include "ui/p_main.h"

#include "ui/list_preview.h"
#include "ui/play_controls.h"
#include "ui/waveform_strip.h"

#include "inputs/file_list_logic.h"
#include "preview/preview_queue.h"
#include "rules/product.h"
#include "ui/button_icons.h"
#include "ui/dialogs.h"
#include "ui/local_text.h"
#include "ui/p_progress.h"
#include "ui/threshold_choice.h"
#include "ui/velmora_application.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmora
{

Tmain::Tmain(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromLatin1(product::caption));
    setFont(windowFont());
    setMinimumSize(810, 480);
    resize(885, 623);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    // The top row takes all spare height; the strip and Panel12 keep their own.
    column->addLayout(top, 1);
    setCentralWidget(central);

    buildFileList();
    // The list takes all spare width; Panel13 keeps its own.
    top->addWidget(ListView1, 1);
    top->addWidget(Panel13);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    waveform = new WaveformStrip(central);
    waveform->setObjectName(QStringLiteral("waveform"));
    strip->addWidget(waveform, 1);
    // The preview is made below; the buttons ask it only when pressed.
    playControls =
        new PlayControls([this] { return preview->selectedForPlayback(); }, *waveform, central);
    strip->addWidget(playControls);
    column->addLayout(strip);
    buildPanel12();
    column->addWidget(Panel12);
    buildMenu();
    setTabOrder();

    // The preview follows every control of the mode and its settings.
    preview = new ListPreview(
        *ListView1, [this] { return fieldTexts(); }, *waveform);
    // A toggle fires for the radio unchecked as well as the one checked, so one click calls
    // settingsChanged twice; the pause timer restarts and the column plans once.
    const auto changed = [this] { preview->settingsChanged(); };
    for (auto* radio : GroupBox2->findChildren<QRadioButton*>())
        connect(radio, &QRadioButton::toggled, this, changed);
    for (auto* field : GroupBox2->findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textChanged, this, [this, field, changed] {
            // The automatic level in the locked field is the preview's own answer, no setting.
            if (field != ed_thresholdField || !cbk_autothreshold->isChecked())
                changed();
        });
    preview->setSelectedThresholdTold(
        [this](const std::string& threshold) { showSelectedThreshold(threshold); });
    preview->setSelectionShown(
        [this](const std::string& path) { playControls->selectionShown(path); });

    Timer_endmsg = new QTimer(this);
    Timer_endmsg->setObjectName(QStringLiteral("Timer_endmsg"));
    // Not single-shot: it fires every 2 ms until something stops it, each tick run through
    // runGuarded.
    Timer_endmsg->setInterval(2);
    connect(Timer_endmsg, &QTimer::timeout, this,
            [this] { runGuarded([this] { Timer_endmsgTimer(); }); });

    FormCreate();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Tmain::setJobs(int requested)
{
    preview->setRequestedJobs(requested);
}

Tmain::~Tmain()
{
    // Before the list goes: playback and the decoding stop, and the list's last signals reach no
    // one.
    playControls->stop();
    // Deleted here, before the list, although the list as its parent would otherwise delete it
    // later.
    delete preview;
    preview = nullptr;
    // Installed in FormCreate; without removing it the application would keep handing events to a
    // window being destroyed.
    qApp->removeEventFilter(this);
}

void Tmain::FormCreate()
{
    // Drops on the list are caught application-wide, before the list sees them.
    ListView1->viewport()->setAcceptDrops(true);
    qApp->installEventFilter(this);

    // Fills the format box from the product's extension list, with the first entry selected.
    for (const std::string& item : splitExtList(product::AudioExtList))
        cb_audioformat->addItem(QString::fromStdString(item));
    cb_audioformat->setCurrentIndex(0);
}

void Tmain::setForms(Tprogress* progress, Tabout* about)
{
    progress_ = progress;
    about_ = about;
    // Without a progress dialog nothing is attached; the about box is still kept.
    if (progress_ == nullptr)
        return;
    progress_->attach(
        *this, ffinfo,
        [this](const QString& text) {
            // An error text from the batch is shown with its details over the progress dialog;
            // when that message returns true, the last batch's account opens over it as well.
            if (dialogs_.messageWithDetails(progress_, QString(), text, MessageIcon::error))
                showAccount(progress_);
        },
        [](const std::function<void()>& handler) { runGuarded(handler); });
}

// --- BatchHost and the settings ---

FieldTexts Tmain::fieldTexts() const
{
    FieldTexts texts;
    texts.mode = mode();
    texts.minimumSound = ed_2option();
    texts.keptSilence = ed_5option();
    texts.threshold = ed_threshold();
    texts.padBegin = ed_beginsec();
    texts.padEnd = ed_endsec();
    texts.padBothBegin = ed_beginsec2();
    texts.padBothEnd = ed_endsec2();
    texts.convertFormat = formatConverting();
    texts.format = audioFormat();
    texts.outputFolder = outputfolder();
    return texts;
}

int Tmain::rowCount() const
{
    return ListView1->topLevelItemCount();
}

std::string Tmain::rowText(int row) const
{
    const QTreeWidgetItem* item = ListView1->topLevelItem(row);
    // Out-of-range rows give an empty path; the path comes from column 0's UserRole, not the shown
    // text.
    return item ? item->data(0, Qt::UserRole).toByteArray().toStdString() : std::string();
}

std::string Tmain::rowSubfolder(int row) const
{
    const QTreeWidgetItem* item = ListView1->topLevelItem(row);
    return item ? item->data(0, subfolderRole).toByteArray().toStdString() : std::string();
}

std::optional<KnownLevels> Tmain::rowLevels(int row) const
{
    const PreviewResult* read = preview->queue().result(rowText(row));
    // Levels count only when the preview has a trace and a stamp for the path; otherwise the batch
    // is told nothing.
    if (read == nullptr || !read->trace || !read->stamp)
        return std::nullopt;
    return KnownLevels{read->trace, *read->stamp};
}

QLineEdit& Tmain::edit1()
{
    return *edit1Field;
}

void Tmain::enableEndTimer()
{
    Timer_endmsg->start();
}

Mode Tmain::mode() const
{
    // radio_all is not in the table: when none of these six is checked the answer is trimAll.
    const std::pair<const QRadioButton*, Mode> radios[] = {
        {radio_begin, Mode::trimBegin},   {radio_end, Mode::trimEnd},
        {radio_beginend, Mode::trimBoth}, {radio_begin2, Mode::padBegin},
        {radio_end2, Mode::padEnd},       {radio_all2, Mode::padBoth}};
    for (const auto& [radio, mode] : radios) {
        if (radio->isChecked())
            return mode;
    }
    return Mode::trimAll;
}

std::string Tmain::ed_2option() const
{
    return local8(ed_2optionField->text());
}
std::string Tmain::ed_5option() const
{
    return local8(ed_5optionField->text());
}
std::string Tmain::ed_threshold() const
{
    // The field's text is combined with the Default and Automatic boxes through thresholdWay and
    // thresholdSetting.
    return thresholdSetting(thresholdWay(cb3->isChecked(), cbk_autothreshold->isChecked()),
                            local8(ed_thresholdField->text()));
}
std::string Tmain::ed_beginsec() const
{
    return local8(ed_beginsecField->text());
}
std::string Tmain::ed_endsec() const
{
    return local8(ed_endsecField->text());
}
std::string Tmain::ed_beginsec2() const
{
    return local8(ed_beginsec2Field->text());
}
std::string Tmain::ed_endsec2() const
{
    return local8(ed_endsec2Field->text());
}
bool Tmain::goOnWhenAFileFails() const
{
    return cbk_goon->isChecked();
}

bool Tmain::formatConverting() const
{
    return cbk_audioformatconverting->isChecked();
}
std::string Tmain::audioFormat() const
{
    return local8(cb_audioformat->currentText());
}
std::string Tmain::outputfolder() const
{
    // Unlike the other fields, which use the local 8-bit encoding, the folder goes through QFile's
    // file-name encoding.
    return QFile::encodeName(outputfolder_).toStdString();
}

} // namespace velmora
