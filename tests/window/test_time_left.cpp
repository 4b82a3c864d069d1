// The estimate of the time left for a batch, from its audio done per second so far, and how the
// progress dialog and the window titles show it while a batch runs.
#include "rules/time_left.h"
#include "tests/support/batch_windows.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_encoder.h"
#include "ui/p_progress.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;

namespace
{

struct LeftCase {
    const char* name;
    double elapsed;
    BatchAudio audio;
    std::optional<double> left;
};

} // namespace

TEST(TimeLeft, FromThePaceSoFarOverTheKnownAndTheExpectedAudio)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LeftCase cases[] = {
        // 30 of 100 s done in 15 s: 2 audio s per s, 70 s of audio left.
        {"one file known", 15, {30, {100}, 0}, 35},
        // Known 100 + 300; mean 200 for each of the two unprobed: 800 in all, 200 done at 4/s.
        {"unprobed files at the known mean", 50, {200, {100, 300}, 2}, 150},
        {"all done", 40, {120, {60, 60}, 0}, 0},
        // 4 of 100 s: under 5 %.
        {"too little done yet", 10, {4, {100}, 0}, std::nullopt},
        {"exactly 5 % done", 10, {5, {100}, 0}, 190},
        // One of ten files known: 5 of 1000 s expected is only 0.5 %.
        {"unprobed files count in the share", 10, {5, {100}, 9}, std::nullopt},
        {"no length known", 10, {5, {}, 3}, std::nullopt},
        {"no time elapsed", 0, {50, {100}, 0}, std::nullopt},
        {"nothing done", 10, {0, {100}, 0}, std::nullopt},
        // A length the probe could not read says nothing of the others.
        {"unread lengths are left out", 10, {50, {100, 0, nan}, 0}, 10},
        {"more done than known is all done", 10, {150, {100}, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto left = secondsLeft(c.elapsed, c.audio);
        ASSERT_EQ(left.has_value(), c.left.has_value());
        if (c.left) {
            EXPECT_NEAR(*left, *c.left, 1e-9);
        }
    }
}

// A batch of equal files at a steady pace, several at once or one at a time, with each file's
// length known only from its start (its probe) on: a fifth of the way through, the estimate is
// within 20 % of the time the batch really has left.
TEST(TimeLeft, AFifthIntoAUniformBatchTheEstimateIsWithinAFifthOfTheTruth)
{
    struct Batch {
        int files;
        int jobs;
        double length;   // audio seconds of each file
        double pace;     // audio seconds a job converts per wall second
        double overhead; // wall seconds per file spent outside the conversion (its probe)
    };
    for (const Batch b : {Batch{500, 1, 240, 60, 0.2}, Batch{500, 4, 240, 60, 0.2},
                          Batch{37, 3, 1800, 90, 1.5}, Batch{10, 1, 30, 300, 0}}) {
        SCOPED_TRACE(testing::Message() << b.files << " files, " << b.jobs << " at once");
        const double perFile = b.overhead + b.length / b.pace;
        const int rounds = (b.files + b.jobs - 1) / b.jobs;
        const double total = rounds * perFile;
        const double now = total / 5;

        // Where every file is at `now`: the jobs take files in list order, round by round.
        BatchAudio audio;
        for (int file = 0; file < b.files; ++file) {
            const double start = (file / b.jobs) * perFile;
            if (start > now) {
                ++audio.unknown;
                continue;
            }
            audio.durations.push_back(b.length);
            const double converting = std::clamp(now - start - b.overhead, 0.0, b.length / b.pace);
            audio.audioDone += converting * b.pace;
        }
        const auto left = secondsLeft(now, audio);
        ASSERT_TRUE(left.has_value());
        const double truth = total - now;
        EXPECT_NEAR(*left, truth, truth * 0.2) << "estimate " << *left << " s, truth " << truth;
    }
}

TEST(TimeLeft, ShareDoneCountsUnprobedFilesAtTheKnownMean)
{
    EXPECT_DOUBLE_EQ(*shareDone({50, {100, 100}, 2}), 0.125);
    EXPECT_DOUBLE_EQ(*shareDone({0, {100}, 0}), 0.0);
    EXPECT_FALSE(shareDone({10, {}, 4}).has_value());
}

TEST(TimeLeft, ClocksAndTheDialogsLine)
{
    const struct {
        double seconds;
        const char* clock;
    } clocks[] = {{0, "0:00:00"},    {59.4, "0:00:59"},
                  {59.6, "0:01:00"}, {83, "0:01:23"},
                  {3600, "1:00:00"}, {36061, "10:01:01"},
                  {-5, "0:00:00"},   {std::numeric_limits<double>::infinity(), "0:00:00"}};
    for (const auto& c : clocks)
        EXPECT_EQ(clockOf(c.seconds), c.clock) << c.seconds;

    EXPECT_EQ(timeLeftLine(83, 250), "Elapsed 0:01:23 \u00b7 about 0:04:10 left");
    EXPECT_EQ(timeLeftLine(4, std::nullopt), "Elapsed 0:00:04 \u00b7 estimating...");
}

TEST(TimeLeft, TitlesTakeThePercentageInFront)
{
    const struct {
        int percent;
        const char* title;
        const char* shown;
    } cases[] = {{37, "Velmora 1.1.9", "37% - Velmora 1.1.9"},
                 {0, "Velmora 1.1.9", "0% - Velmora 1.1.9"},
                 {100, " ", "100%"},
                 {5, "", "5%"}};
    for (const auto& c : cases)
        EXPECT_EQ(percentTitle(c.percent, c.title), c.shown) << c.title;
}

TEST(TimeLeft, TheDialogHoldsTheLineBelowTheGaugeAndAboveCancel)
{
    Tprogress progress;
    EXPECT_EQ(progress.label_timeleft->accessibleName(), "Time elapsed and time left");
    EXPECT_EQ(progress.label_timeleft->textFormat(), Qt::PlainText);
    // The lines above stay where they were.
    EXPECT_EQ(progress.Label2->geometry(), QRect(10, 6, 326, 16));
    EXPECT_EQ(progress.Label1->geometry(), QRect(10, 27, 326, 16));
    EXPECT_EQ(progress.Gauge1->geometry(), QRect(11, 48, 325, 19));
    const QRect line = progress.label_timeleft->geometry();
    const QRect cancel = progress.Button1->geometry();
    EXPECT_GE(line.top(), progress.Gauge1->geometry().bottom());
    EXPECT_GE(cancel.top(), line.bottom());
    EXPECT_TRUE(progress.rect().contains(cancel)) << "Cancel fits in the dialog";
    EXPECT_EQ(progress.windowTitle(), " ");
}

namespace
{

std::string progressAt(const std::string& clock)
{
    return "err size=      50kB time=" + clock + " bitrate= 101.1kbits/s speed= 125x\\r\n";
}

const std::string describe5s = "err   Duration: 00:00:05.00, start: 0.0, bitrate: 128 kb/s\\n"
                               "    Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\\n\n";

// What the windows showed at one moment of a batch.
struct Seen {
    int gauge;
    QString dialogTitle, mainTitle, line;
};

class TimeLeftInBatch : public testing::TestWithParam<int>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Jobs, TimeLeftInBatch, testing::Values(1, 2), velmora::test::jobsName);

TEST_P(TimeLeftInBatch, TheDialogAndTheTitlesFollowTheBatchAndAreRestored)
{
    velmora::test::FakeEncoder fake("exit 3\n");
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(fake.file("clip" + std::to_string(i) + ".mp3"));
        velmora::test::setInputScripts(files.back(), "probe", {describe5s});
        velmora::test::setInputScripts(files.back(), "convert",
                                       {"output x\n" + progressAt("00:00:01.25") + "sleep 250\n" +
                                        progressAt("00:00:02.50") + "sleep 250\n" +
                                        progressAt("00:00:05.00")});
    }
    velmora::test::Windows w;
    for (const auto& file : files)
        w.add(file);
    w.progress.setJobs(GetParam());
    const QString mainTitle = w.main.windowTitle();

    std::vector<Seen> seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (w.progress.isVisible())
            seen.push_back({w.progress.Gauge1->value(), w.progress.windowTitle(),
                            w.main.windowTitle(), w.progress.label_timeleft->text()});
    });
    look.start(20);
    std::filesystem::create_directory(fake.file("out"));
    w.process(fake.file("out"));
    look.stop();

    EXPECT_EQ(w.count(velmora::test::completed), 1);
    ASSERT_FALSE(seen.empty());
    bool estimating = false, estimated = false;
    for (const auto& s : seen) {
        SCOPED_TRACE(s.line.toStdString());
        EXPECT_EQ(s.dialogTitle, QString::number(s.gauge) + "%");
        EXPECT_EQ(s.mainTitle, QString::number(s.gauge) + "% - " + mainTitle);
        EXPECT_TRUE(s.line.startsWith(QString::fromUtf8("Elapsed 0:00:0")));
        estimating |= s.line.endsWith(QStringLiteral("estimating..."));
        estimated |= s.line.contains(QStringLiteral(" about 0:00:"));
    }
    EXPECT_TRUE(estimating) << "no \"estimating...\" before the first progress";
    EXPECT_TRUE(estimated) << "no estimate once a file was under way";

    EXPECT_EQ(w.progress.windowTitle(), " ");
    EXPECT_EQ(w.main.windowTitle(), mainTitle);
    // The last state: everything done, nothing left.
    EXPECT_TRUE(w.progress.label_timeleft->text().endsWith(QStringLiteral("about 0:00:00 left")))
        << w.progress.label_timeleft->text().toStdString();
    const BatchRecord& batch = w.progress.lastBatch();
    EXPECT_EQ(batch.rows, 4);
    EXPECT_EQ(batch.placed, 4);
    EXPECT_EQ(batch.failures, 0);
    EXPECT_GT(batch.seconds, 0.5);
    EXPECT_TRUE(w.dialogs.notifications.empty()) << "a short batch is not notified";
}

