/*
 * Drives the main window, the progress dialog and the about box through real Qt events and checks
 * their state with GoogleTest. Each fixture test builds its own window wired to scripted dialogs.
 * Queued file and folder answers stand in for the choosers, and messages, filters, folder requests
 * and opened URLs are recorded for the checks. A second script replaces the application's general
 * error display for the fixture's lifetime, so errors from adding files land there instead of in
 * the window's own dialogs. Helpers create files in a temporary folder, simulate drags, focus
 * losses and Tab walks, and read rows, size cells and the count label back.
 */
#include "inputs/file_list_logic.h"
#include "tests/support/accessible_tree.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/help_page.h"
#include "ui/p_about.h"
#include "ui/p_main.h"
#include "ui/p_progress.h"
#include "ui/play_controls.h"
#include "ui/velmora_application.h"
#include "ui/waveform_strip.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>

#include <sys/stat.h>

// Declares the printer inside the namespace that holds QString, so GoogleTest finds it by
// argument-dependent lookup and shows a failing QString as quoted text rather than raw bytes.
// toStdString converts to UTF-8, so names with non-ASCII letters print readably.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace velmora;
using velmora::test::ScriptedDialogs;
namespace fs = std::filesystem;

namespace
{

// Routes the application's general error display to a script for the test's lifetime.
class ErrorDisplay
{
public:
    ScriptedDialogs shown;
    // The running application must be a VelmoraApplication, since the cast gives null for any
    // other type. previous_ is read through app_ in this list, which works only because app_ is
    // declared before previous_: members initialise in declaration order, not in the order written
    // here.
    ErrorDisplay() : app_(qobject_cast<VelmoraApplication*>(qApp)), previous_(app_->dialogs())
    {
        app_->setDialogs(&shown);
    }
    // Puts back whatever display was installed before, so the swap is undone even when a test
    // stops early on an ASSERT. Two nested ErrorDisplay objects unwind in reverse order.
    ~ErrorDisplay() { app_->setDialogs(previous_); }

private:
    VelmoraApplication* app_;
    Dialogs* previous_;
};

// Members are built in declaration order and destroyed in reverse. The scripted dialogs and the
// swapped error display exist before main is built and outlive it, and progress and about are
// built from main, so they follow it. GoogleTest makes a new fixture for each test, so no window
// state carries from one test to the next.
class MainWindow : public ::testing::Test
{
protected:
    // Answers the window's own choosers from queued answers and records its messages, filters,
    // folder requests and opened URLs. errors.shown gets only what goes through the
    // application-wide error display.
    ScriptedDialogs dialogs;
    ErrorDisplay errors;
    Tmain main{dialogs};
    Tprogress progress{&main};
    Tabout about{dialogs, &main};
    // Removed with its contents when the fixture is destroyed, so every file and folder a test
    // makes is gone afterwards.
    QTemporaryDir dir;

    // The application name is set before each test because the error captions are compared with
    // it. setForms hands the progress dialog and the about box to main, which Process and the
    // About entry then show.
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
        main.setForms(&progress, &about);
    }

    // Joins with a plain slash and does no normalising. A name such as "F/y.mp3" works only once
    // its folder exists.
    std::string path(const std::string& name) const
    {
        return dir.path().toStdString() + "/" + name;
    }
    // Writes `bytes` copies of 'x'. The temporary stream is flushed and closed at the end of the
    // statement, so the file is complete on disk before its path is returned. Both the default
    // 2048 bytes and the 1536 used further down are expected to show as "2 KB".
    std::string file(const std::string& name, std::size_t bytes = 2048) const
    {
        std::ofstream(path(name), std::ios::binary) << std::string(bytes, 'x');
        return path(name);
    }
    QString qpath(const std::string& name) const { return QString::fromStdString(path(name)); }

    // Reads the row texts in list order through main.rowText, which gives std::string.
    // fromStdString decodes them as UTF-8, so they can be compared with paths built by qpath.
    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < main.rowCount(); ++i)
            texts << QString::fromStdString(main.rowText(i));
        return texts;
    }
    // Column 1 is the one headed "Size". A row whose file could not be opened keeps it empty.
    QString sizeCell(int row) const { return main.ListView1->topLevelItem(row)->text(1); }
    QString label() const { return main.label_totalfiles->text(); }

    // Calls add_file_b directly and bypasses the chooser, so no filter or folder request is
    // recorded and no answer needs queuing.
    void addFiles(const std::vector<std::string>& names)
    {
        for (const auto& name : names)
            main.add_file_b(file(name));
    }
    // Entries that start with "http" become remote URLs and all others local file URLs, so a test
    // can mix a non-local item into a drop.
    void drop(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << (p.startsWith(QLatin1String("http")) ? QUrl(p) : QUrl::fromLocalFile(p));
        QMimeData mime;
        mime.setUrls(urls);
        // As a real drag does: it enters the list, then drops. Shift makes the file manager
        // propose a Move; the list must answer Copy, or the source could delete the files.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(20, 20), offered, &mime, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(main.ListView1->viewport(), &enter);
        // An ASSERT in a void helper returns only from drop(), not from the test. The calling test
        // goes on and checks the rows itself.
        ASSERT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent event(QPointF(20, 20), offered, &mime, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(main.ListView1->viewport(), &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_EQ(event.dropAction(), Qt::CopyAction);
    }
    // Sends the focus-out without moving the focus anywhere. The Tab reason is what counts as
    // leaving; a later test shows that the fields ignore focus lost with the active-window, popup
    // or menu-bar reason.
    static void leave(QLineEdit* field)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
    }
    // Waits until the window is on screen, so that layouts, item rectangles and drop positions are
    // real.
    void showExposed()
    {
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }
    // Key presses sent to the window's handle reach the focus widget only in the active window, so
    // tests that type or Tab wait for activation, not just exposure.
    void showActive()
    {
        main.show();
        QApplication::setActiveWindow(&main);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }
};

} // namespace

