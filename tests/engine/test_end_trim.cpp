/*
 * Checks the end trim that finds where a file's sound ends by scanning forward instead of
 * reversing the decoded audio. Duration texts become microseconds and then sample counts. An
 * EndScanner fed in pieces must keep exactly as many frames as a replay of the reversed
 * silenceremove start trim, and a WavFloatStream turns the analysis run's float WAV bytes into
 * that same count. Other tests cover how endPathFor picks none, oneRun, analysis or reversing from
 * the mode, the encoder version and the file's size, and the texts of the analysis and cut
 * commands. Real files converted with the installed encoder must end within 10 ms of the reversing
 * filter, while a scripted fake encoder drives the gauge, the failures and Cancel across both
 * passes.
 */
#include "encoder/checkclient.h"
#include "encoder/encoder_version.h"
// The end trim without reversal: its plain pieces, its agreement with the reversing filter on real
// files, the gauge across its passes, and its failures and Cancel.
#include "batch/end_trim.h"
#include "batch/getfileinfo.h"
#include "batch/output_names.h"
#include "rules/audio_filter.h"
#include "rules/conversion_command.h"
#include "rules/progress_line.h"
#include "rules/silence_threshold.h"
#include "tests/support/audio_files.h"
#include "tests/support/case_name.h"
#include "tests/support/convert_one.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/recording_report.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace velmora
{
namespace
{

namespace fs = std::filesystem;

// ---- Durations and timing -------------------------------------------------------------------

struct DurationCase {
    // One case of reading a duration setting: the case's label, the text as typed, and what
    // durationMicroseconds must return, with nullopt where the text is refused.
    const char* name;
    const char* text;
    std::optional<std::int64_t> micro;
};

// Worked limits: "2147.483647" is 2147483647 microseconds, the largest 32-bit signed value, and
// one microsecond more is refused. A seventh decimal is dropped, not rounded, so "0.1234567" gives
// 123456. A trailing point is read, but a leading one, a comma or a sign is not.
const std::vector<DurationCase> durationCases = {
    {"default minimum", "0.01", 10000},
    {"default kept", "0.00", 0},
    {"whole", "2", 2000000},
    {"trailing point", "2.", 2000000},
    {"leading zeros", "00.5", 500000},
    {"beyond microseconds truncated", "0.1234567", 123456},
    {"largest", "2147.483647", 2147483647},
    {"beyond the range", "2147.483648", std::nullopt},
    {"seven nines", "9999999", std::nullopt},
    {"empty", "", std::nullopt},
    {"point only", ".", std::nullopt},
    {"leading point", ".5", std::nullopt},
    {"comma", "0,5", std::nullopt},
    {"sign", "-1", std::nullopt},
};

// Parameterised fixture with no state; each DurationCase becomes its own named instance.
class Durations : public testing::TestWithParam<DurationCase>
{
};

TEST_P(Durations, ReadAsTheEncoderReadsThem)
{
    EXPECT_EQ(durationMicroseconds(GetParam().text), GetParam().micro);
}

INSTANTIATE_TEST_SUITE_P(Cases, Durations, testing::ValuesIn(durationCases),
                         test::caseName<DurationCase>);

// Each window is 20 ms of samples at the stream's rate: 882 at 44100, 441 at 22050, 160 at 8000.
// Kept silence rounds to nearest, so 1.25 s at 22050 Hz, which is 27562.5 samples, becomes 27563.
// Ten microseconds at 8000 Hz is 0.08 samples and rounds to a minimum of 0.
TEST(EndTiming, SamplesAtTheStreamsRateRoundedToNearest)
{
    // Dereferences the parsed durations unchecked; every text passed to this helper is one that
    // the Durations cases show is accepted.
    const auto timing = [](const char* minSound, const char* kept, int rate) {
        return endTiming(*durationMicroseconds(minSound), *durationMicroseconds(kept), rate);
    };
    EXPECT_EQ(timing("0.01", "0.00", 44100), (EndTiming{882, 441, 0}));
    EXPECT_EQ(timing("0.5", "1.25", 22050), (EndTiming{441, 11025, 27563}));
    EXPECT_EQ(timing("0.00001", "0", 8000), (EndTiming{160, 0, 0}));
    // A text that is not a number never reaches endTiming; the refusal happens earlier, in
    // secondsFrom.
    EXPECT_FALSE(secondsFrom("x")) << "refused where the settings are read";
    // With no sample rate there is nothing to count in, so no timing is produced at all.
    EXPECT_EQ(timing("0.01", "0", 0), std::nullopt);
    // A window never shrinks to nothing.
    EXPECT_EQ(timing("0", "0", 10)->window, 1);
}

// ---- The scanner against a replay of the reversed filter ------------------------------------

// silenceremove's trim of the start (single precision, any channel), run over the frames in
// reverse order exactly as the filter's code does it: how many frames it lets through.
std::int64_t reversedFilterKeeps(const std::vector<float>& x, int channels, const EndTiming& t)
{
    // Integer division, so a trailing partial frame (fewer samples than channels) is never
    // scanned.
    const std::int64_t frames = static_cast<std::int64_t>(x.size()) / channels;
    // Holds the absolute value of every channel over the last t.window frames. It starts all zero,
    // as if silence lay beyond the file's last frame.
    std::vector<float> window(static_cast<std::size_t>(t.window * channels), 0.0f);
    // Running total of the window over all channels together. It is kept in a double but clamped
    // through float, copying the filter's single precision.
    double sum = 0;
    // offset is the window slot of the oldest frame; holdoff counts consecutive loud frames;
    // silence counts quiet frames to keep, capped at keptSilence; onePeriod counts quiet frames
    // seen since the last reset.
    std::int64_t offset = 0, holdoff = 0, silence = 0, onePeriod = 0;
    for (std::int64_t r = 0; r < frames; ++r) {
        // r counts from the end: r = 0 is the file's last frame, so this loop meets the audio in
        // the order the reversing filter would.
        const float* frame = &x[static_cast<std::size_t>((frames - 1 - r) * channels)];
        bool loud = false;
        for (int c = 0; c < channels; ++c) {
            // The level each channel tests is the whole window's sum, less the value this channel
            // is about to overwrite, plus the new sample. Any channel above the threshold makes
            // the frame loud.
            float level = static_cast<float>(sum);
            level -= window[static_cast<std::size_t>(offset * channels + c)];
            level = std::fmax(level, 0.0f);
            level += std::fabs(frame[c]);
            // The mean over the window is compared with a fixed 0.01, so these replays only check
            // the scanner at that level.
            loud |= level / static_cast<float>(t.window) > 0.01;
        }
        // The window is updated only after every channel has been tested. Each channel's test must
        // see the window as it was before this frame, as in the filter.
        for (int c = 0; c < channels; ++c) {
            float& w = window[static_cast<std::size_t>(offset * channels + c)];
            sum -= w;
            // Clamps at zero in float, so rounding in the running sum never turns negative.
            sum = std::fmax(static_cast<float>(sum), 0.0f);
            w = std::fabs(frame[c]);
            sum += w;
        }
        // Ring buffer: after t.window frames the slot that was just written becomes the oldest
        // again.
        offset = (offset + 1) % t.window;
        if (loud) {
            // Sound counts once minSound loud frames follow one another. If quiet frames came
            // before them, the cut is found. The kept length is every frame before this one
            // (frames - 1 - r), plus the loud run, plus the kept silence. Example with window 10
            // and minimum 20, for 300 frames loud from 100 to 149: frame 149 is r = 150, holdoff
            // reaches 20 at r = 169, and 0 + 20 + 130 = 150 frames are kept.
            if (++holdoff >= t.minSound) {
                if (onePeriod >= 1)
                    return silence + holdoff + (frames - 1 - r);
                // A loud run reached before any quiet frame was counted resets every counter, and
                // the search goes on toward the start.
                onePeriod = 0;
                holdoff = silence = 0;
            }
        } else {
            // A quiet frame breaks the loud run and adds one frame of kept silence, up to the cap.
            // When keptSilence is 0, silence stays 0.
            holdoff = 0;
            ++onePeriod;
            if (t.keptSilence)
                silence = std::min(silence + 1, t.keptSilence);
        }
    }
    // No qualifying run anywhere: nothing of the file is kept.
    return 0;
}

// The timing is given directly in samples, in EndTiming's own order (window, minimum sound, kept
// silence); seed makes each case's random signals repeatable.
struct ScanCase {
    const char* name;
    int channels;
    EndTiming timing;
    unsigned seed;
};

// Covers a window of one frame, a minimum of zero, kept silence longer than the minimum, and six
// channels, where the summed window differs most from any one channel.
const std::vector<ScanCase> scanCases = {
    {"mono defaults", 1, {20, 10, 0}, 1},        {"stereo defaults", 2, {20, 10, 0}, 2},
    {"stereo kept silence", 2, {20, 10, 35}, 3}, {"mono long minimum", 1, {16, 120, 7}, 4},
    {"mono minimum zero", 1, {8, 0, 5}, 5},      {"window of one", 1, {1, 3, 2}, 6},
    {"six channels", 6, {12, 30, 50}, 7},
};

// Runs of silence, sound and short blips of random lengths, now and then ending loud.
std::vector<float> randomSignal(std::mt19937& random, int channels, std::int64_t frames)
{
    // Built frame by frame, with all channels of a frame sampled together, so the vector is always
    // interleaved.
    std::vector<float> x;
    // kind 0 is digital silence; 1 is hiss whose peak of 0.004 stays under the 0.01 threshold; 2
    // is a run of loud samples; 3 is a short loud blip.
    std::uniform_int_distribution<int> kind(0, 3), length(1, 200);
    std::uniform_real_distribution<float> level(-0.6f, 0.6f), hiss(-0.004f, 0.004f);
    while (static_cast<std::int64_t>(x.size()) < frames * channels) {
        const int k = kind(random);
        // A blip lasts between 1 and 11 frames: 200 / 20 + 1 is 11, and 1 / 20 + 1 is 1. Other
        // runs last 1 to 200 frames.
        const int n = k == 3 ? length(random) / 20 + 1 : length(random);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                x.push_back(k == 0 ? 0.0f : k == 1 ? hiss(random) : level(random));
    }
    // The last run is cut where the frame count runs out, so a signal may end in the middle of a
    // loud run.
    x.resize(static_cast<std::size_t>(frames * channels));
    return x;
}

class Scanner : public testing::TestWithParam<ScanCase>
{
};

TEST_P(Scanner, KeepsWhatTheReversedFilterKeeps)
{
    const ScanCase& c = GetParam();
    std::mt19937 random(c.seed);
    for (int round = 0; round < 200; ++round) {
        // Zero frames is possible, which checks that an empty stream keeps nothing.
        const std::int64_t frames = std::uniform_int_distribution<int>(0, 1500)(random);
        const std::vector<float> x = randomSignal(random, c.channels, frames);
        EndScanner scanner(c.channels, c.timing);
        // In pieces of any size, as the pipe delivers them.
        std::int64_t at = 0;
        while (at < frames) {
            // The piece size is in frames, from 1 to 300, and is trimmed to what is left. Windows
            // and loud runs therefore often cross the edge of a piece.
            const std::int64_t n = std::min<std::int64_t>(
                frames - at, std::uniform_int_distribution<int>(1, 300)(random));
            // The pointer moves by frames times channels, while the count passed is in frames.
            scanner.feed(&x[static_cast<std::size_t>(at * c.channels)],
                         static_cast<std::size_t>(n));
            at += n;
        }
        // ASSERT stops the round loop at the first mismatch, and the message names the round and
        // frame count so that the seed can reproduce it.
        ASSERT_EQ(scanner.finish(), reversedFilterKeeps(x, c.channels, c.timing))
            << "round " << round << ", " << frames << " frames";
        EXPECT_EQ(scanner.framesSeen(), frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Scanner, testing::ValuesIn(scanCases), test::caseName<ScanCase>);

TEST(ScannerCases, ShapesThatMatter)
{
    // Window of 10 frames, minimum sound of 20 frames, nothing kept after the sound.
    const EndTiming t{10, 20, 0};
    auto keeps = [&](const std::vector<float>& x) {
        EndScanner scanner(1, t);
        scanner.feed(x.data(), x.size());
        return scanner.finish();
    };
    std::vector<float> x(300, 0.0f);
    EXPECT_EQ(keeps(x), 0); // all silence
    // An empty feed behaves like all silence.
    EXPECT_EQ(keeps({}), 0);
    std::fill(x.begin() + 100, x.begin() + 150, 0.5f);
    const std::int64_t sound = keeps(x);
    EXPECT_EQ(sound, reversedFilterKeeps(x, 1, t));
    // The bounds leave room around the 150 frames that the replay traces for a loud run ending at
    // frame 149.
    EXPECT_GT(sound, 140);
    EXPECT_LT(sound, 160);
    // A blip shorter than the minimum behind the sound changes nothing.
    std::fill(x.begin() + 250, x.begin() + 255, 0.5f);
    // The five loud frames stay in the 10-frame window, so they are counted as loud for 14 frames
    // in a row (from frame 254 back to frame 241). That is still under 20, so holdoff resets and
    // the search reaches the real sound.
    EXPECT_EQ(keeps(x), sound);
}

// ---- The WAV stream ---------------------------------------------------------------------------

std::string wavHeader(int tag, int channels, int rate, int bits, const std::string& extra = "")
{
    // Writes the low byte first, as RIFF's little-endian fields need.
    auto le = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xff);
        return s;
    };
    // The fmt fields in order: format tag, channels, rate, bytes per second, bytes per frame and
    // bits per sample. A tag of 1 is integer PCM and 3 is IEEE float.
    std::string fmt = le(static_cast<std::uint32_t>(tag), 2) + le(channels, 2) + le(rate, 4) +
                      le(rate * channels * bits / 8, 4) + le(channels * bits / 8, 2) + le(bits, 2);
    // Both the RIFF size and the data size are set to 0xffffffff, the unknown length that a piped
    // WAV carries, so the reader cannot rely on either.
    return "RIFF" + le(0xffffffff, 4) + "WAVE" + "fmt " + le(16, 4) + fmt + extra + "data" +
           le(0xffffffff, 4);
}

std::string floats(const std::vector<float>& x)
{
    // Copies the samples' bytes as they lie in memory, in the host's byte order.
    return std::string(reinterpret_cast<const char*>(x.data()), x.size() * sizeof(float));
}

TEST(WavStream, ReadsTheSamePieceByPieceAsWhole)
{
    // 4000 stereo frames at 8000 Hz; only frames 1000 to 2499 carry signal, and the rest is
    // silence.
    std::vector<float> x(2 * 4000, 0.0f);
    for (std::size_t i = 2 * 1000; i < 2 * 2500; ++i)
        x[i] = (i % 7) * 0.1f - 0.3f;
    // An odd-sized chunk before "data" is padded to an even size.
    const std::string bytes =
        wavHeader(3, 2, 8000, 32, "LIST" + std::string("\x03\0\0\0abc\0", 8)) + floats(x);
    // 10000 and 0 are the microsecond values that the direct scanner below turns into its timing,
    // so both must give the same count.
    WavFloatStream whole(10000, 0);
    ASSERT_TRUE(whole.append(bytes.data(), bytes.size()));
    const auto expected = whole.finish();
    ASSERT_TRUE(expected);
    EXPECT_EQ(whole.sampleRate(), 8000);
    // Bypasses the WAV parsing: the scanner is fed the same samples directly, and must agree with
    // the stream read whole.
    EndScanner direct(2, *endTiming(10000, 0, 8000));
    direct.feed(x.data(), 4000);
    EXPECT_EQ(*expected, direct.finish());
    // Pieces of 1, 3 and 7 bytes split the header fields and the 4-byte samples at every offset. A
    // 4096-byte piece carries the whole header with samples behind it.
    for (std::size_t piece : {1u, 3u, 7u, 4096u}) {
        WavFloatStream stream(10000, 0);
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            ASSERT_TRUE(stream.append(bytes.data() + at, std::min(piece, bytes.size() - at)));
        EXPECT_EQ(stream.finish(), expected) << piece;
    }
}

TEST(WavStream, RefusesWhatWasNotAsked)
{
    // In order: 16-bit integer PCM, 64-bit float, zero channels, the big-endian RIFX form, and
    // bytes that are not RIFF at all. Each is refused once its header is read.
    for (const std::string& bytes :
         {wavHeader(1, 2, 44100, 16), wavHeader(3, 2, 44100, 64), wavHeader(3, 0, 44100, 32),
          std::string("RIFX\xff\xff\xff\xffWAVE", 12), std::string(100, 'x')}) {
        WavFloatStream stream(10000, 0);
        stream.append(bytes.data(), bytes.size());
        EXPECT_TRUE(stream.failed());
        EXPECT_EQ(stream.finish(), std::nullopt);
    }
    for (const std::string& bytes :
         {std::string("RIFF\xff\xff\xff\xffWAVEJUNK\xff\xff\xff\xff", 20),
          std::string("RIFF\xff\xff\xff\xffWAVEfmt \x00\x00\x20\x00", 20)}) {
        // A chunk that claims 4 GB (or 2 MB) is refused when its size is read, not held while it
        // arrives.
        WavFloatStream stream(10000, 0);
        // The size is read little-endian; the first header's chunk claims 0xffffffff bytes and the
        // second's fmt chunk claims 0x00200000. append refuses at once, instead of buffering
        // toward that size.
        EXPECT_FALSE(stream.append(bytes.data(), bytes.size()));
        EXPECT_TRUE(stream.failed());
        EXPECT_NE(stream.error().find("header"), std::string::npos) << stream.error();
        const std::string more(1 << 20, 'x');
        // Once failed, the stream refuses whatever follows, even a whole megabyte.
        EXPECT_FALSE(stream.append(more.data(), more.size()));
    }
    // A header cut short is not an error while more bytes may come. Only finish reports that no
    // count could be made.
    WavFloatStream truncated(10000, 0);
    truncated.append("RIFF", 4);
    EXPECT_FALSE(truncated.failed());
    EXPECT_EQ(truncated.finish(), std::nullopt); // the header never came
}

// ---- Commands and shares ----------------------------------------------------------------------

TEST(EndCommands, TextsOfTheCutAndTheAnalysis)
{
    // Minimum sound 0.5 s and kept silence 0.25 s, trimming the end only; the probe info leaves
    // the sample rate unset.
    FieldTexts s;
    s.minimumSound = "0.5";
    s.keptSilence = "0.25";
    s.mode = Mode::trimEnd;
    const Tffinfo info{"/in/a b.mp3", "00:00:10.00", "128", "128"};
    // With no sample rate the file's size in samples cannot be judged, so the two-pass analysis is
    // chosen over the one-run reversing filter.
    EXPECT_EQ(endPathFor(settingsOf(s), "5.1.6-0+deb12u1", info),
              EndPath::analysis); // rate unknown
    // The cut's frame count goes straight into end_sample; the rate of 44100 is not used in the
    // text.
    EXPECT_EQ(endCutFilter(settingsOf(s), {123456, 44100}), "atrim=end_sample=123456");
    // The analysis decodes the audio alone to 32-bit float WAV, without metadata, for
    // WavFloatStream to read.
    const Command analysis =
        endAnalysisCommand(info, settingsOf(s), "/w/client.exe", "/tmp/x/end-scan.wav");
    EXPECT_EQ(analysis.text, "/w/client.exe -i \"/in/a b.mp3\" -y -vn -sn -dn -map_metadata -1 "
                             "-c:a pcm_f32le -f wav \"/tmp/x/end-scan.wav\"");
    // The output path must be the last argument, where the fake encoder's copytolast puts its
    // file.
    EXPECT_EQ(analysis.args.back(), "/tmp/x/end-scan.wav");
    // In the end-only mode, the cut replaces the filter and is the only -af.
    EXPECT_EQ(
        conversionCommand(info, settingsOf(s), "/w/client.exe", "/o/a b.mp3", EndCut{99, 8000})
            .text,
        "/w/client.exe -i \"/in/a b.mp3\" -y  -af atrim=end_sample=99 -q:a 0 -b:a 128k -b "
        "128k -map_metadata 0:g -vn \"/o/a b.mp3\"");

    // Trimming both ends: the start is still trimmed by silenceremove, ahead of the cut, in the
    // same chain.
    s.mode = Mode::trimBoth;
    const std::string begin = "silenceremove=start_periods=1:start_duration=0.5:start_threshold="
                              "0.01:start_silence=0.25:detection=peak";
    // The start options come from the settings: 0.5 s minimum, 0.01 threshold and 0.25 s of kept
    // silence, with peak detection.
    EXPECT_EQ(endCutFilter(settingsOf(s), {7, 8000}), begin + ",atrim=end_sample=7");
    const Command both = endAnalysisCommand(info, settingsOf(s), "/w/client.exe", "/p");
    // The analysis must apply the start trim too, so that the frames it counts are those the
    // conversion will see.
    EXPECT_NE(std::find(both.args.begin(), both.args.end(), begin), both.args.end());

    // The first analysis refuses to rebuild its filters; a file whose format changes midway is
    // then cut in a stream that a decoding run feeds the conversion, with the file's tags and
    // cover taken from the file itself, and the beginning's trim already done by the decoder.
    EXPECT_EQ(endAnalysisCommand(info, settingsOf(s), "/w/client.exe", "pipe:5", true).text,
              "/w/client.exe -reinit_filter 0 -i \"/in/a b.mp3\" -y -vn -sn -dn -af " + begin +
                  " -map_metadata -1 -c:a pcm_f32le -f wav \"pipe:5\"");
    // The audio stream and an attached picture as stream indexes of the input file.
    Tffinfo covered = info;
    covered.audiostream = "0:0";
    covered.coverstream = "0:1";
    // The decoded stream comes first, as input 0, and the original file second, so tags come from
    // 1:g and the cover from 1:1. The -af holds only the cut, because the decoding run has already
    // trimmed the start.
    EXPECT_EQ(conversionCommand(covered, settingsOf(s), "/w/client.exe", "/o/a b.mp3",
                                EndCut{99, 8000, true}, "pipe:7")
                  .text,
              "/w/client.exe -f wav -i pipe:7 -i \"/in/a b.mp3\" -y  -af atrim=end_sample=99 -q:a "
              "0 -b:a 128k -b 128k -map_metadata 1:g -map 0:0 -map 1:1 -c:v copy "
              "-disposition:v:0 attached_pic \"/o/a b.mp3\"");
    // With no cover stream, only the decoded audio is mapped, and video is dropped with -vn.
    EXPECT_EQ(conversionCommand(info, settingsOf(s), "/w/client.exe", "/o/a b.wav",
                                EndCut{99, 8000, true}, "pipe:7")
                  .args,
              (std::vector<std::string>{"/w/client.exe",
                                        "-f",
                                        "wav",
                                        "-i",
                                        "pipe:7",
                                        "-i",
                                        "/in/a b.mp3",
                                        "-y",
                                        "-af",
                                        "atrim=end_sample=99",
                                        "-q:a",
                                        "0",
                                        "-b:a",
                                        "128k",
                                        "-b",
                                        "128k",
                                        "-map_metadata",
                                        "1:g",
                                        "-map",
                                        "0:0",
                                        "-vn",
                                        "/o/a b.wav"}));

    // Other modes keep the filter as it was; texts the encoder would refuse are refused where
    // the settings are read, before any path or command is chosen.
    s.mode = Mode::trimAll;
    // Modes other than the two end modes never take an end path.
    EXPECT_EQ(endPathFor(settingsOf(s), "5.1.6-0+deb12u1", info), EndPath::none);
    s.mode = Mode::trimEnd;
    // Two points make the text invalid, so readSettings yields no settings at all.
    s.minimumSound = "1..2";
    EXPECT_FALSE(readSettings(s).settings);
}

TEST(EndCommands, TheScanOnlyForTheEncoderVersionsItReplays)
{
    // Only the 5.1 series counts as replayed: "5.10", "15.1" and 5.0 do not match it, and neither
    // does a build named only by a commit or an empty version.
    const std::vector<std::pair<std::string, bool>> versions{
        {"5.1", true},    {"5.1.6-0+deb12u1", true}, {"n5.1.2", true},
        {"5.1.9", true},  {"5.10", false},           {"5.0.3", false},
        {"6.1.1", false}, {"7.0.2-static", false},   {"N-112345-gabcdef", false},
        {"", false},      {"15.1", false},
    };
    FieldTexts s;
    s.mode = Mode::trimEnd;
    // With default settings and empty probe info, a verified version still takes the analysis,
    // since the rate is unknown; any other version keeps the reversing filter.
    for (const auto& [version, verified] : versions) {
        EXPECT_EQ(endScanVerifiedFor(version), verified) << version;
        EXPECT_EQ(endPathFor(settingsOf(s), version, Tffinfo{}),
                  verified ? EndPath::analysis : EndPath::reversing)
            << version;
    }
}

// The reversing filter holds the decoded file twice over in double-precision samples: a file
// known to fit the bound takes it in one run; one not known to fit takes the analysis.
TEST(EndCommands, ShortFilesReverseInOneRun)
{
    // A probe result to judge: the stated duration, the rate and channels, and the path expected
    // for it.
    struct Case {
        const char* duration;
        int rate, channels;
        EndPath path;
    };
    // The sizes noted are seconds times rate times channels times 8 bytes: 283 s at 44100 Hz
    // stereo gives 199.7 MB and fits in one run, while 284 s gives 200.4 MB and does not. An
    // unknown or huge duration, or a rate or channel count of zero, takes the analysis.
    const Case cases[] = {
        {"00:00:02.00", 22050, 1, EndPath::oneRun},
        {"00:04:43.00", 44100, 2, EndPath::oneRun},   // 199.7 MB
        {"00:04:44.00", 44100, 2, EndPath::analysis}, // 200.4 MB
        {"00:00:30.00", 96000, 6, EndPath::oneRun},   // 138 MB
        {"00:01:00.00", 96000, 6, EndPath::analysis}, // 276 MB
        {"10:00:00.00", 8000, 1, EndPath::analysis},
        {"N/A", 44100, 2, EndPath::analysis},
        {"", 44100, 2, EndPath::analysis},
        {"00:00:02.00", 0, 2, EndPath::analysis},
        {"00:00:02.00", 44100, 0, EndPath::analysis},
        {"99999999:00:00.00", 44100, 2, EndPath::analysis},
    };
    FieldTexts s;
    for (const Mode mode : {Mode::trimEnd, Mode::trimBoth}) {
        s.mode = mode;
        for (const Case& c : cases) {
            // The two text fields after the duration are left blank; the rate and channel count
            // are set separately below.
            Tffinfo info{"/in/a.wav", c.duration, "", ""};
            info.samplerate = c.rate;
            info.channels = c.channels;
            EXPECT_EQ(endPathFor(settingsOf(s), "5.1.6-0+deb12u1", info), c.path)
                << c.duration << " " << c.rate << " Hz " << c.channels << " channels";
            // An encoder whose filter the scan does not replay keeps the reversing filter as is.
            EXPECT_EQ(endPathFor(settingsOf(s), "6.1.1", info), EndPath::reversing);
        }
    }
    s.mode = Mode::trimBegin;
    EXPECT_EQ(
        endPathFor(settingsOf(s), "5.1.6-0+deb12u1", Tffinfo{"/a.wav", "00:00:02.00", "", ""}),
        EndPath::none);

    // A Command carries its argument list for the process and a quoted text of the same run.
    const Command plain{{"/w/client.exe", "-i", "/in/a b.wav"}, "/w/client.exe -i \"/in/a b.wav\""};
    // Inserts -reinit_filter 0 after the program and before -i, in both forms, so that the encoder
    // stops instead of rebuilding its filters when the audio's format changes.
    const Command refusing = refusingFormatChange(plain);
    EXPECT_EQ(refusing.text, "/w/client.exe -reinit_filter 0 -i \"/in/a b.wav\"");
    EXPECT_EQ(refusing.args, (std::vector<std::string>{"/w/client.exe", "-reinit_filter", "0", "-i",
                                                       "/in/a b.wav"}));
    // The refusal is recognised from the encoder's message; a general failure does not count as
    // one.
    EXPECT_TRUE(formatChangeRefused(
        "[in @ 0x55] Changing audio frame properties on the fly is not supported.\n"));
    EXPECT_FALSE(formatChangeRefused("Conversion failed!\n"));
}

TEST(EndShares, TheGaugeSpansBothPasses)
{
    // The analysis fills the first 30% of the gauge: 100 of 200 s gives 30, and anything past the
    // end stops at 60. An unknown total gives 0.
    EXPECT_DOUBLE_EQ(static_cast<double>(analysisGaugeSeconds(0, 200)), 0.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(analysisGaugeSeconds(100, 200)), 30.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(analysisGaugeSeconds(400, 200)), 60.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(analysisGaugeSeconds(5, 0)), 0.0);
    // The conversion spreads the remaining 140 over the cut's length: 25 of 50 s gives 60 + 70 =
    // 130. Past the cut, or with a cut of zero, the gauge is full at 200.
    EXPECT_DOUBLE_EQ(static_cast<double>(conversionGaugeSeconds(0, 50, 200)), 60.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(conversionGaugeSeconds(25, 50, 200)), 130.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(conversionGaugeSeconds(80, 50, 200)), 200.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(conversionGaugeSeconds(0, 0, 200)), 200.0);
    // 88200 frames at 44100 Hz is 2 s.
    EXPECT_DOUBLE_EQ(static_cast<double>(cutSeconds({88200, 44100})), 2.0);
}

// ---- Real files: the same length as the reversing filter ---------------------------------------

// Frames of a file's first audio stream, decoded at its own rate.
std::int64_t decodedFrames(const std::string& path, int& rate)
{
    // Decodes to 16-bit mono on stdout, so every 2 bytes are one frame, whatever the file's own
    // channels.
    QProcess probe;
    probe.start(QStringLiteral(VELMORA_FFMPEG),
                {"-v", "error", "-nostdin", "-i", QString::fromStdString(path), "-f", "s16le",
                 "-ac", "1", "-"});
    // A failed decode gives -1, which the callers assert against before comparing lengths.
    if (!probe.waitForFinished(-1) || probe.exitCode() != 0)
        return -1;
    QProcess info;
    // Runs with no output only to read the stream description that the encoder writes to stderr.
    info.start(QStringLiteral(VELMORA_FFMPEG), {"-nostdin", "-i", QString::fromStdString(path)});
    info.waitForFinished(-1);
    const QString text = QString::fromLocal8Bit(info.readAllStandardError());
    const auto hz = text.indexOf(QLatin1String(" Hz"));
    // Takes the word just before the first " Hz" as the rate; with no " Hz", rate is 0.
    rate = hz > 0
               ? text.mid(text.lastIndexOf(' ', hz - 1) + 1, hz - text.lastIndexOf(' ', hz - 1) - 1)
                     .toInt()
               : 0;
    return probe.readAllStandardOutput().size() / 2;
}

// One generated file to trim both ways: tone gates when the tone sounds; d and k are the
// minimum-sound and kept-silence texts; threshold is in dB.
struct EqualCase {
    const char* name;
    const char* tone; // where the tone sounds, an expression of t
    double seconds;
    int channels;
    const char* container;
    const char* d;
    const char* k;
    double amplitude = 0.5;
    int rate = 44100;
    const char* encoding = ""; // more options for the input's encoder, blank-separated
    const char* threshold = defaultThreshold.data(); // dB
};

// pattern sounds 1 to 3 s and 4.5 to 6.5 s; toEnd sounds from 1 s to the file's end; blip adds 50
// ms of sound after 3.5 s; early sounds only from 1 to 2 s.
const char* pattern = "between(t,1,3)+between(t,4.5,6.5)";
const char* toEnd = "gte(t,1)";
const char* blip = "between(t,0.5,2.5)+between(t,3.5,3.55)";
const char* early = "between(t,1,2)";
// A loud tone, then a quiet tail. The filter measures the mean of the absolute value over its
// window (2/pi of a tone's peak), summed over the channels: with the 0.5 below, this tail
// measures -31 dB in mono; a stereo file's tail measures so at half of it.
const char* quietTail = "between(t,1,3)+0.09*between(t,3,5)";
const char* quietTailStereo = "between(t,1,3)+0.045*between(t,3,5)";

// Each case pairs a signal with a container and settings. The quiet-tone cases put the tone's
// level near the default threshold, and the last three set their own threshold.
const std::vector<EqualCase> equalCases = {
    {"silence sound silence wav stereo", pattern, 7.5, 2, "wav", "0.01", "0.00"},
    {"silence sound silence vbr mp3 stereo", pattern, 7.5, 2, "mp3", "0.01", "0.00"},
    {"silence sound silence flac mono", pattern, 7.5, 1, "flac", "0.01", "0.00"},
    {"sound to the end wav stereo", toEnd, 4, 2, "wav", "0.01", "0.00"},
    {"sound to the end vbr mp3 mono", toEnd, 4, 1, "mp3", "0.01", "0.00"},
    {"sound to the end flac stereo", toEnd, 4, 2, "flac", "0.2", "0.5"},
    {"all silence wav stereo", "0", 3, 2, "wav", "0.01", "0.00"},
    {"all silence vbr mp3 mono", "0", 3, 1, "mp3", "0.01", "0.00"},
    {"all silence flac stereo", "0", 3, 2, "flac", "0.01", "0.50"},
    {"blip in the trailing silence wav stereo", blip, 5, 2, "wav", "0.2", "0.00"},
    {"blip in the trailing silence flac mono", blip, 5, 1, "flac", "0.2", "0.5"},
    {"blip within the kept silence vbr mp3 stereo", blip, 5, 2, "mp3", "0.2", "1.5"},
    {"long trailing silence wav mono", early, 40, 1, "wav", "0.01", "0.00"},
    {"long trailing silence vbr mp3 stereo", early, 40, 2, "mp3", "0.01", "0.00"},
    {"long minimum and kept silence wav stereo", pattern, 7.5, 2, "wav", "0.5", "0.3"},
    {"short minimum long kept silence vbr mp3 mono", pattern, 7.5, 1, "mp3", "0.05", "1.25"},
    {"minimum longer than any sound flac stereo", pattern, 7.5, 2, "flac", "2.5", "0.00"},
    {"quiet tone near the threshold wav stereo", pattern, 7.5, 2, "wav", "0.01", "0.00", 0.009},
    {"quiet tone near the threshold flac mono", pattern, 7.5, 1, "flac", "0.01", "0.00", 0.0158},
    {"24-bit wav stereo at 48 kHz", pattern, 7.5, 2, "wav", "0.01", "0.00", 0.5, 48000,
     "-c:a pcm_s24le"},
    {"24-bit flac stereo at 8 kHz", blip, 5, 2, "flac", "0.1", "0.2", 0.5, 8000, "-sample_fmt s32"},
    {"vbr mp3 mono at 22.05 kHz", blip, 5, 1, "mp3", "0.2", "0.1", 0.5, 22050},
    // Thresholds of the field: a tail that only they count as silence, and one whose level
    // (-29.99 dB on average) swings across -30 dB as the filter's window moves.
    {"quiet tail under -30 dB wav stereo", quietTailStereo, 6, 2, "wav", "0.01", "0.00", 0.5, 44100,
     "", "-30"},
    {"quiet tail under -30.5 dB vbr mp3 mono", quietTail, 6, 1, "mp3", "0.2", "0.25", 0.5, 44100,
     "", "-30.5"},
    {"tail at the -30 dB threshold flac mono", "between(t,1,3)+0.0995*between(t,3,5)", 6, 1, "flac",
     "0.01", "0.00", 0.5, 44100, "", "-30"},
};

// Lets GoogleTest print a failing case by its name instead of its bytes.
void PrintTo(const EqualCase& c, std::ostream* out)
{
    *out << c.name;
}

class SameLengthAsReversing : public testing::TestWithParam<EqualCase>
{
};

TEST_P(SameLengthAsReversing, BothEndModes)
{
    const EqualCase& c = GetParam();
    QTemporaryDir dir;
    // The input is named in.<container> inside a temporary folder that is removed with the test.
    const std::string input = dir.filePath(QStringLiteral("in.%1").arg(c.container)).toStdString();
    // A 440 Hz sine scaled by the amplitude and gated by the case's expression of t.
    const QString expr = QStringLiteral("(%1)*%2*sin(2*PI*440*t)").arg(c.tone).arg(c.amplitude);
    QStringList make = {"-y", "-f", "lavfi", "-i",
                        QStringLiteral("aevalsrc=exprs='%1':s=%2:c=%3:d=%4")
                            .arg(expr)
                            .arg(c.rate)
                            .arg(c.channels == 1 ? "mono" : "stereo")
                            .arg(c.seconds)};
    // MP3 inputs are encoded at variable bitrate, so any duration the probe states is an estimate.
    if (std::string(c.container) == "mp3")
        make << "-q:a"
             << "4"; // VBR
    make << QString(c.encoding).split(' ', Qt::SkipEmptyParts);
    ASSERT_TRUE(test::ffmpeg(make << QString::fromStdString(input)));

    test::OneFile host;
    host.settings.minimumSound = c.d;
    host.settings.keptSilence = c.k;
    host.settings.threshold = c.threshold;
    // WAV output counts frames without the padding an encoder adds.
    host.settings.convertFormat = true; // WAV out: lengths counted without a codec's padding
    host.settings.format = "*.WAV";
    test::RecordedProgress progress;
    // The same file is trimmed in both end modes, each into folders of its own, named after the
    // mode's number.
    for (const Mode mode : {Mode::trimEnd, Mode::trimBoth}) {
        SCOPED_TRACE(mode == Mode::trimEnd ? "end" : "both ends");
        host.settings.mode = mode;
        const QString newDir = dir.filePath(QStringLiteral("new%1").arg(int(mode)));
        const QString reversingDir = dir.filePath(QStringLiteral("reversing%1").arg(int(mode)));
        QDir().mkpath(newDir);
        QDir().mkpath(reversingDir);

        Tffinfo info;
        std::string reason;
        // The probe supplies the rate, channels and duration that decide the path; the filename is
        // set afterwards.
        ASSERT_TRUE(getfileinfo(reason, input, info, host.description)) << reason;
        info.filename = input;

        // As the probe describes it, the file is short: the reversing filter in one run.
        ASSERT_EQ(endPathFor(settingsOf(host.settings), encoderVersion(), info), EndPath::oneRun);
        host.settings.outputFolder = reversingDir.toStdString();
        // Built only to check that the one-run path uses areverse; the conversion itself is run by
        // convertOne.
        const Command reversing =
            conversionCommand(info, settingsOf(host.settings), VELMORA_FFMPEG,
                              outputPath(outputPlaceOf(input, {}, settingsOf(host.settings))));
        ASSERT_NE(reversing.text.find("areverse"), std::string::npos);
        ASSERT_TRUE(test::convertOne(reason, info, host.settings, progress)) << reason;

        // Stated as ten hours long, the file takes the analysis.
        Tffinfo stated = info;
        // Only the stated duration changes, so the same file is pushed onto the two-pass analysis.
        stated.duration = "10:00:00.00";
        ASSERT_EQ(endPathFor(settingsOf(host.settings), encoderVersion(), stated),
                  EndPath::analysis);
        host.settings.outputFolder = newDir.toStdString();
        ASSERT_TRUE(test::convertOne(reason, stated, host.settings, progress)) << reason;
        // A successful conversion leaves the reason empty.
        EXPECT_EQ(reason, "");

        int reversingRate = 0, newRate = 0;
        const std::int64_t reversingFrames =
            decodedFrames(reversingDir.toStdString() + "/in.wav", reversingRate);
        const std::int64_t newFrames = decodedFrames(newDir.toStdString() + "/in.wav", newRate);
        ASSERT_GE(reversingFrames, 0);
        ASSERT_EQ(reversingRate, c.rate);
        ASSERT_EQ(newRate, c.rate);
        // The allowed difference is 1% of the rate in frames, 441 frames at 44100 Hz.
        EXPECT_LE(std::llabs(newFrames - reversingFrames), c.rate / 100) // 10 ms
            << "reversing " << reversingFrames << " frames, new " << newFrames;
        // The difference in frames is recorded in the test's output for later comparison.
        RecordProperty(mode == Mode::trimEnd ? "end_difference_frames" : "both_difference_frames",
                       static_cast<int>(newFrames - reversingFrames));

        // Cases that keep the default threshold stop here.
        if (c.threshold == defaultThreshold)
            continue;
        // The threshold matters here: at the default the cut falls at least 0.1 s elsewhere.
        const QString defaultDir = dir.filePath(QStringLiteral("default%1").arg(int(mode)));
        // A third folder, so that the default-threshold output does not overwrite the first two.
        QDir().mkpath(defaultDir);
        host.settings.outputFolder = defaultDir.toStdString();
        host.settings.threshold = defaultThreshold;
        ASSERT_TRUE(test::convertOne(reason, info, host.settings, progress)) << reason;
        // Restores the case's threshold for the next mode's pass.
        host.settings.threshold = c.threshold;
        int defaultRate = 0;
        const std::int64_t atDefault =
            decodedFrames(defaultDir.toStdString() + "/in.wav", defaultRate);
        // At the default, the cut must move by more than a tenth of a second, which shows the
        // threshold itself decides these cases.
        EXPECT_GT(std::llabs(atDefault - newFrames), c.rate / 10)
            << "at the default " << atDefault << " frames, at " << c.threshold << " dB "
            << newFrames;
    }
    // No encoder process may outlive the conversions.
    EXPECT_EQ(test::encoderProcessCount(), 0); // the probe's idle helpers stay for the next file
}

INSTANTIATE_TEST_SUITE_P(Cases, SameLengthAsReversing, testing::ValuesIn(equalCases),
                         test::caseName<EqualCase>);

// ---- Bad input on real files ------------------------------------------------------------------

class RealEndTrim : public testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture's pattern file, the same one whose trimmed length is near 5.5 s in the first
        // test.
        ASSERT_TRUE(test::makePattern(input));
        host.settings.outputFolder = out.path().toStdString();
        // Both ends are trimmed unless a test sets another mode.
        host.settings.mode = Mode::trimBoth;
    }

    // The rate is read but discarded; only the frame count is used.
    std::int64_t framesOf(const std::string& path)
    {
        int rate = 0;
        return decodedFrames(path, rate);
    }

    QTemporaryDir dir, out;
    // Built from dir, which is declared before it, and members are initialized in declaration
    // order.
    const std::string input = dir.filePath("pattern.wav").toStdString();
    test::OneFile host;
    test::RecordedProgress progress;
    std::string reason;
};

