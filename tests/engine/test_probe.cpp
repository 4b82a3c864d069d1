/*
 * Tests the probe that describes an audio file by running the encoder with "-i" on it and reading
 * the text it prints. Table-driven cases feed fixed text to parseDescription, parseStreams and
 * channelCount, with no process involved. The ProbeRun cases run getfileinfo against a scripted
 * fake encoder that writes in pieces, floods, fails or hangs, and RecordedDescription captures
 * what the probe shows. The RealProbe cases make files once per suite with the real ffmpeg and
 * probe them, once while every core is kept busy.
 */
#include "batch/getfileinfo.h"
#include "encoder/clientpath.h"
#include "rules/probe_text.h"
#include "tests/support/audio_files.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/recording_report.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{

// ---------------------------------------------------------------------------------------------
// The parse of a collected description

struct ParseCase {
    const char* name;
    std::string text;
    Tffinfo before; // the fields on entry
    Tffinfo after;  // filename is never touched
    // The value parseDescription must return. It is judged from the fields as they stand after the
    // parse, not from which markers were found: "nothing here" with stale fields gives true,
    // because stale's duration is kept.
    bool usable;
};

// The starting fields for most cases: every field empty, so the expected fields show only what the
// parse wrote.
const Tffinfo empty{};
// Prefilled fields, so a case can show which fields a parse overwrites, empties or leaves alone.
const Tffinfo stale{"in.wav", "00:00:09.00", "99", "98"};

// What the cases pin down: the duration runs from "Duration: " to the next comma, and the first
// such marker counts even inside a tag. The bitrate runs up to the next " kb/s", even across
// lines, and is emptied when none follows. The audio bitrate comes from the last piece with "#0:"
// and "Audio:", and stays as it was when that piece has no kb/s. "N/A" and "0" are unusable, but
// "00:00:00.00" is usable.
const std::vector<ParseCase> parseCases = {
    {"worked example",
     "Duration: 00:03:25.47, bitrate: 320 kb/s\n  Stream #0:0: Audio: mp3, 44100 Hz, 128 kb/s\n",
     empty,
     {"", "00:03:25.47", "320", "128"},
     true},
    {"ffmpeg wav",
     "Input #0, wav, from 'in.wav':\n  Duration: 00:00:07.50, bitrate: 1411 kb/s\n"
     "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, stereo, s16, 1411 kb/s\n"
     "At least one output file must be specified\n",
     empty,
     {"", "00:00:07.50", "1411", "1411"},
     true},
    {"ffmpeg mp3 with start",
     "  Duration: 00:00:07.55, start: 0.025057, bitrate: 128 kb/s\n"
     "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n",
     empty,
     {"", "00:00:07.55", "128", "128"},
     true},
    {"ffmpeg flac, no stream bitrate",
     "  Duration: 00:00:07.50, start: 0.000000, bitrate: 70 kb/s\n"
     "  Stream #0:0: Audio: flac, 44100 Hz, stereo, s16\n",
     empty,
     {"", "00:00:07.50", "70", ""},
     true},
    {"ffmpeg ogg, stream differs",
     "  Duration: 00:00:07.50, start: 0.000000, bitrate: 16 kb/s\n"
     "  Stream #0:0: Audio: vorbis, 44100 Hz, stereo, fltp, 112 kb/s\n",
     empty,
     {"", "00:00:07.50", "16", "112"},
     true},
    {"ffmpeg m4a",
     "  Duration: 00:00:07.50, start: 0.000000, bitrate: 73 kb/s\n"
     "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 70 "
     "kb/s (default)\n",
     empty,
     {"", "00:00:07.50", "73", "70"},
     true},
    {"duration N/A", "Duration: N/A, bitrate: N/A\n", empty, {"", "N/A", "", ""}, false},
    {"duration 0", "Duration: 0, x", empty, {"", "0", "", ""}, false},
    {"all zeros pass",
     "Duration: 00:00:00.00, bitrate: 5 kb/s",
     empty,
     {"", "00:00:00.00", "5", ""},
     true},
    {"no Duration marker", "Input #0, mp3\nsomething", empty, {}, false},
    {"no comma after Duration",
     "Duration: 00:00:01.00 bitrate: 3 kb/s",
     empty,
     {"", "", "3", ""},
     false},
    {"missing markers keep what was there", "nothing here", stale, stale, true},
    {"bitrate not a number runs to the next kb/s",
     "Duration: 00:00:01.00, bitrate: N/A\n  Stream #0:0: Video: h264, 25 fps, 200 kb/s",
     empty,
     {"", "00:00:01.00", "N/A\n  Stream #0:0: Video: h264, 25 fps, 200", ""},
     true},
    {"bitrate without kb/s becomes empty",
     "Duration: 00:00:01.00, bitrate: N/A\n",
     stale,
     {"in.wav", "00:00:01.00", "", "98"},
     true},
    {"audio line without kb/s keeps abitrate",
     "Duration: 1:2, bitrate: 5 kb/s\n Stream #0:0: Audio: flac, 44100 Hz\n",
     stale,
     {"in.wav", "1:2", "5", "98"},
     true},
    {"two audio streams: the second wins",
     "Duration: 1, bitrate: 5 kb/s\n Stream #0:0: Audio: mp3, 64 kb/s\n Stream #0:1: Audio: aac, "
     "96 kb/s\n",
     empty,
     {"", "1", "5", "96"},
     true},
    {"video after audio in one piece does not count",
     "Duration: 1, bitrate: 5 kb/s\n Stream #0:0: Audio: mp3 Stream #0:1: Video: h264, 700 kb/s",
     empty,
     {"", "1", "5", ""},
     true},
    {"audio after video in one piece counts",
     "Duration: 1, bitrate: 5 kb/s\n Stream #0:0: Video: h264 Stream #0:1: Audio: mp3, 700 kb/s",
     empty,
     {"", "1", "5", "700"},
     true},
    {"piece without #0: never counts",
     "Duration: 1, bitrate: 5 kb/s\n Stream #1:0: Audio: mp3, 64 kb/s\n",
     empty,
     {"", "1", "5", ""},
     true},
    {"a piece without a comma gives all of it",
     "Duration: 1, bitrate: 5 kb/s #0: Audio: 77 kb/s",
     empty,
     {"", "1", "5", "#0: Audio: 77"},
     true},
    {"five characters dropped after each kb/s",
     "Duration: 1, bitrate: 5 kb/s\n#0: Audio: a, 64 kb/s#0: Audio: b, 96 kb/s",
     empty,
     {"", "1", "5", "64"},
     true},
    {"an earlier Duration: is the one parsed",
     "    title           : Duration: 12, no\n  Duration: 00:00:07.50, bitrate: 1 kb/s",
     empty,
     {"", "12", "1", ""},
     true},
};

