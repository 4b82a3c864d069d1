#include "batch/progress_pacer.h"
#include "rules/ffinfo.h"
#include "rules/progress_line.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include <span>
#include <utility>
#include <vector>

#include <optional>

namespace velmora
{
namespace
{

TEST(ProgressLine, ClockReading)
{
    struct Case {
        const char* text;
        Clock clock;
        std::optional<long double> seconds;
    };
    const Case cases[] = {
        {"00:03:25.47", {"00", "03", "25.47"}, 205.47L},
        {"01:00:00.00", {"01", "00", "00.00"}, 3600.0L},
        {"00:00:01.49", {"00", "00", "01.49"}, 1.49L},
        {"-00:00:00.02", {"-00", "00", "00.02"}, 0.02L}, // ffmpeg's first line, as printed
        {"1:2:3:4", {"1", "2", "3:4"}, std::nullopt},
        {"12.5", {"", "", "12.5"}, std::nullopt},
        {"1:2", {"1", "", "2"}, std::nullopt},
        {"N/A", {"", "", "N/A"}, std::nullopt},
        {"", {"", "", ""}, std::nullopt},
        {"00:00:0", {"00", "00", "0"}, 0.0L},
        {"00:00:nan", {"00", "00", "nan"}, std::nullopt},
        {"00:00: 1", {"00", "00", " 1"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Clock clock = splitClock(c.text);
        EXPECT_EQ(clock.h, c.clock.h);
        EXPECT_EQ(clock.m, c.clock.m);
        EXPECT_EQ(clock.s, c.clock.s);
        const auto seconds = clockSeconds(clock);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            EXPECT_NEAR(static_cast<double>(*seconds), static_cast<double>(*c.seconds), 1e-12);
        }
    }
}

TEST(ProgressLine, TotalDurationIsZeroWhenNotAClock)
{
    EXPECT_DOUBLE_EQ(totalDuration("00:03:25.47"), 205.47);
    EXPECT_DOUBLE_EQ(totalDuration("00:00:00.00"), 0.0);
    EXPECT_DOUBLE_EQ(totalDuration("N/A"), 0.0);
    EXPECT_DOUBLE_EQ(totalDuration(""), 0.0);
}

// The description's length is read into seconds once, where it is set; the batch reads the number.
TEST(ProgressLine, AFilesDurationKeepsItsTextAndItsSeconds)
{
    const Tffinfo info{"/in/a.wav", "00:03:25.47", "", ""};
    EXPECT_EQ(info.duration.text, "00:03:25.47");
    EXPECT_DOUBLE_EQ(info.duration.seconds, 205.47);
    EXPECT_DOUBLE_EQ(Duration("N/A").seconds, 0.0);
    EXPECT_DOUBLE_EQ(Tffinfo{}.duration.seconds, 0.0);
}

TEST(ProgressLine, ClockTextIsCutBetweenTimeAndTheCharacterBeforeBitrate)
{
    const std::pair<const char*, const char*> cases[] = {
        {"size=     256kB time=00:00:01.49 bitrate=1405.5kbits/s", "00:00:01.49"},
        {"size=       1kB time=00:00:00.00 bitrate=N/A speed=   0x    ", "00:00:00.00"},
        // Several lines: the oldest position.
        {"size= 1kB time=00:00:01.00 bitrate= 1k\rsize= 2kB time=00:00:02.00 bitrate= 2k",
         "00:00:01.00"},
        {"size= 1kB time=00:00:0", ""},           // cut at the chunk's end
        {"bitrate= 1k size= 1kB time=00:01", ""}, // bitrate= before time=
        {"size= time= bitrate=", ""},
        {"size= time=bitrate=", ""},
        {"size= time=x bitrate=", "x"},
        {"size= time=xybitrate=", "x"}, // the character before bitrate= goes, blank or not
        {"size= time=N/A bitrate=N/A", "N/A"},
    };
    for (const auto& [chunk, clock] : cases)
        EXPECT_EQ(clockTextOf(chunk), clock) << chunk;
}

TEST(ProgressLine, TheLastWholeRecordOfAnEncodersOutput)
{
    const std::pair<const char*, const char*> cases[] = {
        {"size= 1kB time=00:00:01.00 bitrate= 1k\rsize= 2kB time=00:00:02.00 bitrate= 2k\n",
         "00:00:02.00"},
        // A last record cut short: the one before it.
        {"size= 1kB time=00:00:01.00 bitrate= 1k\rsize= 2kB time=00:00:0", "00:00:01.00"},
        {"time=00:00:03.00 bitrate=1\nsize= time=00:00:04.00\n", "00:00:03.00"},
        {"Output #0, wav\n", ""},
        {"time=", ""},
    };
    for (const auto& [text, clock] : cases)
        EXPECT_EQ(lastClockTextOf(text), clock) << text;
}

TEST(ProgressLine, ProgressOnlyWithSizeAndTimeInOneChunk)
{
    EXPECT_TRUE(isProgressChunk("size= 1kB time=00:00:01.00 bitrate=1"));
    EXPECT_TRUE(isProgressChunk("time=1 then size="));
    EXPECT_FALSE(isProgressChunk("size=     256kB"));
    EXPECT_FALSE(isProgressChunk("time=00:00:01.49 bitrate=1405.5kbits/s"));
}

TEST(ProgressLine, TheLineThatAChunkEndsAfterThePreviousBeganIt)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"x\rsize= 1kB ti",
         "me=00:00:01.00 bitrate=1\rsize=", "size= 1kB time=00:00:01.00 bitrate=1\r"},
        {"size= 1kB", " time=1 bitrate=2\n", "size= 1kB time=1 bitrate=2\n"},
        {"whole line\r", "next line\r", ""},              // the previous chunk ended its own line
        {"size= 1kB ti", "me=00:00:01.00 bitrate=1", ""}, // not ended in this chunk either
        {"", "size= 1kB\r", ""},
    };
    for (const auto& [previous, chunk, line] : cases)
        EXPECT_EQ(lineAcross(previous, chunk), line) << previous << "|" << chunk;
}

