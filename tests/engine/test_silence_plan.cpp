// The silence plan: the run-by-run planner against a frame-by-frame replay of ffmpeg 5.1's
// silenceremove, the settings' texts into frames, and the texts the column and the waveform show.
#include "analysis/silence_plan.h"
#include "rules/field_texts.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

// ---- A frame-by-frame replay of silenceremove (libavfilter/af_silenceremove.c, 5.1) ----------
//
// Frames are classes: '.' silence (level zero), 'q' quiet (some sound, at most the threshold),
// 'L' loud. The replay follows filter_frame block by block, its gotos included, and
// request_frame's end; it records which input frames reach the output.

enum class Mark { silent, quiet, loud };

// Any character but 'L' and 'q' reads as silence, so '.' is only a convention; an empty text gives
// no frames.
std::vector<Mark> marks(const std::string& text)
{
    std::vector<Mark> out;
    for (char c : text)
        out.push_back(c == 'L' ? Mark::loud : c == 'q' ? Mark::quiet : Mark::silent);
    return out;
}

// Options for one replay pass, all counted in frames. A zero leaves that part of the filter off:
// with startPeriods 0 the pass starts copying at once, and with stopPeriods 0 nothing after the
// start is cut.
struct FilterOptions {
    int startPeriods = 0;
    // Consecutive frames of sound the start needs. Both 0 and 1 let the first frame of sound
    // suffice, since the check runs after the frame is held.
    std::int64_t startDuration = 0;
    // How many of the latest frames without sound, before the found sound, are kept in front of
    // it.
    std::int64_t startSilence = 0;
    bool startAboveZero = false; // start_threshold 0: any sound is above it
    int stopPeriods = 0;         // -1: restart
    // Frames without loud sound that, held in a row, end a period.
    std::int64_t stopDuration = 0;
    // How many of the last held silent frames are let through when the final stop is reached.
    std::int64_t stopSilence = 0;
};

class Replay
{
public:
    // A negative stopPeriods means restart: its size is the count, and after each stop the replay
    // goes back to trimming.
    Replay(const std::vector<Mark>& frames, const FilterOptions& o) : f_(frames), o_(o)
    {
        restart_ = o.stopPeriods < 0;
        stopPeriods_ = restart_ ? -o.stopPeriods : o.stopPeriods;
        mode_ = o.startPeriods ? Mode::trim : Mode::copy;
    }

    // Runs the frames in blocks: the first of `first` frames (0: all in one), the others of
    // `later` frames (0: as the first).
    std::vector<std::int64_t> run(std::int64_t first, std::int64_t later)
    {
        const auto n = static_cast<std::int64_t>(f_.size());
        // With no first size the whole file is one block. The max keeps the size at least 1 for an
        // empty file, where the loop does not run anyway.
        if (first <= 0)
            first = later = std::max<std::int64_t>(n, 1);
        if (later <= 0)
            later = first;
        // Example: 10 frames with first 4 and later 3 give the blocks [0,4), [4,7) and [7,10).
        std::int64_t at = 0, size = first;
        while (at < n) {
            const std::int64_t to = std::min(n, at + size);
            block(at, to);
            at = to;
            size = later;
        }
        // At the end of input, silence still held in copy mode reaches the output, as the filter's
        // end flush does. Frames held while trimming are dropped.
        if (mode_ == Mode::copy || mode_ == Mode::copyFlush)
            out_.insert(out_.end(), stopHoldoff_.begin(), stopHoldoff_.end());
        return out_;
    }

private:
    enum class Mode { trim, trimFlush, copy, copyFlush, stop };

    // Trim all passes startAboveZero, so a quiet frame already starts the sound; the end trims
    // need a loud frame.
    bool startLoud(std::int64_t i) const
    {
        return o_.startAboveZero ? f_[i] != Mark::silent : f_[i] == Mark::loud;
    }

    // A bounded queue of the latest `size` frames: with size 2, pushing 3, 4 and 5 leaves 4 and 5.
    // Callers only use it with a size above zero.
    static void keep(std::deque<std::int64_t>& ring, std::int64_t frame, std::int64_t size)
    {
        ring.push_back(frame);
        if (static_cast<std::int64_t>(ring.size()) > size)
            ring.pop_front();
    }