TEST_F(RealEndTrim, StatedDurationWrongOrMissingGetsTheSameEnd)
{
    // Every run writes the same output path, so it is removed after each length is read.
    const std::string output = out.filePath("pattern.wav").toStdString();
    std::vector<std::int64_t> lengths;
    // A correct duration, a far too long one, a far too short one, an empty one and one marked not
    // available.
    for (const char* duration : {"00:00:07.50", "99:00:00.00", "00:00:01.00", "", "N/A"}) {
        SCOPED_TRACE(duration);
        ASSERT_TRUE(
            test::convertOne(reason, Tffinfo{input, duration, "", ""}, host.settings, progress))
            << reason;
        lengths.push_back(framesOf(output));
        fs::remove(output);
    }
    // The pattern trimmed at both ends keeps about 5.5 s, within 20 ms at 44100 Hz.
    EXPECT_NEAR(lengths.front(), 5.5 * 44100, 0.02 * 44100);
    for (const std::int64_t length : lengths)
        EXPECT_EQ(length, lengths.front());

    // An MP3 without its index: the probe's duration is an estimate from the first frames.
    const std::string mp3 = dir.filePath("noindex.mp3").toStdString();
    // -write_xing 0 leaves out the MP3's frame index.
    ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input), "-q:a", "2", "-write_xing",
                              "0", QString::fromStdString(mp3)}));
    Tffinfo info;
    ASSERT_TRUE(getfileinfo(reason, mp3, info, host.description)) << reason;
    info.filename = mp3;
    host.settings.convertFormat = true;
    // The command built for the probed info is run directly, skipping its first argument (the
    // program), as a reference for convertOne's result.
    const Command old = conversionCommand(info, settingsOf(host.settings), VELMORA_FFMPEG,
                                          out.filePath("old.wav").toStdString());
    QStringList oldArgs;
    for (std::size_t i = 1; i < old.args.size(); ++i)
        oldArgs << QString::fromStdString(old.args[i]);
    ASSERT_TRUE(test::ffmpeg(oldArgs));
    ASSERT_TRUE(test::convertOne(reason, info, host.settings, progress)) << reason;
    // convertOne's output must have the same length as that directly run command.
    EXPECT_EQ(framesOf(out.filePath("noindex.wav").toStdString()),
              framesOf(out.filePath("old.wav").toStdString()));
}

