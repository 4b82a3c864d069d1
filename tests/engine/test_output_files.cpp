// No output replaces a file of the batch, a finished output takes its name only after success, and
// a file that had the name goes to the trash: the rules on their own, then a batch with the real
// ffmpeg over the cases where files used to be lost.
#include "batch/batch_report.h"
#include "batch/output_files.h"
#include "batch/trash.h"
#include "rules/encoder_error.h"
#include "rules/field_texts.h"
#include "tests/support/audio_files.h"
#include "tests/support/case_name.h"
#include "tests/support/processes.h"
#include "tests/support/recording_report.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace velmora;

namespace
{

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& text)
{
    // Writes the bytes exactly, replacing any content. The unnamed stream closes at the end of the
    // statement, so the file is complete before the next line reads or moves it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A short stand-in for a file's content, so that a failure does not print megabytes.
std::string digest(const std::string& content)
{
    // Texts under 64 bytes are shown as they are, so "master" stays "master". A 100000-byte file
    // shows as "100000 bytes, hash " followed by std::hash of its content. Equal contents give
    // equal digests within one run, which is all the comparisons here need.
    return content.size() < 64 ? content
                               : std::to_string(content.size()) + " bytes, hash " +
                                     std::to_string(std::hash<std::string>{}(content));
}

// GLib reads the home and the data folder once per process: point them at a folder of the tests,
// beside the tests' own folders (so on their file system), before anything asks.
struct ProcessHome {
    std::string path;
    ProcessHome()
    {
        // mkdtemp replaces XXXXXX with a fresh name and creates the folder; without it no test can
        // run, hence the abort. .local/share is made so the trash folder's parent exists.
        // XDG_DATA_HOME is removed so the data folder follows HOME.
        std::string pattern = (fs::temp_directory_path() / "velmora-home-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
        fs::create_directories(path + "/.local/share");
        ::setenv("HOME", path.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    // Removes the whole home, trash included, when the program exits. Errors are ignored, since
    // nothing can report them then.
    ~ProcessHome()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};
// A namespace-level object, so HOME is set during static initialisation, before main and before
// any test reaches GLib.
const ProcessHome processHome;

// The desktop's trash of the tests, empty at the start and the end of each test that uses it.
class TrashOverride
{
public:
    // If homeTrash() names another folder, GLib fixed its home before this process set it, and
    // every trash check below would look in the wrong place. clear() removes whatever an earlier
    // test left.
    TrashOverride() : trash_(processHome.path + "/.local/share/Trash")
    {
        EXPECT_EQ(homeTrash(), trash_) << "GLib read the home before the tests set it";
        clear();
    }
    // Clearing again at the end keeps a later test from seeing this test's trash. Copying is
    // deleted so that a single object does each clear.
    ~TrashOverride() { clear(); }
    TrashOverride(const TrashOverride&) = delete;
    TrashOverride& operator=(const TrashOverride&) = delete;

    const std::string& folder() const { return trash_; }

    // The trashed files' names and contents.
    std::map<std::string, std::string> contents() const
    {
        // Trashed items sit in the files subfolder under their names. A link is shown as its
        // target rather than read through, so a link trashed as a name differs from its target's
        // content. A trash that was never made gives an empty map, the same as when nothing was
        // trashed.
        std::map<std::string, std::string> all;
        if (fs::exists(trash_ + "/files"))
            for (const auto& entry : fs::directory_iterator(trash_ + "/files"))
                all[entry.path().filename().string()] =
                    entry.is_symlink() ? "link to " + fs::read_symlink(entry.path()).string()
                                       : digest(test::readFile(entry.path().string()));
        return all;
    }

private:
    void clear() const
    {
        // remove_all with an error code, so a trash that was never made is not an error. It also
        // removes the plain file that one test puts at the trash's path.
        std::error_code ignored;
        fs::remove_all(trash_, ignored);
    }

    std::string trash_;
};

// Lists the names of the folder's direct entries only, sorted by the set, without . and ..;
// subfolders appear as names and are not entered.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

// output is the encoder's printed text; line is the reason errorLine should find, or empty when
// none should be found.
struct ErrorLineCase {
    const char* name;
    std::string output;
    std::string line;
};

class ErrorLines : public testing::TestWithParam<ErrorLineCase>
{
};

TEST_P(ErrorLines, TheEncodersOwnReasonIsFoundAmongItsLastLines)
{
    // The rows show how the reason is chosen. In the full-disk output the last reason, "Error
    // closing file", wins over the earlier ones, and "Conversion failed!" does not count as one.
    // Trailing spaces are cut, as in "Error initializing output stream 0:1 --". A reason followed
    // by nine more lines is too far back and gives "".
    EXPECT_EQ(errorLine(GetParam().output), GetParam().line);
}

// What Debian's ffmpeg prints in each case (trimmed to the lines that matter).
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLines,
    testing::ValuesIn(std::vector<ErrorLineCase>{
        {"read-only folder",
         "  Stream #0:0: Audio: pcm_s16le, 44100 Hz, mono, s16, 705 kb/s\n"
         "out/.velmora-0123456789abcdef.wav: Read-only file system\n",
         "out/.velmora-0123456789abcdef.wav: Read-only file system"},
        {"full disk",
         "size=       4kB time=00:00:00.04 bitrate= 719.0kbits/s speed=N/A    "
         "av_interleaved_write_frame(): No space left on device\n"
         "Error writing trailer of full/x.wav: No space left on device\n"
         "size=     100kB time=00:00:02.97 bitrate= 275.6kbits/s speed=3.5e+03x    \n"
         "video:0kB audio:256kB subtitle:0kB other streams:0kB global headers:0kB muxing "
         "overhead: unknown\n"
         "Error closing file full/x.wav: No space left on device\n"
         "Conversion failed!\n",
         "Error closing file full/x.wav: No space left on device"},
        {"unreadable input", "  libpostproc    56.  6.100 / 56.  6.100\nu.wav: Permission denied\n",
         "u.wav: Permission denied"},
        {"not audio", "b.wav: Invalid data found when processing input\n",
         "b.wav: Invalid data found when processing input"},
        {"encoder refuses the stream",
         "[ipod @ 0x55d0] Could not find tag for codec h264 in stream #0, codec not currently "
         "supported in container\nCould not write header for output file #0 (incorrect codec "
         "parameters ?): Invalid argument\nError initializing output stream 0:1 -- \n"
         "Conversion failed!\n",
         "Error initializing output stream 0:1 --"},
        {"a description without an error",
         "  Duration: N/A, bitrate: N/A\n"
         "At least one output file must be specified\n",
         ""},
        {"an error too far back is not the reason",
         "x: Permission denied\n1\n2\n3\n4\n5\n6\n7\n8\nConversion failed!\n", ""},
        {"nothing", "", ""},
    }),
    test::caseName<ErrorLineCase>);

TEST(OutputTail, KeepsOnlyTheEndOfALongOutput)
{
    // 10000 adds of ten bytes make 100000 bytes plus the final line, more than limit. The text is
    // cut to exactly limit, and the cut is at the front, since the newest bytes still end it.
    // errorLine still finds the reason even though the tail may begin inside a chunk.
    OutputTail tail;
    for (int i = 0; i < 10000; ++i)
        tail.add("0123456789");
    tail.add("\nx.wav: Permission denied\n");
    EXPECT_EQ(tail.text().size(), OutputTail::limit);
    EXPECT_TRUE(tail.text().ends_with("0123456789\nx.wav: Permission denied\n"));
    EXPECT_EQ(errorLine(tail.text()), "x.wav: Permission denied");
}

TEST(OutputFiles, TheTemporaryNameIsFreshHiddenAndKeepsTheExtension)
{
    // Two calls for one target differ, so two runs for the same target get their own temporary
    // files. The name sits in the target's folder, is hidden, keeps the extension with its case,
    // and has a 16-character middle. For "/o.x/noextension" the search starts two past the last
    // slash, skipping the hidden name's leading dot, so the dot in the folder name o.x is not
    // taken for an extension.
    const std::string a = temporaryOutputPath("/music/out/Talk.take.MP3");
    const std::string b = temporaryOutputPath("/music/out/Talk.take.MP3");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.starts_with("/music/out/.velmora-")) << a;
    EXPECT_TRUE(a.ends_with(".MP3")) << a;
    EXPECT_EQ(a.size(), std::string("/music/out/.velmora-0123456789abcdef.MP3").size());
    const std::string bare = temporaryOutputPath("/o.x/noextension");
    EXPECT_EQ(bare.find('.', bare.rfind('/') + 2), std::string::npos) << bare;
}

TEST(OutputFiles, TheBatchKnowsItsFilesByIdentity)
{
    // holds compares files, not spellings. A doubled slash and a link to in.wav both name the
    // listed file, an unlisted file does not, and a listed file that does not exist matches
    // nothing, not even its own path. addOutput claims a path the batch writes, and deleting the
    // file does not drop the claim.
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    write(d + "/in.wav", "in");
    write(d + "/other.wav", "other");
    fs::create_symlink(d + "/in.wav", d + "/link.wav");
    BatchFiles files({d + "/in.wav", d + "/missing.wav"});
    EXPECT_TRUE(files.holds(d + "/in.wav"));
    EXPECT_TRUE(files.holds(d + "//in.wav"));
    EXPECT_TRUE(files.holds(d + "/link.wav"));
    EXPECT_FALSE(files.holds(d + "/other.wav"));
    EXPECT_FALSE(files.holds(d + "/missing.wav"));

    files.addOutput(d + "/other.wav");
    EXPECT_TRUE(files.holds(d + "/other.wav"));
    fs::remove(d + "/other.wav");
    EXPECT_TRUE(files.holds(d + "/other.wav")) << "a written output stays claimed";
}

TEST(OutputFiles, PlacementTakesAFreeNameAndTrashesAnUnlistedFile)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    TrashOverride trash;
    // none protects no file. The first placement moves t1 onto the free name a.wav and reports
    // nothing trashed. The second finds a.wav, which is not a batch file, moves it into the trash
    // under its name, reports where it went, then puts t2's content under a.wav.
    const BatchFiles none;

    write(d + "/t1", "new one");
    Placement free = placeOutput(d + "/t1", d + "/a.wav", none);
    EXPECT_EQ(free.path, d + "/a.wav");
    EXPECT_EQ(free.trashed, "");
    EXPECT_EQ(test::readFile(d + "/a.wav"), "new one");
    EXPECT_FALSE(fs::exists(d + "/t1"));

    write(d + "/t2", "new two");
    Placement replacing = placeOutput(d + "/t2", d + "/a.wav", none);
    EXPECT_EQ(replacing.path, d + "/a.wav");
    EXPECT_EQ(replacing.trashed, d + "/a.wav");
    EXPECT_EQ(replacing.trashPath, trash.folder() + "/files/a.wav");
    EXPECT_EQ(test::readFile(d + "/a.wav"), "new two");
    EXPECT_EQ(trash.contents(), (std::map<std::string, std::string>{{"a.wav", "new one"}}));
}

// Killed outright with the earlier file in the trash and the output not yet under its name: the
// janitor gives the output its name, so both files are still there.
TEST(OutputFiles, AProgramKilledBetweenTheTrashAndTheNameLosesNeither)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    TrashOverride trash;
    write(d + "/a.wav", "earlier");
    write(d + "/.velmora-1.wav", "new");

    QProcess program;
    // The helper program gets the temporary file and the target and is expected to crash partway
    // through placing; 20000 ms bounds the wait.
    program.start(VELMORA_PLACE_AND_DIE, {QString::fromStdString(d + "/.velmora-1.wav"),
                                          QString::fromStdString(d + "/a.wav")});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "it did not die where it should";

    // The name is checked by polling, since a.wav is expected to reappear only after the program
    // has died.
    EXPECT_TRUE(test::eventually([&] { return fs::exists(d + "/a.wav"); }));
    EXPECT_EQ(test::readFile(d + "/a.wav"), "new");
    EXPECT_FALSE(fs::exists(d + "/.velmora-1.wav"));
    EXPECT_EQ(trash.contents(), (std::map<std::string, std::string>{{"a.wav", "earlier"}}));
}

