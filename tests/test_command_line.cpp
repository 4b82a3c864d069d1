// The program's own option: --jobs N, how many files a batch converts at once.
#include "app/command_line.h"
#include "batch/job_count.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <climits>

using velmora::parseCommandLine;

TEST(CommandLine, JobsIsAWholeNumberOfOneOrMore)
{
    struct Case {
        std::vector<std::string> args;
        int jobs;
    };
    const Case cases[] = {
        {{}, 0}, // the machine's cores
        {{"--jobs", "1"}, 1},
        {{"--jobs", "4"}, 4},
        {{"--jobs=3"}, 3},
        {{"--jobs", "007"}, 7},
        // More than a list can hold: the batch caps it at the list's length.
        {{"--jobs", "99999999999999999999"}, INT_MAX},
        // Qt's own options pass untouched around ours.
        {{"-platform", "offscreen", "--jobs", "2", "-style", "fusion"}, 2},
        {{"--jobs", "2", "--jobs", "5"}, 5}, // the last one counts
    };
    for (const Case& c : cases) {
        const auto line = parseCommandLine(c.args);
        EXPECT_EQ(line.error, "") << testing::PrintToString(c.args);
        EXPECT_EQ(line.jobs, c.jobs) << testing::PrintToString(c.args);
    }
}

TEST(CommandLine, ABadJobsValueIsRefusedByName)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--jobs", "0"},
        {"--jobs", "-1"},
        {"--jobs", "two"},
        {"--jobs", "2x"},
        {"--jobs", ""},
        {"--jobs", "+2"},
        {"--jobs", " 2"},
        {"--jobs", "1.5"},
        {"--jobs=0"},
        {"--jobs="},
        {"--jobs"},
        {"--jobs", "--jobs"},
        {"-platform", "offscreen", "--jobs"},
    };
    for (const auto& args : bad) {
        const auto line = parseCommandLine(args);
        EXPECT_NE(line.error.find("--jobs takes the number of files to convert at once, a whole "
                                  "number of 1 or more"),
                  std::string::npos)
            << testing::PrintToString(args) << ": " << line.error;
    }
    EXPECT_NE(parseCommandLine({"--jobs"}).error.find("missing its value"), std::string::npos);
    EXPECT_NE(parseCommandLine({"--jobs", "0"}).error.find("\"0\""), std::string::npos);
}

TEST(CommandLine, TheProgramEndsWithStatusTwoBeforeAnyWindow)
{
    // Without a display, creating the application would abort: a refusal with status 2 and our
    // message shows that the program ended before it made anything of the window system.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const QStringList& args :
         {QStringList{"--jobs", "0"}, QStringList{"--jobs"}, QStringList{"--jobs", "many"}}) {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VELMORA_PROGRAM), args);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2) << args.join(' ').toStdString();
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(errors.startsWith(QStringLiteral("velmora: "))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("--jobs takes the number of files")))
            << errors.toStdString();
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
    }
}

TEST(CommandLine, TheBatchRunsAsManyAsAskedWithinTheListAndTheDescriptors)
{
    struct Case {
        int requested, rows, cores;
        long descriptors;
        int jobs;
    };
    const Case cases[] = {
        {0, 20, 2, 1024, 2},          // one per core by default
        {0, 20, 8, 1024, 8},          //
        {0, 1, 8, 1024, 1},           // never more than the list
        {0, 20, 0, 1024, 1},          // a machine that tells no count of cores
        {3, 20, 2, 1024, 3},          // the number asked for, more or fewer than the cores
        {1, 20, 8, 1024, 1},          //
        {INT_MAX, 6, 2, 1024, 6},     // a huge number: the list's length
        {INT_MAX, 5000, 2, 1024, 56}, // and what (1024 - 128) / 16 descriptors carry
        {2000, 5000, 2, 20000, 1242}, //
        {4, 20, 2, 100, 1},           // too few descriptors for more than one
        {4, 20, 2, LONG_MAX, 4},      // no limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(velmora::jobsForBatch(c.requested, c.rows, c.cores, c.descriptors), c.jobs)
            << c.requested << " asked, " << c.rows << " rows, " << c.cores << " cores, "
            << c.descriptors << " descriptors";
    EXPECT_GT(velmora::descriptorLimit(), 128);
}