// Two MP3s of 44.1 and 48 kHz joined into one file, with a tag and a cover: the encoder rebuilds
// its filters where the rate changes. Both end modes cut where the whole stream's sound ends,
// keep the first part (which the reversing filter drops there) and still take the file's tag.
TEST_F(RealEndTrim, AFileWhoseRateChangesMidwayIsCutAtItsEnd)
{
    const std::string first = dir.filePath("first.mp3").toStdString();
    const std::string second = dir.filePath("second.mp3").toStdString();
    // The two MP3s' bytes are joined into one file.
    const std::string joined = dir.filePath("joined.mp3").toStdString();
    // 2 s of tone and 1 s of silence, then 2 s of tone and 1.5 s of silence.
    ASSERT_TRUE(
        test::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-af",
                      "apad=pad_dur=1", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k",
                      "-metadata", "title=Joined", "-y", QString::fromStdString(first)}));
    // The second part has no frame index and no ID3v2 tag, so the joined file's only tag is the
    // first part's title.
    ASSERT_TRUE(test::ffmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=2", "-af",
         "apad=pad_dur=1.5", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0",
         "-id3v2_version", "0", "-y", QString::fromStdString(second)}));
    {
        // The block closes the stream so the file is complete before it is probed. Inside it, the
        // local out hides the fixture's output folder.
        std::ofstream out(joined, std::ios::binary);
        out << test::readFile(first) << test::readFile(second);
    }
    host.settings.convertFormat = true; // WAV out: lengths counted without a codec's padding
    host.settings.format = "*.WAV";
    for (const Mode mode : {Mode::trimEnd, Mode::trimBoth}) {
        SCOPED_TRACE(mode == Mode::trimEnd ? "end" : "both ends");
        host.settings.mode = mode;
        Tffinfo info;
        ASSERT_TRUE(getfileinfo(reason, joined, info, host.description)) << reason;
        info.filename = joined;
        // The probe reports only the first part's rate.
        ASSERT_EQ(info.samplerate, 44100);
        ASSERT_TRUE(test::convertOne(reason, info, host.settings, progress)) << reason;
        const std::string output = out.filePath("joined.wav").toStdString();
        int rate = 0;
        const std::int64_t frames = decodedFrames(output, rate);
        // The output keeps the first part's rate, even after the change midway.
        ASSERT_EQ(rate, 44100);
        // 5 s of the joined file's sound, give or take what the decoder drops at the seam.
        EXPECT_NEAR(static_cast<double>(frames) / rate, 5.0, 0.06);
        QProcess tags;
        tags.start(QStringLiteral(VELMORA_FFMPEG),
                   {"-v", "error", "-i", QString::fromStdString(output), "-f", "ffmetadata", "-"});
        ASSERT_TRUE(tags.waitForFinished());
        const QString metadata = QString::fromUtf8(tags.readAllStandardOutput());
        EXPECT_TRUE(metadata.contains(QStringLiteral("title=Joined"))) << metadata.toStdString();
        fs::remove(output);
    }
    EXPECT_EQ(test::encoderProcessCount(), 0); // the probe's idle helpers stay for the next file
}