TEST(OutputFiles, ALinkIsReplacedAsANameAndItsTargetIsNeverWritten)
{
    // a.wav is a link to master.wav, and placement treats the link itself as the file in the way.
    // Afterwards a.wav is a plain file with the new content, master.wav is untouched, and the
    // trash holds the link, which contents() shows as "link to" its target.
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    TrashOverride trash;
    write(d + "/master.wav", "master");
    fs::create_symlink(d + "/master.wav", d + "/a.wav");
    write(d + "/t", "new");
    const Placement placement = placeOutput(d + "/t", d + "/a.wav", BatchFiles{});
    EXPECT_EQ(placement.path, d + "/a.wav");
    EXPECT_FALSE(fs::is_symlink(d + "/a.wav"));
    EXPECT_EQ(test::readFile(d + "/a.wav"), "new");
    EXPECT_EQ(test::readFile(d + "/master.wav"), "master");
    EXPECT_EQ(trash.contents(),
              (std::map<std::string, std::string>{{"a.wav", "link to " + d + "/master.wav"}}));
}

TEST(OutputFiles, WithoutATrashTheOutputTakesAFreeNewName)
{
    // With the trash blocked, a.wav cannot be moved aside, so it keeps "old" and nothing is
    // reported trashed. The output takes a NEW_ prefixed name; NEW_a.wav is taken too, so the
    // prefix repeats and gives NEW_NEW_a.wav.
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    TrashOverride trash;
    // The trash cannot be made: a plain file holds its name.
    write(trash.folder(), "");
    write(d + "/a.wav", "old");
    write(d + "/NEW_a.wav", "older");
    write(d + "/t", "new");
    const Placement placement = placeOutput(d + "/t", d + "/a.wav", BatchFiles{});
    EXPECT_EQ(placement.path, d + "/NEW_NEW_a.wav");
    EXPECT_EQ(placement.trashed, "");
    EXPECT_EQ(test::readFile(d + "/a.wav"), "old");
    EXPECT_EQ(test::readFile(d + "/NEW_a.wav"), "older");
    EXPECT_EQ(test::readFile(d + "/NEW_NEW_a.wav"), "new");
}

