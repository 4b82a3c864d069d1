#pragma once

#include "rules/ffinfo.h"
#include "rules/time_left.h"
#include "ui/batch_host.h"

#include <QList>
#include <QMainWindow>
#include <QString>

#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace velmora
{

class Dialogs;
class Tabout;
class Tprogress;
class ListPreview;
class PlayControls;
class WaveformStrip;
struct ThresholdControls;

// The main window: the job's file list, the modes and their parameters, the output format, the
// Process button and the menu. It is the batch's host: the batch reads the list and the settings
// from its controls as they are at that moment.
class Tmain : public QMainWindow, public BatchHost
{
    Q_OBJECT
public:
    explicit Tmain(Dialogs& dialogs, QWidget* parent = nullptr);
    ~Tmain() override;

    // The progress dialog that Process shows and the about box; created after the window.
    void setForms(Tprogress* progress, Tabout* about);
    Tprogress* progress() const { return progress_; }
    Tabout* about() const { return about_; }

    // BatchHost
    int rowCount() const override;
    std::string rowText(int row) const override;
    std::string rowSubfolder(int row) const override;
    std::optional<KnownLevels> rowLevels(int row) const override;
    QLineEdit& edit1() override;
    bool stopflag() const override { return stopflag_; }
    // The facts that the last batch left about the file it worked on last.
    const Tffinfo& batchFfinfo() const { return ffinfo; }
    void setStopflag(bool value) override { stopflag_ = value; }
    void enableEndTimer() override;
    bool goOnWhenAFileFails() const override;
    // How many files the batch converts at once, as asked on the command line (0: the default);
    // the preview decodes as many.
    void setJobs(int requested);
    // The files and folders named on the command line, listed as a drop and the folder button
    // list them; the names that do not exist are said in one message.
    void openNames(const std::vector<std::string>& names);

    // The settings, read from the controls
    FieldTexts fieldTexts() const override;
    Mode mode() const;
    std::string ed_2option() const;
    std::string ed_5option() const;
    std::string ed_threshold() const;
    std::string ed_beginsec() const;
    std::string ed_endsec() const;
    std::string ed_beginsec2() const;
    std::string ed_endsec2() const;
    bool formatConverting() const;
    std::string audioFormat() const;
    std::string outputfolder() const;

    // The file list
    QTreeWidget* ListView1;
    WaveformStrip* waveform;    // the selected file's waveform with the cuts
    ListPreview* preview;       // the "After" column and the waveform's data
    PlayControls* playControls; // "Play" and "Play cuts" beside the waveform
    QWidget* Panel12;
    QWidget* Panel13;
    QPushButton* btn_add;
    QToolButton* btn_openfolder;
    QPushButton* btn_remove;
    QPushButton* btn_clear;
    QLabel* label_totalfiles;

    // The modes and their parameters. The edits carry a "Field" suffix because the names alone
    // are the settings' texts (fieldTexts).
    QGroupBox* GroupBox2;
    QRadioButton* radio_begin;
    QRadioButton* radio_end;
    QRadioButton* radio_beginend;
    QRadioButton* radio_all;
    QRadioButton* radio_begin2;
    QRadioButton* radio_end2;
    QRadioButton* radio_all2;
    QLineEdit* ed_2optionField;
    QLineEdit* ed_5optionField;
    QLineEdit* ed_beginsecField;
    QLineEdit* ed_endsecField;
    QLineEdit* ed_beginsec2Field;
    QLineEdit* ed_endsec2Field;
    QLineEdit* ed_thresholdField; // silence threshold, dB
    QCheckBox* cb1;
    QCheckBox* cb2;
    QCheckBox* cb3;               // "Default" beside the threshold
    QCheckBox* cbk_autothreshold; // "Automatic": each file's own threshold

    // Output format, start and completion
    QLineEdit* edit1Field; // one pixel wide: the probe's text buffer
    QPushButton* BitBtn1;
    QCheckBox* cbk_audioformatconverting;
    QComboBox* cb_audioformat;
    QCheckBox* cbk_goon; // "Go on when a file fails"
    QTimer* Timer_endmsg;

    // MainMenu1
    QAction* Account1;       // the last batch's account
    QAction* AddFolderTree1; // "Add Folder with Sub-folders"
    QAction* Exit1;
    QAction* HelpContents1;
    QAction* About1;

    // Handlers
    void add_file_b(const std::string& path); // throws FileOpenError after appending the row
    void add_file_b(const std::string& path, const std::string& subfolder);
    void btn_addClick();
    // The last batch's account, over `owner` (this window when null).
    void showAccount(QWidget* owner = nullptr);
    void btn_openfolderClick();
    // Adds every audio file below a chosen folder, each row keeping its sub-folder for the output.
    // The folders are walked by a worker while a Cancel-able busy dialog keeps the window alive.
    void addFolderTreeClick();
    bool dragAppMessage(QObject* target, QEvent* event); // true: handled
    void btn_removeClick();
    void btn_clearClick();
    void ListView1Change();
    void ListView1KeyDown(int key);
    bool browsefolder(const QString& title, QString& folder);
    // The folder whose files the folder entries add, as the person chose it; nothing when
    // cancelled or not a folder.
    std::optional<std::string> chooseFolderToScan();
    int selectedIndex() const; // -1 when no row is selected

    void ed_2optionExit();
    void ed_5optionExit();
    void ed_beginsecExit();
    void ed_endsecExit();
    void ed_beginsec2Exit();
    void ed_endsec2Exit();
    void ed_thresholdExit();
    void cb1Click();
    void cb2Click();
    void cb3Click();
    void cbk_autothresholdClick();

    void BitBtn1Click();
    void Timer_endmsgTimer();
    // After a batch: a long one that ended while the person was elsewhere is told on the desktop.
    void batchEnded(const BatchRecord& batch);

    void Exit1Click();
    void HelpContents1Click();
    void About1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A row's output sub-folder, beside its path in Qt::UserRole.
    static constexpr int subfolderRole = Qt::UserRole + 1;

    // Space and Escape for playback; true when the key was taken.
    bool playKey(QObject* watched, const QKeyEvent& key);

    void FormCreate();
    void buildFileList();
    void buildOptions();
    void buildPanel12();
    void buildMenu();
    void setTabOrder();
    QLineEdit* numberField(const char* name, const QString& text, int limit, const QRect& at,
                           const QString& accessibleName);
    QList<QRadioButton*> radios() const; // the seven modes, in keyboard order
    void keepCheckedRadioTabStop();
    void fieldExit(QLineEdit* field, const char* fallback);
    void setThresholdControls(const ThresholdControls& controls);
    // The preview tells the selected file's threshold; the locked field shows the automatic one.
    void showSelectedThreshold(const std::string& threshold);
    void setFieldText(QLineEdit* field, const QString& text);
    void selectRow(int row);

    Dialogs& dialogs_;
    Tprogress* progress_ = nullptr;
    Tffinfo ffinfo; // the facts about the file being processed, for the batch
    Tabout* about_ = nullptr;
    QString outputfolder_;
    bool stopflag_ = false;
};

} // namespace velmora
