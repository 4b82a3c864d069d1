// The road of a batch, end to end: Process, the progress dialog, the probe and the conversion of
// every file, failures, Cancel and the completion message, with the real ffmpeg and our fake one.
#include "batch/p_progress.h"
#include "tests/support/audio_files.h"
#include "tests/support/batch_windows.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

using namespace velmora;
using velmora::test::completed;
using velmora::test::FakeEncoder;
using velmora::test::ScriptedDialogs;
using velmora::test::Windows;

namespace
{

namespace fs = std::filesystem;

// Reads a whole file into a string, so a test can compare an input's bytes before and after a
// batch, or search the argument file the fake encoder wrote.
std::string fileText(const std::string& path)
{
    return velmora::test::readFile(path);
}

} // namespace

// Each row must be handled once and in list order, and the completion message must belong to the
// main window.
TEST(Batch, ThreeFilesAreConvertedInOrderAndTheCompletionIsAnnounced)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    for (const char* name : {"a.wav", "b.mp3", "c.flac"}) {
        // ASSERT stops the test when an input cannot be made, so a later failure is never blamed
        // on the batch.
        ASSERT_TRUE(velmora::test::makeAudio(w.path(name), "sine=frequency=440", 2.0));
        w.main.add_file_b(w.path(name));
    }
    w.main.radio_end2->setChecked(true); // one second of silence added at the end

    w.process(out);

    EXPECT_EQ(w.fileindexes, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    const auto& done = w.dialogs.messages.front();
    EXPECT_EQ(done.text, completed);
    EXPECT_EQ(done.caption, "");
    EXPECT_EQ(done.icon, MessageIcon::exclamation);
    EXPECT_EQ(done.owner, &w.main);
    for (const char* name : {"a.wav", "b.mp3", "c.flac"}) {
        SCOPED_TRACE(name);
        // 2.0 s of generated tone plus the 1 s of silence added at the end gives 3.0 s, within 0.1
        // s.
        EXPECT_NEAR(velmora::test::decodedSeconds(out + "/" + name), 3.0, 0.1);
    }
    // The gauge must reach its end once the last file is done.
    EXPECT_EQ(w.progress.Gauge1->value(), 100);
}

// A text file between two good ones stops the batch at that file. The failure message names the
// path, then a fixed line, then the encoder's own reason.
TEST(Batch, AFileThatIsNotAudioStopsTheBatchWithItsName)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    ASSERT_TRUE(velmora::test::makeAudio(w.path("a.wav"), "sine=frequency=440", 1.0));
    // Plain text under a .wav name gives the probe no duration.
    std::ofstream(w.path("b.wav")) << "just some words, not audio\n";
    ASSERT_TRUE(velmora::test::makeAudio(w.path("c.wav"), "sine=frequency=440", 1.0));
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        w.main.add_file_b(w.path(name));

    w.process(out);

    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    const auto& failure = w.dialogs.messages.front();
    EXPECT_EQ(failure.text, QString::fromStdString(w.path("b.wav")) +
                                "\nFile load error! No duration!\n" +
                                QString::fromStdString(w.path("b.wav")) +
                                ": Invalid data found when processing input");
    EXPECT_EQ(failure.caption, "");
    EXPECT_EQ(failure.icon, MessageIcon::error);
    // A failure belongs to the progress dialog, while the completion message in the first test
    // belongs to the main window.
    EXPECT_EQ(failure.owner, &w.progress);
    EXPECT_EQ(w.progress.Label2->textFormat(), Qt::PlainText) << "a path is never read as markup";
    // The file converted before the failure stays, and nothing after the failure is started.
    EXPECT_TRUE(fs::exists(out + "/a.wav"));
    EXPECT_FALSE(fs::exists(out + "/b.wav"));
    EXPECT_FALSE(fs::exists(out + "/c.wav"));
}

