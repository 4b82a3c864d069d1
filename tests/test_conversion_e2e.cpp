// Probe and conversion with the real encoder (the build's link to the system's ffmpeg), on audio
// generated here.
#include "batch/getfileinfo.h"
#include "batch/p_progress.h"
#include "batch/singleconvert.h"
#include "tests/support/audio_files.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/test_host.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace velmora
{
namespace
{

namespace fs = std::filesystem;

// Fixture whose inputs folder and its two generated files are shared by the whole suite, while
// each test gets a fresh output folder, host and progress, so outputs of one test never meet
// another's.
class RealConversion : public testing::Test
{
protected:
    // Runs once before the suite's first test: it writes the tone-and-silence pattern as WAV, then
    // has ffmpeg encode that WAV to a 128 kb/s MP3, so both sources hold the same audio.
    static void SetUpTestSuite()
    {
        inputs_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(test::makePattern(input("pattern.wav")));
        ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input("pattern.wav")), "-b:a",
                                  "128k", QString::fromStdString(input("pattern.mp3"))}));
        // The bytes are taken once both files exist, so each TearDown can compare against them.
        wavBytes_ = test::readFile(input("pattern.wav"));
        mp3Bytes_ = test::readFile(input("pattern.mp3"));
    }
    // Destroying the QTemporaryDir removes the inputs folder with both generated files.
    static void TearDownTestSuite() { inputs_.reset(); }

    // Each test's outputs land in its own temporary folder, which goes when the fixture is
    // destroyed.
    void SetUp() override { host.settings.folder = out.path().toStdString(); }

    void TearDown() override
    {
        // No conversion ever writes its input.
        EXPECT_EQ(test::readFile(input("pattern.wav")), wavBytes_);
        EXPECT_EQ(test::readFile(input("pattern.mp3")), mp3Bytes_);
        // Each encoder a test started must have ended by the time the test ends.
        EXPECT_EQ(test::childProcessCount(), 0);
    }

    // Static because SetUpTestSuite needs it before any fixture object exists.
    static std::string input(const std::string& name)
    {
        return inputs_->filePath(QString::fromStdString(name)).toStdString();
    }
    std::string output(const std::string& name) const
    {
        return out.filePath(QString::fromStdString(name)).toStdString();
    }

    // Probes and converts as the batch does; the probe must succeed.
    bool probeAndConvert(const std::string& path)
    {
        // Reset so that no field of an earlier probe in the same test reaches the next conversion.
        info = Tffinfo{};
        std::string probeReason;
        if (!getfileinfo(probeReason, path, info, host.edit)) {
            ADD_FAILURE() << path << ": " << probeReason;
            return false;
        }
        // singleconvert takes the input's path from info.filename, so it is set here after the
        // probe.
        info.filename = path;
        // The result and reason stay in the fixture's members; callers clear reason themselves
        // between runs, since nothing here does.
        return singleconvert(reason, info, host, progress);
    }

    static std::unique_ptr<QTemporaryDir> inputs_;
    static std::string wavBytes_, mp3Bytes_;

    QTemporaryDir out;
    test::TestHost host;
    Tprogress progress;
    Tffinfo info;
    std::string reason;
};

std::unique_ptr<QTemporaryDir> RealConversion::inputs_;
std::string RealConversion::wavBytes_, RealConversion::mp3Bytes_;

TEST_F(RealConversion, EveryModeGivesTheLengthItPromises)
{
    // 1 s silence, 2 s tone, 1.5 s silence, 2 s tone, 1 s silence.
    struct Case {
        Mode mode;
        double seconds;
    };
    // The pattern lasts 1 + 2 + 1.5 + 2 + 1 = 7.5 s; each mode's decoded output must come within
    // 0.1 s of its expected length.
    const Case cases[] = {{Mode::begin, 6.5}, {Mode::end, 6.5},    {Mode::beginend, 5.5},
                          {Mode::all, 4.06},  {Mode::begin2, 8.5}, {Mode::end2, 8.5},
                          {Mode::all2, 11.0}};
    // Read by the variant modes only; given as text with three decimals, as the settings hold
    // them.
    host.settings.beginsec2 = "1.500";
    host.settings.endsec2 = "2.000";
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        host.settings.mode_ = c.mode;
        // The same progress object serves every mode, so its gauge is set back to zero before each
        // run.
        progress.Gauge1->setValue(0);
        ASSERT_TRUE(probeAndConvert(input("pattern.wav"))) << reason;
        EXPECT_EQ(reason, "");
        EXPECT_NEAR(test::decodedSeconds(output("pattern.wav")), c.seconds, 0.1);
        // Each run's label reads as a time under one minute, since no output exceeds 11 s.
        EXPECT_TRUE(progress.Label1->text().startsWith("Process 00:00:"));
        // Every mode writes the same output name, so the file goes before the next mode is
        // converted.
        fs::remove(output("pattern.wav"));
    }
}