TEST(ProgressLine, FailureTextsInPreviousAndCurrentChunkInOrder)
{
    struct Case {
        const char* previous;
        const char* chunk;
        const char* failure;
    };
    const Case cases[] = {
        {"", "in.wav: No such file or directory", "No such file"},
        {"Conversion failed!", "Assertion failed at x", "Assertion failed"},
        {"Conversion failed! No such", " file", "No such file"},
        {"...Conversion fa", "iled!\n", "Conversion failed"},
        {"Conversion failed!", "", "Conversion failed"},
        {"", "size= 1kB time=00:00:01.00 bitrate=1", ""},
        {"conversion failed", "", ""}, // case-sensitive
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureText(c.previous, c.chunk), c.failure) << c.previous << "|" << c.chunk;
}

TEST(ProgressLine, GaugePosition)
{
    struct Case {
        long double position;
        double total;
        int fileindex, rows;
        int gauge;
    };
    const Case cases[] = {
        // Four files, the second lasting 200 s.
        {50, 200, 1, 4, 31},
        {1, 200, 1, 4, 25},
        {200, 200, 1, 4, 50},
        // Two files, the first lasting 100 s: halves go to the even neighbour.
        {1, 100, 0, 2, 0},
        {3, 100, 0, 2, 2},
        {5, 100, 0, 2, 2},   // round(2.5)
        {0.5, 100, 0, 1, 0}, // a = round(0.5)
        {1.5, 100, 0, 1, 2}, // a = round(1.5)
        // Extended precision: 0.57 / 6 * 100 is 9.5 there (so a = 10), 9.4999... in double.
        {0.57L, 6, 0, 2, 5},
        // The file's own share is rounded before it is divided: round(1.4) / 2 = 0.5 gives 0.
        {1.4L, 100, 0, 2, 0},
        // Padding runs past the total: the gauge stops at its maximum.
        {400, 200, 3, 4, 100},
        {250, 200, 0, 1, 100},
        // A total of zero (or unreadable) keeps the file at its starting share.
        {5, 0, 1, 4, 25},
        {5, 0, 3, 8, 38}, // round(37.5)
        {5, -1, 0, 3, 0},
        // Nothing below zero.
        {-10, 100, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gaugePosition(c.position, c.total, c.fileindex, c.rows), c.gauge)
            << static_cast<double>(c.position) << "/" << c.total << " file " << c.fileindex
            << " of " << c.rows;
}

TEST(ProgressLine, BatchGaugeWithOneStartedFileIsTheFilesGauge)
{
    // The same arithmetic whatever the file, including the cases where rounding is delicate.
    for (const long double position : {0.0L, 0.57L, 1.4L, 3.0L, 5.0L, 50.0L, 99.9L, 250.0L})
        for (const double total : {6.0, 100.0, 200.0, 0.0})
            for (const auto& [index, rows] : {std::pair{0, 1}, {0, 2}, {1, 2}, {1, 4}, {3, 8}}) {
                const FilePosition file{position, total};
                EXPECT_EQ(batchGaugePosition(index, std::span(&file, 1), rows),
                          gaugePosition(position, total, index, rows))
                    << static_cast<double>(position) << "/" << total << " file " << index << " of "
                    << rows;
            }
}

TEST(ProgressLine, BatchGaugeCountsEachStartedFileByItsOwnRoundedShare)
{
    struct Case {
        int done, rows;
        std::vector<FilePosition> started;
        int gauge;
    };
    const Case cases[] = {
        // Four files: two done, the third half way, the fourth a quarter: 50 + 12.5 + 6.25.
        {2, 4, {{50, 100}, {25, 100}}, 69},
        // Nothing done, three of six running at 10 %, 50 % and 100 %: (10 + 50 + 100) / 6.
        {0, 6, {{1, 10}, {5, 10}, {10, 10}}, 27},
        // Each file's own share is rounded first: 1.4 % twice over two files gives 1 + 1 over 2.
        {0, 2, {{1.4L, 100}, {1.4L, 100}}, 1},
        // A file without a usable total counts nothing of its own.
        {1, 3, {{5, 0}, {3, 6}}, 50},
        // Never beyond the maximum, never below zero.
        {3, 4, {{500, 100}}, 100},
        {0, 2, {{-5, 100}, {-5, 100}}, 0},
        // Nothing started: the share done alone.
        {1, 3, {}, 33},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batchGaugePosition(c.done, c.started, c.rows), c.gauge)
            << c.done << " done of " << c.rows << ", " << c.started.size() << " started";
}

TEST(ProgressLine, LabelShowsTheClockAsPrinted)
{
    EXPECT_EQ(progressLabel(splitClock("00:00:01.49")), "Process 00:00:01.49 ......");
    EXPECT_EQ(progressLabel(splitClock("-00:00:00.02")), "Process -00:00:00.02 ......");
}

} // namespace
} // namespace velmora

// The dialog's pace: the first report at once, then at most one showing per interval.
TEST(ProgressPacer, WaitsOutTheIntervalSinceTheLastShowing)
{
    using velmora::ProgressPacer;
    using namespace std::chrono_literals;
    ProgressPacer pacer;
    const ProgressPacer::Clock::time_point t0{10s};
    EXPECT_EQ(pacer.wait(t0), 0ms); // nothing shown yet
    pacer.shown(t0);
    EXPECT_EQ(pacer.wait(t0), 100ms);
    EXPECT_EQ(pacer.wait(t0 + 30ms), 70ms);
    EXPECT_EQ(pacer.wait(t0 + 100ms), 0ms);
    EXPECT_EQ(pacer.wait(t0 + 5s), 0ms);
    pacer.shown(t0 + 5s);
    EXPECT_EQ(pacer.wait(t0 + 5s + 99ms), 1ms);
}