    // Each case either consumes frames of [read, end) and returns when the block is used up, or
    // changes mode and breaks out of the switch so the loop dispatches the new mode on the same
    // block. All state but read lives on in members between blocks.
    void block(std::int64_t read, std::int64_t end)
    {
        for (;;) {
            switch (mode_) {
            case Mode::trim: {
                bool flushing = false;
                while (read < end && !flushing) {
                    // Worked on "LL..L..LLL.." with D 2 and K 0. The first LL fills the holdoff,
                    // but no silence came before it, so no period counts and the holdoff is
                    // cleared. The silence and the lone L raise onePeriod_. Frames 7 and 8 fill
                    // the holdoff again, a period counts and the start is found. Output is frames
                    // 7 to 11, five frames.
                    if (startLoud(read)) {
                        startHoldoff_.push_back(read++);
                        if (static_cast<std::int64_t>(startHoldoff_.size()) >= o_.startDuration) {
                            // A period counts only if at least one frame without sound came since
                            // the last one; the counter resets either way.
                            startFound_ += onePeriod_ >= 1;
                            onePeriod_ = 0;
                            if (startFound_ >= o_.startPeriods) {
                                mode_ = Mode::trimFlush;
                                flushing = true;
                                break;
                            }
                            // With too few periods yet, the sound run so far and the kept silence
                            // are dropped, and the search goes on.
                            startHoldoff_.clear();
                            startSilence_.clear();
                        }
                    } else {
                        // A frame without sound breaks the run, so the start needs startDuration
                        // frames of sound in a row.
                        startHoldoff_.clear();
                        ++onePeriod_;
                        if (o_.startSilence)
                            keep(startSilence_, read, o_.startSilence);
                        ++read;
                    }
                }
                // When the block is used up without a start, the pass returns and resumes in trim
                // with the next block.
                if (!flushing)
                    return;
                break;
            }
            case Mode::trimFlush:
                if (startHoldoff_.empty())
                    return;
                // Kept silence goes before the held sound, so the output stays in frame order.
                out_.insert(out_.end(), startSilence_.begin(), startSilence_.end());
                out_.insert(out_.end(), startHoldoff_.begin(), startHoldoff_.end());
                startHoldoff_.clear();
                startSilence_.clear();
                mode_ = Mode::copy;
                break;
            case Mode::copy: {
                // Returning here skips the per-block count at the end of this case.
                if (read == end)
                    return;
                // With no stop periods, the rest of the block is copied unchanged.
                if (!stopPeriods_) {
                    while (read < end)
                        out_.push_back(read++);
                    return;
                }
                bool left = false;
                while (read < end && !left) {
                    // Only loud frames count as sound here, whatever startAboveZero says; quiet
                    // frames are held like silence.
                    const bool loud = f_[read] == Mark::loud;
                    // This handles sound after some held silence when no stop silence is kept. The
                    // frame is left unread, copyFlush writes the held silence, and copy then takes
                    // the frame again with an empty holdoff.
                    if (loud && !stopHoldoff_.empty() && !o_.stopSilence) {
                        mode_ = Mode::copyFlush;
                        ++onePeriod_;
                        left = true;
                    } else if (loud) {
                        out_.push_back(read++);
                        ++onePeriod_;
                    } else {
                        if (o_.stopSilence)
                            keep(stopSilence_, read, o_.stopSilence);
                        stopHoldoff_.push_back(read++);
                        // Enough silent frames held in a row end a period. The period counts only
                        // if sound came since the last one.
                        if (static_cast<std::int64_t>(stopHoldoff_.size()) >= o_.stopDuration) {
                            stopFound_ += onePeriod_ >= 1;
                            onePeriod_ = 0;
                            left = true;
                            // On the last period the held silence is dropped, but the kept ring
                            // (the final stopSilence frames) is written. Trim all then restarts
                            // trimming, which with startPeriods 0 resumes at the next frame of
                            // sound.
                            if (stopFound_ >= stopPeriods_) {
                                stopHoldoff_.clear();
                                out_.insert(out_.end(), stopSilence_.begin(), stopSilence_.end());
                                stopSilence_.clear();
                                if (!restart_) {
                                    mode_ = Mode::stop;
                                } else {
                                    stopFound_ = 0;
                                    startFound_ = 0;
                                    startHoldoff_.clear();
                                    startSilence_.clear();
                                    mode_ = Mode::trim;
                                }
                            } else {
                                // If this is not the last period, the held silence is written
                                // through copyFlush and copying goes on.
                                mode_ = Mode::copyFlush;
                            }
                        }
                    }
                }
                // The block ended inside copy. onePeriod_ grows once per block here, not per
                // frame, so whether a later stop counts depends on where blocks end. That is why
                // trim all is replayed with the given block sizes.
                if (!left) {
                    ++onePeriod_;
                    return;
                }
                break;
            }
            case Mode::copyFlush:
                // With nothing held, the pass waits for the next block.
                if (stopHoldoff_.empty())
                    return;
                out_.insert(out_.end(), stopHoldoff_.begin(), stopHoldoff_.end());
                stopHoldoff_.clear();
                stopSilence_.clear();
                mode_ = Mode::copy;
                break;
            // Once stopped, every later frame is dropped.
            case Mode::stop:
                return;
            }
        }
    }