TEST_F(RealConversion, EveryFormatFromWavAndMp3)
{
    const char* formats[] = {"*.WAV",  "*.MP3", "*.WMA",  "*.AAC",  "*.AC3",
                             "*.FLAC", "*.M4A", "*.MKA",  "*.MP2",  "*.OGG",
                             "*.RA",   "*.AIF", "*.AIFF", "*.AIFC", "*.AU"};
    // Without converting set, the chosen format would not be used for the output.
    host.settings.converting = true;
    host.settings.mode_ = Mode::begin2; // keeps the whole pattern: lengths stay comparable
    for (const char* source : {"pattern.wav", "pattern.mp3"}) {
        for (const char* format : formats) {
            SCOPED_TRACE(std::string(source) + " to " + format);
            host.settings.format = format;
            // The fixture's reason outlives each iteration, so a failure text must not carry into
            // the next.
            reason.clear();
            ASSERT_TRUE(probeAndConvert(input(source))) << reason;
            // The extension follows from the pattern: "*.FLAC" loses its first two characters to
            // "FLAC", then is lowered, giving "pattern.flac".
            const std::string name = "pattern." + QString(format).mid(2).toLower().toStdString();
            // Every format holds the 7.5 s pattern and the 1 s added; codecs may pad a little.
            EXPECT_NEAR(test::decodedSeconds(output(name)), 8.5, 0.15);
            fs::remove(output(name));
        }
    }
}

// Both inputs are made here at probe time, so their probed bitrates are whatever ffmpeg's encoders
// produce, and only the MP2 output's length is checked.
TEST_F(RealConversion, Mp2FromInputsWhoseBitrateIsNotInItsTable)
{
    // An AAC stream probes at an odd rate such as 69 kb/s, a VBR MP3 at whatever its frames
    // average.
    QTemporaryDir dir;
    const std::string m4a = dir.filePath("odd.m4a").toStdString();
    const std::string vbr = dir.filePath("vbr.mp3").toStdString();
    ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input("pattern.wav")), "-b:a",
                              "69k", QString::fromStdString(m4a)}));
    ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input("pattern.wav")), "-q:a", "4",
                              QString::fromStdString(vbr)}));
    host.settings.converting = true;
    host.settings.format = "*.MP2";
    host.settings.mode_ = Mode::begin2;
    for (const std::string& source : {m4a, vbr}) {
        SCOPED_TRACE(source);
        reason.clear();
        ASSERT_TRUE(probeAndConvert(source)) << reason;
        // The output keeps the input's stem with the new extension: "odd.m4a" gives "odd.mp2".
        const std::string out = fs::path(source).stem().string() + ".mp2";
        EXPECT_NEAR(test::decodedSeconds(output(out)), 8.5, 0.15);
        fs::remove(output(out));
    }
}

TEST_F(RealConversion, StopflagEndsTheEncoderAtTheNextPass)
{
    QTemporaryDir dir;
    const std::string longFile = dir.filePath("long.wav").toStdString();
    // A 600 s sine at 22050 Hz, long enough that a run ended by the stop flag cannot have written
    // all of it.
    ASSERT_TRUE(test::makeAudio(longFile, "sine=frequency=440:sample_rate=22050", 600));
    host.settings.converting = true;
    host.settings.format = "*.MP3";
    // The stop flag turns true once the label has any text, that is, after the first progress
    // report.
    host.stopWhen = [this] { return !progress.Label1->text().isEmpty(); };
    // Stopping after progress has begun still counts as success with an empty reason.
    EXPECT_TRUE(probeAndConvert(longFile));
    EXPECT_EQ(reason, "");
    // Ended long before the whole 10 minutes were written.
    const double written = test::decodedSeconds(output("long.mp3"));
    EXPECT_LT(written, 300.0);
}

// With the stop flag already set, the run fails before any progress, and leaves both reason and
// label empty.
TEST_F(RealConversion, StopflagSetBeforeTheStartFails)
{
    host.stop = true;
    EXPECT_FALSE(probeAndConvert(input("pattern.wav")));
    EXPECT_EQ(reason, "");
    EXPECT_EQ(progress.Label1->text(), "");
}

TEST_F(RealConversion, InputThatVanishedAfterTheProbe)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("gone.wav").toStdString();
    fs::copy_file(input("pattern.wav"), path);
    std::string probeReason;
    // The probe runs while the file still exists, so only the conversion meets its absence.
    ASSERT_TRUE(getfileinfo(probeReason, path, info, host.edit)) << probeReason;
    info.filename = path;
    fs::remove(path);
    EXPECT_FALSE(singleconvert(reason, info, host, progress));
    EXPECT_EQ(reason, "No such file");
    // The failed run leaves no output under the input's name.
    EXPECT_FALSE(fs::exists(output("gone.wav")));
}