TEST_F(RealEndTrim, AllSilenceEndsAsTheReversingFilterDoes)
{
    // Three seconds of digital stereo silence at 44100 Hz.
    const std::string silent = dir.filePath("silent.wav").toStdString();
    ASSERT_TRUE(test::makeAudio(silent, "anullsrc=r=44100:cl=stereo", 3));
    for (const Mode mode : {Mode::trimEnd, Mode::trimBoth}) {
        host.settings.mode = mode;
        const Tffinfo info{silent, "00:00:03.00", "1411", "1411"};
        // The reversing filter reports progress at 00:00:00.00 and writes an empty file.
        const Command old = conversionCommand(info, settingsOf(host.settings), VELMORA_FFMPEG,
                                              out.filePath("old.wav").toStdString());
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString::fromStdString(old.args[0]), [&] {
            QStringList a;
            for (std::size_t i = 1; i < old.args.size(); ++i)
                a << QString::fromStdString(old.args[i]);
            return a;
        }());
        ASSERT_TRUE(process.waitForFinished(-1));
        const QString said = QString::fromLocal8Bit(process.readAll());
        // The reversing filter still reports a size and a clock of zero.
        ASSERT_TRUE(said.contains("size=") && said.contains("time=00:00:00.00"));
        ASSERT_EQ(framesOf(out.filePath("old.wav").toStdString()), 0);

        // The label is cleared so that only this conversion's progress is checked.
        progress.label.clear();
        EXPECT_TRUE(test::convertOne(reason, info, host.settings, progress));
        EXPECT_EQ(reason, "");
        // The trimmed file keeps no frames; the run still succeeds with an empty reason.
        EXPECT_EQ(framesOf(out.filePath("silent.wav").toStdString()), 0);
        EXPECT_EQ(progress.label, "Process 00:00:00.00 ......");
    }
}

