// Several files at once: whatever order the encoders finish in, a batch ends exactly as converting
// one file at a time ends (outputs, names, messages, the facts left behind), and Cancel and
// failures stop every encoder and leave no temporary file.
#include "app/command_line.h"
#include "tests/support/audio_files.h"
#include "tests/support/batch_windows.h"
#include "tests/support/fake_encoder.h"
#include "ui/p_progress.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace velmora;
using velmora::test::FakeEncoder;
using velmora::test::Windows;

namespace
{

namespace fs = std::filesystem;

const std::string progressLine =
    "size=     256kB time=00:00:01.00 bitrate=1405.5kbits/s speed= 125x    \\r";

// One file of a list: where it lies (relative to the test's folder) and what the fake encoder
// does when it describes and converts it. "%D" in a script stands for the test's folder.
struct File {
    std::string path;
    std::string probe;
    std::string convert;
};

std::string describes(const std::string& title, int seconds = 6)
{
    return "err   Metadata:\\n    title           : " + title + "\\n  Duration: 00:00:0" +
           std::to_string(seconds) +
           ".00, start: 0.000000, bitrate: 1411 kb/s\\n    Stream #0:0: Audio: pcm_s16le "
           "([1][0][0][0] / 0x0001), 44100 Hz, 2 channels, s16, 1411 kb/s\\n\n";
}

// A conversion that takes `ms` milliseconds, writes its output in two halves and says where it is
// between them; `name` marks its start and its output.
std::string converts(const std::string& name, int ms)
{
    return "touch %D/started-" + name + "\noutput half of " + name + "\nsleep " +
           std::to_string(ms / 2) + "\nerr " + progressLine + "\nsleep " + std::to_string(ms / 2) +
           "\noutput made from " + name + "\n";
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What a batch left: every file of the output folder with its content, every message, and the
// main window's facts and description, with the test's folder written as "%D".
struct Outcome {
    std::map<std::string, std::string> outputs;
    std::vector<std::string> messages;
    std::string ffinfo;
    std::string edit1;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    for (const auto& [name, content] : o.outputs)
        out << "\n  file " << name << ": " << content;
    for (const auto& m : o.messages)
        out << "\n  message: " << m;
    return out << "\n  ffinfo: " << o.ffinfo << "\n  edit1: " << o.edit1;
}

// Stands for an output folder whose path leaves room for a temporary file's name but not for a
// name of 200 characters: about 4000 bytes, in components the system takes.
const std::string deepFolder = "deep";

std::string deepFolderIn(const std::string& dir)
{
    std::string path = dir + "/" + deepFolder;
    while (path.size() < 3800)
        path += "/" + std::string(100, 'd');
    return path + "/" + std::string(4000 - path.size() - 1, 'e');
}

struct ListCase {
    const char* name;
    std::vector<File> files;
    std::string out; // the output folder, relative to the test's folder
    // Cancel once these files exist (relative to the test's folder), or never; with more than one
    // job, once `alsoWhenSeveral` exists too.
    std::vector<std::string> cancelWhen;
    std::string alsoWhenSeveral;
    std::vector<std::string> expectedOutputs; // what one at a time gives, checked too
    std::string expectedMessage;              // its first line after the path, or the completion
};

Outcome runList(const ListCase& c, int jobs)
{
    Windows w;
    const std::string dir = w.dir.path().toStdString();
    FakeEncoder fake("exit 3\n"); // a run that no file's script covers fails
    const auto here = [&](const std::string& text) { return replaced(text, "%D", dir); };
    for (const File& file : c.files) {
        const std::string path = here("%D/" + file.path);
        fs::create_directories(fs::path(path).parent_path());
        if (!file.probe.starts_with("needinput"))
            std::ofstream(path) << "input " << file.path << '\n';
        std::ofstream(path + ".probe-script") << here(file.probe);
        std::ofstream(path + ".convert-script") << here(file.convert);
    }
    for (const File& file : c.files)
        w.add(here("%D/" + file.path));
    const std::string out = c.out == deepFolder ? deepFolderIn(dir) : here("%D/" + c.out);
    fs::create_directories(out);
    struct RemoveDeep {
        std::string path;
        ~RemoveDeep() { fs::remove_all(path); } // before the temporary folder, which cannot
    } removeDeep{dir + "/" + deepFolder};
    w.main.radio_begin->setChecked(true); // one encoder run a file, as the scripts play it
    w.progress.setJobs(jobs);

    const int children = velmora::test::childProcessCount();
    QTimer cancel;
    if (!c.cancelWhen.empty()) {
        std::vector<std::string> markers = c.cancelWhen;
        if (jobs > 1)
            markers.push_back(c.alsoWhenSeveral);
        QObject::connect(&cancel, &QTimer::timeout, [&, markers] {
            for (const std::string& marker : markers) {
                if (!fs::exists(here("%D/" + marker)))
                    return;
            }
            cancel.stop();
            w.progress.Button1->click();
        });
        cancel.start(5);
    }
    w.process(out);
    EXPECT_EQ(velmora::test::childProcessCount(), children) << "an encoder outlived the batch";

    Outcome o;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".probe-script" ||
            entry.path().extension() == ".convert-script" ||
            entry.path().filename().string().starts_with("input"))
            continue;
        std::ifstream in(entry.path());
        std::stringstream content;
        content << in.rdbuf();
        o.outputs[entry.path().filename().string()] = content.str();
    }
    for (const auto& m : w.dialogs.messages)
        o.messages.push_back(replaced(m.text.toStdString(), dir, "%D"));
    const Tffinfo& f = w.main.batchFfinfo();
    o.ffinfo = replaced(f.filename, dir, "%D") + " | " + f.duration.text + " | " + f.bitrate +
               " | " + f.abitrate + " | " + f.codec + " | " + std::to_string(f.samplerate);
    o.edit1 = replaced(w.main.edit1().text().toStdString(), dir, "%D");
    return o;
}

