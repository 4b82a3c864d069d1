// velmora-cli as a person or a script runs it: the real program with the real ffmpeg on generated
// audio, its exit statuses and texts, the same outputs as the window for the same list, its dry
// run against the window's After column, and the termination signals acting as Cancel.

#include "analysis/silence_plan.h"
#include "tests/support/audio_files.h"
#include "tests/support/batch_windows.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/mount.h"
#include "tests/support/processes.h"
#include "tests/support/program_run.h"
#include "ui/list_preview.h"
#include "ui/p_main.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;
namespace fs = std::filesystem;

namespace
{

using velmora::test::Ran;

// Runs velmora-cli to its end with the arguments, its standard output and error kept apart.
Ran cli(const QStringList& args)
{
    return velmora::test::runProgram(QStringLiteral(VELMORA_CLI), args);
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The files below a folder, by their path relative to it, with their bytes.
std::map<std::string, std::string> tree(const std::string& folder)
{
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            all[fs::relative(entry.path(), folder).string()] =
                test::readFile(entry.path().string());
    return all;
}

std::vector<std::string> names(const std::map<std::string, std::string>& files)
{
    std::vector<std::string> all;
    for (const auto& [name, bytes] : files)
        all.push_back(name);
    return all;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            all.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        all.push_back(line);
    return all;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> all(1);
    for (const char c : line) {
        if (c == '\t')
            all.emplace_back();
        else
            all.back() += c;
    }
    return all;
}

// The length of the After column's text, "m:ss.cc (...)", in seconds.
std::optional<double> lengthIn(const std::string& after)
{
    static const QRegularExpression form(QStringLiteral(R"(^(\d+):(\d\d)\.(\d\d) \()"));
    const QRegularExpressionMatch m = form.match(q(after));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt() * 60 + m.captured(2).toInt() + m.captured(3).toInt() / 100.0;
}

// A library to convert: files whose silences lie at known places.
struct Library {
    QTemporaryDir dir;
    std::string pattern; // 7.5 s: 1 s silence, 2 s tone, 1.5 s silence, 2 s tone, 1 s silence
    std::string noisy;   // 3 s: a tone for 1.5 s, then noise at about -32 dB
    std::string again;   // the pattern again under the same name in another folder
    std::string notes;   // a text file named .wav

    std::string path(const std::string& name) const { return dir.filePath(q(name)).toStdString(); }
    bool make()
    {
        pattern = path("in/pattern.wav");
        noisy = path("in/noisy.wav");
        again = path("in/more/pattern.wav");
        notes = path("in/notes.wav");
        fs::create_directories(path("in/more"));
        std::ofstream(notes) << "not audio\n";
        return test::makePattern(pattern) && test::makePattern(again) &&
               test::ffmpeg({"-y", "-f", "lavfi", "-i",
                             "aevalsrc=exprs='if(lt(t,1.5),0.5*sin(2*PI*440*t),"
                             "0.025*(2*random(0)-1))':s=44100:c=mono:d=3",
                             q(noisy)});
    }
    std::string folder(const std::string& name) const
    {
        const std::string folder = path(name);
        fs::create_directories(folder);
        return folder;
    }
};

class Cli : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        library_ = new Library;
        ASSERT_TRUE(library_->make());
    }
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }
    const Library& lib() const { return *library_; }
    static inline Library* library_ = nullptr;
    QTemporaryDir dir;
    std::string folder(const std::string& name) const
    {
        const std::string folder = dir.filePath(q(name)).toStdString();
        fs::create_directories(folder);
        return folder;
    }
};

} // namespace