// Checks the window as built, before any input. The Default boxes cb1, cb2 and cb3 start checked,
// which keeps the two trim fields and the threshold field disabled, while the four padding fields
// stay open.
TEST_F(MainWindow, StartsWithTheValuesOfItsControls)
{
    EXPECT_EQ(main.windowTitle(), "Velmora 1.1.9");
    EXPECT_EQ(main.size(), QSize(885, 623));
    EXPECT_EQ(main.minimumSize(), QSize(810, 480));

    EXPECT_FALSE(label().isEmpty());
    // Blank but not empty: the label holds spaces until the first count replaces them with "N
    // Files".
    EXPECT_TRUE(label().trimmed().isEmpty()) << "blank until the first count";
    EXPECT_EQ(main.rowCount(), 0);
    EXPECT_EQ(main.selectedIndex(), -1);
    EXPECT_EQ(main.ListView1->headerItem()->text(0), "Files");
    EXPECT_EQ(main.ListView1->headerItem()->text(1), "Size");
    EXPECT_EQ(main.ListView1->headerItem()->text(2), "After");
    // The paths give room to the length each file will have.
    EXPECT_EQ(main.ListView1->columnWidth(0), 500);
    EXPECT_EQ(main.ListView1->columnWidth(1), 110);
    EXPECT_EQ(main.ListView1->columnWidth(2), 170);
    EXPECT_EQ(main.ListView1->toolTip(), "Drag audio files and drop here");
    EXPECT_EQ(main.ListView1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(main.ListView1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(main.btn_add->toolTip(), "Add");
    EXPECT_EQ(main.btn_openfolder->toolTip(), "Add Files from Folder");
    EXPECT_EQ(main.btn_openfolder->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(main.btn_remove->toolTip(), "Remove");
    EXPECT_EQ(main.btn_clear->toolTip(), "Clear");

    // Only radio_all of the seven mode buttons starts checked, and mode() reports it as trimAll.
    const QRadioButton* radios[] = {main.radio_begin, main.radio_end,    main.radio_beginend,
                                    main.radio_all,   main.radio_begin2, main.radio_end2,
                                    main.radio_all2};
    for (const QRadioButton* r : radios)
        EXPECT_EQ(r->isChecked(), r == main.radio_all) << r->objectName().toStdString();
    EXPECT_EQ(main.mode(), Mode::trimAll);
    // radio_all2 shows the same text as radio_begin2. Only their accessible names, checked in the
    // control table further down, tell them apart.
    EXPECT_EQ(main.radio_all2->text(), main.radio_begin2->text());

    EXPECT_EQ(main.ed_2option(), "0.01");
    EXPECT_EQ(main.ed_5option(), "0.00");
    EXPECT_FALSE(main.ed_2optionField->isEnabled());
    EXPECT_FALSE(main.ed_5optionField->isEnabled());
    EXPECT_TRUE(main.cb1->isChecked());
    EXPECT_TRUE(main.cb2->isChecked());
    EXPECT_EQ(main.ed_threshold(), "-40");
    EXPECT_FALSE(main.ed_thresholdField->isEnabled());
    EXPECT_TRUE(main.cb3->isChecked());
    for (QLineEdit* padding : {main.ed_beginsecField, main.ed_endsecField, main.ed_beginsec2Field,
                               main.ed_endsec2Field}) {
        EXPECT_EQ(padding->text(), "1.000");
        EXPECT_TRUE(padding->isEnabled());
    }

    EXPECT_EQ(main.BitBtn1->text(), "   Process");
    EXPECT_EQ(main.cbk_audioformatconverting->text(), "Audio Format Converting");
    EXPECT_FALSE(main.formatConverting());
    // Fifteen formats, one for each pattern of the add dialog's filter. If the box keeps the
    // filter's order, index 14 is *.AU and index 5 is *.FLAC, which is what this test and the
    // settings test expect.
    ASSERT_EQ(main.cb_audioformat->count(), 15);
    EXPECT_EQ(main.cb_audioformat->itemText(14), "*.AU");
    EXPECT_EQ(main.audioFormat(), "*.WAV");
    EXPECT_FALSE(main.cb_audioformat->isEditable());
    // Fifteen or more visible items, so the whole list opens without a scroll bar.
    EXPECT_GE(main.cb_audioformat->maxVisibleItems(), 15);
    EXPECT_EQ(main.outputfolder(), "");
    EXPECT_FALSE(main.Timer_endmsg->isActive());
    // The timer is not running at start; enableEndTimer arms it later, with its 2 ms interval.
    EXPECT_EQ(main.Timer_endmsg->interval(), 2);

    // edit1 is one pixel wide: a hidden field that still holds the encoder's description.
    // QLineEdit cuts text at 32767 characters by default, so 40000 characters coming back whole,
    // plus "\n" and "line" (5 more), shows that its limit has been raised. It also shows that
    // setText keeps the line break.
    EXPECT_EQ(main.edit1().width(), 1);
    const QString description(40000, QLatin1Char('x'));
    main.edit1().setText(description + QStringLiteral("\nline"));
    EXPECT_EQ(main.edit1().text().size(), description.size() + 5) << "nothing cut, breaks kept";
}

// Geometry is read only from a shown window. The bottom panel keeps a height of 299 and the button
// column a width of 76 whatever the window size. QRect::bottom() and right() are the last pixel
// inside, so bottom() + 1 is where the next widget must start for the two to touch.
TEST_F(MainWindow, LaysOutThePanelsAndTheirControls)
{
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(main.Panel12->height(), 299);
    EXPECT_EQ(main.Panel12->width(), main.centralWidget()->width());
    EXPECT_EQ(main.Panel13->width(), 76);
    // The waveform strip sits between the list and the bottom panel, across the window.
    EXPECT_EQ(main.Panel13->geometry().bottom() + 1, main.waveform->y());
    EXPECT_EQ(main.waveform->geometry().bottom() + 1, main.Panel12->y());
    // The play buttons beside it, at its right end.
    EXPECT_EQ(main.waveform->geometry().right() + 1, main.playControls->x());
    // The strip and the play controls together fill the width, so the controls end at the window's
    // right edge.
    EXPECT_EQ(main.waveform->width() + main.playControls->width(), main.centralWidget()->width());
    EXPECT_EQ(main.ListView1->geometry().right() + 1, main.Panel13->x());
    EXPECT_EQ(main.GroupBox2->geometry(), QRect(3, 18, 796, 226));
    EXPECT_EQ(main.BitBtn1->geometry(), QRect(325, 251, 155, 42));
    EXPECT_EQ(main.btn_clear->geometry(), QRect(15, 145, 35, 35));

    // The list takes what the panels leave, also after a resize.
    main.resize(1000, 700);
    // The short wait lets the resize's layout pass run before the geometry is read again.
    QTest::qWait(20);
    EXPECT_EQ(main.Panel12->height(), 299);
    EXPECT_EQ(main.ListView1->geometry().right() + 1, main.Panel13->x());
    // After the resize, Panel13 still ends flush with the right edge, so the list alone has grown
    // into the extra width.
    EXPECT_EQ(main.Panel13->x() + 76, main.centralWidget()->width());
}

// The chosen names cover a blank, both kinds of quote, non-ASCII letters, a path over 300
// characters and a .txt file. The expected rows show that whatever the dialog returns is listed as
// is, duplicates included, with no extension test.
TEST_F(MainWindow, AddsChosenFilesWithTheirSizes)
{
    // The long name is 60 + 1 + 240 + 4 = 305 characters below the temporary folder, which the
    // ASSERT on chosen[3] guards.
    const std::string deep = std::string(60, 'd');
    fs::create_directory(path(deep));
    const std::string odd[] = {"with blank.wav", "quote \"x\" 'y'.mp3", "Ständchen ÄÖÜ.flac",
                               deep + "/" + std::string(240, 'n') + ".ogg", "x.txt"};
    QStringList chosen;
    for (const auto& name : odd)
        chosen << QString::fromStdString(file(name, 1536));
    ASSERT_GE(chosen[3].size(), 300);
    chosen << chosen[0]; // the same file twice gives two rows
    dialogs.fileAnswers.push_back(chosen);

    QTest::mouseClick(main.btn_add, Qt::LeftButton);

    // Exactly one recorded filter means the click opened exactly one chooser.
    ASSERT_EQ(dialogs.fileFilters.size(), 1u);
    EXPECT_EQ(dialogs.fileFilters[0],
              "Audio Files (*.WAV *.MP3 *.WMA *.AAC *.AC3 *.FLAC *.M4A *.MKA *.MP2 *.OGG *.RA "
              "*.AIF *.AIFF *.AIFC *.AU)");
    EXPECT_EQ(rows(), chosen) << "no extension test for the dialog, paths exact";
    EXPECT_EQ(main.ListView1->topLevelItem(2)->text(0), chosen[2]);
    // Masks out any vertical flags, since an item's alignment can combine them with the horizontal
    // one.
    const auto rightAligned = [](int alignment) {
        return (alignment & Qt::AlignHorizontal_Mask) == Qt::AlignRight;
    };
    EXPECT_TRUE(rightAligned(main.ListView1->headerItem()->textAlignment(1)));
    for (int i = 0; i < main.rowCount(); ++i) {
        EXPECT_EQ(sizeCell(i), "2 KB");
        EXPECT_TRUE(rightAligned(main.ListView1->topLevelItem(i)->textAlignment(1))) << i;
    }
    // The last added row is selected: six rows, so index 5.
    EXPECT_EQ(main.selectedIndex(), 5);
    EXPECT_EQ(label(), "6 Files");

    // Cancelling the dialog changes nothing.
    QTest::mouseClick(main.btn_add, Qt::LeftButton);
    // No answer is queued for the second click, which the script treats as a cancelled chooser.
    EXPECT_EQ(main.rowCount(), 6);
    // errors.shown stays empty, because a cancel is not an error.
    EXPECT_TRUE(errors.shown.messages.empty());
}

// Adding stops at the first file that fails. a.wav is listed, the missing file gets a row without
// a size, and c.wav after it is never reached. The error goes through the general display with the
// application name as caption, and its text names the file in quotes and ends with the reason and
// a point.
TEST_F(MainWindow, AFileThatCannotBeOpenedEndsTheDialogsAddingWithAMessage)
{
    const QString missing = qpath("gone \"x\".wav");
    dialogs.fileAnswers.push_back(QStringList{QString::fromStdString(file("a.wav")), missing,
                                              QString::fromStdString(file("c.wav"))});

    QTest::mouseClick(main.btn_add, Qt::LeftButton);

    EXPECT_EQ(rows(), (QStringList{qpath("a.wav"), missing}));
    EXPECT_EQ(sizeCell(0), "2 KB");
    EXPECT_EQ(sizeCell(1), "") << "the row stays without a size";
    // The selection stays on the last row that was added successfully.
    EXPECT_EQ(main.selectedIndex(), 0) << "the failed row is not selected";
    ASSERT_EQ(errors.shown.messages.size(), 1u);
    const auto& shown = errors.shown.messages[0];
    EXPECT_EQ(shown.text, "Cannot open file \"" + missing + "\". No such file or directory.");
    EXPECT_EQ(shown.caption, "Velmora");
    EXPECT_EQ(shown.icon, MessageIcon::error);
}

TEST_F(MainWindow, AddsTheAudioFilesOfAFolder)
{
    for (const char* name : {"d.mp4", "b.MP3", "e", "a.mp3", ".f.wav", "c.mp"})
        file(name);
    fs::create_directory(path("g.wav"));
    file("g.wav/h.wav");
    // The answer carries two trailing blanks, yet the rows come from dir itself. Compare the later
    // test in which a folder whose name really ends in a blank is scanned as it is.
    dialogs.folderAnswers.push_back(dir.path() + QStringLiteral("  "));

    QTest::mouseClick(main.btn_openfolder, Qt::LeftButton);

    ASSERT_EQ(dialogs.folderRequests.size(), 1u);
    // The folder button's chooser opens with no title and no starting folder.
    EXPECT_EQ(dialogs.folderRequests[0].title, "");
    EXPECT_EQ(dialogs.folderRequests[0].initial, "");
    EXPECT_EQ(rows(),
              (QStringList{qpath(".f.wav"), qpath("a.mp3"), qpath("b.MP3"), qpath("c.mp")}));
    EXPECT_EQ(label(), "4 Files");
    // Redraws of the list are on again once the scan is over.
    EXPECT_TRUE(main.ListView1->updatesEnabled());

    // The same folder again lists every file a second time.
    dialogs.folderAnswers.push_back(dir.path());
    QTest::mouseClick(main.btn_openfolder, Qt::LeftButton);
    // There is no duplicate check, so scanning the same four files again gives eight rows.
    EXPECT_EQ(main.rowCount(), 8);

    // A chosen folder that has gone, or a cancelled chooser: nothing happens.
    dialogs.folderAnswers.push_back(qpath("gone"));
    // A chosen folder that no longer exists adds nothing and raises no error. The second click,
    // with nothing queued, is a cancelled chooser.
    QTest::mouseClick(main.btn_openfolder, Qt::LeftButton);
    QTest::mouseClick(main.btn_openfolder, Qt::LeftButton);
    EXPECT_EQ(main.rowCount(), 8);
    EXPECT_TRUE(errors.shown.messages.empty());
}

// The names a file manager's "Open With" hands over: files as a drop takes them, a folder's audio
// files as the folder button lists them, a relative name from the current folder, and one message
// for the names that do not exist.
TEST_F(MainWindow, ListsTheFilesAndFoldersNamedOnTheCommandLine)
{
    // notes.txt is dropped by the extension test. F gives its audio files in name order, without
    // its readme.txt and without entering its subfolder G, and "./b.ogg" is resolved to an
    // absolute path. The two missing names are reported in one exclamation message through the
    // window's own dialogs, each as it was given.
    file("a.wav");
    file("notes.txt");
    fs::create_directory(path("F"));
    file("F/y.mp3");
    file("F/x.flac");
    file("F/readme.txt");
    fs::create_directory(path("F/G"));
    file("F/G/z.wav");
    file("b.ogg");
    const QString before = QDir::currentPath();
    // Relative names resolve against the process's current folder. So it points at dir for the
    // call and is put back right after it, before any check can stop the test.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    main.openNames(
        {path("a.wav"), path("notes.txt"), path("F"), "gone.wav", "./b.ogg", path("gone too")});
    QDir::setCurrent(before);

    EXPECT_EQ(rows(),
              (QStringList{qpath("a.wav"), qpath("F/x.flac"), qpath("F/y.mp3"), qpath("b.ogg")}));
    EXPECT_EQ(label(), "4 Files");
    EXPECT_TRUE(main.ListView1->updatesEnabled());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(
        dialogs.messages[0].text,
        QString::fromStdString("2 files or folders do not exist:\ngone.wav\n" + path("gone too")));
    EXPECT_EQ(dialogs.messages[0].caption, "Velmora");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::exclamation);

    // Names that all exist say nothing.
    main.openNames({path("a.wav")});
    // Adding a.wav again gives one more row, since duplicates are allowed, and no second message.
    EXPECT_EQ(main.rowCount(), 5);
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

// Opening a FIFO for reading waits for a writer, so the scan has to refuse x.wav instead of
// reading it. The FIFO keeps a row without a size, and the scan ends there, so z.wav is never
// listed. The error names it as not a regular file.
TEST_F(MainWindow, AFifoInAScannedFolderEndsTheScanWithoutHanging)
{
    file("a.wav");
    // The FIFO's name sorts between a.wav and z.wav, so the scan meets it in the middle.
    ASSERT_EQ(::mkfifo(path("x.wav").c_str(), 0644), 0);
    file("z.wav");
    dialogs.folderAnswers.push_back(dir.path());

    QTest::mouseClick(main.btn_openfolder, Qt::LeftButton);

    EXPECT_EQ(rows(), (QStringList{qpath("a.wav"), qpath("x.wav")}));
    EXPECT_EQ(sizeCell(1), "");
    ASSERT_EQ(errors.shown.messages.size(), 1u);
    EXPECT_EQ(errors.shown.messages[0].text,
              "Cannot open file \"" + qpath("x.wav") + "\". Not a regular file.");
    EXPECT_TRUE(main.ListView1->updatesEnabled()) << "redrawn again after the failure";
}

// The name is built from raw bytes. rowText hands them back unchanged and the file is still opened
// and sized, so rows hold the file system's bytes rather than a re-encoded text.
TEST_F(MainWindow, KeepsTheBytesOfANameThatIsNoValidText)
{
    const std::string name = "caf\xe9.wav"; // Latin-1 bytes on a UTF-8 system
    main.add_file_b(file(name));
    EXPECT_EQ(main.rowText(0), path(name));
    EXPECT_EQ(sizeCell(0), "2 KB");
}

// Each way of removing is tried on each case, on a list rebuilt for every pair. Removing the
// middle of three selects row 1, now C. Removing the last of three selects index 1, the new last
// row. Removing the only row leaves no selection (-1).
TEST_F(MainWindow, RemovingSelectsTheNextRowAndFocusesTheList)
{
    const struct {
        const char* what;
        int count;
        int selected;
        QStringList left;
        int selectedAfter;
    } cases[] = {
        {"middle", 3, 1, {"A.wav", "C.wav"}, 1},
        {"last", 3, 2, {"A.wav", "B.wav"}, 1},
        {"first", 3, 0, {"B.wav", "C.wav"}, 0},
        {"only", 1, 0, {}, -1},
    };
    showActive();
    const struct {
        const char* name;
        Qt::Key key; // pressed in the list, or on the focused button when `onButton`
        Qt::KeyboardModifiers modifiers;
        bool onButton;
    } ways[] = {
        {"click", Qt::Key_unknown, Qt::NoModifier, true},
        {"Return on Remove", Qt::Key_Return, Qt::NoModifier, true},
        {"Enter on Remove", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, false},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, false},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, false},
    };
    for (const auto& way : ways) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.what);
            // Clears the previous pair's rows. file() then rewrites A.wav, B.wav and C.wav, which
            // does no harm.
            main.btn_clearClick();
            for (int i = 0; i < c.count; ++i)
                main.add_file_b(file(std::string(1, char('A' + i)) + ".wav"));
            QTreeWidget* list = main.ListView1;
            // A real click on the row, so the selection is made the way a person would make it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualItemRect(list->topLevelItem(c.selected)).center());
            ASSERT_EQ(main.selectedIndex(), c.selected);
            if (way.key == Qt::Key_unknown) {
                QTest::mouseClick(main.btn_remove, Qt::LeftButton);
            } else if (way.onButton) {
                // Return and Enter must reach the focused Remove button. A tab-reason focus gives
                // it the focus the keyboard would.
                main.btn_remove->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(main.btn_remove->hasFocus());
                // Sent to the window handle, so the key travels the normal path to the focus
                // widget.
                QTest::keyClick(main.windowHandle(), way.key, way.modifiers);
            } else {
                QTest::keyClick(main.ListView1, way.key, way.modifiers);
            }
            QStringList left;
            for (const auto& name : c.left)
                left << qpath(name.toStdString());
            EXPECT_EQ(rows(), left);
            EXPECT_EQ(main.selectedIndex(), c.selectedAfter);
            // The count label is rewritten after every removal, e.g. "2 Files" after removing one
            // of three rows.
            EXPECT_EQ(label(), QString::number(c.count - 1) + " Files");
            EXPECT_EQ(QApplication::focusWidget(), main.ListView1) << "the list takes the focus";
        }
    }
}