// Six files whose conversions take longer the earlier they stand in the list, so that with
// several at once they finish in the reverse order.
std::vector<File> sixFiles()
{
    std::vector<File> files;
    for (int i = 1; i <= 6; ++i) {
        const std::string name = std::string(1, static_cast<char>('a' + i - 1));
        files.push_back({"in/" + name + ".wav", describes(name), converts(name, 60 * (7 - i))});
    }
    return files;
}

std::vector<ListCase> cases()
{
    std::vector<ListCase> all;
    all.push_back({"AllSucceed",
                   sixFiles(),
                   "out",
                   {},
                   {},
                   {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"},
                   "The process completed successfully"});

    auto probeFails = sixFiles();
    probeFails[2].probe = "err %D/in/c.wav: Invalid data found when processing input\\n\nexit 1\n";
    all.push_back({"ThirdFailsInTheProbe",
                   probeFails,
                   "out",
                   {},
                   {},
                   {"a.wav", "b.wav"},
                   "File load error! No duration!"});

    // The third fails while the fourth and fifth run (with enough jobs); they have written half
    // an output by then.
    auto convertFails = sixFiles();
    convertFails[0].convert = converts("a", 20);
    convertFails[1].convert = converts("b", 20);
    convertFails[2].convert =
        "touch %D/started-c\nerr " + progressLine +
        "\nsleep 300\nerr %D/out/c.wav: Invalid argument\\nConversion failed!\\n\nexit 1\n";
    for (int i = 3; i < 5; ++i)
        convertFails[i].convert = converts(std::string(1, static_cast<char>('a' + i)), 1200);
    convertFails[5].convert = converts("f", 20); // done before the third fails, with four jobs
    all.push_back({"ThirdFailsInTheConversionWhileLaterOnesRun",
                   convertFails,
                   "out",
                   {},
                   {},
                   {"a.wav", "b.wav"},
                   "Pre-process error! Conversion failed"});

    // The first ends at once; the second and third never do. Cancel comes once the first is in
    // place and, with more than one job, while two run.
    std::vector<File> cancelled;
    cancelled.push_back({"in/a.wav", describes("a"), converts("a", 20)});
    for (const char* name : {"b", "c", "d"})
        cancelled.push_back({std::string("in/") + name + ".wav", describes(name),
                             "touch %D/started-" + std::string(name) + "\noutput half\nerr " +
                                 progressLine + "\nhang\n"});
    all.push_back({"CancelWhileTwoRun",
                   cancelled,
                   "out",
                   {"out/a.wav", "started-b"},
                   "started-c",
                   {"a.wav"},
                   ""});

    // The same input twice, into its own folder: each output takes a "NEW_" more.
    const File a{"in/a.wav", describes("a"), converts("a", 200)};
    const File b{"in/b.wav", describes("b"), converts("b", 20)};
    ListCase sameInput{"TheSameInputTwice", {a, a, b}, "in", {}, {}, {}, ""};
    sameInput.expectedOutputs = {"NEW_NEW_a.wav", "NEW_a.wav", "NEW_b.wav", "a.wav", "b.wav"};
    sameInput.expectedMessage = "The process completed successfully";
    all.push_back(sameInput);

    // Two inputs of one name: the first in the list gets the name, though it finishes last.
    all.push_back({"TwoInputsOfOneName",
                   {{"x/a.wav", describes("xa"), converts("xa", 300)},
                    {"y/a.wav", describes("ya"), converts("ya", 20)}},
                   "out",
                   {},
                   {},
                   {"NEW_a.wav", "a.wav"},
                   "The process completed successfully"});
    // The second input is the first one's output: it is there only once the first is in place.
    // With several at once its probe fails at first, and counts only when run again alone; the
    // files after it go on once it succeeds.
    all.push_back({"AnInputThatAnEarlierFileWrites",
                   {{"in/a.wav", describes("a"), converts("a", 200)},
                    {"out/a.wav", "needinput\n" + describes("a2"), converts("a2", 20)},
                    {"in/c.wav", describes("c"), converts("c", 20)}},
                   "out",
                   {},
                   {},
                   {"NEW_a.wav", "a.wav", "c.wav"},
                   "The process completed successfully"});
    // The second output's path is too long for the system, though its temporary file's is not:
    // placing it fails while the third runs beside it, is tried again alone, and fails for good.
    const std::string longName(200, 'b');
    all.push_back({"AnOutputPathTooLong",
                   {{"in/a.wav", describes("a"), converts("a", 20)},
                    {"in/" + longName + ".wav", describes("b"), converts("b", 20)},
                    {"in/c.wav", describes("c"), converts("c", 400)}},
                   deepFolder,
                   {},
                   {},
                   {"a.wav"},
                   "Pre-process error! Conversion failed"});
    return all;
}

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class SeveralAtOnce : public testing::TestWithParam<ListCase>
{
};

} // namespace