// Runs with TMPDIR pointing at a folder of its own, to see that nothing is left there.
class OwnTemporaryFolder
{
public:
    // Saves TMPDIR, then points it at a fresh temporary folder of its own.
    OwnTemporaryFolder() : previous_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", folder_.path().toLocal8Bit());
    }
    // Restores TMPDIR before folder_ is destroyed, since members are destroyed after the
    // destructor's body.
    ~OwnTemporaryFolder() { qputenv("TMPDIR", previous_); }
    // Counts files, folders and system entries, leaving out . and ..
    int entries() const
    {
        return static_cast<int>(
            QDir(folder_.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                .size());
    }

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};

TEST_F(RealEndTrim, CancelEndsEitherPassAtOnceAndLeavesNothingTemporary)
{
    const std::string longFile = dir.filePath("long.wav").toStdString();
    // A 20-minute sine, long enough for the run to be stopped before it could finish.
    ASSERT_TRUE(test::makeAudio(longFile, "sine=frequency=440:sample_rate=44100", 1200));
    const Tffinfo info{longFile, "00:20:00.00", "", ""};
    host.settings.convertFormat = true;
    host.settings.format = "*.MP3";
    // Temporary files made during these runs land in a folder that this test can inspect.
    OwnTemporaryFolder temporary;

    // In the analysis: its first progress line.
    progress.cancel.stopWhen = [this] { return !progress.label.empty(); };
    // A cancelled run returns true and leaves the reason empty.
    EXPECT_TRUE(test::convertOne(reason, info, host.settings, progress));
    EXPECT_EQ(reason, "");
    // The gauge has not left the analysis's share, 30 of 100.
    EXPECT_LE(progress.gauge, 30);
    EXPECT_FALSE(fs::exists(out.filePath("long.mp3").toStdString()));
    EXPECT_EQ(temporary.entries(), 0);
    EXPECT_EQ(test::encoderProcessCount(), 0); // the probe's idle helpers stay for the next file

    // In the conversion: once the gauge has passed the analysis's share.
    progress.label.clear();
    progress.gauge = 0;
    // Cancel as soon as the gauge passes 30, that is once the conversion has started.
    progress.cancel.stopWhen = [this] { return progress.gauge > 30; };
    EXPECT_TRUE(test::convertOne(reason, info, host.settings, progress));
    // The conversion is stopped long before its end.
    EXPECT_LT(progress.gauge, 90);
    EXPECT_EQ(temporary.entries(), 0);
    EXPECT_EQ(test::encoderProcessCount(), 0); // the probe's idle helpers stay for the next file

    // Before anything: nothing runs.
    progress.label.clear();
    progress.cancel.stopWhen = nullptr;
    // Stop is already set before the call, so convertOne returns false without any progress label.
    progress.cancel.stop = true;
    EXPECT_FALSE(test::convertOne(reason, info, host.settings, progress));
    EXPECT_EQ(progress.label, "");
    EXPECT_EQ(temporary.entries(), 0);
}