// Cancel is pressed once the long MP3 conversion reports progress. The encoder must end, no
// message may appear, and the next file must never start.
TEST(Batch, CancelDuringALongConversionEndsTheEncoderAndStartsNothingElse)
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

    // The child count taken before the batch must match the count afterwards, which shows that the
    // encoder was ended.
    const int children = velmora::test::childProcessCount();
    bool pressed = false;
    bool visibleAfterCancel = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        // "Process 0" appears only when a time has been reported, unlike the "Process ......"
        // shown while probing, so the click lands during the conversion. The flag makes sure it
        // lands only once.
        if (!pressed && w.progress.Label1->text().startsWith("Process 0")) {
            pressed = true;
            w.progress.Button1->click();
            // Visibility is read right after the click, before the batch has returned.
            visibleAfterCancel = w.progress.isVisible();
        }
    });
    // The timer is started before process, so it can fire while the batch runs.
    press.start(5);

    w.process(out);

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(visibleAfterCancel) << "the dialog stays until the batch has returned";
    EXPECT_TRUE(w.main.stopflag());
    EXPECT_TRUE(w.dialogs.messages.empty()) << "no failure and no completion message";
    EXPECT_EQ(velmora::test::childProcessCount(), children);
    EXPECT_FALSE(fs::exists(out + "/next.mp3"));
}

// Both rows name the same input and the output folder is its own folder. The output goes to a NEW_
// name, and the input's bytes must not change.
TEST(Batch, TheSameFileTwiceIntoItsOwnFolderNeverWritesTheInput)
{
    Windows w;
    ASSERT_TRUE(velmora::test::makePattern(w.path("talk.wav")));
    const std::string before = fileText(w.path("talk.wav"));
    w.main.add_file_b(w.path("talk.wav"));
    w.main.add_file_b(w.path("talk.wav"));

    w.process(w.dir.path().toStdString());

    // One run gives exactly one completion message, although the list holds two rows.
    EXPECT_EQ(w.count(completed), 1);
    EXPECT_EQ(fileText(w.path("talk.wav")), before);
    EXPECT_NEAR(velmora::test::decodedSeconds(w.path("NEW_talk.wav")), 4.06, 0.1);
}