// Each mode and option converts as asked, and the dry run before it names the same output and
// says the length the output then has.
TEST_F(Cli, ModesAndOptionsConvertAsAskedAndTheDryRunForetellsThem)
{
    const double unknown = -1;
    const struct {
        const char* name;
        QStringList options;
        bool noisyInput;
        const char* output;
        double seconds; // the output's length
    } cases[] = {
        {"trim everywhere by default", {}, false, "pattern.wav", 4.0},
        {"trim the beginning", {"--mode", "trim-begin"}, false, "pattern.wav", 6.5},
        {"trim the end", {"--mode=trim-end"}, false, "pattern.wav", 6.5},
        {"trim both ends", {"--mode", "trim-both"}, false, "pattern.wav", 5.5},
        // What the encoder keeps of each silence is its own affair: the dry run must know it.
        {"keep some silence",
         {"--keep-silence", "0.5", "--mode", "trim-all"},
         false,
         "pattern.wav",
         unknown},
        {"a minimum of sound longer than the tones",
         {"--min-sound", "2.5"},
         false,
         "pattern.wav",
         7.5},
        {"pad the beginning", {"--mode", "pad-begin", "--begin", ".5"}, false, "pattern.wav", 8.0},
        {"pad the end", {"--mode", "pad-end", "--end", "1.5"}, false, "pattern.wav", 9.0},
        {"pad both",
         {"--mode", "pad-both", "--begin", "1", "--end", "2"},
         false,
         "pattern.wav",
         10.5},
        {"noise above the default threshold stays", {"--mode", "trim-end"}, true, "noisy.wav", 3.0},
        {"a threshold above the noise trims it",
         {"--mode", "trim-end", "--threshold", "-20"},
         true,
         "noisy.wav",
         1.5},
        {"another format", {"--mode", "trim-both", "--format", "MP3"}, false, "pattern.mp3", 5.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder(std::string("out-") + c.name);
        const std::string input = c.noisyInput ? lib().noisy : lib().pattern;
        const QStringList args = c.options + QStringList{"--output", q(out), q(input)};

        const Ran dry = cli(QStringList{"--dry-run"} + args);
        ASSERT_EQ(dry.status, 0) << dry.err;
        EXPECT_TRUE(tree(out).empty()) << "the dry run wrote";
        const std::vector<std::string> line = fields(dry.out.substr(0, dry.out.find('\n')));
        ASSERT_EQ(line.size(), 3u) << dry.out;
        EXPECT_EQ(line[0], input);
        EXPECT_EQ(line[1], out + "/" + c.output);
        const std::optional<double> foretold = lengthIn(line[2]);
        ASSERT_TRUE(foretold) << line[2];
        if (c.seconds != unknown) {
            EXPECT_NEAR(*foretold, c.seconds, 0.08);
        }

        const Ran ran = cli(args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(names(tree(out)), std::vector<std::string>{c.output});
        const double seconds = test::decodedSeconds(out + "/" + c.output);
        if (c.seconds != unknown) {
            EXPECT_NEAR(seconds, c.seconds, 0.08);
        }
        // MP3 frames round the length up by a frame or two.
        EXPECT_NEAR(seconds, *foretold, c.output == std::string("pattern.mp3") ? 0.06 : 0.015);
        EXPECT_NE(ran.err.find("The process completed successfully"), std::string::npos) << ran.err;
    }
}

// A failed file ends the batch with status 1 and the window's message, or, with --on-failure
// skip, is recorded and the rest converted; the report holds every file's outcome.
TEST_F(Cli, AFailedFileStopsTheBatchOrIsSkippedAndTheReportTellsIt)
{
    const std::string stopOut = folder("stop");
    const QStringList list{q(lib().pattern), q(lib().notes), q(lib().noisy)};
    const Ran stopped = cli(QStringList{"--output", q(stopOut)} + list);
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(names(tree(stopOut)), std::vector<std::string>{"pattern.wav"});
    EXPECT_NE(stopped.err.find(lib().notes + "\nFile load error! No duration!\n"),
              std::string::npos)
        << stopped.err;
    EXPECT_EQ(stopped.err.find("completed"), std::string::npos);
    // Not a terminal: one line per file that ended.
    EXPECT_NE(
        stopped.err.find("[1/3] converted " + lib().pattern + " -> " + stopOut + "/pattern.wav\n"),
        std::string::npos)
        << stopped.err;
    EXPECT_NE(stopped.err.find("[2/3] failed " + lib().notes), std::string::npos);
    EXPECT_EQ(stopped.err.find("[3/3]"), std::string::npos) << "a file after the failure ran";

    const std::string skipOut = folder("skip");
    const std::string report = skipOut + "/account.json";
    const Ran skipped = cli(
        QStringList{"--on-failure", "skip", "--report", q(report), "--output", q(skipOut)} + list);
    EXPECT_EQ(skipped.status, 1);
    EXPECT_EQ(names(tree(skipOut)),
              (std::vector<std::string>{"account.json", "noisy.wav", "pattern.wav"}));
    EXPECT_NE(skipped.err.find("2 files were converted, 1 failed."), std::string::npos)
        << skipped.err;
    const QJsonObject account =
        QJsonDocument::fromJson(q(test::readFile(report)).toUtf8()).object();
    const QJsonArray files = account.value("files").toArray();
    ASSERT_EQ(files.size(), 3);
    const char* states[] = {"converted", "failed", "converted"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(files[i].toObject().value("input").toString(), list[i]);
        EXPECT_EQ(files[i].toObject().value("state").toString(), states[i]);
    }

    const std::string csvOut = folder("csv");
    const Ran good =
        cli({"--report", q(csvOut + "/account.CSV"), "--output", q(csvOut), q(lib().pattern)});
    EXPECT_EQ(good.status, 0) << good.err;
    const std::string csv = test::readFile(csvOut + "/account.CSV");
    EXPECT_NE(csv.find(lib().pattern), std::string::npos) << csv;
    EXPECT_NE(csv.find("converted"), std::string::npos) << csv;

    // A report that cannot be written is found before the first file, not after the batch.
    const std::string lostOut = folder("lost");
    const Ran lost = cli({"--report", q(lostOut + "/missing/account.csv"), "--output", q(lostOut),
                          q(lib().pattern)});
    EXPECT_EQ(lost.status, 2);
    EXPECT_NE(lost.err.find("Cannot write the report"), std::string::npos) << lost.err;
    EXPECT_TRUE(tree(lostOut).empty());
}

// Folders: their audio files as the window's folder button takes them; with --recursive their
// whole tree, the outputs keeping its structure, and "NEW_" where a name is the batch's.
TEST_F(Cli, FoldersAndTheirSubFolders)
{
    const std::string flat = folder("flat");
    const Ran one = cli({"--on-failure", "skip", "--output", q(flat), q(lib().path("in"))});
    EXPECT_EQ(one.status, 1) << "notes.wav is not audio";
    EXPECT_EQ(names(tree(flat)), (std::vector<std::string>{"noisy.wav", "pattern.wav"}));

    const std::string deep = folder("deep");
    const Ran all =
        cli({"--recursive", "--on-failure", "skip", "--output", q(deep), q(lib().path("in"))});
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(names(tree(deep)),
              (std::vector<std::string>{"more/pattern.wav", "noisy.wav", "pattern.wav"}));

    // Into the input's own folder: the outputs take "NEW_" and the inputs stay.
    const std::string own = folder("own");
    fs::copy_file(lib().pattern, own + "/pattern.wav");
    const Ran into = cli({"--output", q(own), q(own + "/pattern.wav")});
    EXPECT_EQ(into.status, 0) << into.err;
    EXPECT_EQ(names(tree(own)), (std::vector<std::string>{"NEW_pattern.wav", "pattern.wav"}));
    EXPECT_EQ(test::readFile(own + "/pattern.wav"), test::readFile(lib().pattern));
}

// The dry run fails what the batch fails, and names what it writes. A file "B.flac" becoming
// "B.wav" beside a sub-folder "B.wav/" of the list: the folder keeps its name, the file takes
// "NEW_B.wav", whichever comes first. A name that "NEW_" takes past the system's limit fails in
// both.
TEST_F(Cli, TheDryRunAndTheBatchAgreeOnNamesThatClashOrCannotBe)
{
    const std::string in = folder("clash");
    fs::create_directory(in + "/B.wav");
    fs::copy_file(lib().pattern, in + "/B.flac");
    fs::copy_file(lib().pattern, in + "/B.wav/x.wav");
    const std::string out = folder("out");
    const QStringList options{"--recursive", "--format", "wav", "--output", q(out), q(in)};
    const Ran dry = cli(QStringList{"--dry-run"} + options);
    EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
    const std::vector<std::string> printed = lines(dry.out);
    ASSERT_EQ(printed.size(), 2U) << dry.out;
    EXPECT_EQ(fields(printed[0])[1], out + "/NEW_B.wav");
    EXPECT_EQ(fields(printed[1])[1], out + "/B.wav/x.wav");
    const Ran batch = cli(options);
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(names(tree(out)), (std::vector<std::string>{"B.wav/x.wav", "NEW_B.wav"}));

    const std::string own = folder("long");
    const std::string input = own + "/" + std::string(251, 'n') + ".wav";
    fs::copy_file(lib().pattern, input);
    const Ran longDry = cli({"--dry-run", "--output", q(own), q(input)});
    EXPECT_EQ(longDry.status, 1) << longDry.out;
    EXPECT_NE(longDry.out.find("\tPre-process error! File name too long"), std::string::npos)
        << longDry.out;
    const Ran longBatch = cli({"--output", q(own), q(input)});
    EXPECT_EQ(longBatch.status, 1) << longBatch.err;
    EXPECT_EQ(tree(own).size(), 1U);
}

// An output sub-folder that is another file system: the temporary file is made there, so that
// placing is a rename on one file system.
TEST_F(Cli, AnOutputSubFolderOnAnotherFileSystem)
{
    const std::string in = folder("tree");
    fs::create_directory(in + "/B");
    fs::copy_file(lib().pattern, in + "/B/x.wav");
    const std::string out = folder("out");
    test::Mount disk(out + "/B", "tmpfs", "size=8m");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    const Ran ran = cli({"--recursive", "--output", q(out), q(in)});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(names(tree(out)), std::vector<std::string>{"B/x.wav"});
}

// A person waits for the dry run: its decoding runs at the program's own priority, not in the
// background as the window's preview does.
TEST_F(Cli, TheDryRunDecodesAtNormalPriority)
{
    const std::string windir = folder("windows");
    fs::create_directories(windir + "/servicemirk927");
    const std::string client = windir + "/servicemirk927/client.exe";
    std::ofstream(client) << "#!/bin/sh\nnice >> '" << windir << "/niceness'\nexec '"
                          << VELMORA_FFMPEG << "' \"$@\"\n";
    fs::permissions(client, fs::perms::owner_all);
    const Ran dry =
        velmora::test::runProgram("env", {q("WINDIR=" + windir), VELMORA_CLI, "--dry-run",
                                          "--output", q(folder("out")), q(lib().pattern)});
    EXPECT_EQ(dry.status, 0) << dry.err;
    const std::string niceness = test::readFile(windir + "/niceness");
    EXPECT_FALSE(niceness.empty());
    EXPECT_EQ(niceness.find_first_not_of("0\n"), std::string::npos) << niceness;
}

// The probe's helper holds descriptors while it stays; with few to spare it gives way, so that it
// never costs a file its conversion: at every descriptor limit, as many files are converted as
// without the helper (an ffmpeg log variable in the environment keeps it out).
TEST_F(Cli, ALowDescriptorLimitConvertsAsManyFilesAsWithoutTheHelper)
{
    const std::string in = folder("four");
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        fs::copy_file(lib().pattern, in + "/" + name);
    const auto converted = [&](int limit, bool helper) {
        const std::string out = folder("out" + std::to_string(limit) + (helper ? "h" : ""));
        const QString command = QString("ulimit -n %1 && %2exec \"$0\" \"$@\"")
                                    .arg(limit)
                                    .arg(helper ? "" : "AV_LOG_FORCE_NOCOLOR=1 ");
        velmora::test::runProgram("sh", {"-c", command, VELMORA_CLI, "--mode", "trim-begin",
                                         "--jobs", "1", "--output", q(out), q(in)});
        return tree(out).size();
    };
    for (const int limit : {16, 18, 20, 24}) {
        const std::size_t helped = converted(limit, true);
        EXPECT_EQ(helped, converted(limit, false)) << limit << " descriptors";
        if (limit == 24) {
            EXPECT_EQ(helped, 4U);
        }
    }
}

// What cannot be run ends with status 2 before anything is written.
TEST_F(Cli, UsageErrorsEndWithStatusTwoAndWriteNothing)
{
    const std::string out = folder("out");
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"no arguments", {}},
        {"no output folder", {q(lib().pattern)}},
        {"no input", {"--output", q(out)}},
        {"an unknown option", {"--fast", "--output", q(out), q(lib().pattern)}},
        {"a mode that does not exist", {"--mode", "trim", "--output", q(out), q(lib().pattern)}},
        {"a value the field would not keep",
         {"--min-sound", "1.2.3", "--output", q(out), q(lib().pattern)}},
        {"a minimum beyond what the encoder takes",
         {"--min-sound", "9999", "--output", q(out), q(lib().pattern)}},
        {"a threshold beyond full scale",
         {"--threshold", "5", "--output", q(out), q(lib().pattern)}},
        {"a format not offered", {"--format", "opus", "--output", q(out), q(lib().pattern)}},
        {"a report of another kind",
         {"--report", q(out + "/r.txt"), "--output", q(out), q(lib().pattern)}},
        {"an output folder that is not there", {"--output", q(out + "/missing"), q(lib().pattern)}},
        {"an input that is not there", {"--output", q(out), q(lib().path("in/missing.wav"))}},
        {"a file the window would not take",
         {"--output", q(out), q(lib().path("in/pattern.wav.txt"))}},
        {"a folder without audio", {"--output", q(out), q(folder("empty"))}},
        {"a report through a link onto an input",
         {"--report", q(folder("links") + "/r.csv"), "--output", q(out), q(lib().pattern)}},
        {"a report that cannot be written",
         {"--report", q(folder("links") + "/missing/r.csv"), "--output", q(out), q(lib().pattern)}},
    };
    std::ofstream(lib().path("in/pattern.wav.txt")) << "text";
    const std::string input = test::readFile(lib().pattern);
    fs::create_symlink(lib().pattern, folder("links") + "/r.csv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = cli(c.args);
        EXPECT_EQ(ran.status, 2) << ran.err;
        EXPECT_FALSE(ran.err.empty());
        EXPECT_TRUE(ran.out.empty()) << ran.out;
        EXPECT_TRUE(tree(out).empty());
    }
    fs::remove(lib().path("in/pattern.wav.txt"));
    EXPECT_TRUE(test::readFile(lib().pattern) == input) << "the report wrote over its input";

    // Standard output full or closed: what a script reads is cut, so the status says so.
    for (const char* redirection : {">/dev/full", ">&-"}) {
        for (const QStringList& args :
             {QStringList{"--version"}, QStringList{"--help"},
              QStringList{"--dry-run", "--output", q(out), q(lib().pattern)}}) {
            SCOPED_TRACE(std::string(redirection) + " " + args.join(' ').toStdString());
            const Ran ran = velmora::test::runProgram(
                "sh", QStringList{"-c", QString("exec \"$0\" \"$@\" ") + redirection, VELMORA_CLI} +
                          args);
            EXPECT_EQ(ran.status, 1) << ran.err;
            EXPECT_NE(ran.err.find("velmora-cli: write error"), std::string::npos) << ran.err;
        }
    }

    const Ran version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "velmora-cli " VELMORA_VERSION "\n");
    const Ran help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--on-failure"), std::string::npos);
}

