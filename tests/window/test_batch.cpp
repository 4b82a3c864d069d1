// The road of a batch, end to end: Process, the progress dialog, the probe and the conversion of
// every file, failures, Cancel and the completion message, with the real ffmpeg and our fake one.
// Every test runs one file at a time and two at once: the outcome (outputs, names, messages) is the
// same; where the dialog or the encoder's runs differ by design, the test says how.
#include "tests/support/audio_files.h"
#include "tests/support/batch_windows.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/account_dialog.h"
#include "ui/p_progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace velmora;
using velmora::test::completed;
using velmora::test::FakeEncoder;
using velmora::test::ScriptedDialogs;
using velmora::test::Windows;

namespace
{

namespace fs = std::filesystem;

std::string fileText(const std::string& path)
{
    return velmora::test::readFile(path);
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Strictly rising: what the dialog shows only moves forward through the list.
bool rising(const std::vector<int>& values)
{
    return std::adjacent_find(values.begin(), values.end(), std::greater_equal<>()) == values.end();
}

const std::string describe128 =
    "err   Duration: 00:00:05.00, start: 0.0, bitrate: 128 kb/s\\n"
    "    Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\\n\n";

std::string progressAt(const std::string& clock)
{
    return "err size=      50kB time=" + clock + " bitrate= 101.1kbits/s speed= 125x\\r\n";
}

// The parameter is the number of files converted at once.
class Batch : public testing::TestWithParam<int>
{
protected:
    int jobs() const { return GetParam(); }
    bool severalAtOnce() const { return GetParam() > 1; }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Jobs, Batch, testing::Values(1, 2), velmora::test::jobsName);

TEST_P(Batch, ThreeFilesAreConvertedInOrderAndTheCompletionIsAnnounced)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    for (const char* name : {"a.wav", "b.mp3", "c.flac"}) {
        ASSERT_TRUE(velmora::test::makeAudio(w.path(name), "sine=frequency=440", 2.0));
        w.main.add_file_b(w.path(name));
    }
    w.main.radio_end2->setChecked(true); // one second of silence added at the end
    w.progress.setJobs(jobs());

    w.process(out);

    // The dialog shows what the batch reports at most ten times a second, and the earliest
    // unfinished file when several go at once, so a short file may never be shown; what is shown
    // goes forward through the list from the first file, and one at a time ends on the last.
    ASSERT_FALSE(w.fileindexes.empty());
    EXPECT_EQ(w.fileindexes.front(), 0);
    EXPECT_TRUE(rising(w.fileindexes)) << testing::PrintToString(w.fileindexes);
    if (severalAtOnce())
        EXPECT_LE(w.fileindexes.back(), 2);
    else
        EXPECT_EQ(w.fileindexes.back(), 2);
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    const auto& done = w.dialogs.messages.front();
    EXPECT_EQ(done.text, completed);
    EXPECT_EQ(done.caption, "");
    EXPECT_EQ(done.icon, MessageIcon::exclamation);
    EXPECT_EQ(done.owner, &w.main);
    for (const char* name : {"a.wav", "b.mp3", "c.flac"}) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(velmora::test::decodedSeconds(out + "/" + name), 3.0, 0.1);
    }
    EXPECT_EQ(w.progress.Gauge1->value(), 100);
}

TEST_P(Batch, AFileThatIsNotAudioStopsTheBatchWithItsName)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    ASSERT_TRUE(velmora::test::makeAudio(w.path("a.wav"), "sine=frequency=440", 1.0));
    std::ofstream(w.path("b.wav")) << "just some words, not audio\n";
    ASSERT_TRUE(velmora::test::makeAudio(w.path("c.wav"), "sine=frequency=440", 1.0));
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        w.main.add_file_b(w.path(name));
    w.progress.setJobs(jobs());

    w.process(out);

    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    const auto& failure = w.dialogs.messages.front();
    EXPECT_EQ(failure.text, QString::fromStdString(w.path("b.wav")) +
                                "\nFile load error! No duration!\n" +
                                QString::fromStdString(w.path("b.wav")) +
                                ": Invalid data found when processing input");
    EXPECT_EQ(failure.caption, "");
    EXPECT_EQ(failure.icon, MessageIcon::error);
    EXPECT_EQ(failure.owner, &w.progress);
    EXPECT_EQ(w.progress.Label2->textFormat(), Qt::PlainText) << "a path is never read as markup";
    // The file before the failure is kept; nothing of the files after it, not even a temporary
    // file of one that ran beside it.
    EXPECT_EQ(namesIn(out), std::set<std::string>{"a.wav"});
}