// Each case scripts the fake encoder per start. The cases cover a probe retry that succeeds, a
// retry that fails, a failed conversion, and a conversion that reports no progress, checking how
// many starts happen and which message follows.
TEST(Batch, ProbeRetriesAndFailuresWithTheFakeEncoder)
{
    // Imitates a probe's description on standard error, with 5 s and 128 kb/s, ending with status
    // 1. The cases show that status 1 after a description still passes.
    const std::string describe =
        "err   Duration: 00:00:05.00, start: 0.0, bitrate: 128 kb/s\\n"
        "    Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\\n\n"
        "exit 1\n";
    // Serves as the script for every start without a script of its own, and is set as the third
    // start in the first case.
    const std::string progressLine =
        "output x\nerr size=      50kB time=00:00:02.50 bitrate= 101.1kbits/s speed= 125x\\r\n";
    struct Case {
        const char* name;
        std::map<int, std::string> scripts; // by start: probe 1, probe 2, conversion, ...
        int files;
        int starts;            // how often the encoder ran
        QString messageEnding; // empty: the completion message
    };
    // Retry success: probe, retry, conversion gives 3 starts. Retry failure: 2 starts, and the
    // second file is never probed. Conversion failure: probe and conversion give 2 starts. A zero
    // exit with no progress line still counts as an error, and its ending is cut off after the
    // trailing space.
    const std::vector<Case> cases{
        {"retry that succeeds",
         {{1, "err nothing useful\nexit 1\n"}, {2, describe}, {3, progressLine}},
         1,
         3,
         ""},
        {"retry that fails too stops at that file",
         {{1, "exit 1\n"}, {2, "exit 1\n"}},
         2,
         2,
         "File load error! No duration!"},
        {"conversion failure",
         {{1, describe}, {2, "err Conversion failed!\\n\nexit 1\n"}},
         2,
         2,
         "Pre-process error! Conversion failed"},
        {"conversion without any progress line",
         {{1, describe}, {2, "exit 0\n"}},
         1,
         2,
         "Pre-process error! "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so the start count begins again at 1.
        FakeEncoder fake(progressLine);
        for (const auto& [start, script] : c.scripts)
            fake.setScriptFor(start, script);
        Windows w;
        for (int i = 0; i < c.files; ++i)
            w.add(fake.file("in" + std::to_string(i) + ".mp3"));
        // The fake's own folder serves as the output folder.
        w.process(fake.file(""));
        EXPECT_EQ(fake.starts(), c.starts);
        ASSERT_EQ(w.dialogs.messages.size(), 1u);
        if (c.messageEnding.isEmpty())
            EXPECT_EQ(w.dialogs.messages.front().text, completed);
        else
            EXPECT_EQ(w.dialogs.messages.front().text,
                      QString::fromStdString(fake.file("in0.mp3")) + "\n" + c.messageEnding);
    }
}

// Traces seven starts across three files. The point is that the bitrates found for one file never
// carry over to the next, while a retry for the same file keeps what the failed attempt found.
TEST(Batch, EveryFileStartsWithEmptyFactsAndARetryKeepsWhatTheFirstAttemptFound)
{
    const std::string progressLine =
        "output x\nerr size=      50kB time=00:00:02.50 bitrate= 101.1kbits/s speed= 125x\\r\n";
    const auto contains = [](const std::string& text, const std::string& piece) {
        return text.find(piece) != std::string::npos;
    };
    FakeEncoder fake(progressLine);
    // File 1: a full description. File 2: a first attempt that finds only bitrates, then a
    // retry that finds only the duration. File 3: the duration alone.
    fake.setScriptFor(1, "err   Duration: 00:00:05.00, start: 0.0, bitrate: 128 kb/s\\n"
                         "    Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\\n\n");
    // The conversion of file one writes its arguments to convert1. The checks below show them one
    // per line in brackets.
    fake.setScriptFor(2, "argsfile " + fake.file("convert1") + "\n" + progressLine);
    fake.setScriptFor(3, "err   Duration: N/A, bitrate: 96 kb/s\\n"
                         "    Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 96 kb/s\\n\n");
    // Start 3 found bitrates but the duration was N/A, so this second probe of file two is a retry
    // that supplies only the duration.
    fake.setScriptFor(4, "err   Duration: 00:00:05.00, start: 0.0\\n\n");
    fake.setScriptFor(5, "argsfile " + fake.file("convert2") + "\n" + progressLine);
    fake.setScriptFor(6, "err   Duration: 00:00:05.00, start: 0.0\\n\n");
    fake.setScriptFor(7, "argsfile " + fake.file("convert3") + "\n" + progressLine);
    Windows w;
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"})
        w.add(fake.file(name));

    fs::create_directory(fake.file("out"));
    w.process(fake.file("out"));

    EXPECT_EQ(w.count(completed), 1);
    const std::string first = fileText(fake.file("convert1"));
    const std::string second = fileText(fake.file("convert2"));
    const std::string third = fileText(fake.file("convert3"));
    // File one's description gave both an audio and an overall bitrate of 128, so both options
    // appear.
    EXPECT_TRUE(contains(first, "[-b:a]\n[128k]\n[-b]\n[128k]")) << first;
    // The 96k from file two's first attempt survives the retry, which found no bitrate.
    EXPECT_TRUE(contains(second, "[-b:a]\n[96k]\n[-b]\n[96k]")) << second;
    // File three's probe found no bitrate, and none is inherited from file two.
    EXPECT_FALSE(contains(third, "[-b:a]")) << third;
    EXPECT_FALSE(contains(third, "[-b]")) << third;
}

// Every start without its own script describes a file. Start 2 is the first file's conversion: it
// prints one progress line, then pauses long enough for the click.
TEST(Batch, CancelAfterAFilesLastProgressLineStartsNoFurtherFile)
{
    const std::string describe =
        "err   Duration: 00:00:05.00, start: 0.0, bitrate: 128 kb/s\\n\nexit 1\n";
    FakeEncoder fake(describe);
    // The conversion's only progress line, then a pause in which the person presses Cancel.
    fake.setScriptFor(2, "output x\nerr size=      50kB time=00:00:02.50 bitrate= 101.1kbits/s "
                         "speed= 125x\\r\nsleep 300\n");
    Windows w;
    w.add(fake.file("one.mp3"));
    w.add(fake.file("two.mp3"));
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        // "Process 00:00:02.50" is the time from the scripted progress line. Stopping the timer
        // keeps Cancel to one click.
        if (w.progress.Label1->text().startsWith("Process 00:00:02.50")) {
            person.stop();
            w.progress.Button1->click();
        }
    });
    person.start(5);
    fs::create_directory(fake.file("out"));
    w.process(fake.file("out"));
    EXPECT_EQ(fake.starts(), 2) << "the second file's encoder started after Cancel";
    EXPECT_TRUE(w.dialogs.messages.empty());
}