TEST_P(SeveralAtOnce, EndsAsOneAtATimeWhateverTheJobs)
{
    const ListCase& c = GetParam();
    const Outcome sequential = runList(c, 1);
    std::vector<std::string> names;
    for (const auto& [name, content] : sequential.outputs)
        names.push_back(name);
    EXPECT_EQ(names, c.expectedOutputs) << sequential;
    ASSERT_LE(sequential.messages.size(), 1u);
    if (c.expectedMessage.empty()) {
        EXPECT_TRUE(sequential.messages.empty()) << sequential;
    } else {
        ASSERT_EQ(sequential.messages.size(), 1u);
        EXPECT_NE(sequential.messages[0].find(c.expectedMessage), std::string::npos) << sequential;
    }
    for (const auto& [name, content] : sequential.outputs)
        EXPECT_TRUE(content.starts_with("made from") || content.starts_with("input")) << name;

    for (const int jobs : {2, 4}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        EXPECT_EQ(runList(c, jobs), sequential);
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, SeveralAtOnce, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SeveralAtOnceDialog, ShowsTheEarliestUnfinishedFileAndEveryStartedFilesShare)
{
    Windows w;
    const std::string dir = w.dir.path().toStdString();
    FakeEncoder fake("exit 3\n");
    // Six seconds each. The first waits for the test after its first second; the second is done
    // at its third second and waits for its turn to be placed; the third waits at its third.
    const auto clock = [](int s) {
        return "err size=     256kB time=00:00:0" + std::to_string(s) +
               ".00 bitrate=1405.5kbits/s speed= 125x    \\r\n";
    };
    const std::map<std::string, std::string> conversions = {
        {"a", clock(1) + "touch " + dir + "/started-a\nwaitfile " + dir + "/go-a\n"},
        {"b", clock(3) + "touch " + dir + "/started-b\n"},
        {"c", clock(3) + "touch " + dir + "/started-c\nwaitfile " + dir + "/go-c\n"},
    };
    for (const auto& [name, script] : conversions) {
        const std::string path = w.path(name + ".wav");
        std::ofstream(path) << "input\n";
        std::ofstream(path + ".probe-script") << describes(name);
        std::ofstream(path + ".convert-script") << script << "output made from " << name << "\n";
        w.add(path);
    }
    const std::string out = w.path("out");
    fs::create_directory(out);
    w.main.radio_begin->setChecked(true); // one encoder run a file, as the scripts play it
    w.progress.setJobs(3);

    struct Seen {
        QString label2, label1;
        int gauge = -1, fileindex = -1;
    };
    std::vector<Seen> seen;
    // Each step waits (at most ten seconds) for what the dialog must show, notes it and lets the
    // next file go on.
    const std::vector<std::pair<std::function<bool()>, std::string>> steps = {
        {[&] {
             return fs::exists(dir + "/started-a") && fs::exists(dir + "/started-b") &&
                    fs::exists(dir + "/started-c") && w.progress.Gauge1->value() == 39;
         },
         "/go-a"},
        {[&] { return w.progress.Label2->text().endsWith("c.wav"); }, "/go-c"},
    };
    std::size_t step = 0;
    QElapsedTimer waited;
    waited.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (step == steps.size())
            return;
        const bool shown = steps[step].first();
        if (!shown && waited.elapsed() < 10000)
            return;
        seen.push_back({w.progress.Label2->text(), w.progress.Label1->text(),
                        w.progress.Gauge1->value(), w.progress.fileindex});
        std::ofstream(dir + steps[step].second);
        ++step;
        waited.restart();
    });
    watch.start(5);
    w.process(out);

    ASSERT_EQ(seen.size(), 2u);
    // Every file has started: the dialog is on the first, at its clock; the gauge holds
    // round((17 + 50 + 50) / 3) of the three started files.
    EXPECT_EQ(seen[0].label2.toStdString(), w.path("a.wav"));
    EXPECT_EQ(seen[0].label1, "Process 00:00:01.00 ......");
    EXPECT_EQ(seen[0].fileindex, 0);
    EXPECT_EQ(seen[0].gauge, 39);
    // The first two in place: the third, at its own clock; two thirds done and half of one.
    EXPECT_EQ(seen[1].label2.toStdString(), w.path("c.wav"));
    EXPECT_EQ(seen[1].label1, "Process 00:00:03.00 ......");
    EXPECT_EQ(seen[1].fileindex, 2);
    EXPECT_EQ(seen[1].gauge, 83);
    EXPECT_EQ(w.count(velmora::test::completed), 1);
    EXPECT_EQ(w.progress.Gauge1->value(), 83) << "the last progress line was the third file's";
}

