// However a conversion ends (a failure, Cancel, a full disk, the encoder or the program killed),
// it leaves no temporary file, no output under the final name when there was none, and a file
// that had the name before unchanged; the person is told the encoder's own reason.
#include "tests/support/audio_files.h"
#include "tests/support/batch_windows.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/mount.h"
#include "tests/support/processes.h"
#include "tests/support/test_host.h"
#include "ui/p_progress.h"
#include "tests/support/singleconvert.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

using velmora::test::eventually;
using velmora::test::pidIn;
using velmora::test::processGone;

namespace
{

namespace fs = std::filesystem;

const std::string progressLine =
    "size=     256kB time=00:00:01.00 bitrate=1405.5kbits/s speed= 125x    \\r";
// What the encoder prints as it ends, here for far more audio than "half a file".
const std::string closingStatistics = "video:0kB audio:34kB subtitle:0kB other streams:0kB global "
                                      "headers:0kB muxing overhead: unknown\\n";

// Every file of a folder with its content.
std::map<std::string, std::string> contents(const std::string& folder)
{
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(folder))
        all[entry.path().filename().string()] = test::readFile(entry.path().string());
    return all;
}

bool hasTemporaryFile(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".velmora-"))
            return true;
    return false;
}

using test::Mount;

// client.exe as a script that runs the real ffmpeg as the user nobody, so that root's tests meet
// the permissions that a person meets.
class EncoderAsNobody
{
public:
    EncoderAsNobody() : windir_(dir_.path().toStdString())
    {
        fs::create_directories(dir_.path().toStdString() + "/servicemirk927");
        std::ofstream(dir_.path().toStdString() + "/servicemirk927/client.exe")
            << "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups "
            << VELMORA_FFMPEG << " \"$@\"\n";
        ::chmod((dir_.path().toStdString() + "/servicemirk927/client.exe").c_str(), 0755);
    }

private:
    QTemporaryDir dir_;
    test::WindirOverride windir_;
};

} // namespace

// How a conversion that has begun to write its output ends.
// A full disk at the last write leaves the encoder exiting 0 all the same: it only says so, or
// its statistics give more audio than the file holds.
enum class Ending {
    encoderFails,
    diskFills,
    closeFailsQuietly,
    outputShort,
    cancel,
    encoderKilled
};

struct LeftoverCase {
    const char* name;
    Ending ending;
    bool oldFile; // a file had the output's name before
};

class Leftovers : public testing::TestWithParam<LeftoverCase>
{
};

TEST_P(Leftovers, NothingIsLeftAndAnEarlierFileIsUnchanged)
{
    const LeftoverCase& c = GetParam();
    test::FakeEncoder fake("");
    const std::string pidfile = fake.file("encoder.pid");
    const std::string begin = "output half a file\nerr " + progressLine + "\ndrain\n";
    switch (c.ending) {
    case Ending::encoderFails:
        fake.setScript(begin + "err Conversion failed!\\n\nexit 1\n");
        break;
    case Ending::diskFills:
        fake.setScript(begin + "err Error closing file x: No space left on device\\n\nexit 1\n");
        break;
    case Ending::closeFailsQuietly:
        fake.setScript(begin + "err Error writing trailer of x: No space left on device\\n" +
                       closingStatistics + "Error closing file x: No space left on device\\n\n");
        break;
    case Ending::outputShort:
        fake.setScript(begin + "err " + closingStatistics + "\n");
        break;
    case Ending::cancel:
    case Ending::encoderKilled:
        fake.setScript(begin + "pidfile " + pidfile + "\nhang\n");
        break;
    }
    const std::string out = fake.file("out");
    fs::create_directory(out);
    if (c.oldFile)
        std::ofstream(out + "/a.wav") << "an earlier file";
    const auto before = contents(out);

    test::TestHost host;
    host.settings.outputFolder = out;
    Tprogress progress;
    // The run sleeps while the encoder is quiet, so the Cancel or the kill comes from a timer of
    // the event loop, as a click would.
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (const pid_t pid = pidIn(pidfile); pid > 0) {
            if (c.ending == Ending::cancel)
                host.stop = true;
            else if (c.ending == Ending::encoderKilled)
                ::kill(pid, SIGKILL);
        }
    });
    person.start(10);
    std::string reason;
    const bool converted =
        singleconvert(reason, Tffinfo{fake.file("a.wav"), "00:00:05.00", "", ""}, host, progress);

    // A Cancel after progress reports success, as it always did; nothing is kept all the same.
    if (c.ending != Ending::cancel) {
        EXPECT_FALSE(converted);
    }
    EXPECT_EQ(contents(out), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, Leftovers,
                         testing::ValuesIn(std::vector<LeftoverCase>{
                             {"failure", Ending::encoderFails, false},
                             {"failure over a file", Ending::encoderFails, true},
                             {"full disk", Ending::diskFills, false},
                             {"full disk over a file", Ending::diskFills, true},
                             {"close fails, exit 0", Ending::closeFailsQuietly, false},
                             {"close fails, exit 0, over a file", Ending::closeFailsQuietly, true},
                             {"output short of its audio", Ending::outputShort, false},
                             {"output short of its audio, over a file", Ending::outputShort, true},
                             {"Cancel", Ending::cancel, false},
                             {"Cancel over a file", Ending::cancel, true},
                             {"encoder killed", Ending::encoderKilled, false},
                             {"encoder killed over a file", Ending::encoderKilled, true},
                         }),
                         test::caseName<LeftoverCase>);