TEST_F(RealConversion, MissingOutputFolder)
{
    // A folder that was never made fails with the same reason as a missing input.
    host.settings.folder = output("no such folder");
    EXPECT_FALSE(probeAndConvert(input("pattern.wav")));
    EXPECT_EQ(reason, "No such file");
}

TEST_F(RealConversion, HostileFileNamesReachTheEncoderWhole)
{
    QTemporaryDir dir;
    const std::string names[] = {"-leading dash.wav", "blank and \"quotes\".wav",
                                 "$HOME `id`; rm -rf x & echo.wav", "Grüße, ça.wav"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        fs::copy_file(input("pattern.wav"), path);
        reason.clear();
        ASSERT_TRUE(probeAndConvert(path)) << reason;
        // Each output keeps its input's exact name, dash, quotes, shell signs and non-ASCII
        // letters included.
        EXPECT_NEAR(test::decodedSeconds(output(name)), 4.06, 0.1);
    }
    // Nothing else appeared: no shell ran any of it.
    int entries = 0;
    // The output folder should hold exactly one file for each of the four names and nothing more.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out.path().toStdString()))
        ++entries;
    EXPECT_EQ(entries, 4);
}

TEST_F(RealConversion, OutputFolderLinkedToTheInputsFolderGetsNew)
{
    QTemporaryDir dir;
    const fs::path link = fs::path(dir.path().toStdString()) / "link";
    // The output folder is a symlink to the inputs folder, so the output would land on its own
    // input.
    fs::create_directory_symlink(inputs_->path().toStdString(), link);
    host.settings.folder = link.string();
    ASSERT_TRUE(probeAndConvert(input("pattern.wav"))) << reason;
    // The output is written beside the input under a "NEW_" prefix, and TearDown then confirms
    // that the input's bytes are unchanged.
    EXPECT_NEAR(test::decodedSeconds(input("NEW_pattern.wav")), 4.06, 0.1);
    // Removed so that the next run in this test does not find it already there.
    fs::remove(input("NEW_pattern.wav"));

    // A doubled "/" names the same folder.
    host.settings.folder = inputs_->path().toStdString() + "/";
    ASSERT_TRUE(probeAndConvert(input("pattern.wav"))) << reason;
    EXPECT_TRUE(fs::exists(input("NEW_pattern.wav")));
    fs::remove(input("NEW_pattern.wav"));
}

TEST_F(RealConversion, EmptyAndFakeFilesFailTheProbeOnly)
{
    QTemporaryDir dir;
    const std::string empty = dir.filePath("empty.wav").toStdString();
    const std::string text = dir.filePath("text.mp3").toStdString();
    // A temporary ofstream creates the file with zero bytes and closes it at once.
    std::ofstream{empty};
    std::ofstream(text) << "Just some words.\n";
    for (const std::string& path : {empty, text}) {
        Tffinfo probed;
        std::string probeReason;
        EXPECT_FALSE(getfileinfo(probeReason, path, probed, host.edit));
        // Both the empty file and the text file fail the probe with the same reason.
        EXPECT_EQ(probeReason, "No duration!");
        // Converted anyway (the batch would not), the encoder refuses it without a progress line.
        probed.filename = path;
        reason.clear();
        EXPECT_FALSE(singleconvert(reason, probed, host, progress));
        EXPECT_EQ(reason, "Conversion failed"); // the encoder ended with an error status
    }
    // Neither failed run wrote to its input.
    EXPECT_EQ(test::readFile(text), "Just some words.\n");
    EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST_F(RealConversion, TagsThatLookLikeEncoderTextAreReadAsText)
{
    // The encoder repeats the tags in its reports, and every marker is searched in all of it.
    QTemporaryDir dir;
    const std::string tagged = dir.filePath("tagged.wav").toStdString();
    // The title tag holds text shaped like the encoder's own duration and bitrate lines.
    ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input("pattern.wav")), "-metadata",
                              "title=Duration: 99:00:00.00, bitrate: 1 kb/s",
                              QString::fromStdString(tagged)}));
    EXPECT_TRUE(probeAndConvert(tagged)) << reason;
    // The probe reports the duration written in the tag.
    EXPECT_EQ(info.duration, "99:00:00.00");
    // 99 hours is 356400 s, so the 7.5 s converted is about 0.002% of it.
    EXPECT_EQ(progress.Gauge1->value(), 0); // 7.5 s of 99 hours

    const std::string failing = dir.filePath("failing.wav").toStdString();
    // A title equal to the failure text the run reports.
    ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input("pattern.wav")), "-metadata",
                              "title=Conversion failed", QString::fromStdString(failing)}));
    const std::string bytes = test::readFile(failing);
    EXPECT_FALSE(probeAndConvert(failing));
    EXPECT_EQ(reason, "Conversion failed");
    // The failing run left its input byte for byte as it was.
    EXPECT_EQ(test::readFile(failing), bytes);
}

} // namespace
} // namespace velmora
