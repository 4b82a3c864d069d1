// Trim everywhere worked out run by run against a frame-by-frame replay of the encoder's filter
// (silenceremove with stop_periods=-1 as ffmpeg 5.1 runs it), on hand-made and random streams.
#include "batch/trim_everywhere.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace velmora
{
namespace
{

struct Stream {
    std::vector<bool> loud, zero; // per frame; a zero frame is never loud
    std::vector<std::int64_t> blocks;
};

// The filter frame by frame, block by block: the frames it lets out.
std::vector<bool> replay(const Stream& s, std::int64_t d, std::int64_t k)
{
    const auto n = static_cast<std::int64_t>(s.loud.size());
    std::vector<bool> out(static_cast<std::size_t>(n), false);
    bool copying = true;
    std::int64_t onePeriod = 0;
    std::vector<std::int64_t> held;
    std::deque<std::int64_t> silence; // the last k quiet frames since the count started
    auto emit = [&](std::int64_t f) { out[static_cast<std::size_t>(f)] = true; };
    std::int64_t f = 0;
    // The last frame filled the holdoff or ended the trim: filter_frame then leaves the block
    // through a goto that skips the one_period++ at the block's end.
    bool leftCopy = false;
    for (const std::int64_t block : s.blocks) {
        for (std::int64_t i = 0; i < block && f < n; ++i, ++f) {
            const auto at = static_cast<std::size_t>(f);
            leftCopy = false;
            if (!copying) {
                if (!s.zero[at]) { // start_threshold 0: any sample counts
                    emit(f);
                    onePeriod = 0;
                    copying = true;
                    leftCopy = true;
                } else {
                    ++onePeriod;
                }
                continue;
            }
            if (s.loud[at]) {
                if (!held.empty() && k == 0) {
                    for (const auto h : held)
                        emit(h);
                    held.clear();
                    silence.clear();
                    ++onePeriod;
                }
                emit(f);
                ++onePeriod;
                continue;
            }
            if (k > 0) {
                silence.push_back(f);
                if (static_cast<std::int64_t>(silence.size()) > k)
                    silence.pop_front();
            }
            held.push_back(f);
            if (static_cast<std::int64_t>(held.size()) >= d) {
                leftCopy = true;
                const bool found = onePeriod >= 1;
                onePeriod = 0;
                if (found) {
                    for (const auto q : silence)
                        emit(q);
                    copying = false;
                } else {
                    for (const auto h : held)
                        emit(h);
                }
                held.clear();
                silence.clear();
            }
        }
        if (copying && !leftCopy)
            ++onePeriod;
    }
    if (copying)
        for (const auto h : held)
            emit(h);
    return out;
}

std::vector<Span> runsOf(const std::vector<bool>& flags, bool value)
{
    std::vector<Span> runs;
    for (std::size_t f = 0; f < flags.size(); ++f) {
        if (flags[f] != value)
            continue;
        const auto at = static_cast<std::int64_t>(f);
        if (!runs.empty() && runs.back().end == at)
            runs.back().end = at + 1;
        else
            runs.push_back({at, at + 1});
    }
    return runs;
}

void expectSame(const Stream& s, std::int64_t d, std::int64_t k)
{
    const std::vector<bool> kept = replay(s, d, k);
    EverywhereInput in;
    in.frames = static_cast<std::int64_t>(s.loud.size());
    in.loud = runsOf(s.loud, true);
    in.zeroRuns = runsOf(s.zero, true);
    in.minSilence = d;
    in.keptSilence = k;
    in.firstBlock = s.blocks.front();
    in.blockSize = s.blocks.size() > 1 ? s.blocks[1] : s.blocks.front();
    const EverywhereOutcome outcome = trimEverywhere(in);
    EXPECT_EQ(outcome.framesAfter, std::count(kept.begin(), kept.end(), true));
    // The removed frames are the ones the filter did not let out; with K > 0 it lets out the
    // last K quiet frames, wherever they lie, so only their count is compared there.
    if (k == 0) {
        EXPECT_EQ(outcome.removed, runsOf(kept, false));
    }
}

Stream fromText(const std::string& text, std::int64_t first, std::int64_t block)
{
    // 'L' loud, 'q' quiet, '0' exactly zero.
    Stream s;
    for (const char c : text) {
        s.loud.push_back(c == 'L');
        s.zero.push_back(c == '0');
    }
    s.blocks.push_back(first);
    for (std::int64_t total = first; total < static_cast<std::int64_t>(text.size()); total += block)
        s.blocks.push_back(block);
    return s;
}

TEST(TrimEverywhere, handMadeStreams)
{
    struct Case {
        const char* name;
        std::string text;
        std::int64_t first, block, d, k;
    };
    const Case cases[] = {
        {"leading silence inside the first block is let through in whole periods",
         "qqqqqqqqqqLLLLqqqqqq", 10, 10, 3, 0},
        {"digital silence after a period goes whole", "LLLqqq0000000000LLLqqqqqq", 8, 8, 3, 0},
        {"a noise floor loses a period a block", "LLLLqqqqqqqqqqqqqqqqqqqqqqqqqq", 6, 6, 3, 0},
        {"short silences stay", "LLqLLqqLLqLLLqqLL", 5, 5, 3, 0},
        {"kept silence", "LLLqqqqqqqqqLLLqqqqqqqLL", 4, 4, 5, 2},
        {"kept silence longer than the period", "LLqqqqqqqqqqLLLqqqqqqqLL", 4, 4, 3, 5},
        {"a period of zero frames", "LqLqqLLq00qL", 3, 3, 0, 0},
        {"all zero", "0000000000000000", 4, 4, 2, 0},
        {"all loud", "LLLLLLLLLL", 3, 3, 2, 0},
        {"one long block", "qqqqqqqqqqqqLLLqqqqqqqqqqqq", 100, 100, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(fromText(c.text, c.first, c.block), c.d, c.k);
    }
}

TEST(TrimEverywhere, randomStreams)
{
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        // Runs of loud, quiet and zero frames of random lengths.
        std::string text;
        const int length = std::uniform_int_distribution<int>(1, 400)(random);
        while (static_cast<int>(text.size()) < length) {
            const char kind = "LLqq0"[std::uniform_int_distribution<int>(0, 4)(random)];
            text.append(static_cast<std::size_t>(std::uniform_int_distribution<int>(1, 40)(random)),
                        kind);
        }
        const std::int64_t first = std::uniform_int_distribution<int>(1, 80)(random);
        const std::int64_t block = std::uniform_int_distribution<int>(1, 80)(random);
        const std::int64_t d = std::uniform_int_distribution<int>(0, 30)(random);
        const std::int64_t k =
            round % 3 == 0 ? std::uniform_int_distribution<int>(1, 20)(random) : 0;
        SCOPED_TRACE(testing::Message() << text << " first " << first << " block " << block << " d "
                                        << d << " k " << k);
        expectSame(fromText(text, first, block), d, k);
        if (testing::Test::HasFailure())
            break;
    }
}

} // namespace
} // namespace velmora