// The label is set to a sentinel first. Seeing it unchanged proves that, with no row selected,
// neither the button nor Delete recounted or removed anything.
TEST_F(MainWindow, RemovingWithoutASelectionChangesNothing)
{
    addFiles({"A.wav", "B.wav"});
    main.ListView1->clearSelection();
    main.label_totalfiles->setText(QStringLiteral("as before"));
    QTest::mouseClick(main.btn_remove, Qt::LeftButton);
    QTest::keyClick(main.ListView1, Qt::Key_Delete);
    EXPECT_EQ(main.rowCount(), 2);
    EXPECT_EQ(label(), "as before");
}

// Clear on an empty list still writes "0 Files". The count always reads "N Files", even for one.
TEST_F(MainWindow, CountsTheRows)
{
    QTest::mouseClick(main.btn_clear, Qt::LeftButton);
    EXPECT_EQ(label(), "0 Files") << "Clear on the empty list";
    addFiles({"one.wav"});
    EXPECT_EQ(label(), "1 Files");
    addFiles({"two.wav", "three.wav"});
    EXPECT_EQ(label(), "3 Files");
    QTest::mouseClick(main.btn_clear, Qt::LeftButton);
    EXPECT_EQ(main.rowCount(), 0);
    EXPECT_EQ(label(), "0 Files");
}

// The first drop keeps, in drop order, only local files that pass the extension test. skip.mp4,
// the remote URL and the folder without an audio extension are passed over without ending the
// drop. The long name has 154 characters and is listed whole.
TEST_F(MainWindow, DropsAddAudioFilesInOrderAndEndSilentlyAtAFailure)
{
    showExposed();
    const std::string longName = std::string(150, 'l') + ".wav"; // far past 79 characters
    fs::create_directory(path("folder.wav"));
    fs::create_directory(path("plain folder"));
    const QStringList first{QString::fromStdString(file("b.mp3")),
                            QString::fromStdString(file("skip.mp4")),
                            QString::fromStdString(file(longName)),
                            QStringLiteral("https://velmora.example/remote.wav"),
                            qpath("plain folder"),
                            QString::fromStdString(file("a.Wav"))};
    drop(first);
    EXPECT_EQ(rows(), (QStringList{qpath("b.mp3"), qpath(longName), qpath("a.Wav")}));
    EXPECT_EQ(sizeCell(1), "2 KB") << "a long dropped path is taken whole";
    EXPECT_EQ(main.selectedIndex(), 2);
    EXPECT_EQ(label(), "3 Files");

    // A dropped folder that passes the extension test fails like an unopenable file.
    drop({QString::fromStdString(file("c.ogg")), qpath("folder.wav"),
          QString::fromStdString(file("d.ogg"))});
    // c.ogg and folder.wav become rows 4 and 5. The folder fails to open, so d.ogg is never
    // reached, and no message appears in either dialog script.
    EXPECT_EQ(main.rowCount(), 5);
    EXPECT_EQ(rows().last(), qpath("folder.wav"));
    EXPECT_EQ(sizeCell(4), "");
    EXPECT_TRUE(errors.shown.messages.empty()) << "a drop fails silently";
    EXPECT_TRUE(dialogs.messages.empty());
}

// A drag-enter on the list's viewport is accepted as a copy; the same event on the Process button
// is not taken.
TEST_F(MainWindow, AcceptsFilesDraggedOverTheList)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file("a.wav")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main.ListView1->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

    // Elsewhere in the window, files are not taken.
    QDragEnterEvent elsewhere(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Starts from not accepted, so isAccepted afterwards reflects only the button's handling.
    elsewhere.ignore();
    QApplication::sendEvent(main.BitBtn1, &elsewhere);
    EXPECT_FALSE(elsewhere.isAccepted());
    EXPECT_EQ(main.rowCount(), 0);
}

// On leaving, a text of digits with one point is kept as typed, with a 0 put before a leading
// point (".5" to "0.5", "." to "0."). Anything else, the empty text included, becomes the field's
// fallback: 0.1 for the trim fields and 1.000 for the padding fields.
TEST_F(MainWindow, LeavingAFieldChecksItsNumber)
{
    const struct {
        const char* text;
        const char* trim;
        const char* padding;
    } cases[] = {
        {"", "0.1", "1.000"},        {".", "0.", "0."},
        {"5.", "5.", "5."},          {"1.2.3", "0.1", "1.000"},
        {"00.5", "00.5", "00.5"},    {".5", "0.5", "0.5"},
        {"..", "0.1", "1.000"},      {".1234", "0.1234", "0.1234"},
        {"12345", "12345", "12345"},
    };
    // Unchecking cb1 opens ed_2option; the padding field is open from the start.
    main.cb1->click();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        main.ed_2optionField->setText(QString::fromLatin1(c.text));
        leave(main.ed_2optionField);
        EXPECT_EQ(main.ed_2option(), c.trim);
        main.ed_beginsecField->setText(QString::fromLatin1(c.text));
        leave(main.ed_beginsecField);
        EXPECT_EQ(main.ed_beginsec(), c.padding);
    }
    // Unchecking cb2 opens ed_5option, whose fallback is 0.1 like ed_2option's.
    main.cb2->click();
    main.ed_5optionField->clear();
    leave(main.ed_5optionField);
    EXPECT_EQ(main.ed_5option(), "0.1") << "the fallback, not the start text";

    // The other three padding fields fall back to 1.000 as well.
    for (QLineEdit* field : {main.ed_endsecField, main.ed_beginsec2Field, main.ed_endsec2Field}) {
        field->setText(QStringLiteral("x"));
        leave(field);
        EXPECT_EQ(field->text(), "1.000") << field->objectName().toStdString();
    }

    // Losing the focus to another window or a menu is no leaving of the field.
    main.ed_endsecField->setText(QStringLiteral("x"));
    // None of these reasons counts as leaving, so "x" survives all three focus losses unchecked.
    for (auto reason :
         {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::MenuBarFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(main.ed_endsecField, &out);
    }
    EXPECT_EQ(main.ed_endsec(), "x");
}

