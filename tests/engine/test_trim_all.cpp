// Trim all's rule on runs of loud frames, the fades of what stays, the graph that carries the cuts
// out, and the floor that the automatic threshold stands on.
#include "analysis/cut_script.h"
#include "analysis/noise_floor.h"
#include "analysis/silence_plan.h"
#include "analysis/trim_all.h"
#include "rules/field_texts.h"
#include "rules/silence_threshold.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

// Loud runs from a picture: 'L' loud, anything else quiet.
std::vector<Span> loudOf(const std::string& frames)
{
    std::vector<Span> out;
    for (std::int64_t f = 0; f < static_cast<std::int64_t>(frames.size()); ++f)
        if (frames[static_cast<std::size_t>(f)] == 'L') {
            if (!out.empty() && out.back().end == f)
                ++out.back().end;
            else
                out.push_back({f, f + 1});
        }
    return out;
}

struct CutCase {
    const char* name;
    const char* frames;
    std::int64_t minSilence, kept, fade;
    std::vector<Span> removed;
};

// clang-format off
const std::vector<CutCase> cutCases = {
    {"every pause goes whole", "..LLL....LL...LLLL..", 2, 0, 0, {{0, 2}, {5, 9}, {11, 14}, {18, 20}}},
    {"a pause shorter than the minimum stays", "LL.LL...LL", 2, 0, 0, {{5, 8}}},
    {"the kept silence is split inside", "LL......LL", 1, 4, 0, {{4, 6}}},
    {"an odd kept silence leaves more after the cut", "LL......LL", 1, 3, 0, {{3, 6}}},
    {"at the ends the kept silence is next to the sound", "......LL......", 1, 2, 0, {{0, 4}, {10, 14}}},
    {"a pause no longer than the kept silence stays", "LL...LL", 1, 3, 0, {}},
    {"no sound at all keeps the kept silence", "........", 1, 3, 0, {{3, 8}}},
    {"no sound and nothing kept leaves nothing", "........", 1, 0, 0, {{0, 8}}},
    {"no pause", "LLLLLLL", 1, 0, 2, {}},
    // A piece too short for its two fades is a stray sound in a pause: it goes with the pause.
    {"a stray piece between cuts goes", "LLLLL....L....LLLLL", 2, 0, 1, {{5, 14}}},
    {"a piece as long as two fades stays", "LLLLL....LL....LLLLL", 2, 0, 1, {{5, 9}, {11, 15}}},
    {"a stray piece at the start goes", "L.....LLLLL", 2, 0, 2, {{0, 6}}},
    {"a stray piece at the end goes", "LLLLL.....L", 2, 0, 2, {{5, 11}}},
};
// clang-format on

class TrimAllCuts : public testing::TestWithParam<CutCase>
{
};

TEST_P(TrimAllCuts, CutEveryPauseDownToTheKeptSilence)
{
    const CutCase& c = GetParam();
    TrimAllInput in;
    in.frames = static_cast<std::int64_t>(std::string(c.frames).size());
    in.loud = loudOf(c.frames);
    in.minSilence = c.minSilence;
    in.keptSilence = c.kept;
    in.fade = c.fade;
    EXPECT_EQ(trimAllCuts(in), c.removed);
}

INSTANTIATE_TEST_SUITE_P(Pictures, TrimAllCuts, testing::ValuesIn(cutCases),
                         test::caseName<CutCase>);

TEST(TrimAllCuts, LongFilesTakeTimeByTheirPausesNotTheirFrames)
{
    // Ten hours at 44.1 kHz with a pause every two seconds.
    TrimAllInput in;
    const std::int64_t second = 44100;
    in.frames = 36000 * second;
    for (std::int64_t s = 0; s < 36000; s += 2)
        in.loud.push_back({s * second, (s + 1) * second});
    in.minSilence = 441;
    in.keptSilence = 4410;
    in.fade = 220;
    const std::vector<Span> cuts = trimAllCuts(in);
    ASSERT_EQ(cuts.size(), 18000u);
    EXPECT_EQ(cuts.front(), (Span{second + 2205, 2 * second - 2205}));
    EXPECT_EQ(cuts.back(), (Span{35999 * second + 4410, 36000 * second}));
}

TEST(KeptPieces, FadeAtEveryJoinAndNowhereElse)
{
    const std::vector<Span> removed = {{0, 100}, {300, 400}, {1000, 2000}};
    const auto pieces = keptPieces(removed, 2010, 50);
    ASSERT_EQ(pieces.size(), 3u);
    // The trimmed start fades in; a piece between two cuts fades both ways; a piece shorter than
    // two fades shares itself between them.
    EXPECT_EQ(pieces[0].span, (Span{100, 300}));
    EXPECT_EQ(pieces[0].fadeIn, 50);
    EXPECT_EQ(pieces[0].fadeOut, 50);
    EXPECT_EQ(pieces[1].span, (Span{400, 1000}));
    EXPECT_EQ(pieces[2].span, (Span{2000, 2010}));
    EXPECT_EQ(pieces[2].fadeIn, 5);
    EXPECT_EQ(pieces[2].fadeOut, 0); // the file's own end is no join
    const auto untouched = keptPieces({}, 500, 50);
    ASSERT_EQ(untouched.size(), 1u);
    EXPECT_EQ(untouched[0].fadeIn + untouched[0].fadeOut, 0);
}

