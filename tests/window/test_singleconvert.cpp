// The conversion run against our fake encoder, which writes exactly what each case needs.
#include "tests/support/case_name.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/test_host.h"
#include "ui/p_progress.h"
#include "tests/support/singleconvert.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <unistd.h>

namespace velmora
{
namespace
{

// Chunks are at most 512 bytes and one write of the fake arrives whole, so padding places a text
// exactly at a chunk border.
std::string pad(std::size_t n)
{
    // All dots carry no record. In the two-chunk failure case, 500 dots plus "Conversion failed!"
    // leave "Conversion f" (12 bytes) in the first 512-byte chunk and "ailed!" in the second.
    return std::string(n, '.');
}

// At 50 s of the 200 s file that each run case converts, a quarter of it.
const std::string line1 =
    "size=     256kB time=00:00:50.00 bitrate=1405.5kbits/s speed= 125x    \\r";
// At 200 s, the full length of that file.
const std::string line2 =
    "size=     512kB time=00:03:20.00 bitrate=1405.5kbits/s speed= 125x    \\r";

// The script drives the fake encoder. The rest are the expected return value, reason, gauge value
// and label after singleconvert.
struct RunCase {
    const char* name;
    std::string script;
    bool result;
    std::string reason; // "keep" when untouched
    int gauge;          // the gauge starts at 7
    std::string label;  // the label starts as "Process ......"
};

// The label's starting text, expected whenever no progress record was accepted.
const std::string untouched = "Process ......";

// Four files, the second (fileindex 1) lasting 200 s.
const std::vector<RunCase> runCases = {
    {"progress", "output x\nerr " + line1 + "\n", true, "keep", 31, "Process 00:00:50.00 ......"},
    {"last progress line wins", "output x\nerr " + line1 + "\ndrain\nerr " + line2 + "\n", true,
     "keep", 50, "Process 00:03:20.00 ......"},
    // A chunk shows its oldest record; once the encoder has ended well, its last.
    {"last line of one chunk at the end", "output x\nerr " + line1 + line2 + "\n", true, "keep", 50,
     "Process 00:03:20.00 ......"},
    {"progress without an output file", "err " + line1 + "\n", false, "Conversion failed", 31,
     "Process 00:00:50.00 ......"},
    {"no progress", "err Output #0, wav\\n\n", false, "keep", 7, untouched},
    {"no progress, silent encoder", "", false, "keep", 7, untouched},
    {"failure after progress", "err " + line1 + "\ndrain\nerr Conversion failed!\\n\nexit 1\n",
     false, "Conversion failed", 31, "Process 00:00:50.00 ......"},
    {"failure and progress in one chunk", "err " + line1 + "Conversion failed!\\n\nexit 1\n", false,
     "Conversion failed", 7, untouched},
    {"first failure text in order", "err Conversion failed! Assertion failed No such file\n", false,
     "No such file", 7, untouched},
    {"assertion", "err Assertion failed: x\\n\n", false, "Assertion failed", 7, untouched},
    {"failure split over two chunks", "err " + pad(500) + "Conversion failed!\n", false,
     "Conversion failed", 7, untouched},
    {"failure over three chunks is not seen",
     "err " + pad(505) + "Convers\ndrain\nerr ion f\ndrain\nerr ailed!\n", false, "keep", 7,
     untouched},
    // A line that a chunk's end cuts in two counts once the next chunk ends it: a short file may
    // print no other.
    {"size= and time= in two chunks", "output x\nerr " + pad(505) + line1 + "\n", true, "keep", 31,
     "Process 00:00:50.00 ......"},
    {"clock cut at the chunk's end", "output x\nerr " + pad(490) + line1 + "\n", true, "keep", 31,
     "Process 00:00:50.00 ......"},
    {"a line over three chunks is not seen",
     "output x\nerr " + pad(505) +
         "size=  \ndrain\nerr    256kB time\ndrain\nerr "
         "=00:00:50.00 bitrate=1405.5kbits/s speed= 125x    \\r\n",
     false, "keep", 7, untouched},
    {"clock N/A", "err size=N/A time=N/A bitrate=N/A speed=N/A\\r\n", false, "keep", 7, untouched},
    {"encoder exit status 1 after progress", "err " + line1 + "\nexit 1\n", false,
     "Conversion failed", 31, "Process 00:00:50.00 ......"},
    {"encoder exit status 1 without progress", "exit 1\n", false, "Conversion failed", 7,
     untouched},
};

// Each element of runCases becomes its own test, named by test::caseName.
class RunCases : public testing::TestWithParam<RunCase>
{
};

// Gauge example for line1: four rows give each file 25, file index 1 starts at 25, and 50 of 200 s
// adds 6.25, which shows as 31. For line2, 25 plus the whole 25 gives 50.
TEST_P(RunCases, ResultReasonGaugeAndLabel)
{
    const RunCase& c = GetParam();
    test::FakeEncoder fake(c.script);
    test::TestHost host;
    // Four rows give each file a quarter of the gauge.
    host.rows = {"a", "b", "c", "d"};
    // Output goes to the fake's own directory.
    host.settings.outputFolder = fake.file("");
    Tprogress progress;
    progress.fileindex = 1;
    progress.Gauge1->setValue(7);
    progress.Label1->setText("Process ......");

    // The "keep" sentinel shows whether singleconvert wrote a reason at all.
    std::string reason = "keep";
    // A total of 00:03:20.00 is 200 s, the length the gauge values above are computed against.
    const Tffinfo info{fake.file("in.wav"), "00:03:20.00", "1411", "1411"};
    EXPECT_EQ(singleconvert(reason, info, host, progress), c.result);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(progress.Gauge1->value(), c.gauge);
    EXPECT_EQ(progress.Label1->text().toStdString(), c.label);
    // Every run, including failed ones, must leave no encoder process behind.
    EXPECT_EQ(test::childProcessCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunCases, testing::ValuesIn(runCases), test::caseName<RunCase>);

// The fake starts with an empty script, and each test sets its own before calling convert. The
// gauge starts at 0 here, not 7.
class Conversion : public testing::Test
{
protected:
    Conversion() : fake("")
    {
        host.settings.outputFolder = fake.file("");
        progress.Gauge1->setValue(0);
    }

    // The 200 s default matches line1 and line2. Other durations test totals that cannot be used.
    bool convert(const std::string& duration = "00:03:20.00")
    {
        return singleconvert(reason, Tffinfo{fake.file("in.wav"), duration, "", ""}, host,
                             progress);
    }

    test::FakeEncoder fake;
    test::TestHost host;
    Tprogress progress;
    // The "keep" sentinel, as in the run cases.
    std::string reason = "keep";
};

TEST_F(Conversion, StopflagAlreadySetEndsTheEncoderBeforeReadingAnything)
{
    // The "hang" line keeps the encoder running, so only a stop can end it.
    fake.setScript("err " + line1 + "\nhang\n");
    host.stop = true;
    EXPECT_FALSE(convert());
    EXPECT_EQ(reason, "keep");
    // With the stop already set, no progress is read, so the label keeps the empty text it starts
    // with.
    EXPECT_EQ(progress.Label1->text(), "");
    EXPECT_EQ(test::childProcessCount(), 0);
}

TEST_F(Conversion, StopAfterProgressReturnsTrueAndEndsTheEncoder)
{
    fake.setScript("err " + line1 + "\nhang\n");
    // Asks for the stop only once a progress record has reached the label.
    host.stopWhen = [this] { return !progress.Label1->text().isEmpty(); };
    // A run stopped after progress still returns true, and the hanging encoder is still ended.
    EXPECT_TRUE(convert());
    EXPECT_EQ(reason, "keep");
    EXPECT_EQ(progress.Gauge1->value(), 25);
    EXPECT_EQ(test::childProcessCount(), 0);
}

TEST_F(Conversion, EncoderKilledFromOutsideAfterProgressFails)
{
    // As the memory killer would: the output is cut short although progress was reported.
    const std::string pidfile = fake.file("pid");
    // The "pidfile" line makes the fake write its process id to that path, so the timer knows what
    // to kill.
    fake.setScript("err " + line1 + "\npidfile " + pidfile + "\nhang\n");
    bool killed = false;
    // The run sleeps until something happens, so the kill comes from a timer of the event loop.
    QTimer killer;
    // Runs every 10 ms inside the event loop that singleconvert waits in. It kills at most once,
    // only after progress is shown and a pid has been read.
    QObject::connect(&killer, &QTimer::timeout, [&] {
        std::ifstream in(pidfile);
        pid_t pid = 0;
        // The pid > 0 check matters because kill with pid 0 would signal the whole process group,
        // including the test itself.
        if (!killed && !progress.Label1->text().isEmpty() && in >> pid && pid > 0)
            killed = ::kill(pid, SIGKILL) == 0;
    });
    killer.start(10);
    // Output cut short by the kill fails the run even though progress was reported.
    EXPECT_FALSE(convert());
    EXPECT_TRUE(killed);
    EXPECT_EQ(reason, "Conversion failed");
}

TEST_F(Conversion, ZeroTotalDurationKeepsTheFileAtItsStartingShare)
{
    fake.setScript("output x\nerr " + line1 + "\n");
    host.rows = {"a", "b", "c", "d"};
    // A zero length, "N/A" and text that is not a clock all give no usable total. The gauge then
    // stays at file 1's starting share: 1 of 4 rows, 25.
    for (const char* duration : {"00:00:00.00", "N/A", "garbage"}) {
        progress.fileindex = 1;
        progress.Gauge1->setValue(0);
        progress.Label1->clear();
        EXPECT_TRUE(convert(duration)) << duration;
        EXPECT_EQ(progress.Gauge1->value(), 25);
        EXPECT_EQ(progress.Label1->text(), "Process 00:00:50.00 ......");
    }
}

TEST_F(Conversion, PaddingPastTheTotalStopsTheGaugeAtItsMaximum)
{
    fake.setScript("output x\nerr " + line2 + "\n");
    // Two rows give file 1 the range from 50 to 100. A record at 200 s of a 50 s total would be
    // four times its share, but the gauge stops at 100.
    host.rows = {"a", "b"};
    progress.fileindex = 1;
    EXPECT_TRUE(convert("00:00:50.00"));
    EXPECT_EQ(progress.Gauge1->value(), 100);
}

TEST_F(Conversion, MissingEncoderGivesCode2)
{
    // Points the Windows directory at an empty temporary folder, so no encoder is found and the
    // reason is the code "singleconvert_2".
    QTemporaryDir windows;
    test::WindirOverride windir(windows.path().toStdString());
    EXPECT_FALSE(convert());
    EXPECT_EQ(reason, "singleconvert_2");
}

} // namespace
} // namespace velmora