// Clicking Process takes the focus from the field being edited, which checks it like any other
// leaving: ".25" is "0.25" by the time the empty-list message comes. Leaving a field with Tab does
// the same.
TEST_F(MainWindow, ClickingProcessChecksTheFieldBeingEdited)
{
    showActive();
    main.ed_beginsecField->setFocus();
    main.ed_beginsecField->setText(QStringLiteral(".25"));
    QTest::mouseClick(main.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(main.ed_beginsec(), "0.25");
    ASSERT_EQ(dialogs.messages.size(), 1u) << "the empty-list message";

    main.ed_endsecField->setFocus();
    main.ed_endsecField->setText(QStringLiteral("."));
    QTest::keyClick(main.ed_endsecField, Qt::Key_Tab);
    EXPECT_EQ(main.ed_endsec(), "0.");
}

// Typed keys are filtered one at a time and only digits and points go in, so "a-, 1.5x+e" gives
// "1.5". The limit is 7 characters: after "1.5" only four of "123456" fit, giving "1.51234".
TEST_F(MainWindow, TheFieldsTakeDigitsAndPointsOnly)
{
    showActive();
    QLineEdit* field = main.ed_beginsecField;
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("a-, 1.5x+e"));
    EXPECT_EQ(field->text(), "1.5");
    QTest::keyClicks(field, QStringLiteral(".."));
    EXPECT_EQ(field->text(), "1.5..") << "the filter does not look at the rest of the text";
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "1.5");
    QTest::keyClicks(field, QStringLiteral("123456"));
    EXPECT_EQ(field->text(), "1.51234") << "at most 7 characters";

    // The clipboard and undo keys do nothing.
    QApplication::clipboard()->setText(QStringLiteral("999"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "1.51234");
    // Ctrl+C copies nothing either: the clipboard still holds "999" from before.
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "999");

    // Pasting through the context menu is not filtered, but is cut to the length and checked
    // on leaving.
    field->clear();
    QApplication::clipboard()->setText(QStringLiteral(" .5"));
    // paste() is called directly, as the context menu does. This bypasses the key filter but not
    // the length limit, so "letters and more letters" is cut to its first seven characters.
    // Leaving then trims " .5" to "0.5" and replaces "letters" by 1.000.
    field->paste();
    EXPECT_EQ(field->text(), " .5");
    leave(field);
    EXPECT_EQ(field->text(), "0.5");
    field->clear();
    QApplication::clipboard()->setText(QStringLiteral("letters and more letters"));
    field->paste();
    EXPECT_EQ(field->text(), "letters");
    leave(field);
    EXPECT_EQ(field->text(), "1.000");

    // The trim fields take 5 characters; ".1234" becomes six on leaving and stays so.
    main.cb1->click();
    QLineEdit* trim = main.ed_2optionField;
    trim->clear();
    trim->setFocus();
    // ".12345" stops at five characters, ".1234". Leaving adds the 0, making six, and typing at
    // the end then takes nothing, since the text is already past the limit.
    QTest::keyClicks(trim, QStringLiteral(".12345"));
    EXPECT_EQ(trim->text(), ".1234");
    leave(trim);
    EXPECT_EQ(trim->text(), "0.1234");
    trim->setFocus();
    trim->end(false);
    QTest::keyClicks(trim, QStringLiteral("9"));
    EXPECT_EQ(trim->text(), "0.1234") << "a longer text takes no more characters";
}

TEST_F(MainWindow, DefaultBoxesSetAndLockTheTrimFields)
{
    QTest::mouseClick(main.cb1, Qt::LeftButton);
    EXPECT_FALSE(main.cb1->isChecked());
    EXPECT_TRUE(main.ed_2optionField->isEnabled());
    EXPECT_EQ(main.ed_2option(), "0.01");
    main.ed_2optionField->setText(QStringLiteral("0.5"));
    QTest::mouseClick(main.cb1, Qt::LeftButton);
    EXPECT_FALSE(main.ed_2optionField->isEnabled());
    EXPECT_EQ(main.ed_2option(), "0.01");

    QTest::mouseClick(main.cb2, Qt::LeftButton);
    EXPECT_TRUE(main.ed_5optionField->isEnabled());
    main.ed_5optionField->setText(QStringLiteral("2"));
    QTest::mouseClick(main.cb2, Qt::LeftButton);
    EXPECT_EQ(main.ed_5option(), "0.00");
    EXPECT_FALSE(main.ed_5optionField->isEnabled());

    // Modes change no field.
    main.radio_begin2->setChecked(true);
    EXPECT_EQ(main.mode(), Mode::padBegin);
    EXPECT_FALSE(main.radio_all->isChecked());
    EXPECT_FALSE(main.ed_2optionField->isEnabled());
}

// The threshold box works like the trim boxes. Clicks on cb1 and cb2 leave the threshold's text
// and enabled state alone.
TEST_F(MainWindow, TheThresholdDefaultBoxSetsAndLocksItsField)
{
    QTest::mouseClick(main.cb3, Qt::LeftButton);
    EXPECT_FALSE(main.cb3->isChecked());
    EXPECT_TRUE(main.ed_thresholdField->isEnabled());
    EXPECT_EQ(main.ed_threshold(), "-40") << "unchecking keeps the text";
    main.ed_thresholdField->setText(QStringLiteral("-30"));
    EXPECT_EQ(main.ed_threshold(), "-30") << "the setting is the field's text";
    QTest::mouseClick(main.cb3, Qt::LeftButton);
    EXPECT_FALSE(main.ed_thresholdField->isEnabled());
    EXPECT_EQ(main.ed_threshold(), "-40");

    // The other boxes leave it alone.
    main.cb3->click();
    main.ed_thresholdField->setText(QStringLiteral("-50"));
    main.cb1->click();
    main.cb2->click();
    main.cb1->click();
    EXPECT_EQ(main.ed_threshold(), "-50");
    EXPECT_TRUE(main.ed_thresholdField->isEnabled());
}

// Checking Automatic unchecks cb3 and empties and locks the field, and ed_threshold() then reports
// "auto" whatever the field holds. Unchecking it opens the field with the level shown, or with
// "-40" when none is shown, while cb3 stays unchecked. Checking either box unchecks the other.
TEST_F(MainWindow, TheAutomaticThresholdLocksTheFieldAndGoesWithTheDefaultBoxByTurns)
{
    QTest::mouseClick(main.cbk_autothreshold, Qt::LeftButton);
    EXPECT_TRUE(main.cbk_autothreshold->isChecked());
    EXPECT_FALSE(main.cb3->isChecked());
    EXPECT_FALSE(main.ed_thresholdField->isEnabled());
    EXPECT_EQ(main.ed_thresholdField->text(), "") << "no file's level is known yet";
    EXPECT_EQ(main.ed_threshold(), "auto");

    // The field shows the level that the preview chose for the selected file; leaving the
    // automatic choice keeps it to start from.
    main.ed_thresholdField->setText(QStringLiteral("-47.5"));
    EXPECT_EQ(main.ed_threshold(), "auto");
    QTest::mouseClick(main.cbk_autothreshold, Qt::LeftButton);
    EXPECT_FALSE(main.cb3->isChecked());
    EXPECT_TRUE(main.ed_thresholdField->isEnabled());
    EXPECT_EQ(main.ed_threshold(), "-47.5");

    // The two boxes exclude each other.
    QTest::mouseClick(main.cbk_autothreshold, Qt::LeftButton);
    QTest::mouseClick(main.cb3, Qt::LeftButton);
    EXPECT_TRUE(main.cb3->isChecked());
    EXPECT_FALSE(main.cbk_autothreshold->isChecked());
    EXPECT_EQ(main.ed_threshold(), "-40");
    QTest::mouseClick(main.cbk_autothreshold, Qt::LeftButton);
    EXPECT_FALSE(main.cb3->isChecked());
    EXPECT_EQ(main.ed_threshold(), "auto");

    // Leaving it with no level shown gives the default back, in an open field.
    QTest::mouseClick(main.cbk_autothreshold, Qt::LeftButton);
    EXPECT_TRUE(main.ed_thresholdField->isEnabled());
    EXPECT_EQ(main.ed_threshold(), "-40");
}

// A level is kept as typed when it reads as a number from -90 to 0, with a 0 put before a leading
// point and blanks trimmed. Anything else, any positive value included, becomes -40. "-90.1" is
// below the range and ".5" is +0.5 dB above it, while "0" and "-0" sit on its upper edge.
TEST_F(MainWindow, LeavingTheThresholdFieldChecksItsLevel)
{
    const struct {
        const char* text;
        const char* after;
    } cases[] = {
        {"-35", "-35"},
        {"-35.50", "-35.50"}, // kept as typed, as the other fields keep theirs
        {"-35.", "-35."},
        {"-035", "-035"},
        {"-90", "-90"},
        {"0", "0"},
        {"-0", "-0"},
        {"-.5", "-0.5"},
        {".", "0."},
        {" -35 ", "-35"}, // the filter writes "dB" right
                          // after the text
        {"-90.1", "-40"},
        {"-100", "-40"},
        {"0.5", "-40"},
        {".5", "-40"}, // 0.5 dB
        {"12", "-40"},
        {"", "-40"},
        {"-", "-40"},
        {"-3-5", "-40"},
        {"--5", "-40"},
        {"-3.5.1", "-40"},
        {"-1e1", "-40"},
        {"+5", "-40"},
        {"-3 5", "-40"},
    };
    // Unchecking cb3 opens the field, so the text set here is what leaving checks.
    main.cb3->click();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        main.ed_thresholdField->setText(QString::fromLatin1(c.text));
        leave(main.ed_thresholdField);
        EXPECT_EQ(main.ed_thresholdField->text(), c.after);
        EXPECT_EQ(main.ed_threshold(), c.after);
    }

    // Losing the focus to another window or a menu is no leaving of the field.
    main.ed_thresholdField->setText(QStringLiteral("-100"));
    // None of these focus losses checks the field, so the out-of-range "-100" stays.
    for (auto reason :
         {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::MenuBarFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(main.ed_thresholdField, &out);
    }
    EXPECT_EQ(main.ed_threshold(), "-100");
}