TEST(Leftovers, CancelEndsWhatAWrapperScriptStarted)
{
    test::FakeEncoder fake("");
    fake.wrapInShellScript();
    const std::string pidfile = fake.file("encoder.pid");
    fake.setScript("output x\nerr " + progressLine + "\npidfile " + pidfile + "\nhang\n");
    test::TestHost host;
    host.settings.outputFolder = fake.file("");
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] { host.stop = pidIn(pidfile) > 0; });
    person.start(10);
    Tprogress progress;
    std::string reason;
    singleconvert(reason, Tffinfo{fake.file("a.wav"), "00:00:05.00", "", ""}, host, progress);
    const pid_t encoder = pidIn(pidfile);
    ASSERT_GT(encoder, 0) << reason;
    EXPECT_TRUE(eventually([&] { return processGone(encoder); }))
        << "the encoder that the script started still runs";
}

struct EndCase {
    const char* name;
    int signal;
    int jobs; // files converting when the signal comes
};

class ProgramEnded : public testing::TestWithParam<EndCase>
{
};

// The program is ended in the middle of conversions whose encoders a wrapper script started: by a
// signal it handles (it cancels and ends), or killed outright (its watchdog cleans up).
TEST_P(ProgramEnded, NoEncoderAndNoTemporaryFileOutliveIt)
{
    const EndCase& c = GetParam();
    test::FakeEncoder fake("");
    fake.wrapInShellScript();
    const std::string out = fake.file("out");
    fs::create_directory(out);
    std::ofstream(out + "/a.wav") << "an earlier file";
    QStringList args{QString::fromStdString(out), QString::number(c.jobs)};
    std::vector<std::string> pidfiles;
    for (int i = 0; i < c.jobs; ++i) {
        const std::string input = fake.file(std::string(1, static_cast<char>('a' + i)) + ".wav");
        pidfiles.push_back(input + ".pid");
        std::ofstream(input + ".probe-script")
            << "err   Duration: 00:00:05.00, start: 0.0, bitrate: 128 kb/s\\n\n";
        std::ofstream(input + ".convert-script") << "output half a file\nerr " << progressLine
                                                 << "\npidfile " << pidfiles.back() << "\nhang\n";
        args << QString::fromStdString(input);
    }
    const auto temporaryFiles = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(out))
            n += entry.path().filename().string().starts_with(".velmora-");
        return n;
    };

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(VELMORA_BATCH_CLIENT, args);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(eventually(
        [&] {
            for (const auto& pidfile : pidfiles) {
                if (pidIn(pidfile) <= 0)
                    return false;
            }
            return temporaryFiles() == c.jobs;
        },
        20000));
    std::vector<pid_t> encoders;
    for (const auto& pidfile : pidfiles)
        encoders.push_back(pidIn(pidfile));

    ::kill(static_cast<pid_t>(program.processId()), c.signal);
    ASSERT_TRUE(program.waitForFinished(10000));

    if (c.signal == SIGKILL) {
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    } else {
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 128 + c.signal);
    }
    for (const pid_t encoder : encoders)
        EXPECT_TRUE(eventually([&] { return processGone(encoder); })) << "an encoder still runs";
    EXPECT_TRUE(eventually([&] { return !hasTemporaryFile(out); })) << "a temporary file is left";
    EXPECT_EQ(contents(out), (std::map<std::string, std::string>{{"a.wav", "an earlier file"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramEnded,
                         testing::ValuesIn(std::vector<EndCase>{{"SIGTERM", SIGTERM, 1},
                                                                {"SIGINT", SIGINT, 1},
                                                                {"SIGHUP", SIGHUP, 1},
                                                                {"SIGKILL", SIGKILL, 1},
                                                                {"SIGTERM_TwoAtOnce", SIGTERM, 2},
                                                                {"SIGKILL_TwoAtOnce", SIGKILL, 2}}),
                         test::caseName<EndCase>);

// Two files at once: the first runs on, the second has finished and waits under its temporary
// name for the first to take its place. The program killed outright then leaves neither the
// finished file nor the running encoder.
TEST(Leftovers, AFinishedFileWaitingForItsPlaceGoesWithAKilledProgram)
{
    test::FakeEncoder fake("");
    fake.wrapInShellScript();
    const std::string out = fake.file("out");
    fs::create_directory(out);
    const std::string first = fake.file("a.wav"), second = fake.file("b.wav");
    const std::string firstPid = first + ".pid", secondPid = second + ".pid";
    for (const std::string& input : {first, second})
        std::ofstream(input + ".probe-script")
            << "err   Duration: 00:00:05.00, start: 0.0, bitrate: 128 kb/s\\n\n";
    std::ofstream(first + ".convert-script")
        << "output half a file\nerr " << progressLine << "\npidfile " << firstPid << "\nhang\n";
    std::ofstream(second + ".convert-script")
        << "output a whole file\nerr " << progressLine << "\npidfile " << secondPid << "\n";

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(VELMORA_BATCH_CLIENT,
                  {QString::fromStdString(out), QStringLiteral("2"), QString::fromStdString(first),
                   QString::fromStdString(second)});
    ASSERT_TRUE(program.waitForStarted());
    const auto temporaryFiles = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(out))
            n += entry.path().filename().string().starts_with(".velmora-");
        return n;
    };
    // The second encoder has ended; its output waits beside the first one's.
    ASSERT_TRUE(eventually(
        [&] {
            return pidIn(firstPid) > 0 && pidIn(secondPid) > 0 && processGone(pidIn(secondPid)) &&
                   temporaryFiles() == 2;
        },
        20000));
    QTest::qWait(100); // the batch has seen its end
    ASSERT_EQ(temporaryFiles(), 2);
    const pid_t encoder = pidIn(firstPid);

    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_TRUE(eventually([&] { return processGone(encoder); })) << "the encoder still runs";
    EXPECT_TRUE(eventually([&] { return temporaryFiles() == 0; })) << "a temporary file is left";
    EXPECT_TRUE(fs::is_empty(out));
}

// The program killed outright while an end trim's analysis runs: the analysis's encoder goes, and
// nothing of it stays on disk (its samples come through a pipe the encoder inherits).
TEST(Leftovers, AnAnalysisLeavesNothingWhenTheProgramIsKilled)
{
    test::FakeEncoder fake("out ffmpeg version 5.1.9-0+deb12u1 Copyright\\n\n");
    const std::string out = fake.file("out"), temporary = fake.file("tmp");
    fs::create_directory(out);
    fs::create_directory(temporary);
    const std::string input = fake.file("a.wav"), pidfile = input + ".pid";
    std::ofstream(input + ".probe-script")
        << "err   Duration: 00:00:05.00, start: 0.0, bitrate: 128 kb/s\\n\n";
    std::ofstream(input + ".convert-script") << "err " << progressLine << "\nargsfile " << input
                                             << ".args\npidfile " << pidfile << "\nhang\n";

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_BATCH_MODE"), QStringLiteral("end"));
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary));
    // Qt makes a runtime folder in the temporary folder when the session names none.
    const std::string runtime = fake.file("runtime");
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
    program.setProcessEnvironment(environment);
    program.start(VELMORA_BATCH_CLIENT, {QString::fromStdString(out), QStringLiteral("1"),
                                         QString::fromStdString(input)});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(eventually([&] { return pidIn(pidfile) > 0; }, 20000));
    // It is the analysis that runs: it writes its samples to an inherited pipe.
    EXPECT_NE(test::readFile(input + ".args").find("[pipe:"), std::string::npos);
    const pid_t encoder = pidIn(pidfile);

    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_TRUE(eventually([&] { return processGone(encoder); })) << "the encoder still runs";
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_TRUE(eventually([&] { return fs::is_empty(out); }));
}