// ---- Passes of the fake encoder: the gauge and failures -----------------------------------------

std::string progressLine(const std::string& clock)
{
    // One step of a fake encoder script: an err line whose text looks like the encoder's progress,
    // with the clock given as time=, then drain.
    return "err size=     256kB time=" + clock +
           " bitrate=1405.5kbits/s speed= 125x    \\r\ndrain\n";
}

// 2 s of tone and 1 s of silence, 8 kHz mono float WAV, as the analysis writes it.
std::string makeAnalysisWav(const QTemporaryDir& dir)
{
    // Three seconds of float samples at 8000 Hz, with the tone only in the first two.
    const std::string path = dir.filePath("scan.wav").toStdString();
    const bool made = test::ffmpeg(
        {"-y", "-f", "lavfi", "-i", "aevalsrc=exprs='lt(t,2)*0.5*sin(2*PI*440*t)':s=8000:d=3",
         "-c:a", "pcm_f32le", "-map_metadata", "-1", QString::fromStdString(path)});
    // An empty path means the file could not be made; callers assert against it.
    return made ? path : std::string();
}

TEST(FakeEndTrim, GaugeAndClockMoveThroughBothPasses)
{
    // The fake encoder here has an empty banner.
    test::FakeEncoder fake("");
    QTemporaryDir dir;
    const std::string wav = makeAnalysisWav(dir);
    ASSERT_FALSE(wav.empty());
    const std::string bytes = test::readFile(wav);
    // Cut from the scan of this same WAV, as the analysis would find it: about 2 s.
    WavFloatStream stream(10000, 0);
    stream.append(bytes.data(), bytes.size());
    const EndCut cut{*stream.finish(), 8000};
    ASSERT_NEAR(static_cast<double>(cutSeconds(cut)), 2.0, 0.05);

    // Run 1 is the analysis: it copies the WAV to its last argument and reports 50, 100 and 200 s
    // of a 200 s file.
    fake.setScriptFor(1, "copytolast " + wav + "\n" + progressLine("00:00:50.00") +
                             progressLine("00:01:40.00") + progressLine("00:03:20.00"));
    // Run 2 is the conversion, reporting 0.5 to 2 s of the 2 s cut.
    fake.setScriptFor(2, "output x\n" + progressLine("00:00:00.50") + progressLine("00:00:01.00") +
                             progressLine("00:00:01.50") + progressLine("00:00:02.00"));

    test::OneFile host;
    host.settings.outputFolder = fake.file("");
    host.settings.mode = Mode::trimEnd;
    test::RecordedProgress progress;
    progress.gauge = 0;
    std::vector<int> gauges;
    std::vector<std::string> labels;
    // Used only to record each new gauge value and label; it never cancels.
    progress.cancel.stopWhen = [&] {
        if (gauges.empty() || gauges.back() != progress.gauge)
            gauges.push_back(progress.gauge);
        if (labels.empty() || labels.back() != progress.label)
            labels.push_back(progress.label);
        return false;
    };
    std::string reason = "keep";
    // A successful run leaves the reason as it was, so "keep" survives.
    EXPECT_TRUE(test::convertOne(reason, Tffinfo{fake.file("in.wav"), "00:03:20.00", "", ""},
                                 host.settings, progress));
    EXPECT_EQ(reason, "keep");
    EXPECT_EQ(fake.starts(), 2);

    // The analysis lines give 15, 30 and 60 gauge seconds of 200, which show as 8, 15 and 30. The
    // conversion's positions are computed the same way and added only when they differ from the
    // last.
    std::vector<int> expected = {0, 8, 15, 30};
    for (const double at : {0.5, 1.0, 1.5, 2.0}) {
        const int g = gaugePosition(conversionGaugeSeconds(at, cutSeconds(cut), 200), 200, 0, 1);
        if (g != expected.back())
            expected.push_back(g);
    }
    EXPECT_EQ(gauges, expected);
    // Seven or more distinct positions: the gauge must keep moving through both passes, not jump.
    EXPECT_GE(gauges.size(), 7u);
    // The last label shows the conversion's clock, while the analysis's clock showed earlier, at 1
    // min 40 s.
    EXPECT_EQ(labels.back(), "Process 00:00:02.00 ......");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Process 00:01:40.00 ......"), labels.end());
}