// On a terminal the progress is one line redrawn in place, and no line per file.
TEST_F(Cli, OnATerminalTheProgressIsOneLineRedrawn)
{
    const std::string out = folder("out");
    QProcess script;
    // script(1) gives the program a terminal of its own and copies what it shows.
    script.start("script", {"-qec",
                            q("'" VELMORA_CLI "' --output '" + out + "' '" + lib().pattern + "' '" +
                              lib().noisy + "'"),
                            "/dev/null"});
    ASSERT_TRUE(script.waitForFinished(180000));
    EXPECT_EQ(script.exitCode(), 0);
    const std::string shown = script.readAllStandardOutput().toStdString();
    EXPECT_EQ(shown.find("\r[0/2] "), 0u) << shown;
    EXPECT_NE(shown.find("\r[2/2] 100% "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\x1b[K"), std::string::npos);
    EXPECT_EQ(shown.find("converted"), std::string::npos) << "a line per file";
    EXPECT_NE(shown.find("The process completed successfully"), std::string::npos);
    EXPECT_EQ(names(tree(out)), (std::vector<std::string>{"noisy.wav", "pattern.wav"}));
}

// A name's control characters reach a terminal escaped: the name cannot retitle the window or
// clear the screen. Into a pipe the name stays its bytes, for scripts.
TEST_F(Cli, OnATerminalANameCannotControlIt)
{
    const std::string in = folder("names");
    const std::string name = in + "/\x1b]0;owned\x07\x1b[2J.wav";
    fs::copy_file(lib().pattern, name);
    const std::string out = folder("out");
    QProcess script;
    script.start("script",
                 {"-qec", q("'" VELMORA_CLI "' --dry-run --output '" + out + "' '" + in + "'"),
                  "/dev/null"});
    ASSERT_TRUE(script.waitForFinished(180000));
    const std::string shown = script.readAllStandardOutput().toStdString();
    EXPECT_EQ(script.exitCode(), 0) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_NE(shown.find(in + "/\\033]0;owned\\a\\033[2J.wav"), std::string::npos) << shown;

    const Ran piped = cli({"--dry-run", "--output", q(out), q(in)});
    EXPECT_EQ(piped.out.substr(0, name.size()), name);
}

namespace
{

// The window's settings for a list, and the same as velmora-cli's options.
struct Settings {
    const char* name;
    std::function<void(Tmain&)> set;
    QStringList options;
};

std::vector<Settings> settingsCases()
{
    return {
        {"trim both ends above -30 dB into MP3",
         [](Tmain& w) {
             w.radio_beginend->click();
             w.cb3->click();
             w.ed_thresholdField->setText("-30");
             w.cbk_audioformatconverting->setChecked(true);
             w.cb_audioformat->setCurrentText("*.MP3");
         },
         {"--mode", "trim-both", "--threshold", "-30", "--format", "mp3"}},
        {"pad both ends",
         [](Tmain& w) {
             w.radio_all2->click();
             w.ed_beginsec2Field->setText("0.25");
             w.ed_endsec2Field->setText("1.5");
         },
         {"--mode", "pad-both", "--begin", "0.25", "--end", "1.5"}},
        {"everywhere, keeping some silence, with a minimum of sound",
         [](Tmain& w) {
             w.radio_all->click();
             w.cb1->click();
             w.ed_2optionField->setText("0.5");
             w.cb2->click();
             w.ed_5optionField->setText("0.2");
         },
         {"--min-sound", "0.5", "--keep-silence", "0.2"}},
    };
}

} // namespace

// For the same list and settings the window and velmora-cli write the same files, byte for byte,
// under the same names ("NEW_" included), whatever number of files each converts at once.
TEST_F(Cli, TheWindowAndTheTerminalWriteTheSameFiles)
{
    const std::vector<std::string> list{lib().pattern, lib().noisy, lib().again};
    for (const Settings& s : settingsCases()) {
        SCOPED_TRACE(s.name);
        const std::string windowOut = folder(std::string("window-") + s.name);
        const std::string cliOut = folder(std::string("cli-") + s.name);
        {
            test::Windows w;
            for (const std::string& file : list)
                w.add(file);
            s.set(w.main);
            w.progress.setJobs(1);
            w.process(windowOut);
            ASSERT_EQ(w.count(test::completed), 1);
        }
        QStringList args = s.options + QStringList{"--jobs", "2", "--output", q(cliOut)};
        for (const std::string& file : list)
            args << q(file);
        const Ran ran = cli(args);
        ASSERT_EQ(ran.status, 0) << ran.err;

        const auto fromWindow = tree(windowOut), fromCli = tree(cliOut);
        ASSERT_EQ(names(fromCli), names(fromWindow));
        EXPECT_EQ(fromCli.size(), 3u) << "the second pattern.wav takes NEW_";
        for (const auto& [name, bytes] : fromWindow)
            EXPECT_TRUE(fromCli.at(name) == bytes) << name << " differs";
    }
}

// The dry run prints, for each file, what the window's After column shows for it under the same
// settings, and names the outputs as the batch will.
TEST_F(Cli, TheDryRunAgreesWithTheAfterColumn)
{
    const std::vector<std::string> list{lib().pattern, lib().noisy, lib().notes, lib().again};
    for (const Settings& s : settingsCases()) {
        SCOPED_TRACE(s.name);
        const std::string out = folder("out");
        test::Windows w;
        w.main.preview->setEnabled(true);
        for (const std::string& file : list)
            w.add(file);
        s.set(w.main);
        QElapsedTimer clock;
        clock.start();
        const auto workedOut = [&] {
            for (int row = 0; row < w.main.rowCount(); ++row)
                if (w.main.preview->queue().result(w.main.rowText(row)) == nullptr)
                    return false;
            return w.main.preview->queue().idle() && w.main.preview->upToDate();
        };
        while (!workedOut() && clock.elapsed() < 90000)
            QTest::qWait(10);
        ASSERT_TRUE(workedOut());

        QStringList args = s.options + QStringList{"--dry-run", "--output", q(out)};
        for (const std::string& file : list)
            args << q(file);
        const Ran dry = cli(args);
        EXPECT_EQ(dry.status, 1) << "notes.wav cannot be read";
        const std::vector<std::string> printed = lines(dry.out);
        ASSERT_EQ(printed.size(), list.size()) << dry.out;
        const std::string extension = s.options.contains("mp3") ? ".mp3" : ".wav";
        const std::vector<std::string> outputs{
            out + "/pattern" + extension, out + "/noisy" + extension, out + "/notes" + extension,
            out + "/NEW_pattern" + extension};
        for (int row = 0; row < w.main.rowCount(); ++row) {
            const std::vector<std::string> line = fields(printed[static_cast<std::size_t>(row)]);
            ASSERT_EQ(line.size(), 3u);
            EXPECT_EQ(line[0], list[static_cast<std::size_t>(row)]);
            EXPECT_EQ(line[1], outputs[static_cast<std::size_t>(row)]);
            EXPECT_EQ(line[2],
                      w.main.ListView1->topLevelItem(row)->text(ListPreview::column).toStdString());
        }
        EXPECT_TRUE(tree(out).empty());
    }
}

namespace
{

struct SignalCase {
    const char* name;
    int signal;
    int jobs;
    bool hangUpIgnored = false; // started as `nohup` starts it: a hang-up must change nothing
};

class CliEnded : public testing::TestWithParam<SignalCase>
{
};

} // namespace

// SIGINT, SIGTERM and SIGHUP act as Cancel: the encoders stop, their unfinished outputs go, an
// earlier file of an output's name stays, the report calls the files cancelled, and the status is
// 128 + the signal.
TEST_P(CliEnded, AsCancelWithNothingLeftBehind)
{
    const SignalCase& c = GetParam();
    test::FakeEncoder fake("out ffmpeg version 5.1.9-0+deb12u1 Copyright\\n\n");
    fake.wrapInShellScript();
    const std::string out = fake.file("out");
    fs::create_directory(out);
    std::ofstream(out + "/a.wav") << "an earlier file";
    // One encoder run a file, as the scripts play it (trim all reads the levels first).
    const std::string report = fake.file("report.csv");
    QStringList args{"--mode",   "trim-begin", "--jobs",   QString::number(c.jobs),
                     "--output", q(out),       "--report", q(report)};
    std::vector<std::string> pidfiles;
    for (int i = 0; i < c.jobs; ++i) {
        const std::string input = fake.file(std::string(1, static_cast<char>('a' + i)) + ".wav");
        std::ofstream(input) << "audio";
        pidfiles.push_back(input + ".pid");
        std::ofstream(input + ".probe-script")
            << "err   Duration: 00:00:05.00, start: 0.0, bitrate: 128 kb/s\\n\n";
        std::ofstream(input + ".convert-script")
            << "output half a file\nerr size=     256kB time=00:00:01.00 bitrate=1405.5kbits/s "
               "speed= 125x    \\r\npidfile "
            << pidfiles.back() << "\nhang\n";
        args << q(input);
    }
    const auto temporaryFiles = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(out))
            n += entry.path().filename().string().starts_with(".velmora-");
        return n;
    };

    QProcess program;
    program.setStandardInputFile(QProcess::nullDevice());
    if (c.hangUpIgnored)
        program.start("sh",
                      QStringList{"-c", "trap '' HUP; exec \"$0\" \"$@\"", VELMORA_CLI} + args);
    else
        program.start(QStringLiteral(VELMORA_CLI), args);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(test::eventually(
        [&] {
            for (const auto& pidfile : pidfiles)
                if (test::pidIn(pidfile) <= 0)
                    return false;
            return temporaryFiles() == c.jobs;
        },
        20000));
    std::vector<pid_t> encoders;
    for (const auto& pidfile : pidfiles)
        encoders.push_back(test::pidIn(pidfile));

    if (c.hangUpIgnored) {
        ::kill(static_cast<pid_t>(program.processId()), SIGHUP);
        EXPECT_FALSE(program.waitForFinished(1000)) << "a hang-up ended it";
    }
    ::kill(static_cast<pid_t>(program.processId()), c.signal);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 128 + c.signal);
    for (const pid_t encoder : encoders)
        EXPECT_TRUE(test::eventually([&] { return test::processGone(encoder); }, 20000))
            << "an encoder still runs";
    EXPECT_EQ(temporaryFiles(), 0);
    EXPECT_EQ(tree(out), (std::map<std::string, std::string>{{"a.wav", "an earlier file"}}));
    // Every file had begun: each was cancelled, none is "not started".
    const std::string account = test::readFile(report);
    int cancelled = 0;
    for (std::size_t at = account.find(",cancelled,"); at != std::string::npos;
         at = account.find(",cancelled,", at + 1))
        ++cancelled;
    EXPECT_EQ(cancelled, c.jobs) << account;
}

INSTANTIATE_TEST_SUITE_P(Signals, CliEnded,
                         testing::ValuesIn(std::vector<SignalCase>{
                             {"SIGINT", SIGINT, 1},
                             {"SIGTERM", SIGTERM, 1},
                             {"SIGHUP", SIGHUP, 1},
                             {"SIGINT_TwoAtOnce", SIGINT, 2},
                             {"SIGTERM_TwoAtOnce", SIGTERM, 2},
                             {"SIGTERM_AfterAHangUpUnderNohup", SIGTERM, 1, true}}),
                         [](const auto& info) { return std::string(info.param.name); });