// The real encoder meets a real fault; the message names the file, keeps its text, and gives the
// encoder's reason on a line of its own.
class RealFaults : public testing::Test
{
protected:
    RealFaults()
    {
        in = w.path("a.wav");
        EXPECT_TRUE(test::makeAudio(in, "sine=frequency=440", 10.0));
        w.main.add_file_b(in);
    }

    std::vector<std::string> messageLines()
    {
        std::vector<std::string> lines;
        if (w.dialogs.messages.size() != 1)
            return lines;
        for (const QString& line : w.dialogs.messages.front().text.split('\n'))
            lines.push_back(line.toStdString());
        return lines;
    }

    test::Windows<> w;
    std::string in;
};

TEST_F(RealFaults, AFullDiskKeepsTheEarlierFileAndSaysSo)
{
    const std::string out = w.path("full");
    Mount disk(out, "tmpfs", "size=256k");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    std::ofstream(out + "/a.wav") << "an earlier file";

    w.process(out);

    EXPECT_EQ(messageLines(), (std::vector<std::string>{in, "Pre-process error! Conversion failed",
                                                        "Error closing file " + out +
                                                            "/a.wav: No space left on device"}));
    EXPECT_EQ(contents(out), (std::map<std::string, std::string>{{"a.wav", "an earlier file"}}));
}