TEST(SeveralAtOnceRealEncoder, SixFilesThreeAtATime)
{
    Windows w;
    // Lengths that differ, so that the files finish out of order and each output tells its input;
    // the last has the first one's name in another folder.
    const std::vector<std::pair<std::string, double>> files = {
        {"in/one.wav", 30},  {"in/two.wav", 10},  {"in/three.wav", 25},
        {"in/four.wav", 15}, {"in/five.wav", 20}, {"other/one.wav", 35},
    };
    for (const auto& [name, seconds] : files) {
        fs::create_directories(fs::path(w.path(name)).parent_path());
        ASSERT_TRUE(velmora::test::makeAudio(w.path(name), "sine=frequency=440", seconds));
        w.add(w.path(name));
    }
    const std::string out = w.path("out");
    fs::create_directory(out);
    w.main.radio_end2->setChecked(true); // one second of silence added at the end
    w.main.cbk_audioformatconverting->setChecked(true);
    w.main.cb_audioformat->setCurrentText("*.MP3");
    w.progress.setJobs(3);

    const int children = velmora::test::childProcessCount();
    const int encoders = velmora::test::encoderProcessCount();
    int most = 0;
    QTimer count;
    QObject::connect(&count, &QTimer::timeout, [&] {
        most = std::max(most, velmora::test::encoderProcessCount() - encoders);
    });
    count.start(10);
    w.process(out);
    count.stop();

    EXPECT_EQ(w.count(velmora::test::completed), 1);
    EXPECT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(most, 3) << "three encoders at once, never more";
    EXPECT_EQ(velmora::test::childProcessCount(), children) << "an encoder outlived the batch";
    const std::map<std::string, double> expected = {
        {"one.mp3", 31},  {"two.mp3", 11},  {"three.mp3", 26},
        {"four.mp3", 16}, {"five.mp3", 21}, {"NEW_one.mp3", 36},
    };
    std::map<std::string, double> found;
    for (const auto& entry : fs::directory_iterator(out))
        found[entry.path().filename().string()] =
            velmora::test::decodedSeconds(entry.path().string());
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [name, seconds] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(found.contains(name));
        EXPECT_NEAR(found[name], seconds, 0.1);
    }
    EXPECT_EQ(w.main.batchFfinfo().filename, w.path("other/one.wav"));
    EXPECT_EQ(w.main.batchFfinfo().duration.text, "00:00:35.00");
    EXPECT_TRUE(w.main.edit1().text().contains("other/one.wav"));
}