// Empty fixture; TestWithParam only supplies GetParam to each case.
class ParseDescription : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseDescription, ReadsFieldsAndDecides)
{
    const ParseCase& c = GetParam();
    // The parse works on a copy of the case's starting fields, so the shared table entries are
    // never changed.
    Tffinfo info = c.before;
    EXPECT_EQ(parseDescription(c.text, info), c.usable);
    // Filename is compared too, to prove the parse never writes it, even when the starting fields
    // hold one.
    EXPECT_EQ(info.filename, c.after.filename);
    // The duration is checked both as text and as seconds, so the number kept beside the text must
    // agree with the expected value as well.
    EXPECT_EQ(info.duration.text, c.after.duration.text);
    EXPECT_EQ(info.duration.seconds, c.after.duration.seconds);
    EXPECT_EQ(info.bitrate, c.after.bitrate);
    EXPECT_EQ(info.abitrate, c.after.abitrate);
}

// The fourth argument is the name generator, so each instance is reported under its case's name
// rather than an index.
INSTANTIATE_TEST_SUITE_P(Cases, ParseDescription, testing::ValuesIn(parseCases),
                         test::caseName<ParseCase>);

TEST(ProbeCommand, NamesTheEncoderMinusIAndTheQuotedFile)
{
    // A path with a blank and embedded double quotes shows how each of the two forms treats them.
    const Command c = probeCommand("/w/servicemirk927/client.exe", "/a b/\"x\".wav");
    // The argument list holds the path as it is, since a process started from a list needs no
    // quoting.
    EXPECT_EQ(c.args,
              (std::vector<std::string>{"/w/servicemirk927/client.exe", "-i", "/a b/\"x\".wav"}));
    // The text form wraps only the file in double quotes, leaving the inner quotes as they are.
    EXPECT_EQ(c.text, "/w/servicemirk927/client.exe -i \"/a b/\"x\".wav\"");
}

// ---------------------------------------------------------------------------------------------
// The stream facts

