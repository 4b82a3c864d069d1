// Positions between the file's timeline, which the waveform draws, and the result's, which
// playback plays.
#include "analysis/plan_timeline.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{

// 1000 frames at 1 kHz: the first 100 cut, 400 to 500, and the last 100. The result's end is the
// file's end, the last cut running to it.
Plan cutPlan()
{
    Plan plan;
    plan.rate = 1000;
    plan.framesBefore = 1000;
    plan.removed = {{0, 100}, {400, 500}, {900, 1000}};
    plan.framesAfter = 700;
    return plan;
}

TEST(PlanTimeline, AFileFrameCountsTheKeptFramesBeforeIt)
{
    const Plan plan = cutPlan();
    struct Case {
        std::int64_t file, result;
    };
    const Case cases[] = {
        {-5, 0},    {0, 0},     {50, 0},    {100, 0},   {101, 1},   {399, 299},  {400, 300},
        {450, 300}, {500, 300}, {650, 450}, {899, 699}, {900, 700}, {1000, 700}, {5000, 700},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resultFrameOf(plan, c.file), c.result) << "file frame " << c.file;
}

TEST(PlanTimeline, AResultFrameIsTheFileFrameHeardThere)
{
    const Plan plan = cutPlan();
    struct Case {
        std::int64_t result, file;
    };
    const Case cases[] = {{-1, 100},  {0, 100},   {1, 101},    {299, 399}, {300, 500},
                          {450, 650}, {699, 899}, {700, 1000}, {800, 1000}};
    for (const Case& c : cases)
        EXPECT_EQ(fileFrameOf(plan, c.result), c.file) << "result frame " << c.result;
    // Every kept frame goes there and back.
    for (std::int64_t f = 0; f < 1000; ++f) {
        const bool kept = (f >= 100 && f < 400) || (f >= 500 && f < 900);
        if (kept) {
            EXPECT_EQ(fileFrameOf(plan, resultFrameOf(plan, f)), f);
        }
    }
}

TEST(PlanTimeline, PaddingShiftsTheFileAndItsSilenceMapsToTheNearestEnd)
{
    Plan plan;
    plan.rate = 1000;
    plan.padding = true;
    plan.framesBefore = 1000;
    plan.addedBegin = 250;
    plan.addedEnd = 500;
    plan.framesAfter = 1750;
    EXPECT_EQ(resultFrameOf(plan, 0), 250);
    EXPECT_EQ(resultFrameOf(plan, 400), 650);
    EXPECT_EQ(resultFrameOf(plan, 1000), 1250);
    EXPECT_EQ(fileFrameOf(plan, 100), 0);
    EXPECT_EQ(fileFrameOf(plan, 650), 400);
    EXPECT_EQ(fileFrameOf(plan, 1600), 1000);
    EXPECT_TRUE(joinsOf(plan).empty());
}

TEST(PlanTimeline, TheWaveformDrawsTheAddedSilenceAndTheFilesKeptFrames)
{
    Plan padded;
    padded.rate = 1000;
    padded.padding = true;
    padded.framesBefore = 1000;
    padded.addedBegin = 250;
    padded.addedEnd = 500;
    padded.framesAfter = 1750;
    const Plan cut = cutPlan();
    struct Case {
        const Plan& plan;
        std::int64_t result, strip; // the result's frame and where the waveform draws it
    };
    // The padding's timeline is the result's; a trim's result runs over the file's kept frames.
    const Case there[] = {{padded, 0, 0},       {padded, 100, 100}, {padded, 1749, 1749},
                          {padded, 9000, 1750}, {cut, 0, 100},      {cut, 300, 500},
                          {cut, 699, 899}};
    for (const Case& c : there)
        EXPECT_EQ(stripFrameOf(c.plan, c.result), c.strip) << "result frame " << c.result;
    // A click: in the added silence it starts there, on a cut at its join, elsewhere on the
    // frame heard there.
    const Case clicked[] = {{padded, 100, 100}, {padded, 1750, 5000}, {cut, 0, 50},
                            {cut, 300, 450},    {cut, 450, 650},      {cut, 700, 950}};
    for (const Case& c : clicked)
        EXPECT_EQ(resultFrameOfStrip(c.plan, c.strip), c.result) << "strip frame " << c.strip;
}

TEST(PlanTimeline, AChangedPlanGoesOnFromTheSameSound)
{
    const Plan before = cutPlan();
    Plan after = cutPlan();
    after.removed = {{0, 50}, {900, 1000}}; // the pause in the middle kept now
    after.framesAfter = 850;
    EXPECT_EQ(samePlace(before, after, 450), 600); // file frame 650
    EXPECT_EQ(samePlace(before, after, 300), 450); // the join: file frame 500
    EXPECT_EQ(samePlace(after, before, 400), 300); // file frame 450, cut before: its join
    Plan padded;
    padded.rate = 1000;
    padded.padding = true;
    padded.framesBefore = 1000;
    padded.addedBegin = 1000;
    padded.framesAfter = 2000;
    EXPECT_EQ(samePlace(before, padded, 450), 1650);
}

TEST(PlanTimeline, EachCutHasItsJoin)
{
    EXPECT_EQ(joinsOf(cutPlan()), (std::vector<std::int64_t>{0, 300, 700}));
}

TEST(PlanTimeline, EachJoinIsHeardWithASecondOnEachSideWithinTheResult)
{
    EXPECT_EQ(joinRanges({0, 300, 700}, 700, 100),
              (std::vector<JoinRange>{{0, 100}, {200, 400}, {600, 700}}));
    // Joins closer than two seconds are each played whole, in order.
    EXPECT_EQ(joinRanges({300, 350}, 700, 100), (std::vector<JoinRange>{{200, 400}, {250, 450}}));
    EXPECT_TRUE(joinRanges({0}, 0, 100).empty());
}

TEST(PlanTimeline, FramesBetweenThePlansRateAndThePlaybackRate)
{
    EXPECT_EQ(playbackFrameOf(44100, 44100), 48000);
    EXPECT_EQ(planFrameOf(48000, 44100), 44100);
    EXPECT_EQ(playbackFrameOf(1, 44100), 1); // 1.088 rounds down
    EXPECT_EQ(playbackFrameOf(6, 44100), 7); // 6.53 rounds up
    EXPECT_EQ(playbackFrameOf(123456, 48000), 123456);
    EXPECT_EQ(playbackFrameOf(std::int64_t{96000} * 36000, 96000), std::int64_t{48000} * 36000);
    EXPECT_EQ(playbackFrameOf(5, 0), 0);
}

} // namespace
} // namespace velmora
