// The playback command: what the encoder is told to run for each mode, from a position of the
// result on, as float samples on a pipe.
#include "analysis/cut_script.h"
#include "analysis/trim_all.h"
#include "encoder/encoder_version.h"
#include "playback/playback_source.h"
#include "rules/audio_filter.h"
#include "rules/field_texts.h"
#include "rules/playback_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora
{
namespace
{

// The client path only fills the command's first argument and is compared as text; these tests
// build commands and never start one.
const std::string client = "/usr/lib/velmora/windows/servicemirk927/client.exe";
// The silence-removing filter that the trim modes are expected to produce for the start of a file.
// The end modes reuse it between two areverse filters, so that the end is trimmed as if it were a
// start.
const std::string trim = "silenceremove=start_periods=1:start_duration=0.01:start_threshold=0.01:"
                         "start_silence=0.00:detection=peak";

// Ten seconds at 48 kHz with a second cut at the start and at the end.
Plan trimmedPlan(std::int64_t frames = 480000)
{
    // With the default 480000 frames, the first and last 48000 are cut and framesAfter is 384000.
    // framesAfter is what the long end modes put into atrim's end_sample.
    Plan plan;
    plan.rate = 48000;
    plan.framesBefore = frames;
    plan.removed = {{0, 48000}, {frames - 48000, frames}};
    plan.framesAfter = frames - 96000;
    plan.threshold = Threshold{false, "-40", -40};
    return plan;
}

// begin and end are frames at 48 kHz, so 24000 is the 0.5 s that becomes delays=500. framesAfter
// adds both to the file's 480000.
Plan paddedPlan(std::int64_t begin, std::int64_t end)
{
    Plan plan;
    plan.rate = 48000;
    plan.padding = true;
    plan.framesBefore = 480000;
    plan.addedBegin = begin;
    plan.addedEnd = end;
    plan.framesAfter = 480000 + begin + end;
    return plan;
}

// The expected arguments of a command that filters with -af. The encoder reads the file, drops
// video, subtitle, data and metadata, and writes two channels of raw 32-bit little-endian float to
// the pipe.
std::vector<std::string> expectedArgs(const std::string& filter)
{
    return {client, "-nostdin", "-nostats",      "-i", "/in/talk.mp3", "-af", filter, "-vn",
            "-sn",  "-dn",      "-map_metadata", "-1", "-ac",          "2",   "-c:a", "pcm_f32le",
            "-f",   "f32le",    "pipe:9"};
}

// The end modes' filter depends on the encoder version the program knows, so the fixture pins one
// and afterwards puts the previous one back.
class PlaybackCommand : public testing::Test
{
protected:
    // The end modes follow the conversion's choice, which depends on the encoder it knows.
    void SetUp() override
    {
        // This is saved before it is overridden, so that TearDown restores it for the tests that
        // follow.
        version_ = encoderVersion();
        setEncoderVersion("5.1.9-0+deb12u1");
    }
    void TearDown() override { setEncoderVersion(version_); }

private:
    std::string version_;
};

TEST_F(PlaybackCommand, EachModeRunsTheConversionsFilterThenTheTail)
{
    // The pad texts reach the filters as typed: "2." becomes pad_dur=2., and "0.5" seconds becomes
    // delays=500 milliseconds.
    FieldTexts texts;
    texts.padBegin = "0.5";
    texts.padEnd = "2.";
    texts.padBothBegin = "1.500";
    texts.padBothEnd = "2.000";
    struct Case {
        Mode mode;
        Plan plan;
        std::string filter;
    };
    // An hour of stereo is past what the reversing filter may hold: the plan's end cut instead.
    const std::int64_t hour = std::int64_t{48000} * 3600;
    // Worked numbers for the hour: 48000 × 3600 = 172800000 frames, and end_sample is that minus
    // 96000, 172704000, which is the plan's framesAfter.
    const Case cases[] = {
        {Mode::trimBegin, trimmedPlan(), trim},
        {Mode::trimEnd, trimmedPlan(), "areverse," + trim + ",areverse"},
        {Mode::trimBoth, trimmedPlan(), trim + ",areverse," + trim + ",areverse"},
        {Mode::trimEnd, trimmedPlan(hour), "atrim=end_sample=" + std::to_string(hour - 96000)},
        {Mode::trimBoth, trimmedPlan(hour),
         trim + ",atrim=end_sample=" + std::to_string(hour - 96000)},
        {Mode::padBegin, paddedPlan(24000, 0), "adelay=delays=500:all=1"},
        {Mode::padEnd, paddedPlan(0, 96000), "apad=pad_dur=2."},
        {Mode::padBoth, paddedPlan(72000, 96000), "adelay=delays=1500:all=1,apad=pad_dur=2.000"},
    };
    // Playback starts at result sample 24000; an end of -1 leaves the end open, so the tail gets
    // no end_sample.
    const PlaybackRange from{24000, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << ", "
                                        << c.plan.framesBefore << " frames");
        texts.mode = c.mode;
        // Modes other than trimAll give a plain filter and no cut graph, so the command uses -af.
        const PlaybackSource source = playbackSourceFor(settingsOf(texts), c.plan, 2);
        EXPECT_EQ(source.filter, c.filter);
        EXPECT_TRUE(source.cutGraph.empty());
        // The tail follows the mode's filter. It resamples to 48 kHz, drops the result's first
        // 24000 samples, and restarts timestamps at zero.
        const std::string filter =
            c.filter + ",aresample=48000,atrim=start_sample=24000,asetpts=N/SR/TB";
        const Command command =
            playbackCommand(client, "/in/talk.mp3", source.filter, "", from, "pipe:9");
        EXPECT_EQ(command.args, expectedArgs(filter));
        // In the text form the input and output paths are quoted and the filter is not.
        EXPECT_EQ(command.text, client + " -nostdin -nostats -i \"/in/talk.mp3\" -af " + filter +
                                    " -vn -sn -dn -map_metadata -1 -ac 2 -c:a pcm_f32le -f f32le "
                                    "\"pipe:9\"");
    }
}

// trimAll gives no plain filter. It gives a complex graph whose last chain is labelled [cut], and
// the tail is added to that graph.
TEST_F(PlaybackCommand, TrimAllPlaysItsCutScriptWithTheTailAsItsLastChain)
{
    FieldTexts texts;
    texts.mode = Mode::trimAll;
    Plan plan = trimmedPlan();
    plan.fade = 240;
    const PlaybackSource source = playbackSourceFor(settingsOf(texts), plan, 2);
    EXPECT_TRUE(source.filter.empty());
    // The conversion's own graph for the same cuts, read from the first audio stream.
    EXPECT_EQ(source.cutGraph, cutScript(keptPieces(plan.removed, plan.framesBefore, plan.fade),
                                         plan.framesBefore, "0:a", 0));
    // The fourth argument names the stream the graph reads, so "0:1" replaces the default "0:a".
    EXPECT_EQ(playbackSourceFor(settingsOf(texts), plan, 2, "0:1").cutGraph,
              cutScript(keptPieces(plan.removed, plan.framesBefore, plan.fade), plan.framesBefore,
                        "0:1", 0));

    // A plan that keeps everything is the plainest graph: the tail follows it under [cut].
    Plan whole = trimmedPlan();
    whole.removed.clear();
    whole.framesAfter = whole.framesBefore;
    const std::string graph = playbackSourceFor(settingsOf(texts), whole, 2).cutGraph;
    // With nothing removed, the graph only passes the stream through and restarts timestamps.
    EXPECT_EQ(graph, "[0:a]anull,asetpts=N/SR/TB[cut]\n");
    // playbackScript adds the tail as a further chain from [cut] to [play], joined by ";\n". Here
    // both ends are given, so atrim gets start_sample and end_sample.
    EXPECT_EQ(playbackScript(graph, {48000, 96000}),
              "[0:a]anull,asetpts=N/SR/TB[cut];\n[cut]aresample=48000,atrim=start_sample=48000:"
              "end_sample=96000,asetpts=N/SR/TB[play]\n");

    // A script path swaps -af for -filter_complex_script plus -map [play]. The rest of the
    // arguments stay as in the -af form.
    const Command command =
        playbackCommand(client, "/in/talk.mp3", "", "/proc/7/fd/5", {48000, 96000}, "pipe:9");
    EXPECT_EQ(command.args, (std::vector<std::string>{client,
                                                      "-nostdin",
                                                      "-nostats",
                                                      "-i",
                                                      "/in/talk.mp3",
                                                      "-filter_complex_script",
                                                      "/proc/7/fd/5",
                                                      "-map",
                                                      "[play]",
                                                      "-vn",
                                                      "-sn",
                                                      "-dn",
                                                      "-map_metadata",
                                                      "-1",
                                                      "-ac",
                                                      "2",
                                                      "-c:a",
                                                      "pcm_f32le",
                                                      "-f",
                                                      "f32le",
                                                      "pipe:9"}));
}

TEST_F(PlaybackCommand, TheAutomaticThresholdIsTheOneThePlanFitted)
{
    // With "auto", the threshold comes from the plan's fitted value and is written in dB.
    FieldTexts texts;
    texts.threshold = "auto";
    Plan plan = trimmedPlan();
    plan.threshold = Threshold{false, "-47.5", -47.5};
    texts.mode = Mode::trimBegin;
    EXPECT_EQ(playbackSourceFor(settingsOf(texts), plan, 2).filter,
              "silenceremove=start_periods=1:start_duration=0.01:start_threshold=-47.5dB:"
              "start_silence=0.00:detection=peak");
    // A typed threshold is the one typed, as the conversion takes it.
    texts.threshold = "-30";
    // A typed value overrides the plan's -47.5 and is written with dB appended.
    EXPECT_EQ(playbackSourceFor(settingsOf(texts), plan, 2).filter,
              "silenceremove=start_periods=1:start_duration=0.01:start_threshold=-30dB:"
              "start_silence=0.00:detection=peak");
}

TEST(PlaybackTail, TheRangeIsCountedInTheResultsSamplesAtThePlaybackRate)
{
    struct Case {
        PlaybackRange range;
        std::string tail;
    };
    // An open range, from 0 with no end, gets only the resample. Any trimmed side adds atrim with
    // just that side's key, plus asetpts.
    const Case cases[] = {
        {{0, -1}, "aresample=48000"},
        {{100, -1}, "aresample=48000,atrim=start_sample=100,asetpts=N/SR/TB"},
        {{0, 500}, "aresample=48000,atrim=end_sample=500,asetpts=N/SR/TB"},
        {{100, 500}, "aresample=48000,atrim=start_sample=100:end_sample=500,asetpts=N/SR/TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playbackTail(c.range), c.tail) << c.range.begin << " to " << c.range.end;
    // No filter of its own: the tail alone.
    EXPECT_EQ(playbackCommand(client, "/a.wav", "", "", {}, "pipe:4").args.at(6),
              "aresample=48000");
}

} // namespace
} // namespace velmora