// A scripted pair of runs and the outcome expected: the result, the reason, and how many runs
// started.
struct PassCase {
    const char* name;
    std::string analysis;   // script of the first run
    std::string conversion; // script of the second
    bool result;
    std::string reason; // "keep" when untouched
    int starts;
};

// A failure message on the error stream, then exit status 1.
const std::string failing = "err Conversion failed!\\n\nexit 1\n";

class FailingPasses : public testing::TestWithParam<PassCase>
{
};

TEST_P(FailingPasses, ResultReasonAndRuns)
{
    const PassCase& c = GetParam();
    test::FakeEncoder fake("");
    QTemporaryDir dir;
    const std::string wav = makeAnalysisWav(dir);
    ASSERT_FALSE(wav.empty());
    // Written and closed by the temporary stream before the fake runs.
    const std::string garbage = dir.filePath("garbage").toStdString();
    std::ofstream(garbage) << "not a wave at all";
    // A header whose first chunk claims 4 GB, and more than a header's worth after it.
    const std::string huge = dir.filePath("huge").toStdString();
    // A header whose first chunk claims 4 GB, followed by 3 MB, more than the reader should take
    // in before refusing.
    std::ofstream(huge) << std::string("RIFF\xff\xff\xff\xffWAVEJUNK\xff\xff\xff\xff", 20)
                        << std::string(3 << 20, '\x7f');
    // Puts the real paths in place of WAV, GARBAGE and HUGE in a script.
    auto fill = [&](std::string script) {
        for (const auto& [key, value] :
             {std::pair{"WAV", wav}, std::pair{"GARBAGE", garbage}, std::pair{"HUGE", huge}})
            for (auto at = script.find(key); at != std::string::npos; at = script.find(key))
                script.replace(at, std::string(key).size(), value);
        return script;
    };
    fake.setScriptFor(1, fill(c.analysis));
    fake.setScriptFor(2, fill(c.conversion));

    // Every failure must leave this TMPDIR empty.
    OwnTemporaryFolder temporary;
    test::OneFile host;
    host.settings.outputFolder = fake.file("out");
    QDir().mkpath(QString::fromStdString(host.settings.outputFolder));
    // Both ends, so the analysis also carries the start trim.
    host.settings.mode = Mode::trimBoth;
    test::RecordedProgress progress;
    std::string reason = "keep";
    EXPECT_EQ(test::convertOne(reason, Tffinfo{fake.file("in.wav"), "00:00:03.00", "", ""},
                               host.settings, progress),
              c.result);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(fake.starts(), c.starts);
    EXPECT_EQ(temporary.entries(), 0);
    EXPECT_EQ(test::encoderProcessCount(), 0); // the probe's idle helpers stay for the next file
    // Only a conversion that succeeded leaves its output, and nothing else is in the folder.
    EXPECT_EQ(fs::exists(host.settings.outputFolder + "/in.wav"), c.result);
    // On success the output folder holds the converted file alone; on failure, nothing.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(host.settings.outputFolder), fs::directory_iterator()),
        c.result ? 1 : 0);
}

