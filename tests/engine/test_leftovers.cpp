// However a conversion ends (a failure, Cancel, a full disk, the encoder killed),
// it leaves no temporary file, no output under the final name when there was none, and a file
// that had the name before unchanged; the person is told the encoder's own reason.
#include "batch/batch_report.h"
#include "rules/field_texts.h"
#include "tests/support/audio_files.h"
#include "tests/support/case_name.h"
#include "tests/support/convert_one.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/leftovers.h"
#include "tests/support/mount.h"
#include "tests/support/processes.h"
#include "tests/support/recording_report.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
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

using test::contents;
using test::progressLine;

// What the encoder prints as it ends, here for far more audio than "half a file".
const std::string closingStatistics = "video:0kB audio:34kB subtitle:0kB other streams:0kB global "
                                      "headers:0kB muxing overhead: unknown\\n";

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

    test::OneFile host;
    host.settings.outputFolder = out;
    test::RecordedProgress progress;
    // The run sleeps while the encoder is quiet, so the Cancel or the kill comes from a timer of
    // the event loop, as a click would.
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (const pid_t pid = pidIn(pidfile); pid > 0) {
            if (c.ending == Ending::cancel)
                progress.cancel.stop = true;
            else if (c.ending == Ending::encoderKilled)
                ::kill(pid, SIGKILL);
        }
    });
    person.start(10);
    std::string reason;
    const bool converted = test::convertOne(
        reason, Tffinfo{fake.file("a.wav"), "00:00:05.00", "", ""}, host.settings, progress);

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
    test::OneFile host;
    host.settings.outputFolder = fake.file("");
    test::RecordedProgress progress;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] { progress.cancel.stop = pidIn(pidfile) > 0; });
    person.start(10);
    std::string reason;
    test::convertOne(reason, Tffinfo{fake.file("a.wav"), "00:00:05.00", "", ""}, host.settings,
                     progress);
    const pid_t encoder = pidIn(pidfile);
    ASSERT_GT(encoder, 0) << reason;
    EXPECT_TRUE(eventually([&] { return processGone(encoder); }))
        << "the encoder that the script started still runs";
}

// The real encoder meets a real fault; the batch's failure names the file, keeps its text, and
// gives the encoder's reason on a line of its own.
class RealFaults : public testing::Test
{
protected:
    RealFaults()
    {
        in = path("a.wav");
        EXPECT_TRUE(test::makeAudio(in, "sine=frequency=440", 10.0));
    }

    std::string path(const std::string& name) const
    {
        return dir.path().toStdString() + "/" + name;
    }

    // The batch of the one file into `out`, its failure kept.
    void process(const std::string& out)
    {
        settings.outputFolder = out;
        BatchOrder order;
        order.items = {{in, {}, {}}};
        order.settings = settingsOf(settings);
        report.run(std::move(order));
    }

    // The failure that stopped the batch, a line each; none unless exactly one stopped it.
    std::vector<std::string> messageLines() const
    {
        std::vector<std::string> lines;
        if (report.failures.size() != 1)
            return lines;
        const std::string text = report.failureText();
        for (std::size_t from = 0;;) {
            const std::size_t end = text.find('\n', from);
            lines.push_back(text.substr(from, end - from));
            if (end == std::string::npos)
                return lines;
            from = end + 1;
        }
    }

    QTemporaryDir dir;
    FieldTexts settings = test::oneRunSettings();
    test::RecordingReport report;
    std::string in;
};

TEST_F(RealFaults, AFullDiskKeepsTheEarlierFileAndSaysSo)
{
    const std::string out = path("full");
    Mount disk(out, "tmpfs", "size=256k");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    std::ofstream(out + "/a.wav") << "an earlier file";

    process(out);

    EXPECT_EQ(messageLines(), (std::vector<std::string>{in, "Pre-process error! Conversion failed",
                                                        "Error closing file " + out +
                                                            "/a.wav: No space left on device"}));
    EXPECT_EQ(contents(out), (std::map<std::string, std::string>{{"a.wav", "an earlier file"}}));
}

// ffmpeg buffers an MP3 and learns of the full disk only at its trailer; it then exits 0 with a
// cut or empty file, which must not take the output's name.
TEST_F(RealFaults, AFullDiskAtTheLastWriteIsAFailureThoughTheEncoderExitsZero)
{
    const std::string out = path("full");
    Mount disk(out, "tmpfs", "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    std::ofstream(out + "/a.mp3") << "an earlier file";
    settings.convertFormat = true;
    settings.format = "*.MP3";

    process(out);

    const std::vector<std::string> lines = messageLines();
    ASSERT_EQ(lines.size(), 3U) << report.failures.size();
    EXPECT_EQ(lines[1], "Pre-process error! Conversion failed");
    EXPECT_EQ(lines[2], "Error closing file " + out + "/a.mp3: No space left on device");
    EXPECT_EQ(contents(out), (std::map<std::string, std::string>{{"a.mp3", "an earlier file"}}));
}

TEST_F(RealFaults, AReadOnlyFolderSaysWhy)
{
    const std::string out = path("readonly");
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

    process(out);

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
        ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    }
    ::chmod(in.c_str(), 0);
    const std::string out = path("out");
    fs::create_directory(out);

    process(out);

    EXPECT_EQ(messageLines(), (std::vector<std::string>{in, "File load error! No duration!",
                                                        in + ": Permission denied"}));
    EXPECT_TRUE(fs::is_empty(out));
}
