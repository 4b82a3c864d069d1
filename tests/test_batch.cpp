// The road of a batch, end to end: Process, the progress dialog, the probe and the conversion of
// every file, failures, Cancel and the completion message, with the real ffmpeg and our fake one.
#include "batch/p_progress.h"
#include "tests/support/audio_files.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/batch_windows.h"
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

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

using namespace velmora;
using velmora::test::FakeEncoder;
using velmora::test::completed;
using velmora::test::ScriptedDialogs;
using velmora::test::Windows;

namespace
{

namespace fs = std::filesystem;

std::string fileText(const std::string& path)
{
    return velmora::test::readFile(path);
}

} // namespace

TEST(Batch, ThreeFilesAreConvertedInOrderAndTheCompletionIsAnnounced)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    for (const char* name : {"a.wav", "b.mp3", "c.flac"}) {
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
        EXPECT_NEAR(velmora::test::decodedSeconds(out + "/" + name), 3.0, 0.1);
    }
    EXPECT_EQ(w.progress.Gauge1->value(), 100);
}

TEST(Batch, AFileThatIsNotAudioStopsTheBatchWithItsName)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    ASSERT_TRUE(velmora::test::makeAudio(w.path("a.wav"), "sine=frequency=440", 1.0));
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
    EXPECT_EQ(failure.owner, &w.progress);
    EXPECT_EQ(w.progress.Label2->textFormat(), Qt::PlainText) << "a path is never read as markup";
    EXPECT_TRUE(fs::exists(out + "/a.wav"));
    EXPECT_FALSE(fs::exists(out + "/b.wav"));
    EXPECT_FALSE(fs::exists(out + "/c.wav"));
}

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
    EXPECT_FALSE(fs::exists(out + "/next.mp3"));
}

TEST(Batch, TheSameFileTwiceIntoItsOwnFolderNeverWritesTheInput)
{
    Windows w;
    ASSERT_TRUE(velmora::test::makePattern(w.path("talk.wav")));
    const std::string before = fileText(w.path("talk.wav"));
    w.main.add_file_b(w.path("talk.wav"));
    w.main.add_file_b(w.path("talk.wav"));

    w.process(w.dir.path().toStdString());

    EXPECT_EQ(w.count(completed), 1);
    EXPECT_EQ(fileText(w.path("talk.wav")), before);
    EXPECT_NEAR(velmora::test::decodedSeconds(w.path("NEW_talk.wav")), 4.06, 0.1);
}

TEST(Batch, ProbeRetriesAndFailuresWithTheFakeEncoder)
{
    const std::string describe =
        "err   Duration: 00:00:05.00, start: 0.0, bitrate: 128 kb/s\\n"
        "    Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\\n\n"
        "exit 1\n";
    const std::string progressLine =
        "output x\nerr size=      50kB time=00:00:02.50 bitrate= 101.1kbits/s speed= 125x\\r\n";
    struct Case {
        const char* name;
        std::map<int, std::string> scripts; // by start: probe 1, probe 2, conversion, ...
        int files;
        int starts;            // how often the encoder ran
        QString messageEnding; // empty: the completion message
    };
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
        FakeEncoder fake(progressLine);
        for (const auto& [start, script] : c.scripts)
            fake.setScriptFor(start, script);
        Windows w;
        for (int i = 0; i < c.files; ++i)
            w.add(fake.file("in" + std::to_string(i) + ".mp3"));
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
    fake.setScriptFor(2, "argsfile " + fake.file("convert1") + "\n" + progressLine);
    fake.setScriptFor(3, "err   Duration: N/A, bitrate: 96 kb/s\\n"
                         "    Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 96 kb/s\\n\n");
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
    EXPECT_TRUE(contains(first, "[-b:a]\n[128k]\n[-b]\n[128k]")) << first;
    EXPECT_TRUE(contains(second, "[-b:a]\n[96k]\n[-b]\n[96k]")) << second;
    EXPECT_FALSE(contains(third, "[-b:a]")) << third;
    EXPECT_FALSE(contains(third, "[-b]")) << third;
}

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
    EXPECT_EQ(w.dialogs.messages.front().text, "the list went away.");
    EXPECT_EQ(w.dialogs.messages.front().icon, MessageIcon::error);
    EXPECT_FALSE(w.main.Timer_endmsg->isActive());
}

TEST(Batch, TheNextProcessAfterAFailureWorks)
{
    Windows w;
    const std::string out = w.path("out");
    fs::create_directory(out);
    w.add(w.path("missing.wav"));
    w.process(out);
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    // The encoder's own reason follows the message on a line of its own.
    EXPECT_EQ(w.dialogs.messages.front().text.toStdString(),
              w.path("missing.wav") + "\nFile load error! No duration!\n" + w.path("missing.wav") +
                  ": No such file or directory");

    w.main.btn_clearClick();
    ASSERT_TRUE(velmora::test::makeAudio(w.path("ok.wav"), "sine=frequency=440", 1.0));
    w.main.add_file_b(w.path("ok.wav"));
    w.process(out);
    EXPECT_EQ(w.count(completed), 1);
    EXPECT_TRUE(fs::exists(out + "/ok.wav"));
}