// Checked, "Go on when a file fails" records a file that fails and goes on with the next: the
// same outputs, in the same names, one at a time or several at once, and one message at the end.
TEST_P(Batch, GoingOnPastFailedFilesConvertsTheRestAndSaysWhatFailed)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    ASSERT_TRUE(velmora::test::makeAudio(w.path("a.wav"), "sine=frequency=440", 1.0));
    std::ofstream(w.path("b.wav")) << "just some words, not audio\n";
    ASSERT_TRUE(velmora::test::makeAudio(w.path("c.wav"), "sine=frequency=440", 2.0));
    std::ofstream(w.path("d.wav")) << "not audio either\n";
    fs::create_directory(w.path("other"));
    ASSERT_TRUE(velmora::test::makeAudio(w.path("other/a.wav"), "sine=frequency=440", 3.0));
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "other/a.wav"})
        w.main.add_file_b(w.path(name));
    EXPECT_FALSE(w.main.cbk_goon->isChecked()) << "unchecked at start";
    EXPECT_EQ(w.main.cbk_goon->accessibleName(), "Go on when a file fails");
    w.main.cbk_goon->setChecked(true);
    w.progress.setJobs(jobs());

    w.process(out);

    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    const auto& summary = w.dialogs.messages.front();
    EXPECT_EQ(summary.text.toStdString(),
              "3 files were converted, 2 failed.\n\n" + w.path("b.wav") +
                  "\nFile load error! No duration!\n" + w.path("b.wav") +
                  ": Invalid data found when processing input\n\n" + w.path("d.wav") +
                  "\nFile load error! No duration!\n" + w.path("d.wav") +
                  ": Invalid data found when processing input");
    EXPECT_EQ(summary.icon, MessageIcon::error);
    EXPECT_EQ(namesIn(out), (std::set<std::string>{"a.wav", "c.wav", "NEW_a.wav"}));
    EXPECT_NEAR(velmora::test::decodedSeconds(out + "/a.wav"), 1.0, 0.05);
    EXPECT_NEAR(velmora::test::decodedSeconds(out + "/c.wav"), 2.0, 0.05);
    EXPECT_NEAR(velmora::test::decodedSeconds(out + "/NEW_a.wav"), 3.0, 0.05);

    using State = velmora::FileOutcome::State;
    std::vector<State> states;
    for (const auto& file : w.progress.account().files)
        states.push_back(file.state);
    EXPECT_EQ(states, (std::vector<State>{State::converted, State::failed, State::converted,
                                          State::failed, State::converted}));

    // Unchecked again, the first failure stops the batch as before.
    w.main.cbk_goon->setChecked(false);
    fs::remove_all(out);
    fs::create_directory(out);
    w.dialogs.messages.clear();
    w.process(out);
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_TRUE(
        w.dialogs.messages.front().text.startsWith(QString::fromStdString(w.path("b.wav"))));
    EXPECT_EQ(namesIn(out), std::set<std::string>{"a.wav"});
}

TEST_P(Batch, CancelDuringALongConversionEndsTheEncoderAndStartsNothingElse)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    // Minutes of audio to MP3 keep the encoder busy for a few seconds.
    ASSERT_TRUE(velmora::test::makeAudio(w.path("long.wav"), "sine=frequency=440", 300.0));
    ASSERT_TRUE(velmora::test::makeAudio(w.path("next.wav"), "sine=frequency=440", 1.0));
    w.main.add_file_b(w.path("long.wav"));
    w.main.add_file_b(w.path("next.wav"));
    w.main.cbk_audioformatconverting->setChecked(true);
    w.main.cb_audioformat->setCurrentText("*.MP3");
    w.progress.setJobs(jobs());

    const int children = velmora::test::childProcessCount();
    bool pressed = false;
    bool visibleAfterCancel = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (!pressed && w.progress.Label1->text().startsWith("Process 0")) {
            pressed = true;
            w.progress.Button1->click();
            visibleAfterCancel = w.progress.isVisible();
        }
    });
    press.start(5);

    w.process(out);

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(visibleAfterCancel) << "the dialog stays until the batch has returned";
    EXPECT_TRUE(w.main.stopflag());
    EXPECT_TRUE(w.dialogs.messages.empty()) << "no failure and no completion message";
    EXPECT_EQ(velmora::test::childProcessCount(), children);
    // Two at once, the short file ran beside the long one and may have been waiting, done, for
    // its turn: it goes too.
    EXPECT_TRUE(fs::is_empty(out)) << "an output or a temporary file is left";
}