TEST(OutputFiles, ANameThatCannotBeTakenGivesTheSystemsReasonAndKeepsTheTemporaryFile)
{
    // A name of 300 characters plus .wav is longer than one path component may be on common file
    // systems, so placing fails with ENAMETOOLONG. No path is reported, error holds the system's
    // code, and t is left in place.
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    write(d + "/t", "new");
    const Placement placement =
        placeOutput(d + "/t", d + "/" + std::string(300, 'n') + ".wav", BatchFiles{});
    EXPECT_EQ(placement.path, "");
    EXPECT_EQ(placement.error, ENAMETOOLONG);
    EXPECT_TRUE(fs::exists(d + "/t"));
}

// The cases in which a batch used to destroy files. Every file is a tone of its own length, so an
// output's length tells which input it came from.
struct BatchCase {
    const char* name;
    std::map<std::string, double> files;        // relative path: seconds of tone
    std::map<std::string, std::string> links;   // relative path: link target (relative)
    std::vector<std::string> listed;            // in list order
    std::string format;                         // empty: no format change
    std::string out;                            // relative output folder
    std::map<std::string, double> outputs;      // relative path: seconds expected
    std::map<std::string, std::string> trashed; // name in the trash: relative original
};

// Each case one file at a time and two at once: the outcome is the same.
class BatchCases : public testing::TestWithParam<std::tuple<BatchCase, int>>
{
};

