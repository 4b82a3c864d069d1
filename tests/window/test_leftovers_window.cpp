// The program ended in the middle of a batch that its progress dialog runs (a signal it handles,
// or killed outright): no encoder, no temporary file and no finished output waiting for its place
// outlive it, and a file that had the output's name stays as it was.
#include "tests/support/case_name.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/leftovers.h"
#include "tests/support/processes.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace velmora;

using velmora::test::contents;
using velmora::test::eventually;
using velmora::test::hasTemporaryFile;
using velmora::test::pidIn;
using velmora::test::processGone;
using velmora::test::progressLine;

namespace
{

namespace fs = std::filesystem;

} // namespace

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