    // Held by reference, so the frames must outlive the replay.
    const std::vector<Mark>& f_;
    FilterOptions o_;
    bool restart_ = false;
    int stopPeriods_ = 0;
    Mode mode_;
    // Counts the frames without sound in trim, and the loud frames and blocks in copy, since the
    // last counted period. A period counts only when this is at least 1.
    int onePeriod_ = 0;
    int startFound_ = 0, stopFound_ = 0;
    // Frame indices held back until a run of sound or of silence is judged long enough.
    std::vector<std::int64_t> startHoldoff_, stopHoldoff_;
    // Rings of at most startSilence and stopSilence frames, holding the latest frames without
    // sound.
    std::deque<std::int64_t> startSilence_, stopSilence_;
    // Output frame indices, in the order the filter emits them.
    std::vector<std::int64_t> out_;
};

// The end trim as the reversing filter takes it: the beginning's trim on the reversed frames;
// the conversion then keeps that many frames from the front.
std::int64_t reversedTrimCount(std::vector<Mark> frames, std::int64_t d, std::int64_t k)
{
    // The trim runs in one block, so the end trim's count does not depend on the decoder's blocks.
    // Example: "..LLL..LL" with D 3 and K 1 reverses to "LL..LLL..". LL is too short, and the two
    // silent frames leave one in the ring. LLL starts the sound, so one kept frame, three loud
    // frames and the two after give 6, and frames 6 to 8 go.
    std::reverse(frames.begin(), frames.end());
    FilterOptions o;
    o.startPeriods = 1;
    o.startDuration = d;
    o.startSilence = k;
    return static_cast<std::int64_t>(Replay(frames, o).run(0, 0).size());
}

struct Expected {
    std::int64_t framesAfter = 0;
    std::vector<Span> removed;
};

// Marks each kept frame and fails the test on a frame kept twice. It then merges the frames not
// kept into half-open spans in order: keeping 0, 1 and 4 of 6 gives [2,4) and [5,6).
std::vector<Span> missing(std::vector<std::int64_t> kept, std::int64_t frames)
{
    std::vector<bool> in(static_cast<std::size_t>(frames), false);
    for (std::int64_t f : kept) {
        EXPECT_FALSE(in[static_cast<std::size_t>(f)]) << "frame " << f << " output twice";
        in[static_cast<std::size_t>(f)] = true;
    }
    std::vector<Span> out;
    for (std::int64_t f = 0; f < frames; ++f)
        if (!in[static_cast<std::size_t>(f)]) {
            if (!out.empty() && out.back().end == f)
                ++out.back().end;
            else
                out.push_back({f, f + 1});
        }
    return out;
}

// What the conversion does to the frames, by the replay. `backward` gives the loudness the end
// trims read (their window looks the other way).
Expected replayed(velmora::Mode mode, const std::vector<Mark>& forward,
                  const std::vector<Mark>& backward, std::int64_t firstBlock,
                  std::int64_t blockSize, std::int64_t d, std::int64_t k)
{
    const auto n = static_cast<std::int64_t>(forward.size());
    std::vector<std::int64_t> kept;
    // Trim all copies from the first frame. Each run of D frames without loud sound after sound is
    // a stop, with K of them kept, and any sound resumes after a stop.
    if (mode == velmora::Mode::trimAll) {
        FilterOptions o;
        o.startAboveZero = true;
        o.stopPeriods = -1;
        o.stopDuration = d;
        o.stopSilence = k;
        kept = Replay(forward, o).run(firstBlock, blockSize);
    } else {
        std::vector<std::int64_t> stream;
        // The end trim alone reads the whole file in order.
        if (mode == velmora::Mode::trimEnd) {
            for (std::int64_t f = 0; f < n; ++f)
                stream.push_back(f);
        } else {
            // Begin and both run the start trim with the decoder's blocks; both then feeds that
            // output to the end trim.
            FilterOptions o;
            o.startPeriods = 1;
            o.startDuration = d;
            o.startSilence = k;
            stream = Replay(forward, o).run(firstBlock, blockSize);
        }
        if (mode == velmora::Mode::trimBegin) {
            kept = stream;
        } else {
            // The end trim reads the stream, each frame as loud as it is in the file.
            std::vector<Mark> seen;
            // Marks are looked up by original frame index, since the stream may skip frames.
            for (std::int64_t f : stream)
                seen.push_back(backward[static_cast<std::size_t>(f)]);
            const std::int64_t count = reversedTrimCount(seen, d, k);
            kept.assign(stream.begin(), stream.begin() + count);
        }
    }
    return {static_cast<std::int64_t>(kept.size()), missing(kept, n)};
}