TEST_P(Batch, TheSameFileTwiceIntoItsOwnFolderNeverWritesTheInput)
{
    Windows w;
    ASSERT_TRUE(velmora::test::makePattern(w.path("talk.wav")));
    const std::string before = fileText(w.path("talk.wav"));
    w.main.add_file_b(w.path("talk.wav"));
    w.main.add_file_b(w.path("talk.wav"));
    w.main.radio_all->setChecked(true); // a reading run before the cut: two runs on the input
    w.progress.setJobs(jobs());

    w.process(w.dir.path().toStdString());

    EXPECT_EQ(w.count(completed), 1);
    EXPECT_EQ(fileText(w.path("talk.wav")), before);
    EXPECT_NEAR(velmora::test::decodedSeconds(w.path("NEW_talk.wav")), 4.06, 0.1);
    EXPECT_NEAR(velmora::test::decodedSeconds(w.path("NEW_NEW_talk.wav")), 4.06, 0.1);
}

TEST_P(Batch, ProbeRetriesAndFailuresWithTheFakeEncoder)
{
    using velmora::test::inputRuns;
    using velmora::test::setInputScripts;
    const std::string progressLine = "output x\n" + progressAt("00:00:02.50");
    // The first of two files goes through these runs; the second describes and converts.
    struct Case {
        const char* name;
        std::vector<std::string> probes, converts; // the first file's runs, in order
        int probes1, converts1;                    // how often they ran, one at a time
        // Two at once, the second file ran beside the first: a failure is run once more alone.
        int probes2, converts2;
        QString messageEnding; // empty: the completion message
    };
    const std::vector<Case> cases{
        {"retry that succeeds",
         {"err nothing useful\nexit 1\n", describe128},
         {progressLine},
         2,
         1,
         2,
         1,
         ""},
        {"retry that fails too stops at that file",
         {"exit 1\n"},
         {progressLine},
         2,
         0,
         4,
         0,
         "File load error! No duration!"},
        {"conversion failure",
         {describe128},
         {"err Conversion failed!\\n\nexit 1\n"},
         1,
         1,
         2,
         2,
         "Pre-process error! Conversion failed"},
        {"conversion without any progress line",
         {describe128},
         {"exit 0\n"},
         1,
         1,
         2,
         2,
         "Pre-process error! "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEncoder fake("exit 3\n"); // a run that no file's script covers fails
        const std::string first = fake.file("in0.mp3");
        const std::string second = fake.file("in1.mp3");
        setInputScripts(first, "probe", c.probes);
        setInputScripts(first, "convert", c.converts);
        setInputScripts(second, "probe", {describe128});
        setInputScripts(second, "convert", {progressLine});
        Windows w;
        w.add(first);
        w.add(second);
        w.progress.setJobs(jobs());
        const std::string out = fake.file("out");
        fs::create_directory(out);

        w.process(out);

        EXPECT_EQ(inputRuns(first, "probe"), severalAtOnce() ? c.probes2 : c.probes1);
        EXPECT_EQ(inputRuns(first, "convert"), severalAtOnce() ? c.converts2 : c.converts1);
        ASSERT_EQ(w.dialogs.messages.size(), 1u);
        if (c.messageEnding.isEmpty()) {
            EXPECT_EQ(w.dialogs.messages.front().text, completed);
            EXPECT_EQ(namesIn(out), (std::set<std::string>{"in0.mp3", "in1.mp3"}));
        } else {
            EXPECT_EQ(w.dialogs.messages.front().text,
                      QString::fromStdString(first) + "\n" + c.messageEnding);
            EXPECT_TRUE(fs::is_empty(out)) << "an output after the failure, or a temporary file";
            if (!severalAtOnce()) {
                EXPECT_EQ(inputRuns(second, "probe"), 0) << "a file after the failure was touched";
            }
        }
    }
}

TEST_P(Batch, EveryFileStartsWithEmptyFactsAndARetryKeepsWhatTheFirstAttemptFound)
{
    using velmora::test::setInputScripts;
    const std::string progressLine = "output x\n" + progressAt("00:00:02.50");
    const auto contains = [](const std::string& text, const std::string& piece) {
        return text.find(piece) != std::string::npos;
    };
    FakeEncoder fake("exit 3\n");
    const std::string one = fake.file("one.mp3");
    const std::string two = fake.file("two.mp3");
    const std::string three = fake.file("three.mp3");
    // File 1: a full description. File 2: a first attempt that finds only bitrates, then a
    // retry that finds only the duration. File 3: the duration alone.
    setInputScripts(one, "probe", {describe128});
    setInputScripts(two, "probe",
                    {"err   Duration: N/A, bitrate: 96 kb/s\\n"
                     "    Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 96 kb/s\\n\n",
                     "err   Duration: 00:00:05.00, start: 0.0\\n\n"});
    setInputScripts(three, "probe", {"err   Duration: 00:00:05.00, start: 0.0\\n\n"});
    for (const auto& [input, name] :
         {std::pair{one, "convert1"}, std::pair{two, "convert2"}, std::pair{three, "convert3"}})
        setInputScripts(input, "convert", {"argsfile " + fake.file(name) + "\n" + progressLine});
    Windows w;
    for (const std::string& input : {one, two, three})
        w.add(input);
    w.progress.setJobs(jobs());

    fs::create_directory(fake.file("out"));
    w.process(fake.file("out"));

    EXPECT_EQ(w.count(completed), 1);
    EXPECT_EQ(velmora::test::inputRuns(two, "probe"), 2);
    const std::string first = fileText(fake.file("convert1"));
    const std::string second = fileText(fake.file("convert2"));
    const std::string third = fileText(fake.file("convert3"));
    EXPECT_TRUE(contains(first, "[-b:a]\n[128k]\n[-b]\n[128k]")) << first;
    EXPECT_TRUE(contains(second, "[-b:a]\n[96k]\n[-b]\n[96k]")) << second;
    EXPECT_FALSE(contains(third, "[-b:a]")) << third;
    EXPECT_FALSE(contains(third, "[-b]")) << third;
}

TEST_P(Batch, CancelAfterAFilesLastProgressLineStartsNoFurtherFile)
{
    using velmora::test::inputRuns;
    using velmora::test::setInputScripts;
    FakeEncoder fake("exit 3\n");
    const std::vector<std::string> files{fake.file("one.mp3"), fake.file("two.mp3"),
                                         fake.file("three.mp3")};
    for (const std::string& file : files)
        setInputScripts(file, "probe", {describe128 + "exit 1\n"});
    // The first conversion's only progress line, then a pause in which the person presses Cancel;
    // two at once, the second runs beside it and would take longer still.
    setInputScripts(files[0], "convert",
                    {"output x\n" + progressAt("00:00:02.50") + "sleep 1000\n"});
    setInputScripts(files[1], "convert",
                    {"output x\n" + progressAt("00:00:01.00") + "sleep 3000\n"});
    setInputScripts(files[2], "convert", {"output x\n" + progressAt("00:00:01.00")});
    Windows w;
    for (const std::string& file : files)
        w.add(file);
    w.progress.setJobs(jobs());
    const int children = velmora::test::childProcessCount();
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (w.progress.Label1->text().startsWith("Process 00:00:02.50")) {
            person.stop();
            w.progress.Button1->click();
        }
    });
    person.start(5);
    const std::string out = fake.file("out");
    fs::create_directory(out);
    w.process(out);
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_EQ(inputRuns(files[0], "convert"), 1);
    // One at a time, the second file had not begun; two at once, it ran, and Cancel ended it.
    EXPECT_LE(inputRuns(files[1], "probe"), severalAtOnce() ? 1 : 0);
    EXPECT_EQ(inputRuns(files[2], "probe"), 0) << "a file started after Cancel";
    EXPECT_EQ(velmora::test::childProcessCount(), children);
    EXPECT_TRUE(fs::is_empty(out)) << "a stopped conversion left its output";
}