struct StreamCase {
    const char* name;
    std::string text;
    // The audio stream's "input:index" id, its codec and its sample format; all stay empty when no
    // audio stream is found.
    std::string audiostream, codec, sampleformat;
    // Zero when no audio stream is found.
    int samplerate, channels;
    // The id of a video stream marked "(attached pic)"; empty when there is none.
    std::string coverstream;
};

// The cases set the choice of stream: a stream marked "(default)" wins, then the one with most
// channels, then the first. A video counts as a cover only when it is an attached picture. A line
// inside a tag, such as "title : Stream ...", is no stream, and "\r\n" line ends parse like "\n".
const std::vector<StreamCase> streamCases = {
    {"24-bit wav",
     "  Duration: 00:00:01.00, bitrate: 2304 kb/s\n  Stream #0:0: Audio: pcm_s24le ([1][0][0][0] "
     "/ 0x0001), 48000 Hz, stereo, s32 (24 bit), 2304 kb/s\n",
     "0:0", "pcm_s24le", "s32 (24 bit)", 48000, 2, ""},
    {"5.1 flac, no bitrate", "  Stream #0:0: Audio: flac, 48000 Hz, 5.1, s32 (24 bit)\n", "0:0",
     "flac", "s32 (24 bit)", 48000, 6, ""},
    {"mp3 with cover",
     "  Stream #0:0: Audio: mp3, 48000 Hz, stereo, fltp, 128 kb/s\n  Stream #0:1: Video: mjpeg "
     "(Baseline), yuvj444p(pc, bt470bg/unknown/unknown), 64x48 [SAR 1:1 DAR 4:3], 90k tbr, 90k "
     "tbn (attached pic)\n",
     "0:0", "mp3", "fltp", 48000, 2, "0:1"},
    {"m4a with cover, stream ids",
     "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 70 "
     "kb/s (default)\r\n  Stream #0:1[0x0]: Video: mjpeg (Baseline), yuvj444p(pc), 64x48, 90k "
     "tbn (attached pic)\r\n",
     "0:0", "aac", "fltp", 44100, 1, "0:1"},
    {"a video that is no cover",
     "  Stream #0:0: Video: h264, yuv420p, 64x48, 25 fps\n  Stream #0:1: Audio: aac, 8000 Hz, "
     "mono, fltp, 20 kb/s\n",
     "0:1", "aac", "fltp", 8000, 1, ""},
    {"the default audio stream wins",
     "  Stream #0:0: Audio: aac, 48000 Hz, 5.1, fltp\n  Stream #0:1: Audio: aac, 44100 Hz, "
     "stereo, fltp (default)\n",
     "0:1", "aac", "fltp", 44100, 2, ""},
    {"then the most channels, then the first",
     "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp\n  Stream #0:1: Audio: ac3, 48000 Hz, "
     "5.1(side), fltp, 448 kb/s\n  Stream #0:2: Audio: ac3, 48000 Hz, 5.1, fltp\n",
     "0:1", "ac3", "fltp", 48000, 6, ""},
    {"a tag that looks like a stream line is no stream",
     "    title           : Stream #0:5: Audio: mp3, 8000 Hz, mono, s16\n", "", "", "", 0, 0, ""},
    {"a layout without a name", "Stream #0:0: Audio: pcm_s16le, 44100 Hz, 3 channels, s16\n", "0:0",
     "pcm_s16le", "s16", 44100, 3, ""},
    {"no streams", "x.mp3: Invalid data found when processing input\n", "", "", "", 0, 0, ""},
};

class ParseStreams : public testing::TestWithParam<StreamCase>
{
};

TEST_P(ParseStreams, TakesTheEncodersAudioStreamAndTheCover)
{
    const StreamCase& c = GetParam();
    Tffinfo info;
    // parseStreams returns nothing here; only the fields it fills are compared.
    parseStreams(c.text, info);
    EXPECT_EQ(info.audiostream, c.audiostream);
    EXPECT_EQ(info.codec, c.codec);
    EXPECT_EQ(info.sampleformat, c.sampleformat);
    EXPECT_EQ(info.samplerate, c.samplerate);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.coverstream, c.coverstream);
    // The four fields of the description stay the parse's own.
    EXPECT_EQ(info.duration.text, "");
    // parseStreams must leave the description's fields to parseDescription, so these stay as a
    // default Tffinfo has them.
    EXPECT_EQ(info.abitrate, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseStreams, testing::ValuesIn(streamCases),
                         test::caseName<StreamCase>);