// The minus is taken only as the first character and only once; digits and a point follow, up to
// six characters, so "-35.55" is full.
TEST_F(MainWindow, TheThresholdFieldTakesOneLeadingMinus)
{
    showActive();
    main.cb3->click();
    QLineEdit* field = main.ed_thresholdField;
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("a3-, 5x+e"));
    EXPECT_EQ(field->text(), "35") << "a minus after the first character is refused";
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Minus, Qt::NoModifier);
    EXPECT_EQ(field->text(), "-35");
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, QStringLiteral("-"));
    EXPECT_EQ(field->text(), "-35") << "only one";
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral(".55"));
    EXPECT_EQ(field->text(), "-35.55");
    QTest::keyClicks(field, QStringLiteral("5"));
    EXPECT_EQ(field->text(), "-35.55") << "at most 6 characters";

    // A minus that replaces a selection from the start goes in, since none is left after it;
    // the keypad's minus is a minus too.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(field->text(), "-");
    QTest::keyClicks(field, QStringLiteral("20"));
    field->setSelection(0, 2);
    QTest::keyClicks(field, QStringLiteral("-"));
    EXPECT_EQ(field->text(), "-0") << "the minus took the place of the selected \"-2\"";
    field->setSelection(1, 1);
    QTest::keyClicks(field, QStringLiteral("-"));
    EXPECT_EQ(field->text(), "-0") << "a selection that starts later takes no minus";

    // The clipboard and undo keys do nothing, and Ctrl with the minus types nothing.
    QApplication::clipboard()->setText(QStringLiteral("-12"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    // Ctrl held with the minus types nothing, so the text stays "-0" through all four keys.
    QTest::keyClick(field, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "-0");

    // Tab leaves the field and checks it.
    field->setText(QStringLiteral("-.5"));
    // Tab moves the focus to cb3, the next control, and leaving turns "-.5" into "-0.5".
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main.cb3);
    EXPECT_EQ(main.ed_threshold(), "-0.5");
}

// mode() is read from whichever of the seven buttons is checked. The format setting is the
// selected pattern text, *.FLAC at index 5.
TEST_F(MainWindow, TheSettingsAreReadFromTheControls)
{
    const std::pair<QRadioButton*, Mode> modes[] = {
        {main.radio_begin, Mode::trimBegin},   {main.radio_end, Mode::trimEnd},
        {main.radio_beginend, Mode::trimBoth}, {main.radio_all, Mode::trimAll},
        {main.radio_begin2, Mode::padBegin},   {main.radio_end2, Mode::padEnd},
        {main.radio_all2, Mode::padBoth}};
    for (const auto& [button, mode] : modes) {
        button->setChecked(true);
        EXPECT_EQ(main.mode(), mode);
    }
    main.ed_endsec2Field->setText(QStringLiteral("2.5"));
    EXPECT_EQ(main.ed_endsec2(), "2.5");
    main.cbk_audioformatconverting->setChecked(true);
    main.cb_audioformat->setCurrentIndex(5);
    EXPECT_TRUE(main.formatConverting());
    EXPECT_EQ(main.audioFormat(), "*.FLAC");
    // setStopflag and stopflag() round-trip. A later test shows that Process clears the flag when
    // a run starts.
    main.setStopflag(true);
    EXPECT_TRUE(main.stopflag());
}

// With an empty list, Process stops at an error message owned by main. No folder is asked for, the
// stop flag set beforehand is left as it was, and the progress dialog stays hidden.
TEST_F(MainWindow, ProcessWithNoFilesSaysSo)
{
    main.setStopflag(true);
    QTest::mouseClick(main.BitBtn1, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Please add files at first!");
    EXPECT_EQ(dialogs.messages[0].caption, "Error");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::error);
    EXPECT_EQ(dialogs.messages[0].owner, &main);
    EXPECT_TRUE(dialogs.folderRequests.empty());
    EXPECT_TRUE(main.stopflag()) << "unchanged";
    EXPECT_FALSE(progress.isVisible());
}

// A value that the fields hold but the encoder would refuse (silenceremove's durations end at
// 2147 s) is refused before the folder is asked for.
TEST_F(MainWindow, ProcessRefusesAValueTheEncoderWouldRefuse)
{
    addFiles({"a.wav"});
    // cb1 is still checked, so the field is locked; setText bypasses the lock, and the check reads
    // the text anyway. 9999 seconds is past the 2147 s limit, and the message quotes the value as
    // typed, after the field's label.
    main.ed_2optionField->setText(QStringLiteral("9999"));
    QTest::mouseClick(main.BitBtn1, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Minimum non-silence duration cannot be \"9999\".");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::error);
    EXPECT_TRUE(dialogs.folderRequests.empty());
    EXPECT_FALSE(progress.isVisible());
}

// The first click has no queued folder, so the chooser counts as cancelled: nothing runs, the flag
// stays set and the list keeps its row.
TEST_F(MainWindow, ProcessAsksForTheOutputFolderAndShowsTheProgressDialog)
{
    addFiles({"a.wav"});
    main.setStopflag(true);

    // The chooser cancelled: no progress dialog.
    QTest::mouseClick(main.BitBtn1, Qt::LeftButton);
    ASSERT_EQ(dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(dialogs.folderRequests[0].title, "Select an output folder for output files");
    EXPECT_EQ(dialogs.folderRequests[0].initial, "");
    EXPECT_TRUE(main.stopflag());
    EXPECT_EQ(main.rowCount(), 1);

    // Chosen: the dialog is reset and shown modally until it closes.
    QTemporaryDir out;
    dialogs.folderAnswers.push_back(out.path());
    // Stale texts and a stale gauge value, so the checks inside the dialog show that Process
    // resets them before showing it.
    progress.Label1->setText(QStringLiteral("old"));
    progress.Label2->setText(QStringLiteral("old"));
    progress.Gauge1->setValue(70);
    bool seen = false;
    // Process shows the dialog modally and does not return until it closes. The zero timer fires
    // inside the dialog's own event loop, checks the reset state and the cleared stop flag, and
    // then accept() ends that loop so the click returns.
    QTimer::singleShot(0, &progress, [&] {
        seen = true;
        EXPECT_TRUE(progress.isVisible());
        EXPECT_TRUE(progress.isModal());
        EXPECT_EQ(progress.Label1->text(), "");
        EXPECT_EQ(progress.Label2->text(), "");
        EXPECT_EQ(progress.Gauge1->value(), 0);
        EXPECT_FALSE(main.stopflag());
        progress.accept();
    });
    QTest::mouseClick(main.BitBtn1, Qt::LeftButton);
    // Without `seen`, a dialog that never opened would skip every check inside the lambda and
    // still pass.
    EXPECT_TRUE(seen);
    EXPECT_EQ(main.outputfolder(), out.path().toStdString());

    // The next Process opens the chooser on that folder ...
    QTest::mouseClick(main.BitBtn1, Qt::LeftButton);
    // The chooser now starts at the folder chosen last, and cancelling it keeps outputfolder.
    EXPECT_EQ(dialogs.folderRequests.back().initial, out.path());
    EXPECT_EQ(main.outputfolder(), out.path().toStdString()) << "kept when cancelled";

    // ... and without one once it has been deleted.
    ASSERT_TRUE(out.remove());
    // Once the folder has been removed, the chooser starts with no folder and outputfolder is
    // cleared, even though the chooser was cancelled.
    QTest::mouseClick(main.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(dialogs.folderRequests.back().initial, "");
    EXPECT_EQ(main.outputfolder(), "");
}

// enableEndTimer starts the 2 ms timer, and QTRY_COMPARE waits for the first message. Waiting 30
// ms more spans many intervals. A single message and an inactive timer afterwards show that the
// announcement is made once and the timer is stopped.
TEST_F(MainWindow, AnnouncesACompletedRunOnce)
{
    main.enableEndTimer();
    EXPECT_TRUE(main.Timer_endmsg->isActive());
    QTRY_COMPARE(dialogs.messages.size(), 1u);
    QTest::qWait(30);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "The process completed successfully");
    EXPECT_EQ(dialogs.messages[0].caption, "");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::exclamation);
    EXPECT_FALSE(main.Timer_endmsg->isActive());
}

// Checks the menu's structure and two of its actions: Help Contents opens the installed manual
// through the scripted dialogs, and Exit hides the window.
TEST_F(MainWindow, MenuOffersExitHelpAndAbout)
{
    const QList<QAction*> top = main.menuBar()->actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), " File ");
    EXPECT_EQ(top[1]->text(), " Help ");
    const QList<QAction*> file = top[0]->menu()->actions();
    ASSERT_EQ(file.size(), 5);
    EXPECT_EQ(file[0]->text(), "Add Folder with Sub-folders");
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_EQ(file[2]->text(), "Batch Account...");
    EXPECT_FALSE(file[2]->isEnabled()) << "no batch has run yet";
    EXPECT_TRUE(file[3]->isSeparator());
    EXPECT_EQ(file[4]->text(), "Exit");
    const QList<QAction*> help = top[1]->menu()->actions();
    ASSERT_EQ(help.size(), 3);
    EXPECT_EQ(help[0]->text(), "Help Contents ");
    EXPECT_EQ(help[0]->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(help[1]->isSeparator());
    EXPECT_EQ(help[2]->text(), "About");

    help[0]->trigger();
    ASSERT_EQ(dialogs.openedUrls.size(), 1u);
    const QUrl page = dialogs.openedUrls[0];
    EXPECT_TRUE(page.isLocalFile());
    EXPECT_TRUE(page.toLocalFile().endsWith("/share/velmora/help/index.html"));
    EXPECT_TRUE(QFileInfo::exists(page.toLocalFile())) << "the build places the manual there";
    // helpPagePath takes a program folder, goes up one level and appends the share path to the
    // manual, so "/usr/bin" gives a page under "/usr/share" and a build's app folder gives one
    // under the build folder.
    EXPECT_EQ(helpPagePath(QStringLiteral("/usr/bin")), "/usr/share/velmora/help/index.html");
    EXPECT_EQ(helpPagePath(QStringLiteral("/home/u/velmora/build/app")),
              "/home/u/velmora/build/share/velmora/help/index.html");

    // Exit is tried on an active, shown window, and isVisible turns false once it is closed.
    showActive();
    main.show();
    file[4]->trigger();
    EXPECT_FALSE(main.isVisible());
}