// The analysis's successful run: the real WAV is copied as its output, and the progress reaches
// the file's 3 s.
const std::string good = "copytolast WAV\n" + progressLine("00:00:03.00");

// A failing analysis stops before the conversion, so one run starts. A run that reports no
// progress fails without setting a reason. The 4 GB header is refused while the fake would still
// be running.
const std::vector<PassCase> passCases = {
    {"analysis fails with a text", progressLine("00:00:01.00") + failing, "", false,
     "Conversion failed", 1},
    {"analysis ends with status 1", "exit 1\n", "", false, "Conversion failed", 1},
    {"analysis cannot open the input", "err in.wav: No such file or directory\\n\nexit 1\n", "",
     false, "No such file", 1},
    {"analysis killed by a signal", progressLine("00:00:01.00") + "err \nexit 137\n", "", false,
     "Conversion failed", 1},
    {"analysis writes no wave", "copytolast GARBAGE\n" + progressLine("00:00:03.00"), "", false,
     "Conversion failed", 1},
    {"analysis writes nothing", progressLine("00:00:03.00"), "", false, "Conversion failed", 1},
    // Ended by us as soon as the claim is read, though the encoder would go on for ever.
    {"analysis claims a 4 GB header", progressLine("00:00:01.00") + "copytolast HUGE\nhang\n", "",
     false, "Conversion failed", 1},
    {"analysis reports no progress", "copytolast WAV\n", "", false, "keep", 1},
    {"conversion fails with a text", good, failing, false, "Conversion failed", 2},
    {"conversion ends with status 1", good, progressLine("00:00:01.00") + "exit 1\n", false,
     "Conversion failed", 2},
    {"conversion reports no progress", good, "", false, "keep", 2},
    {"both succeed", good, "output x\n" + progressLine("00:00:02.00"), true, "keep", 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailingPasses, testing::ValuesIn(passCases),
                         test::caseName<PassCase>);

// An encoder whose banner names a version the scan was not compared against gets the reversing
// filter, in one run, whatever the end mode.
TEST(FakeEndTrim, AnotherEncoderVersionKeepsTheReversingFilter)
{
    // The verified version is saved so that it can be put back when the test ends.
    const std::string verified = encoderVersion();
    for (const Mode mode : {Mode::trimEnd, Mode::trimBoth}) {
        // A fake whose banner names a version outside the verified series.
        test::FakeEncoder fake("out ffmpeg version 7.0.2 Copyright (c) 2000-2024\n");
        std::string code;
        // The check reads the banner, and encoderVersion now reports the version it names.
        ASSERT_TRUE(checkclient(code));
        EXPECT_EQ(encoderVersion(), "7.0.2");
        const std::string args = fake.file("args");
        // The conversion's arguments are written to a file, to be read back below.
        fake.setScript("argsfile " + args + "\noutput x\n" + progressLine("00:00:03.00"));
        test::OneFile host;
        host.settings.outputFolder = fake.file("");
        host.settings.mode = mode;
        test::RecordedProgress progress;
        std::string reason = "keep";
        EXPECT_TRUE(test::convertOne(reason, Tffinfo{fake.file("in.wav"), "00:00:03.00", "", ""},
                                     host.settings, progress));
        // The check, then a single conversion: no analysis run.
        EXPECT_EQ(fake.starts(), 2); // the check, then the conversion alone
        const std::string seen = test::readFile(args);
        // The argument list holds the settings' usual audio filter, and no pipe appears, so no
        // second pass is fed.
        EXPECT_NE(seen.find("[" + audioFilter(settingsOf(host.settings)) + "]"), std::string::npos)
            << seen;
        EXPECT_EQ(seen.find("pipe:"), std::string::npos) << seen;
    }
    // Puts back the version the other tests expect.
    setEncoderVersion(verified);
}

TEST(FakeEndTrim, MissingEncoderGivesCode2BeforeAnyPass)
{
    QTemporaryDir windows;
    // Points the Windows folder at an empty one, so no encoder can be found there.
    test::WindirOverride windir(windows.path().toStdString());
    test::OneFile host;
    host.settings.mode = Mode::trimEnd;
    host.settings.outputFolder = windows.path().toStdString();
    test::RecordedProgress progress;
    std::string reason;
    EXPECT_FALSE(test::convertOne(reason, Tffinfo{"/nonexistent.wav", "00:00:01.00", "", ""},
                                  host.settings, progress));
    // The missing encoder is reported with the code singleconvert_2, and the conversion returns
    // false.
    EXPECT_EQ(reason, "singleconvert_2");
}

} // namespace
} // namespace velmora