// Files that take milliseconds each: the dialog changes at most ten times a second, and the batch
// ends showing its last file, its last clock, a full gauge and that file's description.
TEST_P(Batch, ShortFilesAreShownAtAReadersRateAndTheLastStateStays)
{
    FakeEncoder fake("exit 3\n");
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back(fake.file("clip" + std::to_string(100 + i) + ".mp3"));
        velmora::test::setInputScripts(files.back(), "probe",
                                       {describe128 + "err clip " + std::to_string(i) + "\\n\n"});
        velmora::test::setInputScripts(
            files.back(), "convert",
            {"output x\n" + progressAt("00:00:02.50") + progressAt("00:00:05.00")});
    }
    Windows w;
    for (const auto& file : files)
        w.add(file);
    w.progress.setJobs(jobs());
    int changes = 0;
    QObject::connect(w.progress.Gauge1, &QProgressBar::valueChanged, [&] { ++changes; });
    fs::create_directory(fake.file("out"));
    QElapsedTimer batch;
    batch.start();
    w.process(fake.file("out"));
    const qint64 elapsed = batch.elapsed();
    EXPECT_EQ(w.count(completed), 1);
    EXPECT_LE(changes, elapsed / 100 + 2) << changes << " changes in " << elapsed << " ms";
    // However the files were spread over jobs, the dialog ends on the last file, complete.
    EXPECT_EQ(w.progress.Gauge1->value(), 100);
    EXPECT_EQ(w.progress.Label2->text().toStdString(), files.back());
    EXPECT_EQ(w.progress.Label1->text(), "Process 00:00:05.00 ......");
    EXPECT_TRUE(w.main.edit1().text().endsWith("clip 39\n")) << w.main.edit1().text().toStdString();
}

