// The program's command line: --jobs N, --help and --version, Qt's own options passed on, files
// and folders to list, every other option refused before any window opens.
#include "app/command_line.h"
#include "rules/job_count.h"
#include "rules/product.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <climits>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

using namespace velmora;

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

// Qt's documented options for a widget program on Linux, and whether each takes a value, as
// QApplication 6.4 reads them (-sync, an X11 switch of older versions, it leaves alone).
const struct QtOption {
    const char* name;
    bool takesValue;
    bool joinable; // also "-name=value"
} qtOptions[] = {
    {"-platform", true, false},
    {"-platformpluginpath", true, false},
    {"-platformtheme", true, false},
    {"-plugin", true, false},
    {"-qwindowgeometry", true, false},
    {"-qwindowicon", true, false},
    {"-qwindowtitle", true, false},
    {"-session", true, false},
    {"-display", true, false},
    {"-geometry", true, false},
    {"-title", true, false},
    {"-icon", true, false},
    {"-name", true, false},
    {"-style", true, true},
    {"-stylesheet", true, true},
    {"-qmljsdebugger", true, true},
    {"-reverse", false, false},
    {"-widgetcount", false, false},
    {"-nograb", false, false},
    {"-dograb", false, false},
    {"-sync", false, false},
};

TEST(CommandLine, QtOwnOptionsPassWithTheirValues)
{
    for (const QtOption& option : qtOptions) {
        for (const std::string dashes : {"", "-"}) { // Qt reads "--style" as "-style"
            const std::string name = dashes + option.name;
            // A value that looks like an option is still the value: Qt takes it as one.
            std::vector<std::string> args{name};
            if (option.takesValue)
                args.push_back("--jobs");
            args.insert(args.end(), {"--jobs", "3"});
            auto line = parseCommandLine(args);
            EXPECT_EQ(line.error, "") << testing::PrintToString(args);
            EXPECT_EQ(line.jobs, 3) << testing::PrintToString(args);
            if (option.joinable) {
                line = parseCommandLine({name + "=x", "--jobs=4"});
                EXPECT_EQ(line.error, "") << name;
                EXPECT_EQ(line.jobs, 4) << name;
            }
        }
    }
    // "--" ends the options; nothing after it is fine too.
    EXPECT_EQ(parseCommandLine({"--jobs", "2", "--"}).error, "");
    EXPECT_EQ(parseCommandLine({"--"}).error, "");
}

struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::string names; // the offending argument, as the message names it
    std::string takes; // what the program takes instead
};

const std::string takesJobs =
    "--jobs takes the number of files to convert at once, a whole number of 1 or more";
const std::string takesOptions =
    "velmora takes --jobs N, --help, --version and Qt's own options (velmora --help lists them)";
const std::string readsQtValue = "Qt reads the argument after it";