// Merges the frames the test accepts into half-open spans: "..LL.L" with the loud test gives [2,4)
// and [5,6).
std::vector<Span> runsOf(const std::vector<Mark>& frames, bool (*is)(Mark))
{
    std::vector<Span> out;
    for (std::int64_t f = 0; f < static_cast<std::int64_t>(frames.size()); ++f)
        if (is(frames[static_cast<std::size_t>(f)])) {
            if (!out.empty() && out.back().end == f)
                ++out.back().end;
            else
                out.push_back({f, f + 1});
        }
    return out;
}

TrimInput inputOf(const std::vector<Mark>& forward, const std::vector<Mark>& backward,
                  std::int64_t firstBlock, std::int64_t blockSize, std::int64_t d, std::int64_t k)
{
    TrimInput in;
    in.frames = static_cast<std::int64_t>(forward.size());
    (void)firstBlock, (void)blockSize; // the ends' trims do not depend on the decoder's blocks
    in.minSound = d;
    in.keptSilence = k;
    // Quiet frames belong to neither list, so the planner treats them as silence, just as the end
    // trims' replay does.
    in.loud = runsOf(forward, [](Mark m) { return m == Mark::loud; });
    in.loudBackward = runsOf(backward, [](Mark m) { return m == Mark::loud; });
    return in;
}

// The trims of the ends; trim all cuts by a rule of its own (test_trim_all).
constexpr velmora::Mode trimModes[] = {velmora::Mode::trimBegin, velmora::Mode::trimEnd,
                                       velmora::Mode::trimBoth};

// Names for the failure traces; the padding modes share the default.
const char* modeName(velmora::Mode mode)
{
    switch (mode) {
    case velmora::Mode::trimBegin:
        return "begin";
    case velmora::Mode::trimEnd:
        return "end";
    case velmora::Mode::trimBoth:
        return "beginend";
    case velmora::Mode::trimAll:
        return "all";
    default:
        return "padding";
    }
}

// For each end-trim mode the planner must match the replay in count and spans. Its own counts must
// also agree: frames before minus the removed lengths equal frames after.
void expectSameAsReplay(const std::vector<Mark>& forward, const std::vector<Mark>& backward,
                        std::int64_t firstBlock, std::int64_t blockSize, std::int64_t d,
                        std::int64_t k, const std::string& what)
{
    for (const velmora::Mode mode : trimModes) {
        const Expected want = replayed(mode, forward, backward, firstBlock, blockSize, d, k);
        const Plan plan = trimPlan(mode, inputOf(forward, backward, firstBlock, blockSize, d, k));
        SCOPED_TRACE(what + " mode " + modeName(mode) + " D=" + std::to_string(d) +
                     " K=" + std::to_string(k) + " blocks " + std::to_string(firstBlock) + "/" +
                     std::to_string(blockSize));
        EXPECT_EQ(plan.framesAfter, want.framesAfter);
        EXPECT_EQ(plan.removed, want.removed);
        std::int64_t removed = 0;
        for (const Span& s : plan.removed)
            removed += s.length();
        EXPECT_EQ(plan.framesBefore - removed, plan.framesAfter);
    }
}

// ---- The planner against the replay ----------------------------------------------------------

struct SequenceCase {
    const char* name;
    const char* forward;
    const char* backward; // empty: as forward
    // A value of 0 runs the whole file as one block.
    std::int64_t firstBlock;
};