// Probes are starts 1, 3 and 5 because each file's conversion takes the start in between. The 150
// pause keeps each probe running long enough for the 5 ms watcher to sample the labels.
TEST(Batch, EachFileIsShownWithItsPathWhileItIsProbed)
{
    const std::string describe = "sleep 150\nerr   Duration: 00:00:05.00, start: 0.0, bitrate: "
                                 "128 kb/s\\n\nexit 1\n";
    FakeEncoder fake("output x\nerr size=      50kB time=00:00:02.50 bitrate= 101.1kbits/s "
                     "speed= 125x\\r\n");
    for (const int probe : {1, 3, 5})
        fake.setScriptFor(probe, describe);
    Windows w;
    const std::vector<std::string> files{fake.file("one.mp3"), fake.file("two.mp3"),
                                         fake.file("three.mp3")};
    for (const auto& file : files)
        w.add(file);
    // Collects every distinct pair the dialog shows. Each path must appear next to the dots of the
    // probing phase.
    std::set<std::pair<std::string, std::string>> seen; // (Label2, Label1) while shown
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (w.progress.isVisible())
            seen.emplace(w.progress.Label2->text().toStdString(),
                         w.progress.Label1->text().toStdString());
    });
    watcher.start(5);
    fs::create_directory(fake.file("out"));
    w.process(fake.file("out"));
    EXPECT_EQ(w.count(completed), 1);
    for (const auto& file : files)
        EXPECT_EQ(seen.count({file, "Process ......"}), 1u) << file;
}

// Every start hangs. After the click at 300 ms, the hung probe must be ended, with no retry and no
// second file.
TEST(Batch, CancelEndsAProbeThatNeverEnds)
{
    FakeEncoder fake("hang\n");
    Windows w;
    w.add(fake.file("fifo.wav"));
    w.add(fake.file("other.wav"));
    const int children = velmora::test::childProcessCount();
    QTimer::singleShot(300, [&] { w.progress.Button1->click(); });
    w.process(fake.file(""));
    EXPECT_EQ(fake.starts(), 1) << "no retry and no further file after Cancel";
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_EQ(velmora::test::childProcessCount(), children);
}

namespace
{
// The row text throws, so the error rises from inside the batch.
struct BrokenListMain : Tmain {
    using Tmain::Tmain;
    std::string rowText(int) const override { throw std::runtime_error("the list went away"); }
};
} // namespace

TEST(Batch, AnErrorInsideTheBatchClosesTheDialogAndReachesTheErrorDisplay)
{
    Windows<BrokenListMain> w;
    w.add("/nonexistent/a.wav");
    w.process("/tmp");
    ASSERT_EQ(w.dialogs.messages.size(), 1u) << "the error, and no completion message";
    // The exception's text is shown with a period added. Timer_endmsg must be inactive afterwards.
    EXPECT_EQ(w.dialogs.messages.front().text, "the list went away.");
    EXPECT_EQ(w.dialogs.messages.front().icon, MessageIcon::error);
    EXPECT_FALSE(w.main.Timer_endmsg->isActive());
}

TEST(Batch, TheNextProcessAfterAFailureWorks)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    // The file is never created, so the probe fails with the encoder's "No such file or
    // directory".
    w.add(w.path("missing.wav"));
    w.process(out);
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    // The encoder's own reason follows the message on a line of its own.
    EXPECT_EQ(w.dialogs.messages.front().text.toStdString(),
              w.path("missing.wav") + "\nFile load error! No duration!\n" + w.path("missing.wav") +
                  ": No such file or directory");

    // Clearing the list leaves only ok.wav for the second run.
    w.main.btn_clearClick();
    ASSERT_TRUE(velmora::test::makeAudio(w.path("ok.wav"), "sine=frequency=440", 1.0));
    w.main.add_file_b(w.path("ok.wav"));
    w.process(out);
    // The count is one because the first run produced only the failure message.
    EXPECT_EQ(w.count(completed), 1);
    EXPECT_TRUE(fs::exists(out + "/ok.wav"));
}