// Ties the manual to the real behaviour. The start texts, each field's fallback (found by leaving
// "x") and the ".5" example must all appear in the page's list item for that kind of field.
// simplified() folds line breaks and runs of blanks into one blank, so a phrase that wraps in the
// HTML source still matches.
TEST_F(MainWindow, TheHelpPageTellsWhatLeavingAFieldDoes)
{
    QFile page(helpPageUrl().toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll()).simplified();
    // Returns the page text from the phrase up to the next closing </li>, or an empty string when
    // the phrase is absent, which the two ASSERTs below catch.
    const auto item = [&](const QString& words) {
        const qsizetype at = html.indexOf(words);
        return at < 0 ? QString() : html.mid(at, html.indexOf(QStringLiteral("</li>"), at) - at);
    };
    const auto code = [](const QString& text) { return "<code>" + text + "</code>"; };
    // Types "x" and leaves the field, so the text left behind is that field's fallback, whatever
    // it is.
    const auto fallbackOf = [](QLineEdit* field) {
        field->setText(QStringLiteral("x"));
        leave(field);
        return field->text();
    };
    const QString trim = item(QStringLiteral("in the two trim fields"));
    const QString padding =
        item(QStringLiteral("in the four fields of the modes that add silence"));
    ASSERT_FALSE(trim.isEmpty());
    ASSERT_FALSE(padding.isEmpty());

    EXPECT_TRUE(trim.contains(code(main.ed_2optionField->text()))) << "start text";
    EXPECT_TRUE(trim.contains(code(main.ed_5optionField->text()))) << "start text";
    // The Default boxes are unchecked only now, to open the fields. The two start texts were read
    // before, while the boxes still locked them.
    main.cb1->click();
    main.cb2->click();
    for (QLineEdit* field : {main.ed_2optionField, main.ed_5optionField})
        EXPECT_TRUE(trim.contains("by " + code(fallbackOf(field)))) << trim.toStdString();
    for (QLineEdit* field :
         {main.ed_beginsecField, main.ed_endsecField, main.ed_beginsec2Field, main.ed_endsec2Field})
        EXPECT_TRUE(padding.contains("by " + code(fallbackOf(field)))) << padding.toStdString();

    main.ed_endsecField->setText(QStringLiteral(".5"));
    leave(main.ed_endsecField);
    EXPECT_TRUE(html.contains("(" + code(".5") + " becomes " + code(main.ed_endsecField->text())));
}

// The threshold section runs from the element with id "threshold" to the next <h2>. Each number
// the page states (the start level, the two ends of the range and the fallback of "-91") is first
// produced by the field itself and then looked for.
TEST_F(MainWindow, TheHelpPageTellsHowToChooseTheThreshold)
{
    QFile page(helpPageUrl().toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll()).simplified();
    const qsizetype at = html.indexOf(QStringLiteral("id=\"threshold\""));
    ASSERT_GE(at, 0);
    const QString section = html.mid(at, html.indexOf(QStringLiteral("<h2>"), at) - at);
    const auto code = [](const QString& text) { return "<code>" + text + "</code>"; };
    const auto after = [&](const char* text) {
        main.ed_thresholdField->setText(QString::fromLatin1(text));
        leave(main.ed_thresholdField);
        return main.ed_thresholdField->text();
    };

    main.cb3->click();
    EXPECT_TRUE(section.contains(code(main.ed_thresholdField->text()) + " dB")) << "start text";
    EXPECT_EQ(after("-90"), "-90");
    EXPECT_EQ(after("0"), "0");
    EXPECT_TRUE(section.contains("from " + code("-90") + " to " + code("0") + " dB"));
    EXPECT_TRUE(section.contains("replaced by " + code(after("-91"))));
    EXPECT_TRUE(section.contains("towards " + code("-30")));
    EXPECT_TRUE(section.contains("waveform strip below the list"));
    EXPECT_TRUE(section.contains("<i>After</i> column"));
}

// F1 opens the help page whether the focus is on the list, a trim field, a padding field or the
// Process button: four URLs for four presses. ed_2option still reads "0.01", so F1 put no text
// into it.
TEST_F(MainWindow, F1OpensTheHelpPageFromAnyControl)
{
    showActive();
    main.cb1->click();
    for (QWidget* w : std::initializer_list<QWidget*>{main.ListView1, main.ed_2optionField,
                                                      main.ed_beginsecField, main.BitBtn1}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_F1);
    }
    EXPECT_EQ(dialogs.openedUrls.size(), 4u);
    EXPECT_EQ(main.ed_2option(), "0.01");
}

// Clicking the web label opens its own text as a URL, and clicking the mail label opens its text
// behind "mailto:".
TEST_F(MainWindow, TheAboutBoxNamesTheProductAndLinksToItsAddresses)
{
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.size(), QSize(418, 122));
    EXPECT_EQ(about.Label8->text(), "Velmora");
    EXPECT_TRUE(about.Label8->font().bold());
    EXPECT_TRUE(about.Label5->text().contains(".example"));
    EXPECT_TRUE(about.Label2->text().endsWith(".example"));
    EXPECT_TRUE(about.Label5->font().underline());
    EXPECT_EQ(about.Button1->text(), "OK");
    EXPECT_TRUE(about.Button1->isDefault());
    EXPECT_EQ(about.Button1->geometry(), QRect(320, 89, 81, 25));

    QTest::mouseClick(about.Label5, Qt::LeftButton);
    QTest::mouseClick(about.Label2, Qt::LeftButton);
    ASSERT_EQ(dialogs.openedUrls.size(), 2u);
    EXPECT_EQ(dialogs.openedUrls[0], QUrl(about.Label5->text()));
    EXPECT_EQ(dialogs.openedUrls[1], QUrl("mailto:" + about.Label2->text()));

    // About shows the box modally; Enter closes it, as OK does, and so does Escape, as the
    // desktop's dialogs do.
    for (const char* way : {"Return", "OK", "Escape"}) {
        SCOPED_TRACE(way);
        bool shown = false;
        // About shows the box modally, so the close is scripted by a zero timer that fires in the
        // box's own event loop. If the close fails, reject() ends that loop so the test goes on
        // instead of waiting forever.
        QTimer::singleShot(0, &about, [&] {
            shown = about.isVisible() && about.isModal();
            if (way == std::string("Return"))
                QTest::keyClick(&about, Qt::Key_Return);
            else if (way == std::string("Escape"))
                QTest::keyClick(&about, Qt::Key_Escape);
            else
                QTest::mouseClick(about.Button1, Qt::LeftButton);
            if (about.isVisible()) {
                ADD_FAILURE() << "still open";
                about.reject();
            }
        });
        main.About1->trigger();
        EXPECT_TRUE(shown);
    }
}