TEST_P(Batch, EachFileIsShownWithItsPathWhileItIsProbed)
{
    FakeEncoder fake("exit 3\n");
    const std::vector<std::string> files{fake.file("one.mp3"), fake.file("two.mp3"),
                                         fake.file("three.mp3")};
    const std::string clock = "Process 00:00:02.50 ......";
    for (const std::string& file : files) {
        velmora::test::setInputScripts(file, "probe", {"sleep 150\n" + describe128 + "exit 1\n"});
        velmora::test::setInputScripts(file, "convert", {"output x\n" + progressAt("00:00:02.50")});
    }
    Windows w;
    for (const auto& file : files)
        w.add(file);
    w.progress.setJobs(jobs());
    std::vector<std::pair<std::string, std::string>> seen; // (Label2, Label1) while shown, changes
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!w.progress.isVisible())
            return;
        const std::pair shown{w.progress.Label2->text().toStdString(),
                              w.progress.Label1->text().toStdString()};
        // Process empties both lines before it shows the dialog; the batch's first file fills
        // them as it starts.
        if (seen.empty() && shown == std::pair<std::string, std::string>{})
            return;
        if (seen.empty() || seen.back() != shown)
            seen.push_back(shown);
    });
    watcher.start(5);
    fs::create_directory(fake.file("out"));
    w.process(fake.file("out"));
    EXPECT_EQ(w.count(completed), 1);

    // Each line pair names a file of the list with its own status, and the files come in list
    // order.
    std::vector<int> rows;
    for (const auto& [label2, label1] : seen) {
        const auto at = std::find(files.begin(), files.end(), label2);
        ASSERT_NE(at, files.end()) << label2;
        EXPECT_TRUE(label1 == "Process ......" || label1 == clock) << label1;
        const int row = static_cast<int>(at - files.begin());
        if (rows.empty() || rows.back() != row)
            rows.push_back(row);
    }
    EXPECT_TRUE(rising(rows)) << testing::PrintToString(rows);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::pair(files[0], std::string("Process ......")));
    if (!severalAtOnce()) {
        // One at a time, every file is shown while it is probed. Two at once, a file probed
        // beside an earlier one may be done before the dialog comes to it.
        for (const auto& file : files)
            EXPECT_EQ(std::count(seen.begin(), seen.end(),
                                 std::pair(file, std::string("Process ......"))),
                      1)
                << file;
    }
}

TEST_P(Batch, CancelEndsAProbeThatNeverEnds)
{
    using velmora::test::inputRuns;
    FakeEncoder fake("exit 3\n");
    const std::vector<std::string> files{fake.file("fifo.wav"), fake.file("other.wav"),
                                         fake.file("third.wav")};
    for (const std::string& file : files)
        velmora::test::setInputScripts(file, "probe", {"hang\n"});
    Windows w;
    for (const std::string& file : files)
        w.add(file);
    w.progress.setJobs(jobs());
    const int children = velmora::test::childProcessCount();
    QTimer::singleShot(300, [&] { w.progress.Button1->click(); });
    w.process(fake.file(""));
    EXPECT_EQ(inputRuns(files[0], "probe"), 1) << "a retry after Cancel";
    // Two at once, the second file's probe hung beside the first (unless it had not started yet).
    EXPECT_LE(inputRuns(files[1], "probe"), severalAtOnce() ? 1 : 0);
    EXPECT_EQ(inputRuns(files[2], "probe"), 0) << "a file started after Cancel";
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_EQ(velmora::test::childProcessCount(), children);
}

namespace
{
struct BrokenListMain : Tmain {
    using Tmain::Tmain;
    std::string rowText(int) const override { throw std::runtime_error("the list went away"); }
};
} // namespace

TEST_P(Batch, AnErrorInsideTheBatchClosesTheDialogAndReachesTheErrorDisplay)
{
    Windows<BrokenListMain> w;
    w.add("/nonexistent/a.wav");
    w.add("/nonexistent/b.wav");
    w.progress.setJobs(jobs());
    w.process("/tmp");
    ASSERT_EQ(w.dialogs.messages.size(), 1u) << "the error, and no completion message";
    EXPECT_EQ(w.dialogs.messages.front().text, "the list went away.");
    EXPECT_EQ(w.dialogs.messages.front().icon, MessageIcon::error);
    EXPECT_FALSE(w.main.Timer_endmsg->isActive());
}