const std::vector<SequenceCase> sequenceCases = {
    {"empty", "", "", 0},
    {"all silent", "..........", "", 4},
    {"all quiet", "qqqqqqqqqqqqqqq", "", 4},
    {"no quiet", "LLLLLLLLLL", "", 4},
    {"leading loud", "LLLLL...LLLLqqLLLL..", "", 6},
    {"short runs", "..L.L.LL.q.LLL..LL.LLLL...", "", 5},
    {"runs exactly three", "...LLL...LLL..qLLL", "", 50},
    {"noise floor between", "qqqLLLLqqqqqqqqqqqqLLqqqqqqLLLLqqq", "", 8},
    {"silence and noise", "...qqq...LLLL......qqq....LLLL.....", "", 3},
    {"first block shorter than leading silence", "..............LLLLL....", "", 5},
    {"first block longer than leading silence", "....LLLLL..............LL", "", 12},
    {"first block unknown", "......LLL......LLL...", "", 0},
    {"backward differs", "..LLLL....LLL..", "...LLLL..LLL...", 4},
    {"backward loud to the end", "..LLL..LLL", "..LLL..LLL", 4},
    {"loud start, quiet end", "LLLL....", ".LLL....", 4},
};

class PlanAgainstReplay : public testing::TestWithParam<SequenceCase>
{
};

TEST_P(PlanAgainstReplay, EveryModeAndTiming)
{
    const SequenceCase& c = GetParam();
    const auto forward = marks(c.forward);
    // An empty backward text means the end trims read the same loudness as the forward one.
    const auto backward = *c.backward ? marks(c.backward) : forward;
    ASSERT_EQ(forward.size(), backward.size());
    // Six D, five K and four later block sizes make 120 runs per case, each over three modes. A
    // block size of 0 repeats the first.
    for (std::int64_t d : {0, 1, 2, 3, 4, 7})
        for (std::int64_t k : {0, 1, 2, 5, 9})
            for (std::int64_t blockSize : {0, 1, 3, 64})
                expectSameAsReplay(forward, backward, c.firstBlock, blockSize, d, k, c.name);
}

INSTANTIATE_TEST_SUITE_P(Sequences, PlanAgainstReplay, testing::ValuesIn(sequenceCases),
                         test::caseName<SequenceCase>);

TEST(PlanAgainstReplay, RandomSequences)
{
    // A fixed seed, so a failing round repeats on every run.
    std::mt19937 random(20240617);
    auto sequence = [&random](std::size_t length) {
        std::vector<Mark> out;
        while (out.size() < length) {
            const auto mark = static_cast<Mark>(random() % 3);
            // Runs of one mark are mostly 1 to 6 frames long, and one time in four up to 40, so
            // long silences and long loud runs turn up.
            const std::size_t run = 1 + random() % (random() % 4 == 0 ? 40 : 6);
            out.insert(out.end(), std::min(run, length - out.size()), mark);
        }
        return out;
    };
    for (int round = 0; round < 1500; ++round) {
        const std::size_t length = random() % 300;
        const auto forward = sequence(length);
        const auto backward = random() % 2 ? forward : sequence(length);
        // The first block can be longer than the file, and 0 means one block.
        const std::int64_t firstBlock = random() % (length + 20);
        const std::int64_t d = random() % 12;
        // K is 0 in a third of the rounds and 0 to 15 otherwise.
        const std::int64_t k = random() % 3 == 0 ? 0 : random() % 16;
        const std::int64_t blockSize = random() % 50;
        expectSameAsReplay(forward, backward, firstBlock, blockSize, d, k,
                           "round " + std::to_string(round));
        // The test stops at the first failing round, so its trace stands alone.
        if (HasFailure())
            return;
    }
}

// Cases worked by hand, so that the planner and the replay are held to something besides each
// other.
struct WorkedCase {
    const char* name;
    velmora::Mode mode;
    const char* frames;
    std::int64_t firstBlock, blockSize, d, k;
    Expected want;
};

// clang-format off
const std::vector<WorkedCase> workedCases = {
    {"begin: first long run after a quiet frame", velmora::Mode::trimBegin,
     "LL..L..LLL..", 0, 0, 2, 0, {5, {{0, 7}}}},
    {"begin: kept silence skips a short loud run", velmora::Mode::trimBegin,
     "..q.L.LLL.", 0, 0, 2, 2, {6, {{0, 3}, {4, 5}}}},
    {"begin: no run long enough", velmora::Mode::trimBegin,
     "..L..LL..", 0, 0, 3, 1, {0, {{0, 9}}}},
    {"end: last long run with quiet after", velmora::Mode::trimEnd,
     "..LLL..LL", 0, 0, 3, 1, {6, {{6, 9}}}},
    {"end: kept silence counts quiet frames only", velmora::Mode::trimEnd,
     ".LL..L...", 0, 0, 2, 9, {8, {{8, 9}}}},
    {"both ends", velmora::Mode::trimBoth,
     "...LLL...LLL...", 0, 0, 1, 1, {11, {{0, 2}, {13, 15}}}},
};
// clang-format on