TEST_P(BatchCases, NoInputChangesAndEveryOutputHasItsOwnName)
{
    // Runs a real batch with one or two jobs, then checks four things: the inputs are unchanged,
    // each output's length, the trash's contents, and that the output folder holds nothing extra.
    const BatchCase& c = std::get<0>(GetParam());
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    TrashOverride trash;
    std::map<std::string, std::string> before; // every file's content before the batch
    for (const auto& [file, seconds] : c.files) {
        fs::create_directories(fs::path(root + file).parent_path());
        // The tone's pitch grows with its length, 1.0 s at 400 Hz and 1.6 s at 460 Hz, so the
        // inputs differ in content as well as length. Each input's bytes are kept to show later
        // that it was not changed.
        ASSERT_TRUE(test::makeAudio(
            root + file, QString("sine=frequency=%1").arg(300 + 100 * seconds), seconds));
        before[file] = test::readFile(root + file);
    }
    // Links are made after the files, so their targets already exist.
    for (const auto& [link, target] : c.links) {
        fs::create_directories(fs::path(root + link).parent_path());
        fs::create_symlink(root + target, root + link);
    }
    BatchOrder order;
    for (const std::string& file : c.listed)
        order.items.push_back({root + file, {}, {}});
    FieldTexts settings = test::oneRunSettings();
    // The format is changed only when the case names one. The output folder is created first,
    // since in some cases no input lies in it.
    if (!c.format.empty()) {
        settings.convertFormat = true;
        settings.format = c.format;
    }
    fs::create_directories(root + c.out);
    settings.outputFolder = root + c.out;
    order.settings = settingsOf(settings);
    // 1 or 2, from the Combine below.
    order.jobs = std::get<1>(GetParam());

    test::RecordingReport report;
    report.run(std::move(order));

    // A batch that did not complete stops the test here, with the report's failure text.
    ASSERT_TRUE(report.completed()) << report.failureText();
    // Every input is checked byte for byte through digest, except one the case lists as trashed,
    // whose name now holds an output.
    for (const auto& [file, content] : before) {
        const bool replaced = std::any_of(c.trashed.begin(), c.trashed.end(),
                                          [&](const auto& t) { return t.second == file; });
        if (!replaced) {
            EXPECT_EQ(digest(test::readFile(root + file)), digest(content)) << file << " changed";
        }
    }
    // Lengths within 0.08 s show which input an output came from. The table expects 1.05 s for a
    // 1.0 s MP3 written as WAV.
    for (const auto& [file, seconds] : c.outputs)
        EXPECT_NEAR(test::decodedSeconds(root + file), seconds, 0.08) << file;
    // A trashed link is expected as "link to" its target under root, matching contents(); any
    // other trashed file as the digest of its content before the batch.
    std::map<std::string, std::string> expectedTrash;
    for (const auto& [name, original] : c.trashed)
        expectedTrash[name] = c.links.count(original) ? "link to " + root + c.links.at(original)
                                                      : digest(before.at(original));
    EXPECT_EQ(trash.contents(), expectedTrash);

    // Nothing else in the output folder: no temporary file, no output under another name.
    std::set<std::string> expected;
    // Relative paths are compared, so only files and links directly in the out folder count, plus
    // every expected output's name. Anything else, such as a hidden temporary file, fails the
    // check.
    for (const auto& [file, seconds] : c.files)
        if (fs::path(file).parent_path() == fs::path(c.out))
            expected.insert(fs::path(file).filename().string());
    for (const auto& [link, target] : c.links)
        if (fs::path(link).parent_path() == fs::path(c.out))
            expected.insert(fs::path(link).filename().string());
    for (const auto& [file, seconds] : c.outputs)
        expected.insert(fs::path(file).filename().string());
    EXPECT_EQ(namesIn(root + c.out), expected);
}