const Refusal refusals[] = {
    // A bad count for --jobs
    {"JobsZero", {"--jobs", "0"}, "\"0\" is not a number of files for --jobs", takesJobs},
    {"JobsNegative", {"--jobs", "-1"}, "\"-1\"", takesJobs},
    {"JobsWord", {"--jobs", "two"}, "\"two\"", takesJobs},
    {"JobsTrailingLetter", {"--jobs", "2x"}, "\"2x\"", takesJobs},
    {"JobsEmpty", {"--jobs", ""}, "\"\"", takesJobs},
    {"JobsPlusSign", {"--jobs", "+2"}, "\"+2\"", takesJobs},
    {"JobsLeadingBlank", {"--jobs", " 2"}, "\" 2\"", takesJobs},
    {"JobsFraction", {"--jobs", "1.5"}, "\"1.5\"", takesJobs},
    {"JobsJoinedZero", {"--jobs=0"}, "\"0\"", takesJobs},
    {"JobsJoinedEmpty", {"--jobs="}, "\"\"", takesJobs},
    {"JobsAlone", {"--jobs"}, "--jobs is missing its value", takesJobs},
    {"JobsTwice", {"--jobs", "--jobs"}, "\"--jobs\"", takesJobs},
    {"JobsAloneAfterQt", {"-platform", "offscreen", "--jobs"}, "missing its value", takesJobs},
    // Options the program does not have
    {"ShortJ", {"-j", "2"}, "unknown option \"-j\"", takesOptions},
    {"JobSingular", {"--job", "2"}, "unknown option \"--job\"", takesOptions},
    {"JobsGluedToCount", {"--jobs2"}, "unknown option \"--jobs2\"", takesOptions},
    {"JobsInCapitals", {"--JOBS", "0"}, "unknown option \"--JOBS\"", takesOptions},
    {"JobsWithOneDash", {"-jobs", "2"}, "unknown option \"-jobs\"", takesOptions},
    {"HelpWithOneDash", {"-help"}, "unknown option \"-help\"", takesOptions},
    {"ShortVersion", {"-v"}, "unknown option \"-v\"", takesOptions},
    {"UnknownAfterGoodOnes",
     {"--jobs", "2", "-style", "fusion", "--fast"},
     "unknown option \"--fast\"",
     takesOptions},
    {"UnknownBeforeHelp", {"--fast", "--help"}, "unknown option \"--fast\"", takesOptions},
    // Qt does not read "=" after these, nor a missing value
    {"QtOptionWithEquals", {"-platform=xcb"}, "unknown option \"-platform=xcb\"", takesOptions},
    {"QtOptionAlone", {"-platform"}, "-platform is missing its value", readsQtValue},
    {"QtOptionAloneAtTheEnd", {"--jobs", "2", "--style"}, "--style is missing", readsQtValue},
    // An unknown option among names is still refused.
    {"AnUnknownOptionAfterAFile", {"a.wav", "--fast"}, "unknown option \"--fast\"", takesOptions},
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << testing::PrintToString(r.args);
}

class Refused : public testing::TestWithParam<Refusal>
{
};