TEST(ChannelCount, NamedLayoutsAndCounts)
{
    // Named layouts map to their speaker count (2.1 gives 3, 5.1 and 5.1(side) give 6). "N
    // channels" gives N, even with a suffix. Empty or unknown text gives 0.
    const std::pair<const char*, int> cases[] = {
        {"mono", 1}, {"stereo", 2}, {"5.1", 6}, {"5.1(side)", 6},  {"7.1", 8},
        {"quad", 4}, {"4.0", 4},    {"2.1", 3}, {"3 channels", 3}, {"12 channels (FL+FR)", 12},
        {"", 0},     {"fltp", 0}};
    for (const auto& [layout, count] : cases)
        EXPECT_EQ(channelCount(layout), count) << layout;
}

// ---------------------------------------------------------------------------------------------
// The probe's run, with the fake encoder writing on demand

TEST(ProbeRun, CollectsEveryChunkRawWhereverThePipeSplits)
{
    // ffmpeg writes "  Duration: " and the time separately; blanks at chunk edges and a repeated
    // "0" must survive.
    test::FakeEncoder fake("err   Duration: \nsleep 60\nerr 00:00:07.50\nsleep 60\nerr , bitrate: "
                           "\nsleep 60\nerr 128\nsleep 60\nerr  kb/s\\n\nsleep 60\nerr 0\n"
                           "sleep 60\nerr   Stream #0:0: Audio: mp3, 44100 Hz, 96 kb/s\\n\n");
    // Receives whatever the probe shows, so the test can compare the raw text collected.
    test::RecordedDescription description;
    Tffinfo info;
    std::string reason = "untouched";
    // The fake's script writes its text in separate pieces with pauses between, so the probe has
    // to join pieces read one after another.
    ASSERT_TRUE(getfileinfo(reason, fake.file("in.mp3"), info, description));
    // A successful probe leaves the reason as the caller gave it.
    EXPECT_EQ(reason, "untouched");
    // The description is the chunks joined as they came, without trimming or line handling: the
    // lone "0" sits right before the stream line.
    EXPECT_EQ(description.text,
              "  Duration: 00:00:07.50, bitrate: 128 kb/s\n0  Stream #0:0: Audio: mp3, 44100 Hz, "
              "96 kb/s\n");
    EXPECT_EQ(info.duration.text, "00:00:07.50");
    EXPECT_DOUBLE_EQ(info.duration.seconds, 7.5);
    EXPECT_EQ(info.bitrate, "128");
    EXPECT_EQ(info.abitrate, "96");
    // getfileinfo leaves filename to its caller; callers set it afterwards, as trimAllSeconds
    // does.
    EXPECT_EQ(info.filename, "");
}

TEST(ProbeRun, AnEndlessDescriptionIsKeptWithinItsLimits)
{
    // 2 MB of metadata, the duration, then far more than the probe keeps: the duration is still
    // found, the description keeps the first part, and the reason line still sees the very end.
    test::FakeEncoder fake("repeat 200000 0123456789\nout \\n  Duration: 01:00:00.00, bitrate: 1 "
                           "kb/s\\n\nrepeat 1000000 0123456789\n");
    test::RecordedDescription description;
    // Text from an earlier probe, which the new description replaces rather than extends.
    description.text = "an earlier description";
    Tffinfo info;
    std::string reason;
    ASSERT_TRUE(getfileinfo(reason, fake.file("in.mp3"), info, description)) << reason;
    EXPECT_EQ(info.duration.text, "01:00:00.00");
    // The description is cut at edit1Limit, yet the duration written after 2 MB is still found.
    EXPECT_EQ(description.text.size(), edit1Limit);
    // The kept part is the start of the output, so the earlier description is gone.
    EXPECT_TRUE(description.text.starts_with("0123456789"));

    // The same flood without a duration: the encoder's own reason comes from the end.
    fake.setScript("repeat 1000000 0123456789\nerr \\nin.mp3: Permission denied\\n\nexit 1\n");
    std::string detail;
    Tffinfo empty;
    // No stop callback, and a place for the encoder's own reason, which is taken from the last
    // line of its output.
    EXPECT_FALSE(getfileinfo(reason, fake.file("in.mp3"), empty, description, {}, &detail));
    EXPECT_EQ(reason, "No duration!");
    EXPECT_EQ(detail, "in.mp3: Permission denied");
}