// Each case runs at one job and at two. Worked example, case A: song.mp3 as WAV would be
// d/song.wav, a listed input, so it takes NEW_song.wav; song.wav's own output then finds that name
// held by the batch and takes NEW_NEW_song.wav. In case C song.wav is unlisted, so it goes to the
// trash. In case K a.WAV and a.wav both become out/a.wav, so the second output gets NEW_a.wav.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchCases,
    testing::Combine(
        testing::ValuesIn(std::vector<BatchCase>{
            {"A: two listed inputs, one output name of the other",
             {{"d/song.mp3", 1.0}, {"d/song.wav", 1.6}},
             {},
             {"d/song.mp3", "d/song.wav"},
             "*.WAV",
             "d",
             {{"d/NEW_song.wav", 1.05}, {"d/NEW_NEW_song.wav", 1.6}},
             {}},
            {"B: the same pair to MP3",
             {{"d/song.mp3", 1.0}, {"d/song.wav", 1.6}},
             {},
             {"d/song.mp3", "d/song.wav"},
             "*.MP3",
             "d",
             {{"d/NEW_song.mp3", 1.0}, {"d/NEW_NEW_song.mp3", 1.6}},
             {}},
            {"C: an unlisted original beside goes to the trash",
             {{"d/song.mp3", 1.0}, {"d/song.wav", 1.6}},
             {},
             {"d/song.mp3"},
             "*.WAV",
             "d",
             {{"d/song.wav", 1.05}},
             {{"song.wav", "d/song.wav"}}},
            {"E: an earlier NEW_ file in the list",
             {{"d/x.wav", 1.0}, {"d/NEW_x.wav", 1.6}},
             {},
             {"d/x.wav", "d/NEW_x.wav"},
             "",
             "d",
             {{"d/NEW_NEW_x.wav", 1.0}, {"d/NEW_NEW_NEW_x.wav", 1.6}},
             {}},
            {"F: a listed file in the output folder is read before anything replaces it",
             {{"in/a.wav", 1.0}, {"out/a.wav", 1.6}},
             {},
             {"in/a.wav", "out/a.wav"},
             "",
             "out",
             {{"out/NEW_a.wav", 1.0}, {"out/NEW_NEW_a.wav", 1.6}},
             {}},
            {"I: a link in the output folder is replaced as a name, never through",
             {{"in/a.wav", 1.0}, {"master/m.wav", 1.6}},
             {{"out/a.wav", "master/m.wav"}},
             {"in/a.wav"},
             "",
             "out",
             {{"out/a.wav", 1.0}},
             {{"a.wav", "out/a.wav"}}},
            {"J: two inputs of one name from two folders",
             {{"in1/take.wav", 1.0}, {"in2/take.wav", 1.6}},
             {},
             {"in1/take.wav", "in2/take.wav"},
             "",
             "out",
             {{"out/take.wav", 1.0}, {"out/NEW_take.wav", 1.6}},
             {}},
            {"K: names that differ in case become one",
             {{"d/a.WAV", 1.0}, {"d/a.wav", 1.6}},
             {},
             {"d/a.WAV", "d/a.wav"},
             "*.WAV",
             "out",
             {{"out/a.wav", 1.0}, {"out/NEW_a.wav", 1.6}},
             {}},
            {"K: three formats of one song converted to one",
             {{"d/song.mp3", 1.0}, {"d/song.flac", 1.6}, {"d/song.m4a", 2.2}},
             {},
             {"d/song.mp3", "d/song.flac", "d/song.m4a"},
             "*.WAV",
             "out",
             {{"out/song.wav", 1.05}, {"out/NEW_song.wav", 1.6}, {"out/NEW_NEW_song.wav", 2.2}},
             {}},
        }),
        testing::Values(1, 2)),
    test::caseNameAndJobs<BatchCase>);