class WorkedPlans : public testing::TestWithParam<WorkedCase>
{
};

// Both the planner and the replay are checked against the hand counts, not only against each
// other.
TEST_P(WorkedPlans, MatchTheHandCount)
{
    const WorkedCase& c = GetParam();
    const auto frames = marks(c.frames);
    const Plan plan =
        trimPlan(c.mode, inputOf(frames, frames, c.firstBlock, c.blockSize, c.d, c.k));
    EXPECT_EQ(plan.framesAfter, c.want.framesAfter);
    EXPECT_EQ(plan.removed, c.want.removed);
    const Expected replay = replayed(c.mode, frames, frames, c.firstBlock, c.blockSize, c.d, c.k);
    EXPECT_EQ(replay.framesAfter, c.want.framesAfter);
    EXPECT_EQ(replay.removed, c.want.removed);
}

INSTANTIATE_TEST_SUITE_P(Hand, WorkedPlans, testing::ValuesIn(workedCases),
                         test::caseName<WorkedCase>);

TEST(TrimPlan, LongFilesPlanByRuns)
{
    // Ten hours at 44.1 kHz, a second of sound and a second of silence by turns: the plan walks
    // 18,000 runs, not 1.6 billion frames.
    TrimInput in;
    const std::int64_t second = 44100;
    // 36,000 seconds is ten hours.
    in.frames = 36000 * second;
    in.minSound = 441;
    // Loud on even seconds and silent on odd ones: 18,000 loud runs, with the last second silent.
    for (std::int64_t s = 0; s < 36000; s += 2)
        in.loud.push_back({s * second, (s + 1) * second});
    in.loudBackward = in.loud;
    // At the beginning, the first loud second has no silence before it and counts no period, so
    // the start is the loud run at 2 s and seconds 0 to 2 go. At the end, the last second is
    // silent, so the last loud run counts at once and 1 s goes. That is 3 s in all.
    const Plan both = trimPlan(velmora::Mode::trimBoth, in);
    // The first loud second starts the file, so it goes with the silence after it.
    EXPECT_EQ(both.framesAfter, in.frames - 3 * second);
}

// ---- From the settings and the trace ---------------------------------------------------------

// A trace whose level at frame f is exactly the level of that frame: step 1, window 1.
LevelTrace traceOf(const std::string& frames, int rate, std::int64_t = 0)
{
    // One level per frame plus a final zero. Loud frames get levelCode(0.5), quiet ones
    // levelCode(0.001) and silence 0; the unnamed third parameter is ignored.
    LevelTrace trace;
    trace.rate = rate;
    trace.channels = 1;
    trace.frames = static_cast<std::int64_t>(frames.size());
    trace.window = 1;
    trace.step = 1;
    for (char c : frames)
        trace.levels.push_back(c == 'L' ? levelCode(0.5) : c == 'q' ? levelCode(0.001) : 0);
    trace.levels.push_back(0);
    return trace;
}

TEST(PlanFor, ReadsTheSettingsAsTheFiltersDo)
{
    // 1 kHz: a millisecond a frame.
    const std::string frames = "....qqLLLLLqq..LL.LLLL....qqqq";
    // At 1 kHz, a minimum sound of 0.003 s is three frames for D.
    const LevelTrace trace = traceOf(frames, 1000, 6);
    for (const velmora::Mode mode : trimModes) {
        SCOPED_TRACE(modeName(mode));
        FieldTexts settings;
        settings.mode = mode;
        settings.minimumSound = "0.003";
        settings.keptSilence = "0.0019"; // 1.9 frames: rounded to 2
        const auto plan = planFor(trace, settingsOf(settings));
        ASSERT_TRUE(plan);
        const auto m = marks(frames);
        // inputOf ignores the block arguments 6 and 0; D 3 and K 2 are what the settings give.
        const Plan want = trimPlan(mode, inputOf(m, m, 6, 0, 3, 2));
        EXPECT_EQ(plan->rate, 1000);
        EXPECT_EQ(plan->framesBefore, 30);
        EXPECT_EQ(plan->framesAfter, want.framesAfter);
        EXPECT_EQ(plan->removed, want.removed);
        EXPECT_FALSE(plan->padding);
    }
    // A higher threshold makes the noise loud.
    FieldTexts settings;
    settings.mode = velmora::Mode::trimBegin;
    // An amplitude of 0.001 is −60 dB, above −70, so quiet frames count as sound. The first sound,
    // at frame 4, then ends the removed span.
    settings.threshold = "-70";
    settings.minimumSound = "0.002";
    EXPECT_EQ(planFor(trace, settingsOf(settings))->removed, (std::vector<Span>{{0, 4}}));
}