// ffmpeg buffers an MP3 and learns of the full disk only at its trailer; it then exits 0 with a
// cut or empty file, which must not take the output's name.
TEST_F(RealFaults, AFullDiskAtTheLastWriteIsAFailureThoughTheEncoderExitsZero)
{
    const std::string out = w.path("full");
    Mount disk(out, "tmpfs", "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    std::ofstream(out + "/a.mp3") << "an earlier file";
    w.main.cbk_audioformatconverting->setChecked(true);
    w.main.cb_audioformat->setCurrentText(QStringLiteral("*.MP3"));

    w.process(out);

    const std::vector<std::string> lines = messageLines();
    ASSERT_EQ(lines.size(), 3U) << w.dialogs.messages.size();
    EXPECT_EQ(lines[1], "Pre-process error! Conversion failed");
    EXPECT_EQ(lines[2], "Error closing file " + out + "/a.mp3: No space left on device");
    EXPECT_EQ(contents(out), (std::map<std::string, std::string>{{"a.mp3", "an earlier file"}}));
}

TEST_F(RealFaults, AReadOnlyFolderSaysWhy)
{
    const std::string out = w.path("readonly");
    std::string expected;
    std::unique_ptr<Mount> disk;
    if (::geteuid() == 0) {
        disk = std::make_unique<Mount>(out, "tmpfs", "size=64k", MS_RDONLY);
        if (!disk->mounted())
            GTEST_SKIP() << "no read-only file system can be mounted here";
        expected = "Read-only file system";
    } else {
        fs::create_directory(out);
        ::chmod(out.c_str(), 0555);
        expected = "Permission denied";
    }

    w.process(out);

    EXPECT_EQ(messageLines(), (std::vector<std::string>{in, "Pre-process error! Conversion failed",
                                                        out + "/a.wav: " + expected}));
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(RealFaults, AnUnreadableInputSaysWhy)
{
    std::unique_ptr<EncoderAsNobody> nobody;
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "root reads every file, and setpriv is missing";
        // Root reads every file; the encoder runs as nobody instead, who may enter the folder.
        nobody = std::make_unique<EncoderAsNobody>();
        ::chmod(w.dir.path().toLocal8Bit().constData(), 0755);
    }
    ::chmod(in.c_str(), 0);
    const std::string out = w.path("out");
    fs::create_directory(out);

    w.process(out);

    EXPECT_EQ(messageLines(), (std::vector<std::string>{in, "File load error! No duration!",
                                                        in + ": Permission denied"}));
    EXPECT_TRUE(fs::is_empty(out));
}