TEST_P(Refused, NamesTheArgumentAndWhatTheProgramTakes)
{
    const Refusal& r = GetParam();
    const auto line = parseCommandLine(r.args);
    EXPECT_TRUE(line.error.starts_with("velmora: ")) << line.error;
    EXPECT_NE(line.error.find(r.names), std::string::npos) << line.error;
    EXPECT_NE(line.error.find(r.takes), std::string::npos) << line.error;
    EXPECT_EQ(line.error.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(line.answer, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused, testing::ValuesIn(refusals), test::caseName<Refusal>);

// Every argument that is no option is a name to list, as a file manager's "Open With" hands them
// over; after "--" even one that starts with "-".
TEST(CommandLine, NamesAreFilesAndFoldersToList)
{
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> names;
        int jobs;
    } cases[] = {
        {{"foo.wav"}, {"foo.wav"}, 0},
        {{"--jobs", "2", "/music/a.wav", "/music/B"}, {"/music/a.wav", "/music/B"}, 2},
        {{"a.wav", "--jobs", "3", "b.wav"}, {"a.wav", "b.wav"}, 3},
        {{"-style", "fusion", "extra"}, {"extra"}, 0}, // after a Qt option's value
        {{"-"}, {"-"}, 0},
        {{""}, {""}, 0}, // said missing once the window is up
        {{"--", "foo.wav"}, {"foo.wav"}, 0},
        {{"--", "--jobs", "2"}, {"--jobs", "2"}, 0},
        {{"--", "--"}, {"--"}, 0},
    };
    for (const auto& c : cases) {
        const auto line = parseCommandLine(c.args);
        EXPECT_EQ(line.error, "") << testing::PrintToString(c.args);
        EXPECT_EQ(line.answer, "") << testing::PrintToString(c.args);
        EXPECT_EQ(line.names, c.names) << testing::PrintToString(c.args);
        EXPECT_EQ(line.jobs, c.jobs) << testing::PrintToString(c.args);
    }
}

TEST(CommandLine, HelpAndVersionAnswerInsteadOfStarting)
{
    const struct {
        std::vector<std::string> args;
        std::string answer;
    } cases[] = {
        {{"--help"}, usageText()},
        {{"-h"}, usageText()},
        {{"-platform", "xcb", "--jobs", "2", "--help"}, usageText()},
        {{"--help", "--fast"}, usageText()}, // read in order: the help ends the reading
        {{"--version"}, versionText()},
        {{"--version", "--help"}, versionText()},
    };
    for (const auto& c : cases) {
        const auto line = parseCommandLine(c.args);
        EXPECT_EQ(line.error, "") << testing::PrintToString(c.args);
        EXPECT_EQ(line.answer, c.answer) << testing::PrintToString(c.args);
    }

    // The version is the one in the window's title.
    const std::string caption = velmora::product::caption;
    ASSERT_TRUE(caption.starts_with("Velmora "));
    EXPECT_EQ(versionText(), "velmora " + caption.substr(8) + "\n");

    // The help has a line for each of the program's options and names each of Qt's.
    const std::string help = usageText();
    EXPECT_TRUE(help.starts_with("Usage: velmora ")) << help;
    for (const char* line :
         {"\n  --jobs N, --jobs=N ", "\n  -h, --help ", "\n  --version ", "\n  -- "})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    std::set<std::string> words;
    std::istringstream rest(help.substr(help.find("Qt's own options")));
    for (std::string word; rest >> word;)
        words.insert(word.substr(0, word.find_first_of(",;.")));
    for (const QtOption& option : qtOptions)
        EXPECT_TRUE(words.contains(option.name)) << option.name;
    std::size_t longest = 0;
    for (std::size_t start = 0; start < help.size();) {
        const std::size_t end = help.find('\n', start);
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    EXPECT_LE(longest, 80u) << "fits a terminal";
    EXPECT_TRUE(help.ends_with("\n"));
}

TEST(CommandLine, TheProgramAnswersOrRefusesBeforeAnyWindow)
{
    // Without a display, creating the application would abort: an end with the expected status
    // and text shows that the program ended before it made anything of the window system.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString refusedJobs = QStringLiteral("--jobs takes the number of files");
    const struct {
        QStringList args;
        int status;
        QString out;          // all of standard output
        QString errorOpening; // the start of standard error, whose only line it is
        QString errorHolds;
    } runs[] = {
        {{"--jobs", "0"}, 2, "", "velmora: ", refusedJobs},
        {{"--jobs"}, 2, "", "velmora: ", refusedJobs},
        {{"--jobs", "many"}, 2, "", "velmora: ", refusedJobs},
        {{"--job", "2"}, 2, "", "velmora: unknown option \"--job\"", "velmora takes --jobs N"},
        {{"--help"}, 0, QString::fromStdString(usageText()), "", ""},
        {{"--version"}, 0, QString::fromStdString(versionText()), "", ""},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.args.join(' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VELMORA_PROGRAM), run.args);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), run.status);
        EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardOutput()), run.out);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        if (run.errorOpening.isEmpty()) {
            EXPECT_EQ(errors, "");
            continue;
        }
        EXPECT_TRUE(errors.startsWith(run.errorOpening)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(run.errorHolds)) << errors.toStdString();
        EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << errors.toStdString();
        EXPECT_TRUE(errors.endsWith(QLatin1Char('\n'))) << errors.toStdString();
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
    // What is free goes down with what the program holds.
    const long before = velmora::freeDescriptors();
    EXPECT_GT(before, 0);
    EXPECT_LE(before, velmora::descriptorLimit());
    std::vector<int> taken;
    for (int i = 0; i < 10; ++i)
        taken.push_back(::dup(0));
    EXPECT_EQ(velmora::freeDescriptors(), before - 10);
    for (const int fd : taken)
        ::close(fd);
}