TEST(SeveralAtOnceRealEncoder, EndTrimsAtOnceCutWhereOneAtATimeCuts)
{
    // The end trims analyse each file on a pipe of their own before converting it; several at once
    // run those analyses side by side, in worker threads.
    struct Input {
        std::string name;
        QString tone; // where the sound is
        int rate;
        double seconds;
    };
    const std::vector<Input> files = {
        {"a.wav", "between(t,1,4)", 44100, 6},
        {"b.wav", "between(t,0.5,2)", 48000, 5},
        {"c.wav", "between(t,2,7)", 22050, 9},
        {"d.wav", "between(t,0,3)", 44100, 4},
    };
    std::map<std::string, double> lengths[2];
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        Windows w;
        for (const Input& f : files) {
            ASSERT_TRUE(velmora::test::makeAudio(
                w.path(f.name),
                QStringLiteral("aevalsrc=exprs='%1*0.5*sin(2*PI*440*t)':s=%2")
                    .arg(f.tone)
                    .arg(f.rate),
                f.seconds));
            w.add(w.path(f.name));
        }
        const std::string out = w.path("out");
        fs::create_directory(out);
        w.main.radio_beginend->setChecked(true);
        w.progress.setJobs(jobs);
        w.process(out);
        EXPECT_EQ(w.count(velmora::test::completed), 1);
        for (const auto& entry : fs::directory_iterator(out))
            lengths[jobs > 1][entry.path().filename().string()] =
                velmora::test::decodedSeconds(entry.path().string());
    }
    EXPECT_EQ(lengths[0].size(), files.size());
    EXPECT_EQ(lengths[1], lengths[0]);
    EXPECT_NEAR(lengths[0]["a.wav"], 3.0, 0.05) << "the silence at both ends is gone";
}