// A valid file whose tags run past the cap: its length and streams are read all the same.
TEST(ProbeRun, TheLengthPastTheCapOnADescriptionIsStillRead)
{
    // 9.3 MB of lyrics, one tag line each, then the lines the probe reads.
    test::FakeEncoder fake("out Input #0, flac, from 'in.flac':\\n  Metadata:\\n\n"
                           "repeat 300000     lyrics          : la la la la la\\n\n"
                           "out   Duration: 00:00:04.00, start: 0.000000, bitrate: 17000 kb/s\\n"
                           "    Stream #0:0: Audio: flac, 44100 Hz, stereo, s16\\n\n");
    // 300000 tag lines push the duration far beyond what the description keeps.
    test::RecordedDescription description;
    Tffinfo info;
    std::string reason;
    ASSERT_TRUE(getfileinfo(reason, fake.file("in.flac"), info, description)) << reason;
    // The parse reads the whole output, not only the capped description, so the duration after the
    // cap is found.
    EXPECT_EQ(info.duration.text, "00:00:04.00");
    EXPECT_EQ(description.text.size(), edit1Limit);
}

TEST(ProbeRun, FailsWithNoDurationAndEmptiesTheFieldFirst)
{
    test::FakeEncoder fake("err x.mp3: Invalid data found when processing input\\n\nexit 1\n");
    test::RecordedDescription description;
    description.text = "previous probe";
    Tffinfo info;
    std::string reason;
    // The encoder exits with an error and prints no duration, so the probe fails.
    EXPECT_FALSE(getfileinfo(reason, fake.file("x.mp3"), info, description));
    EXPECT_EQ(reason, "No duration!");
    // The earlier text is replaced by the encoder's message alone, so the field shows why the file
    // failed.
    EXPECT_EQ(description.text, "x.mp3: Invalid data found when processing input\n");
}

TEST(ProbeRun, MissingEncoderLeavesTheFieldAndGivesCode2)
{
    QTemporaryDir windows;
    // WINDIR points at an empty directory for this test, so no encoder can be located there.
    test::WindirOverride windir(windows.path().toStdString());
    test::RecordedDescription description;
    description.text = "previous probe";
    Tffinfo info{"", "", "", ""};
    std::string reason;
    // The file need not exist: the probe fails before running anything.
    EXPECT_FALSE(getfileinfo(reason, "/nowhere.wav", info, description));
    EXPECT_EQ(reason, "getfileinfo_2");
    // With no run, the description keeps its earlier text.
    EXPECT_EQ(description.text, "previous probe");
}