namespace
{

// One control as the window must show it. An empty size means a label that sizes itself to its
// text; a limit of 0 means the control takes no typed text, -1 that it takes any length.
struct Control {
    const char* name;
    // objectName of the direct parent widget; "about" also makes the about box the root of the
    // search.
    const char* parent;
    QRect place;
    const char* text;
    int limit;
    const char* accessibleName;
};

// Picks the text a person sees for each widget kind. Any other kind, group boxes and panels
// included, gives an empty text, which the table expects for them.
QString shownText(const QWidget* w)
{
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (const auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    return QString();
}

// An object with no accessible interface gives an empty name, which no row of the table expects.
QString accessibleName(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

// Checks every control in the table: found by object name, under the given parent, at its place or
// sized to its text, showing its text, with its accessible name and, for fields, its length limit.
TEST_F(MainWindow, EveryControlHasItsPlaceTextLimitAndName)
{
    const QString help1 = "This option indications the amount of time that non-silence must be "
                          "detected. By increasing the value, burst of noise can be treated as "
                          "silence and trimmed off. Default is 0.01";
    const QString help2 = "This option specifies a period of silence that will be kept after "
                          "trimming. Default is 0, which is equal to trimming all silences.";
    const QString help3 = "Sound quieter than this level counts as silence. Raise it (towards "
                          "-30) for noisy recordings, lower it for quiet ones. Automatic sets it "
                          "just above each file's noise. Default is -40";
    // Control holds const char* pointers, so the three help texts are kept as std::string for the
    // whole test; c_str() of a temporary would leave the table pointing at freed memory.
    const std::string h1 = help1.toStdString(), h2 = help2.toStdString(), h3 = help3.toStdString();
    const Control controls[] = {
        // The list's buttons
        {"btn_add", "Panel13", {15, 15, 35, 35}, "", 0, "Add files"},
        {"btn_openfolder", "Panel13", {15, 53, 35, 35}, "", 0, "Add files from folder"},
        {"btn_remove", "Panel13", {15, 99, 35, 35}, "", 0, "Remove"},
        {"btn_clear", "Panel13", {15, 145, 35, 35}, "", 0, "Clear list"},
        // The modes and their parameters
        {"GroupBox2", "Panel12", {3, 18, 796, 226}, "", 0, "Mode and its settings"},
        {"radio_begin",
         "GroupBox2",
         {13, 20, 190, 17},
         "Trim silence at the beginning",
         0,
         "Trim silence at the beginning"},
        {"radio_end",
         "GroupBox2",
         {13, 51, 159, 17},
         "Trim silence at the end",
         0,
         "Trim silence at the end"},
        {"radio_beginend",
         "GroupBox2",
         {13, 80, 259, 17},
         "Trim silence at the beginning and end",
         0,
         "Trim silence at the beginning and end"},
        {"radio_all",
         "GroupBox2",
         {13, 105, 276, 17},
         "Trim all silence (beginning, middle and end)",
         0,
         "Trim all silence (beginning, middle and end)"},
        {"label_2option",
         "GroupBox2",
         {441, 20, 0, 0},
         "Minimum non-silence duration",
         0,
         "Minimum non-silence duration"},
        {"ed_2option",
         "GroupBox2",
         {618, 17, 41, 21},
         "0.01",
         5,
         "Minimum non-silence duration, seconds"},
        {"label_2option_sec", "GroupBox2", {663, 20, 0, 0}, "sec", 0, "sec"},
        {"cb1",
         "GroupBox2",
         {698, 21, 63, 17},
         "Default",
         0,
         "Default minimum non-silence duration"},
        {"label_2option_help", "GroupBox2", {441, 43, 348, 39}, h1.c_str(), 0, h1.c_str()},
        {"label_5option",
         "GroupBox2",
         {441, 106, 0, 0},
         "Maximum silence duration to be left",
         0,
         "Maximum silence duration to be left"},
        {"ed_5option",
         "GroupBox2",
         {649, 102, 41, 21},
         "0.00",
         5,
         "Maximum silence duration to be left, seconds"},
        {"label_5option_sec", "GroupBox2", {692, 106, 0, 0}, "sec", 0, "sec"},
        {"cb2", "GroupBox2", {724, 106, 63, 17}, "Default", 0, "Default maximum silence duration"},
        {"label_5option_help", "GroupBox2", {441, 124, 346, 26}, h2.c_str(), 0, h2.c_str()},
        {"label_threshold",
         "GroupBox2",
         {441, 159, 0, 0},
         "Silence threshold:",
         0,
         "Silence threshold:"},
        {"ed_threshold", "GroupBox2", {550, 156, 46, 21}, "-40", 6, "Silence threshold"},
        {"label_threshold_db", "GroupBox2", {600, 159, 0, 0}, "dB", 0, "dB"},
        {"cb3", "GroupBox2", {632, 159, 63, 17}, "Default", 0, "Default silence threshold"},
        {"cbk_autothreshold",
         "GroupBox2",
         {700, 159, 86, 17},
         "Automatic",
         0,
         "Automatic silence threshold"},
        {"label_threshold_help", "GroupBox2", {441, 179, 346, 39}, h3.c_str(), 0, h3.c_str()},
        {"radio_begin2",
         "GroupBox2",
         {13, 142, 188, 17},
         "Add silence at the beginning",
         0,
         "Add silence at the beginning"},
        {"ed_beginsec",
         "GroupBox2",
         {195, 142, 52, 21},
         "1.000",
         7,
         "Silence added at the beginning, seconds"},
        {"label_beginsec_sec", "GroupBox2", {248, 144, 0, 0}, "sec", 0, "sec"},
        {"radio_end2",
         "GroupBox2",
         {13, 170, 147, 17},
         "Add silence at the end",
         0,
         "Add silence at the end"},
        {"ed_endsec",
         "GroupBox2",
         {161, 168, 52, 21},
         "1.000",
         7,
         "Silence added at the end, seconds"},
        {"label_endsec_sec", "GroupBox2", {215, 172, 0, 0}, "sec", 0, "sec"},
        {"radio_all2",
         "GroupBox2",
         {13, 196, 188, 17},
         "Add silence at the beginning",
         0,
         "Add silence at the beginning and end"},
        {"ed_beginsec2",
         "GroupBox2",
         {196, 196, 52, 21},
         "1.000",
         7,
         "Both ends: silence added at the beginning, seconds"},
        {"label_beginsec2_sec", "GroupBox2", {251, 198, 0, 0}, "sec and end", 0, "sec and end"},
        {"ed_endsec2",
         "GroupBox2",
         {324, 196, 52, 21},
         "1.000",
         7,
         "Both ends: silence added at the end, seconds"},
        {"label_endsec2_sec", "GroupBox2", {378, 198, 0, 0}, "sec", 0, "sec"},
        // Output format, start and completion
        {"label_totalfiles", "Panel12", {9, 2, 200, 15}, "          ", 0, "          "},
        {"edit1", "Panel12", {415, 2, 1, 21}, "", -1, "Encoder's description of the current file"},
        {"BitBtn1", "Panel12", {325, 251, 155, 42}, "   Process", 0, "Process"},
        {"cbk_audioformatconverting",
         "Panel12",
         {521, 264, 168, 19},
         "Audio Format Converting",
         0,
         "Audio Format Converting"},
        // Qt on Linux announces a drop-down list by its value, and by a label's name where one
        // stands by it.
        {"cb_audioformat", "Panel12", {690, 262, 68, 21}, "*.WAV", 0, "*.WAV"},
        // The about box
        {"Label8", "about", {24, 15, 0, 0}, "Velmora", 0, "Velmora"},
        {"Label5",
         "about",
         {24, 31, 0, 0},
         "https://velmora.example/",
         0,
         "https://velmora.example/"},
        {"Label2",
         "about",
         {192, 31, 0, 0},
         "support@velmora.example",
         0,
         "support@velmora.example"},
        {"Button1", "about", {320, 89, 81, 25}, "OK", 0, "OK"},
    };
    showActive();
    // The trim fields take typing only with their "Default" box unchecked.
    main.cb1->click();
    main.cb2->click();
    main.cb3->click();
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        // Controls whose parent is "about" are searched from the about box, all others from main.
        QWidget* w = (std::string(c.parent) == "about" ? static_cast<QWidget*>(&about) : &main)
                         ->findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), c.parent);
        // A label that sizes itself has an empty rectangle in the table. So only its position is
        // compared, and its size must equal its size hint.
        if (c.place.isEmpty()) {
            EXPECT_EQ(w->pos(), c.place.topLeft());
            EXPECT_EQ(w->size(), w->sizeHint()) << "sized to its text";
        } else {
            EXPECT_EQ(w->geometry(), c.place);
        }
        EXPECT_EQ(shownText(w), QString::fromUtf8(c.text));
        EXPECT_EQ(accessibleName(w), QString::fromUtf8(c.accessibleName));

        auto* field = qobject_cast<QLineEdit*>(w);
        // Exactly the rows with a non-zero limit are line edits. The combobox has limit 0 and is
        // not one.
        EXPECT_EQ(field != nullptr, c.limit != 0);
        if (field == nullptr)
            continue;
        // edit1 takes any length, so only its limit is read, with no typing into a one-pixel
        // field.
        if (c.limit < 0) {
            EXPECT_EQ(field->maxLength(), std::numeric_limits<int>::max());
            continue;
        }
        // The limit as a person meets it: typed digits stop at it.
        field->setFocus();
        field->clear();
        // Ten digits are typed and the field keeps the first `limit` of them, e.g. "123456" in the
        // threshold field with its limit of 6.
        QTest::keyClicks(field, QStringLiteral("1234567890"));
        EXPECT_EQ(field->text(), QStringLiteral("1234567890").left(c.limit));
    }
}

// Both windows open centred on the primary screen's available area, within one pixel in total.
TEST_F(MainWindow, TheWindowAndTheAboutBoxOpenCentred)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((main.frameGeometry().center() - screen.center()).manhattanLength(), 1);
    EXPECT_LE((about.frameGeometry().center() - screen.center()).manhattanLength(), 1);
}

// Walks the accessibility tree of the shown window. Every focusable control with an object name
// must have a non-empty accessible name that no other control shares. The labelled-by relations
// must link each field to exactly the labels beside it.
TEST_F(MainWindow, EveryFocusableControlIsNamedAndNoTwoAlike)
{
    showExposed();
    QStringList names;
    std::map<QString, QStringList> labels;
    for (const auto& a : velmora::test::accessibleTree(&main)) {
        // Relations are collected for every entry, focusable or not, before the skip below.
        if (!a.labelledBy.isEmpty())
            labels[a.objectName] = a.labelledBy;
        // Parts without an object name, such as the rows of the format list, are not controls.
        if (!a.focusable || a.objectName.isEmpty())
            continue;
        SCOPED_TRACE(a.objectName.toStdString());
        EXPECT_FALSE(a.name.trimmed().isEmpty());
        EXPECT_FALSE(names.contains(a.name)) << a.name.toStdString();
        names << a.name;
    }
    // All but the hidden description field, edit1; "Play" and "Play cuts" among them.
    EXPECT_EQ(names.size(), 29);
    EXPECT_TRUE(names.contains("Play"));
    EXPECT_TRUE(names.contains("Play cuts"));

    // The labels beside the fields name them to a screen reader.
    const std::map<QString, QStringList> expected{
        {"ed_2option", {"label_2option", "label_2option_sec"}},
        {"ed_5option", {"label_5option", "label_5option_sec"}},
        {"ed_beginsec", {"label_beginsec_sec"}},
        {"ed_endsec", {"label_endsec_sec"}},
        {"ed_beginsec2", {"label_beginsec2_sec"}},
        {"ed_endsec2", {"label_endsec2_sec"}},
        {"ed_threshold", {"label_threshold", "label_threshold_db"}}};
    EXPECT_EQ(labels, expected);
    // The help text under each field is its accessible description, so a screen reader reads it
    // with the field.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(main.ed_2optionField)
                    ->text(QAccessible::Description)
                    .startsWith("This option indications"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(main.ed_thresholdField)
                    ->text(QAccessible::Description)
                    .startsWith("Sound quieter than this level counts as silence."));
}

namespace
{

// The controls that real Tab presses visit, from `from` until `to` is reached.
QStringList tabWalk(QWidget* window, QWidget* from, QWidget* to, Qt::Key key = Qt::Key_Tab)
{
    from->setFocus(Qt::OtherFocusReason);
    // The start widget is the first entry. Each real Tab or Backtab press then adds the widget
    // that holds the focus after it.
    QStringList visited{QApplication::focusWidget()->objectName()};
    // The cap of 40 entries ends the walk if the chain never reaches `to`; the result then shows
    // where it went instead.
    while (QApplication::focusWidget() != to && visited.size() < 40) {
        QTest::keyClick(window->windowHandle(), key);
        visited << QApplication::focusWidget()->objectName();
    }
    return visited;
}

} // namespace