TEST(Batch, NamesThatAreNoValidTextReachTheEncoderByteForByte)
{
    Windows w;
    const std::string in = w.path("in");
    const std::string out = w.path("out");
    fs::create_directory(in);
    fs::create_directory(out);
    // Latin-1 bytes on a UTF-8 system; generated under a plain name, then renamed.
    const std::string names[] = {"caf\xe9.wav", "\xff\xfe x\x80.wav"};
    for (const std::string& name : names) {
        // Each loop makes plain.wav again and renames it, since the previous one was already
        // moved.
        ASSERT_TRUE(velmora::test::makePattern(in + "/plain.wav"));
        fs::rename(in + "/plain.wav", in + "/" + name);
    }
    // Queues the answer for the folder dialog, so the click adds both files from that folder.
    w.dialogs.folderAnswers.push_back(QString::fromStdString(in));
    QTest::mouseClick(w.main.btn_openfolder, Qt::LeftButton);
    ASSERT_EQ(w.main.rowCount(), 2);

    // Without conversion, each output keeps its input's bytes for a name.
    w.process(out); // no format change
    ASSERT_EQ(w.count(completed), 1) << w.dialogs.messages.front().text.toStdString();

    w.main.cbk_audioformatconverting->setChecked(true);
    w.main.cb_audioformat->setCurrentText(QStringLiteral("*.MP3"));
    w.process(out);
    // The count is cumulative, so two means the MP3 run completed too.
    EXPECT_EQ(w.count(completed), 2);

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Drops the four characters ".wav" to get the stem.
        const std::string stem = name.substr(0, name.size() - 4);
        // Our own decoding helper passes names through QString, so it reads copies.
        for (const std::string& output : {name, stem + ".mp3"}) {
            // The copy is named "copy" plus the output's last four characters, keeping the
            // extension under a name of valid text.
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
    // Two names times one .wav output and one .mp3 output each.
    EXPECT_EQ(entries, 4) << "no output under a changed name";
    // Qt's temporary folder cannot remove names that are no valid text.
    fs::remove_all(in);
    fs::remove_all(out);
}

// In each case the bad file sits between two good ones. The batch must stop at it, write only the
// first output, leave both inputs untouched and leave no child process.
TEST(Batch, ADamagedCoverOrAPictureWithoutSoundStopsTheBatchWithItsName)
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
        // A single 64x48 frame serves as the cover picture.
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
            // Rewrites up to 600 bytes from the marker, stopping at the end of the file.
            for (std::size_t i = at; i < at + 600 && i < bytes.size(); ++i)
                bytes[i] = static_cast<char>(i * 37);
            std::ofstream(bad, std::ios::binary) << bytes;
        } else if (name == "picture.m4a") {
            ASSERT_TRUE(velmora::test::ffmpeg({"-y", "-i", jpeg, "-c:v", "copy", "-disposition:v",
                                               "attached_pic", QString::fromStdString(bad)}));
        } else {
            fs::copy_file(jpeg.toStdString(), bad);
        }
        // Recorded so the test can later show that the batch left the bad input unchanged.
        const std::string badBytes = fileText(bad);
        ASSERT_TRUE(velmora::test::makeAudio(w.path("before.wav"), "sine=frequency=440", 1.0));
        ASSERT_TRUE(velmora::test::makeAudio(w.path("after.wav"), "sine=frequency=440", 1.0));
        const std::string beforeBytes = fileText(w.path("before.wav"));
        for (const char* row : {"before.wav", c.name, "after.wav"})
            w.main.add_file_b(w.path(row));

        w.process(out);

        ASSERT_EQ(w.dialogs.messages.size(), 1u);
        // The message may go on with the encoder's own line on the failure.
        const std::string shown = w.dialogs.messages.front().text.toStdString();
        // Accepts the message exactly, or followed by a further line from the encoder.
        EXPECT_TRUE(shown == bad + "\n" + c.message ||
                    shown.starts_with(bad + "\n" + c.message + "\n"))
            << shown;
        EXPECT_EQ(w.count(completed), 0);
        EXPECT_TRUE(fs::exists(out + "/before.wav"));
        EXPECT_FALSE(fs::exists(out + "/after.wav"));
        EXPECT_EQ(fileText(w.path("before.wav")), beforeBytes);
        EXPECT_EQ(fileText(bad), badBytes);
        EXPECT_EQ(velmora::test::childProcessCount(), 0);
    }
}