TEST(CutScript, SplitsAtEveryEdgeFadesTheJoinsAndJoinsInOrder)
{
    const auto pieces = keptPieces({{0, 100}, {300, 400}}, 1000, 20);
    EXPECT_EQ(cutScript(pieces, 1000, "0:1", 22050),
              "[0:1]asetpts=N/SR/TB,asegment=samples=100|300|400[s0][s1][s2][s3];\n"
              "[s0]anullsink;\n"
              "[s1]afade=t=in:ss=100:ns=20,afade=t=out:ss=280:ns=20[k1];\n"
              "[s2]anullsink;\n"
              "[s3]afade=t=in:ss=400:ns=20[k3];\n"
              "[k1][k3]concat=n=2:v=0:a=1,asetpts=N/SR/TB,aresample=22050[cut]\n");
    // A cut at the end closes with a null sink; nothing cut passes the stream on; nothing kept
    // leaves an empty stream.
    EXPECT_EQ(cutScript(keptPieces({{900, 1000}}, 1000, 20), 1000, "0:0", 0),
              "[0:0]asetpts=N/SR/TB,asegment=samples=900[s0][s1];\n"
              "[s0]afade=t=out:ss=880:ns=20[k0];\n"
              "[s1]anullsink;\n"
              "[k0]concat=n=1:v=0:a=1,asetpts=N/SR/TB[cut]\n");
    EXPECT_EQ(cutScript(keptPieces({}, 1000, 20), 1000, "0:0", 0),
              "[0:0]anull,asetpts=N/SR/TB[cut]\n");
    EXPECT_EQ(cutScript({}, 1000, "0:0", 0), "[0:0]atrim=end_sample=0,asetpts=N/SR/TB[cut]\n");
}

// A trace whose windows read the given levels in turn, a millisecond each (rate 1000, window 1).
LevelTrace traceOfLevels(const std::vector<double>& decibels)
{
    LevelTrace trace;
    trace.rate = 1000;
    trace.channels = 1;
    trace.window = 1;
    trace.step = 1;
    trace.frames = static_cast<std::int64_t>(decibels.size());
    for (const double db : decibels)
        trace.levels.push_back(db <= -200 ? 0 : levelCode(std::pow(10.0, db / 20)));
    trace.levels.push_back(0);
    return trace;
}

TEST(NoiseFloor, IsTheLevelBelowWhichATenthOfTheFileLies)
{
    // Pauses at -60 dB for a fifth of the file, speech between -30 and -10 dB.
    std::vector<double> levels;
    for (int i = 0; i < 1000; ++i)
        levels.push_back(i % 5 == 0 ? -60.0 : -30.0 + (i % 20));
    EXPECT_NEAR(noiseFloorDecibels(traceOfLevels(levels)), -60, 0.01);
    EXPECT_EQ(automaticThresholdText(-60), "-52.0");
    EXPECT_EQ(floorText(-60.2), "-60 dB");
    // Digital silence, a floor above the range, and below it.
    EXPECT_EQ(noiseFloorDecibels(traceOfLevels(std::vector<double>(100, -200))), -200);
    EXPECT_EQ(floorText(-200), "digital silence");
    EXPECT_EQ(automaticThresholdText(-200), "-90.0");
    EXPECT_EQ(automaticThresholdText(-12.34), "-30.0");
    EXPECT_EQ(automaticThresholdText(-51.26), "-43.3");
}

TEST(PlanFor, TheAutomaticThresholdFitsEachFilesFloor)
{
    // A second of floor at -55 dB, half a second of sound at -10 dB, a second of floor.
    std::vector<double> levels(1000, -55.0);
    levels.insert(levels.end(), 500, -10.0);
    levels.insert(levels.end(), 1000, -55.0);
    const LevelTrace trace = traceOfLevels(levels);
    FieldTexts settings;
    settings.mode = Mode::trimAll;
    settings.threshold = std::string(automaticThreshold);
    const auto plan = planFor(trace, settingsOf(settings));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->threshold.text, "-47.0");
    EXPECT_NEAR(plan->floorDecibels, -55, 0.01);
    EXPECT_EQ(plan->framesAfter, 500);
    // The fixed -60 dB lies below this floor: nothing is cut, and the column says why.
    settings.threshold = "-60";
    const auto below = planFor(trace, settingsOf(settings));
    ASSERT_TRUE(below);
    EXPECT_TRUE(below->removed.empty());
    EXPECT_EQ(afterText(*below), "nothing to cut: floor -55 dB");
    // The trims of the ends take the same automatic level.
    settings.threshold = std::string(automaticThreshold);
    settings.mode = Mode::trimBoth;
    const auto ends = planFor(trace, settingsOf(settings));
    ASSERT_TRUE(ends);
    EXPECT_EQ(ends->threshold.text, "-47.0");
    EXPECT_EQ(ends->framesAfter, 500);
}

} // namespace
} // namespace velmora