TEST(ProbeRun, AStopRequestEndsTheEncoderAndWritesNothing)
{
    // The fake prints a valid duration, then hangs, so only the stop request can end the run.
    test::FakeEncoder fake("err   Duration: 00:00:07.50, bitrate: 1 kb/s\\n\nhang\n");
    test::RecordedDescription description;
    Tffinfo info;
    std::string reason = "untouched";
    // The field is written once the run is over, so the stop comes a while after the start (as
    // a click would, the timer wakes the waiting run); the encoder would never end.
    bool stop = false;
    // The timer fires only if getfileinfo processes events while it waits; 500 ms gives the
    // duration time to arrive first.
    QTimer::singleShot(500, [&stop] { stop = true; });
    const bool result =
        getfileinfo(reason, fake.file("in.mp3"), info, description, [&stop] { return stop; });
    EXPECT_FALSE(result);
    // A stop is not a failure with a reason: the reason stays as given.
    EXPECT_EQ(reason, "untouched");
    // The collected text is never parsed after a stop, so no field is filled.
    EXPECT_EQ(info.duration.text, "");
    EXPECT_EQ(description.text, "  Duration: 00:00:07.50, bitrate: 1 kb/s\n")
        << "what came, unparsed";
    // The hanging encoder must have been ended, not left running.
    EXPECT_EQ(test::childProcessCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// The probe with the real ffmpeg

class RealProbe : public testing::Test
{
protected:
    // Runs once for the suite, so the real encoder makes each file only once for all RealProbe
    // tests.
    static void SetUpTestSuite()
    {
        // Static, so the files outlive each test and go away with the directory in
        // TearDownTestSuite.
        dir_ = std::make_unique<QTemporaryDir>();
        const auto file = [](const char* name) { return dir_->filePath(name).toStdString(); };
        // in.wav is the source the other three formats are encoded from.
        ASSERT_TRUE(test::makePattern(file("in.wav")));
        ASSERT_TRUE(test::ffmpeg(
            {"-y", "-i", dir_->filePath("in.wav"), "-b:a", "128k", dir_->filePath("in.mp3")}));
        ASSERT_TRUE(
            test::ffmpeg({"-y", "-i", dir_->filePath("in.wav"), dir_->filePath("in.flac")}));
        ASSERT_TRUE(test::ffmpeg({"-y", "-i", dir_->filePath("in.wav"), dir_->filePath("in.ogg")}));
        // Text under an audio name, which ffmpeg cannot read as audio.
        std::ofstream(file("text.mp3")) << "This is not audio at all.\n";
        // The ofstream creates a zero-byte file and closes it at once.
        std::ofstream{file("empty.wav")};
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static std::string file(const char* name) { return dir_->filePath(name).toStdString(); }

    static std::unique_ptr<QTemporaryDir> dir_;
    // Shared by each probe in a test; every probe replaces its text.
    test::RecordedDescription description;
};

std::unique_ptr<QTemporaryDir> RealProbe::dir_;

TEST_F(RealProbe, DescribesGeneratedFiles)
{
    struct Expect {
        const char* name;
        const char* duration;
        // The abitrate field uses nullptr the same way; flac expects an empty one because its
        // stream line shows no bitrate.
        const char* bitrate; // nullptr: any non-empty number
        const char* abitrate;
    };
    const Expect cases[] = {{"in.wav", "00:00:07.50", "1411", "1411"},
                            {"in.mp3", "00:00:07.55", "128", "128"},
                            {"in.flac", "00:00:07.50", nullptr, ""},
                            {"in.ogg", "00:00:07.50", nullptr, nullptr}};
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.name);
        Tffinfo info;
        std::string reason;
        ASSERT_TRUE(getfileinfo(reason, file(c.name), info, description)) << reason;
        EXPECT_EQ(info.duration.text, c.duration);
        if (c.bitrate)
            EXPECT_EQ(info.bitrate, c.bitrate);
        else
            EXPECT_FALSE(info.bitrate.empty());
        if (c.abitrate)
            EXPECT_EQ(info.abitrate, c.abitrate);
        else
            EXPECT_FALSE(info.abitrate.empty());
        // The probe gives ffmpeg an input but no output, so ffmpeg's complaint about that ends
        // every description.
        EXPECT_NE(description.text.find("At least one output file must be specified"),
                  std::string::npos);
    }
}

TEST_F(RealProbe, RefusesWhatIsNotAudio)
{
    // missing.mp3 is never created; all three fail the same way.
    for (const char* name : {"text.mp3", "empty.wav", "missing.mp3"}) {
        SCOPED_TRACE(name);
        Tffinfo info;
        std::string reason;
        EXPECT_FALSE(getfileinfo(reason, file(name), info, description));
        EXPECT_EQ(reason, "No duration!");
        // A failed probe leaves the duration empty.
        EXPECT_EQ(info.duration.text, "");
    }
}

TEST_F(RealProbe, FindsEverythingEveryTimeWhileTheCoresAreBusy)
{
    // One busy process per core: the pipe then splits ffmpeg's output in ever other places.
    std::vector<std::unique_ptr<QProcess>> load;
    // At least one busy loop, even when Qt reports no core count.
    for (int i = 0; i < std::max(1, QThread::idealThreadCount()); ++i) {
        auto busy = std::make_unique<QProcess>();
        busy->start("/bin/sh", {"-c", "while :; do :; done"});
        ASSERT_TRUE(busy->waitForStarted());
        load.push_back(std::move(busy));
    }

    int found = 0;
    constexpr int probes = 40;
    // Forty probes alternate between the wav and the mp3 files, so each format is read twenty
    // times under load.
    for (int i = 0; i < probes; ++i) {
        const bool wav = i % 2 == 0;
        Tffinfo info;
        std::string reason;
        // Success alone is not enough: every field must match the known values, otherwise the
        // probe's details are reported.
        const bool ok = getfileinfo(reason, file(wav ? "in.wav" : "in.mp3"), info, description);
        if (ok && info.duration.text == (wav ? "00:00:07.50" : "00:00:07.55") &&
            info.bitrate == (wav ? "1411" : "128") && info.abitrate == info.bitrate)
            ++found;
        else
            ADD_FAILURE() << "probe " << i << ": " << reason << " [" << info.duration.text << "|"
                          << info.bitrate << "|" << info.abitrate << "]";
    }
    // Every probe must have found every field, however the output was split.
    EXPECT_EQ(found, probes);

    // The busy loops never end on their own, so each is killed and awaited before the test
    // finishes.
    for (auto& busy : load) {
        busy->kill();
        busy->waitForFinished();
    }
}

} // namespace
} // namespace velmora