struct RefusedCase {
    const char* name;
    velmora::Mode mode;
    const char* d;
    const char* k;
    const char* threshold;
    const char* padding;
};

const std::vector<RefusedCase> refusedCases = {
    {"minimum not a duration", velmora::Mode::trimAll, "0,5", "0", "-40", "1"},
    {"kept beyond the range", velmora::Mode::trimBegin, "0.01", "2147.483648", "-40", "1"},
    {"threshold not in dB", velmora::Mode::trimEnd, "0.01", "0", "loud", "1"},
    {"empty threshold", velmora::Mode::trimBoth, "0.01", "0", "", "1"},
    {"delay not a number", velmora::Mode::padBegin, "0.01", "0", "-40", "x"},
    {"negative delay", velmora::Mode::padBoth, "0.01", "0", "-40", "-1"},
    {"padding not a duration", velmora::Mode::padEnd, "0.01", "0", "-40", "1e3"},
};

class RefusedSettings : public testing::TestWithParam<RefusedCase>
{
};

// Refused where the settings are read, so that no plan and no command is made of them.
TEST_P(RefusedSettings, GiveNoPlan)
{
    const RefusedCase& c = GetParam();
    FieldTexts settings;
    settings.mode = c.mode;
    settings.minimumSound = c.d;
    settings.keptSilence = c.k;
    settings.threshold = c.threshold;
    // All four padding fields get the text, so each padding mode reads it.
    settings.padBegin = settings.padBothBegin = settings.padEnd = settings.padBothEnd = c.padding;
    // The read gives no settings at all.
    EXPECT_FALSE(readSettings(settings).settings);
}

INSTANTIATE_TEST_SUITE_P(Texts, RefusedSettings, testing::ValuesIn(refusedCases),
                         test::caseName<RefusedCase>);

// Expected frame counts; both empty means the text is refused.
struct AddedCase {
    const char* name;
    const char* seconds;
    int rate;
    std::optional<std::int64_t> delay; // adelay, measured with ffmpeg 5.1
    std::optional<std::int64_t> pad;   // apad pad_dur
};

// 0.000012 s at 44,100 Hz is 0.53 frames: the pad count rounds it to 1 while the delay gives 0.
// 3.3333333 s is 146,999.99 frames, and both expect 147,000.
const std::vector<AddedCase> addedCases = {
    {"one second", "1.000", 44100, 44100, 44100},
    {"two and a half", "2.5", 44100, 110250, 110250},
    {"milliseconds with a half", "1.2345", 44100, 54441, 54441},
    {"half a millisecond", "0.0005", 44100, 22, 22},
    {"single precision", "3.3333333", 44100, 147000, 147000},
    {"below a frame", "0.0000113", 44100, 0, 0},
    {"padding rounds to nearest", "0.000012", 44100, 0, 1},
    {"zero", "0", 48000, 0, 0},
    {"not a number", "abc", 44100, std::nullopt, std::nullopt},
};

class AddedSilence : public testing::TestWithParam<AddedCase>
{
};

TEST_P(AddedSilence, FramesAsTheFiltersCount)
{
    const AddedCase& c = GetParam();
    // The text is read as seconds up to longestPadding, the way the settings read padding.
    const auto typed = secondsFrom(c.seconds, longestPadding);
    // No expected counts means the text must be refused.
    if (!c.delay && !c.pad) {
        EXPECT_FALSE(typed) << "refused where the settings are read";
        return;
    }
    ASSERT_TRUE(typed);
    EXPECT_EQ(delayFrames(*typed, c.rate), c.delay);
    EXPECT_EQ(padFrames(*typed, c.rate), c.pad);
}

INSTANTIATE_TEST_SUITE_P(Texts, AddedSilence, testing::ValuesIn(addedCases),
                         test::caseName<AddedCase>);