// Only the checked button of the mode group is in the Tab chain, at its own place in the order.
// Disabled fields are skipped, and btn_openfolder, which takes no focus, never appears. Backtab
// visits exactly the same controls in reverse.
TEST_F(MainWindow, TabEntersTheModesAtTheCheckedButton)
{
    const struct {
        const char* checked;
        bool trimFieldsEnabled;
        QStringList order; // from the list to the format list
    } cases[] = {
        {"radio_all",
         false,
         {"ListView1", "waveform", "btn_add", "btn_remove", "btn_clear", "BitBtn1", "radio_all",
          "cb1", "ed_beginsec", "ed_endsec", "ed_beginsec2", "ed_endsec2", "cb2", "cb3",
          "cbk_autothreshold", "cbk_audioformatconverting", "cb_audioformat"}},
        {"radio_begin",
         true,
         {"ListView1",
          "waveform",
          "btn_add",
          "btn_remove",
          "btn_clear",
          "BitBtn1",
          "radio_begin",
          "ed_2option",
          "cb1",
          "ed_beginsec",
          "ed_endsec",
          "ed_beginsec2",
          "ed_endsec2",
          "ed_5option",
          "cb2",
          "ed_threshold",
          "cb3",
          "cbk_autothreshold",
          "cbk_audioformatconverting",
          "cb_audioformat"}},
        {"radio_end2",
         false,
         {"ListView1", "waveform", "btn_add", "btn_remove", "btn_clear", "BitBtn1", "cb1",
          "ed_beginsec", "radio_end2", "ed_endsec", "ed_beginsec2", "ed_endsec2", "cb2", "cb3",
          "cbk_autothreshold", "cbk_audioformatconverting", "cb_audioformat"}},
        {"radio_all2",
         false,
         {"ListView1", "waveform", "btn_add", "btn_remove", "btn_clear", "BitBtn1", "cb1",
          "ed_beginsec", "ed_endsec", "radio_all2", "ed_beginsec2", "ed_endsec2", "cb2", "cb3",
          "cbk_autothreshold", "cbk_audioformatconverting", "cb_audioformat"}},
    };
    showActive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checked);
        main.findChild<QRadioButton*>(QLatin1String(c.checked))->setChecked(true);
        // Makes the field state match the case, since the check marks carry over from one case to
        // the next. cb1 starts checked, which locks the trim fields. The first case wants them
        // locked, so nothing is clicked. The second wants them open, so the click unchecks all
        // three boxes. The third wants them locked again, so the boxes are checked back.
        if (main.cb1->isChecked() == c.trimFieldsEnabled) {
            main.cb1->click();
            main.cb2->click();
            main.cb3->click();
        }
        EXPECT_EQ(tabWalk(&main, main.ListView1, main.cb_audioformat), c.order);
        QStringList back = c.order;
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(tabWalk(&main, main.cb_audioformat, main.ListView1, Qt::Key_Backtab), back);
    }
}

// Starts on the list and presses until the focus is back on it. At least 15 stops mean the round
// covered the window, and edit1 must never be among them.
TEST_F(MainWindow, TabAndShiftTabGoRoundTheWindowPastTheHiddenDescriptionField)
{
    showActive();
    main.cb1->click(); // every field enabled, so that every control is in the round
    main.cb2->click();
    main.cb3->click();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        main.ListView1->setFocus(Qt::OtherFocusReason);
        QStringList visited;
        do {
            QTest::keyClick(main.windowHandle(), key);
            visited << QApplication::focusWidget()->objectName();
        } while (QApplication::focusWidget() != main.ListView1 && visited.size() < 40);
        EXPECT_EQ(visited.last(), "ListView1")
            << "back where it started: " << visited.join(' ').toStdString();
        EXPECT_GE(visited.size(), 15) << visited.join(' ').toStdString();
        EXPECT_FALSE(visited.contains("edit1")) << visited.join(' ').toStdString();
    }
}

// Down moves both the check and the focus from radio_all to radio_begin2, and Tab goes on to the
// field after it. Afterwards Tab enters the group at the checked radio_begin2, after cb1, even
// though radio_end was focused last.
TEST_F(MainWindow, ArrowsMoveTheCheckAndTabGoesOnFromThere)
{
    showActive();
    EXPECT_EQ(tabWalk(&main, main.BitBtn1, main.radio_all), (QStringList{"BitBtn1", "radio_all"}));
    QTest::keyClick(main.windowHandle(), Qt::Key_Down);
    EXPECT_TRUE(main.radio_begin2->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), main.radio_begin2);
    QTest::keyClick(main.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main.ed_beginsecField);
    // A button focused without being checked does not become the group's way in.
    main.radio_end->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(tabWalk(&main, main.BitBtn1, main.ed_beginsecField),
              (QStringList{"BitBtn1", "cb1", "radio_begin2", "ed_beginsec"}));
}

// Return or keypad Enter on a focused push button presses it, and each case checks the effect
// before and after. Only Process adds a message, so after all three the empty-list message is the
// only one.
TEST_F(MainWindow, EnterPressesTheFocusedButton)
{
    showActive();
    const struct {
        QPushButton* button;
        Qt::Key key;
        std::function<bool()> pressed;
    } cases[] = {
        {main.BitBtn1, Qt::Key_Return, [&] { return dialogs.messages.size() == 1; }},
        {main.btn_add, Qt::Key_Enter, [&] { return dialogs.fileFilters.size() == 1; }},
        {main.btn_clear, Qt::Key_Return, [&] { return label() == "0 Files"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        c.button->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(c.pressed());
        QTest::keyClick(main.windowHandle(), c.key);
        EXPECT_TRUE(c.pressed());
    }
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Please add files at first!");
}

// Text or files dragged onto any field, edit1 included, are refused and leave its text unchanged.
// The same delivery onto the list's viewport adds the file.
TEST_F(MainWindow, DropsOnTheFieldsAreRefused)
{
    showExposed();
    main.cb1->click(); // enabled, so that only the refusal keeps drops out
    main.cb2->click();
    main.cb3->click();
    const QString audio = QString::fromStdString(file("a.wav"));
    QMimeData text;
    text.setText(QStringLiteral("x;y[z]"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(audio)});

    // Delivered as the platform delivers a drag from another program: to the window, which
    // finds the control under the pointer.
    const auto dragTo = [&](QWidget* target, const QMimeData* mime) {
        // Enter and move go to the window handle at the target's centre, mapped into main. The
        // drop itself is sent only if one of them was accepted.
        const QPointF at = target->mapTo(&main, target->rect().center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main.windowHandle(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main.windowHandle(), &move);
        if (!enter.isAccepted() && !move.isAccepted())
            return false; // the program that drags drops nothing then
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main.windowHandle(), &drop);
        return drop.isAccepted();
    };
    for (QLineEdit* field :
         {main.ed_2optionField, main.ed_5optionField, main.ed_beginsecField, main.ed_endsecField,
          main.ed_beginsec2Field, main.ed_endsec2Field, main.ed_thresholdField, main.edit1Field}) {
        SCOPED_TRACE(field->objectName().toStdString());
        const QString before = field->text();
        EXPECT_FALSE(dragTo(field, &text));
        EXPECT_FALSE(dragTo(field, &files));
        EXPECT_EQ(field->text(), before);
    }
    EXPECT_EQ(main.rowCount(), 0) << "a file dropped on a field is refused, not listed";

    // The same delivery on the list takes the file.
    EXPECT_TRUE(dragTo(main.ListView1->viewport(), &files));
    EXPECT_EQ(rows(), QStringList{audio});
}

// A folder named "album " is scanned as it is: only its own file is listed, not the one in the
// neighbouring "album", so the trailing blank is kept.
TEST_F(MainWindow, AFolderWhoseNameEndsInABlankIsScannedItself)
{
    fs::create_directory(path("album "));
    fs::create_directory(path("album"));
    file("album /mine.wav");
    file("album/sibling.wav");
    dialogs.folderAnswers.push_back(qpath("album "));
    QTest::mouseClick(main.btn_openfolder, Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList{qpath("album /mine.wav")});
}

// Long paths are shortened in the middle on screen. A tooltip over the Files or the Size cell of a
// row shows that row's full path.
TEST_F(MainWindow, ALongPathKeepsItsEndInViewAndShowsWhollyAsTooltip)
{
    const std::string deep = std::string(120, 'd');
    fs::create_directory(path(deep));
    const std::string name = deep + "/" + std::string(100, 'n');
    addFiles({name + "1.wav", name + "2.wav"});
    showExposed();

    EXPECT_EQ(main.ListView1->textElideMode(), Qt::ElideMiddle);
    QTreeWidget* list = main.ListView1;
    for (int row : {0, 1}) {
        for (int column : {0, 1}) {
            // Encodes the cell as two digits: 0 for row 0 column 0, 11 for row 1 column 1.
            SCOPED_TRACE(row * 10 + column);
            const QRect cell = list->visualRect(list->model()->index(row, column));
            QHelpEvent tip(QEvent::ToolTip, cell.center(),
                           list->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(list->viewport(), &tip);
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), QString::fromStdString(main.rowText(row)));
            QToolTip::hideText();
        }
    }
    // Away from the rows the list's own tooltip stays.
    const QPoint empty(20, list->viewport()->height() - 5);
    // A point near the bottom of the viewport, away from the two rows, gets the list's own drop
    // hint.
    QHelpEvent tip(QEvent::ToolTip, empty, list->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(list->viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), "Drag audio files and drop here");
    QToolTip::hideText();
}

namespace
{

// Throws a FileOpenError out of event() for a user event and handles all other events normally, so
// the tests can see what becomes of an exception that escapes event delivery.
struct Thrower final : QWidget {
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw FileOpenError("Cannot open file \"/x\". Permission denied");
        return QWidget::event(e);
    }
};

} // namespace

// generalErrorText appends a point when the text's last character sorts after "." and leaves the
// text alone otherwise. "?" comes after "." in ASCII, so "Why?" gets one, while ")", "!" and "-"
// come before it and get none. An empty text stays empty.
TEST(GeneralErrorDisplay, AppendsAPointAfterTextThatSortsAfterIt)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Permission denied", "Permission denied."},
        {"Done.", "Done."},
        {"Why?", "Why?."}, // "?" sorts after "."
        {"(1)", "(1)"},    // ")" too
        {"a!", "a!"},      // "!" sorts before "."
        {"x-", "x-"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(generalErrorText(QString::fromLatin1(c.text)), c.shown) << c.text;
}

// A plain test rather than a fixture test, so it swaps the display and sets the application name
// itself. The exception leaves the event handler but not sendEvent: it is shown once, under the
// application name, with the point appended.
TEST(GeneralErrorDisplay, CatchesAnErrorThatEscapesAnEvent)
{
    ErrorDisplay errors;
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    Thrower thrower;
    QEvent event(QEvent::User);
    EXPECT_NO_THROW(QApplication::sendEvent(&thrower, &event));
    ASSERT_EQ(errors.shown.messages.size(), 1u);
    EXPECT_EQ(errors.shown.messages[0].text, "Cannot open file \"/x\". Permission denied.");
    EXPECT_EQ(errors.shown.messages[0].caption, "Velmora");
    EXPECT_EQ(errors.shown.messages[0].icon, MessageIcon::error);

    // The program goes on: the next event is delivered as usual.
    QApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // The posted event goes through the event loop. A second message after it shows that delivery
    // carries on after a caught error.
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.shown.messages.size(), 2u);
}