TEST_P(Batch, TheNextProcessAfterAFailureWorks)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    for (const char* name : {"ok.wav", "ok2.wav"})
        ASSERT_TRUE(velmora::test::makeAudio(w.path(name), "sine=frequency=440", 1.0));
    w.progress.setJobs(jobs());
    w.add(w.path("missing.wav"));
    w.add(w.path("ok.wav"));
    w.process(out);
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    // The encoder's own reason follows the message on a line of its own.
    EXPECT_EQ(w.dialogs.messages.front().text.toStdString(),
              w.path("missing.wav") + "\nFile load error! No duration!\n" + w.path("missing.wav") +
                  ": No such file or directory");
    EXPECT_TRUE(fs::is_empty(out));

    w.main.btn_clearClick();
    w.main.add_file_b(w.path("ok.wav"));
    w.main.add_file_b(w.path("ok2.wav"));
    w.process(out);
    EXPECT_EQ(w.count(completed), 1);
    EXPECT_EQ(namesIn(out), (std::set<std::string>{"ok.wav", "ok2.wav"}));
}

TEST_P(Batch, NamesThatAreNoValidTextReachTheEncoderByteForByte)
{
    Windows w;
    const std::string in = w.path("in");
    const std::string out = w.path("out");
    fs::create_directory(in);
    fs::create_directory(out);
    // Latin-1 bytes on a UTF-8 system; generated under a plain name, then renamed.
    const std::string names[] = {"caf\xe9.wav", "\xff\xfe x\x80.wav"};
    for (const std::string& name : names) {
        ASSERT_TRUE(velmora::test::makePattern(in + "/plain.wav"));
        fs::rename(in + "/plain.wav", in + "/" + name);
    }
    w.dialogs.folderAnswers.push_back(QString::fromStdString(in));
    QTest::mouseClick(w.main.btn_openfolder, Qt::LeftButton);
    ASSERT_EQ(w.main.rowCount(), 2);
    w.main.radio_all->setChecked(true); // the names go through the reading run and the cut
    w.progress.setJobs(jobs());

    w.process(out); // no format change
    ASSERT_EQ(w.count(completed), 1) << w.dialogs.messages.front().text.toStdString();

    w.main.cbk_audioformatconverting->setChecked(true);
    w.main.cb_audioformat->setCurrentText(QStringLiteral("*.MP3"));
    w.process(out);
    EXPECT_EQ(w.count(completed), 2);

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string stem = name.substr(0, name.size() - 4);
        // Our own decoding helper passes names through QString, so it reads copies.
        for (const std::string& output : {name, stem + ".mp3"}) {
            const std::string copy = w.path("copy" + output.substr(output.size() - 4));
            ASSERT_TRUE(fs::exists(out + "/" + output)) << output;
            fs::copy_file(out + "/" + output, copy, fs::copy_options::overwrite_existing);
            // The trim of every silence leaves 4.06 s of the 7.5 s pattern.
            EXPECT_NEAR(velmora::test::decodedSeconds(copy), 4.06, 0.1) << output;
        }
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out))
        ++entries;
    EXPECT_EQ(entries, 4) << "no output under a changed name";
    // Qt's temporary folder cannot remove names that are no valid text.
    fs::remove_all(in);
    fs::remove_all(out);
}