TEST(PlanFor, PaddingModesAddTheirSilence)
{
    // Twelve seconds of loud frames at 1 kHz.
    const LevelTrace trace = traceOf(std::string(12000, 'L'), 1000, 0);
    FieldTexts settings;
    // All four texts are set, and each mode reads only its own pair, as the rows show.
    settings.padBegin = "1.5";
    settings.padEnd = "0.25";
    settings.padBothBegin = "1";
    settings.padBothEnd = "2";
    struct Row {
        velmora::Mode mode;
        std::int64_t begin, end;
    };
    for (const Row& row :
         {Row{velmora::Mode::padBegin, 1500, 0}, Row{velmora::Mode::padEnd, 0, 250},
          Row{velmora::Mode::padBoth, 1000, 2000}}) {
        settings.mode = row.mode;
        const auto plan = planFor(trace, settingsOf(settings));
        ASSERT_TRUE(plan);
        EXPECT_TRUE(plan->padding);
        EXPECT_TRUE(plan->removed.empty());
        EXPECT_EQ(plan->addedBegin, row.begin);
        EXPECT_EQ(plan->addedEnd, row.end);
        EXPECT_EQ(plan->framesAfter, 12000 + row.begin + row.end);
    }
}

// ---- Texts ------------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    Plan plan;
    const char* after;
    const char* description;
};

// At rate 100 a frame is a hundredth of a second, so frame counts read directly as hundredths.
Plan trimmed(std::int64_t before, std::int64_t after, std::vector<Span> removed)
{
    Plan p;
    p.rate = 100;
    p.framesBefore = before;
    p.framesAfter = after;
    p.removed = std::move(removed);
    return p;
}

// framesAfter adds both paddings to the frames before.
Plan padded(std::int64_t before, std::int64_t begin, std::int64_t end)
{
    Plan p;
    p.rate = 100;
    p.padding = true;
    p.framesBefore = before;
    p.addedBegin = begin;
    p.addedEnd = end;
    p.framesAfter = before + begin + end;
    return p;
}

// 19,240 frames at 100 Hz are 192.40 s. The 500 + 1,010 + 1,000 removed frames are 25.10 s,
// leaving 16,730 frames, or 2:47.30. An hour or more gets an hours field: 376,730 frames are
// 1:02:47.30.
const std::vector<TextCase> textCases = {
    {"removes in places", trimmed(19240, 16730, {{0, 500}, {900, 1910}, {5000, 6000}}),
     "2:47.30 (-25.10 s)", "removes 25.10 s in 3 places; 2:47.30 remain"},
    {"one place", trimmed(1200, 1100, {{1100, 1200}}), "0:11.00 (-1.00 s)",
     "removes 1.00 s in 1 place; 0:11.00 remain"},
    {"nothing removed", trimmed(16730, 16730, {}), "2:47.30 (0.00 s)",
     "removes nothing; 2:47.30 remain"},
    {"everything removed", trimmed(1200, 0, {{0, 1200}}), "0:00.00 (-12.00 s)",
     "removes everything (0:12.00)"},
    {"an hour and more", trimmed(376730, 376730, {}), "1:02:47.30 (0.00 s)",
     "removes nothing; 1:02:47.30 remain"},
    {"adds at the beginning", padded(1200, 100, 0), "0:13.00 (+1.00 s)",
     "adds 1.00 s at the beginning; 0:13.00 in all"},
    {"adds at the end", padded(1200, 0, 200), "0:14.00 (+2.00 s)",
     "adds 2.00 s at the end; 0:14.00 in all"},
    {"adds at both ends", padded(1200, 100, 100), "0:14.00 (+2.00 s)",
     "adds 1.00 s at the beginning and 1.00 s at the end; 0:14.00 in all"},
    {"adds nothing", padded(1200, 0, 0), "0:12.00 (0.00 s)", "adds nothing; 0:12.00 in all"},
};

class PlanTexts : public testing::TestWithParam<TextCase>
{
};

TEST_P(PlanTexts, ColumnAndDescription)
{
    const TextCase& c = GetParam();
    // The column text gives the length after and the signed change.
    EXPECT_EQ(afterText(c.plan), c.after);
    EXPECT_EQ(planDescription(c.plan), c.description);
}

INSTANTIATE_TEST_SUITE_P(Texts, PlanTexts, testing::ValuesIn(textCases), test::caseName<TextCase>);

TEST(PlanTexts, LengthsRoundToHundredths)
{
    struct Row {
        double seconds;
        const char* text;
    };
    // 59.999 rounds to 60.00 and carries into the minutes; 3599.996 carries into the hours.
    for (const Row& row :
         {Row{0, "0:00.00"}, Row{0.004, "0:00.00"}, Row{0.006, "0:00.01"}, Row{59.999, "1:00.00"},
          Row{167.3, "2:47.30"}, Row{3599.996, "1:00:00.00"}, Row{36000, "10:00:00.00"}})
        EXPECT_EQ(lengthText(row.seconds), row.text) << row.seconds;
}

} // namespace
} // namespace velmora