// An encoder that says nothing for a while: the elapsed time still moves on.
TEST(TimeLeftInBatchAlone, TheElapsedTimeTicksWhileTheEncoderIsSilent)
{
    velmora::test::FakeEncoder fake("exit 3\n");
    const std::string file = fake.file("slow.mp3");
    velmora::test::setInputScripts(file, "probe", {describe5s});
    velmora::test::setInputScripts(file, "convert",
                                   {"output x\nsleep 2600\n" + progressAt("00:00:05.00")});
    velmora::test::Windows w;
    w.add(file);
    std::vector<QString> lines;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const QString line = w.progress.label_timeleft->text();
        if (w.progress.isVisible() && (lines.empty() || lines.back() != line))
            lines.push_back(line);
    });
    look.start(50);
    std::filesystem::create_directory(fake.file("out"));
    w.process(fake.file("out"));
    look.stop();

    const auto shown = [&](const char* line) {
        return std::find(lines.begin(), lines.end(), QString::fromUtf8(line)) != lines.end();
    };
    EXPECT_TRUE(shown("Elapsed 0:00:01 \u00b7 estimating..."));
    EXPECT_TRUE(shown("Elapsed 0:00:02 \u00b7 estimating..."));
    const BatchRecord& batch = w.progress.lastBatch();
    EXPECT_EQ(batch.placed, 1);
}