TEST_P(Batch, ADamagedCoverOrAPictureWithoutSoundStopsTheBatchWithItsName)
{
    struct Case {
        const char* name;
        std::string message; // after the path and the line break
    };
    const Case cases[] = {
        // The cover is copied to an MP3 as it is; the encoder refuses a picture without size.
        {"damaged.mp3", "Pre-process error! Conversion failed"},
        // A picture alone: a duration of 0 passes the probe, but nothing can be written.
        {"picture.m4a", "Pre-process error! Conversion failed"},
        // A JPEG named as audio: no duration at all.
        {"picture.mp3", "File load error! No duration!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Windows w;
        const std::string out = w.path("out");
        fs::create_directory(out);
        const QString jpeg = QString::fromStdString(w.path("cover.jpg"));
        ASSERT_TRUE(velmora::test::ffmpeg(
            {"-y", "-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", jpeg}));
        const std::string bad = w.path(c.name);
        const std::string name = c.name;
        if (name == "damaged.mp3") {
            ASSERT_TRUE(velmora::test::ffmpeg(
                {"-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-i", jpeg, "-map",
                 "0:a", "-map", "1:v", "-c:v", "copy", "-disposition:v", "attached_pic",
                 QString::fromStdString(bad)}));
            // Overwrite the picture's data after its first marker.
            std::string bytes = fileText(bad);
            const auto at = bytes.find("\xff\xd8\xff");
            ASSERT_NE(at, std::string::npos);
            for (std::size_t i = at; i < at + 600 && i < bytes.size(); ++i)
                bytes[i] = static_cast<char>(i * 37);
            std::ofstream(bad, std::ios::binary) << bytes;
        } else if (name == "picture.m4a") {
            ASSERT_TRUE(velmora::test::ffmpeg({"-y", "-i", jpeg, "-c:v", "copy", "-disposition:v",
                                               "attached_pic", QString::fromStdString(bad)}));
        } else {
            fs::copy_file(jpeg.toStdString(), bad);
        }
        const std::string badBytes = fileText(bad);
        ASSERT_TRUE(velmora::test::makeAudio(w.path("before.wav"), "sine=frequency=440", 1.0));
        ASSERT_TRUE(velmora::test::makeAudio(w.path("after.wav"), "sine=frequency=440", 1.0));
        const std::string beforeBytes = fileText(w.path("before.wav"));
        for (const char* row : {"before.wav", c.name, "after.wav"})
            w.main.add_file_b(w.path(row));
        w.progress.setJobs(jobs());

        w.process(out);

        ASSERT_EQ(w.dialogs.messages.size(), 1u);
        // The message may go on with the encoder's own line on the failure.
        const std::string shown = w.dialogs.messages.front().text.toStdString();
        EXPECT_TRUE(shown == bad + "\n" + c.message ||
                    shown.starts_with(bad + "\n" + c.message + "\n"))
            << shown;
        EXPECT_EQ(w.count(completed), 0);
        // Nothing of the failing file or the one after it, not even a temporary file.
        EXPECT_EQ(namesIn(out), std::set<std::string>{"before.wav"});
        EXPECT_EQ(fileText(w.path("before.wav")), beforeBytes);
        EXPECT_EQ(fileText(bad), badBytes);
        EXPECT_EQ(velmora::test::childProcessCount(), 0);
    }
}

// The account behind the end message's "Details...": every file with its output as placed, its
// lengths and state, the totals, the output folder and a CSV copy.
TEST(BatchAccountWindow, DetailsShowsEveryFileAndSavesItAsCsv)
{
    Windows w;
    // The inputs' own folder: the outputs take "NEW_".
    const std::string out = w.dir.path().toStdString();
    ASSERT_TRUE(velmora::test::makeAudio(w.path("a.wav"), "sine=frequency=440", 1.0));
    ASSERT_TRUE(velmora::test::makeAudio(w.path("b, \"quoted\".wav"), "sine=frequency=440", 2.0));
    for (const char* name : {"a.wav", "b, \"quoted\".wav"})
        w.main.add_file_b(w.path(name));
    w.main.radio_end2->setChecked(true); // one second added at the end
    EXPECT_FALSE(w.main.Account1->isEnabled());

    w.dialogs.detailsAnswers.push_back(true);
    const std::string csvPath = w.path("account.csv");
    w.dialogs.saveAnswers.push_back(QString::fromStdString(csvPath));
    QStringList rows;
    QString totals;
    bool saved = false;
    w.dialogs.onMessage = [&](const ScriptedDialogs::Message&) {
        QTimer::singleShot(50, [&] {
            auto* account =
                dynamic_cast<velmora::AccountDialog*>(QApplication::activeModalWidget());
            if (account == nullptr)
                return;
            for (int i = 0; i < account->table->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = account->table->topLevelItem(i);
                QStringList cells;
                for (int c = 0; c < account->table->columnCount(); ++c)
                    cells << row->text(c);
                rows << cells.join('|');
            }
            totals = account->totals->text();
            account->saveCsv->click();
            saved = true;
            account->openFolder->click();
            account->closeButton->click();
        });
    };
    w.process(out);
    w.dialogs.onMessage = nullptr;

    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].text, completed);
    EXPECT_TRUE(w.dialogs.offeredDetails[0]);
    ASSERT_TRUE(saved) << "the account did not open";
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toStdString(),
              w.path("a.wav") + "|" + out + "/NEW_a.wav|0:01.00|0:02.00|converted|");
    EXPECT_EQ(rows[1].toStdString(), w.path("b, \"quoted\".wav") + "|" + out +
                                         "/NEW_b, \"quoted\".wav|0:02.00|0:03.00|converted|");
    EXPECT_TRUE(totals.startsWith("2 files: 2 converted. Wall time ")) << totals.toStdString();
    EXPECT_TRUE(totals.endsWith("Audio added: 2.00 s.")) << totals.toStdString();
    ASSERT_EQ(w.dialogs.openedUrls.size(), 1u);
    EXPECT_EQ(w.dialogs.openedUrls[0].toLocalFile().toStdString(), out);
    EXPECT_TRUE(w.main.Account1->isEnabled());

    const std::string csv = fileText(csvPath);
    const auto firstLineEnd = csv.find("\r\n");
    EXPECT_EQ(csv.substr(0, firstLineEnd),
              "input,output,replaced file in the trash,seconds before,seconds after,state,reason,"
              "encoder's line");
    const std::string first =
        csv.substr(firstLineEnd + 2, csv.find("\r\n", firstLineEnd + 2) - firstLineEnd - 2);
    EXPECT_EQ(first, w.path("a.wav") + "," + out + "/NEW_a.wav,,1.00,2.00,converted,,");
    EXPECT_NE(csv.find("\"" + w.path("b, \"\"quoted\"\".wav") + "\""), std::string::npos) << csv;
}

// A file's own tags can reach the encoder's line; no cell may start a spreadsheet formula.
TEST(BatchAccount, CsvCellsNeverStartAFormula)
{
    using velmora::FileOutcome;
    const std::vector<std::pair<std::string, std::string>> cases{
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"a-b", "a-b"},
    };
    for (const auto& [detail, cell] : cases) {
        velmora::BatchAccount account;
        FileOutcome f;
        f.input = "/in/a.wav";
        f.state = FileOutcome::State::failed;
        f.detail = detail;
        account.files = {f};
        const std::string csv = velmora::accountCsv(account);
        EXPECT_EQ(csv.substr(csv.find("failed,,") + 8), cell + "\r\n") << detail;
    }
}

TEST(BatchAccount, CsvQuotesWhatNeedsItAndTotalsCountTheChange)
{
    using velmora::FileOutcome;
    velmora::BatchAccount account;
    FileOutcome a;
    a.input = "/in/a.wav";
    a.state = FileOutcome::State::converted;
    a.output = "/out/a.wav";
    a.trashPath = "/home/u/.local/share/Trash/files/a.wav";
    a.secondsBefore = 10;
    a.secondsAfter = 7.5;
    FileOutcome b;
    b.input = "/in/b \"x\",\ny.wav";
    b.state = FileOutcome::State::failed;
    b.message = "Pre-process error! Conversion failed";
    b.detail = "Error, said the encoder";
    b.secondsBefore = 3;
    FileOutcome c;
    c.input = "/in/c.wav";
    account.files = {a, b, c};
    account.wallSeconds = 12.34;
    EXPECT_EQ(velmora::accountCsv(account),
              "input,output,replaced file in the trash,seconds before,seconds after,state,reason,"
              "encoder's line\r\n"
              "/in/a.wav,/out/a.wav,/home/u/.local/share/Trash/files/a.wav,10.00,7.50,converted,,"
              "\r\n"
              "\"/in/b \"\"x\"\",\ny.wav\",,,3.00,,failed,Pre-process error! Conversion failed,"
              "\"Error, said the encoder\"\r\n"
              "/in/c.wav,,,,,not started,,\r\n");
    EXPECT_EQ(velmora::accountTotals(account),
              "3 files: 1 converted, 1 failed, 1 not started. Wall time 12.3 s. Audio removed: "
              "2.50 s.");
    account.files = {c};
    EXPECT_EQ(velmora::accountTotals(account),
              "1 file: 1 not started. Wall time 12.3 s. No audio removed or added.");
}

TEST(FailuresSummary, CountsAndListsTheFirstFailures)
{
    using velmora::FileOutcome;
    velmora::BatchAccount account;
    const auto add = [&account](const std::string& input, FileOutcome::State state,
                                const std::string& message, const std::string& detail = {}) {
        FileOutcome f;
        f.input = input;
        f.state = state;
        f.message = message;
        f.detail = detail;
        account.files.push_back(f);
    };
    add("/a.wav", FileOutcome::State::converted, "");
    add("/b.wav", FileOutcome::State::failed, "Pre-process error! Conversion failed", "disk full");
    EXPECT_EQ(velmora::failuresSummary(account),
              "1 file was converted, 1 failed.\n\n/b.wav\nPre-process error! Conversion failed\n"
              "disk full");
    for (int i = 0; i < 11; ++i)
        add("/f" + std::to_string(i) + ".wav", FileOutcome::State::failed, "File load error! x");
    const std::string many = velmora::failuresSummary(account, 3);
    EXPECT_EQ(many.rfind("1 file was converted, 12 failed.", 0), 0u) << many;
    EXPECT_NE(many.find("/f1.wav\nFile load error! x"), std::string::npos);
    EXPECT_EQ(many.find("/f2.wav"), std::string::npos);
    EXPECT_NE(many.find("\n\n... and 9 more."), std::string::npos) << many;
}
