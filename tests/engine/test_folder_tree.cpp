// Adding a folder with its sub-folders: the walk's order, its links and unreadable folders, the
// outputs' sub-folders and their names, and a batch that keeps the structure.
#include "batch/batch_report.h"
#include "batch/output_files.h"
#include "batch/output_names.h"
#include "inputs/file_list_logic.h"
#include "inputs/folder_tree.h"
#include "rules/field_texts.h"
#include "rules/job_settings.h"
#include "tests/support/audio_files.h"
#include "tests/support/case_name.h"
#include "tests/support/file_tree.h"
#include "tests/support/folder_access.h"
#include "tests/support/recording_report.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <dirent.h>

using namespace velmora;

using velmora::test::canList;
using velmora::test::Tree;
using velmora::test::WithoutReadingOverride;

namespace
{

namespace fs = std::filesystem;

// Pairs each found path, the root's prefix cut off, with its sub-folder, so the expected lists do
// not depend on where the tree lies; every path must start with root.
std::vector<std::pair<std::string, std::string>> found(const TreeScan& scan,
                                                       const std::string& root)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const TreeFile& f : scan.files)
        files.emplace_back(f.path.substr(root.size()), f.subfolder);
    return files;
}

TreeScan scan(const std::string& root)
{
    const std::atomic<bool> cancel{false};
    return scanFolderTree(root, cancel);
}

} // namespace

TEST(FolderTree, EachFoldersFilesComeBeforeItsSubFoldersByName)
{
    // The root's own audio files come first, then each sub-folder with its files before its own
    // sub-folders. Text files and the folder holding only a readme add nothing, and "m.wav" is
    // walked as a folder.
    Tree t;
    for (const char* name :
         {"b.mp3", "A.wav", ".hidden.flac", "notes.txt", "z/c.wav", "z/a.WAV", "Y/d.ogg",
          "Y/deep/e.mp3", "Y/deep/f.txt", "Y/a.mp3", "m.wav/g.wav", "empty/readme", "x.mp3"})
        t.file(name);

    const TreeScan s = scan(t.root);

    // The sub-folders come as m.wav, Y, z, so the capital Y does not sort before lower-case names
    // here, while Y's own files come before Y/deep.
    const std::vector<std::pair<std::string, std::string>> expected{
        {".hidden.flac", ""},     {"A.wav", ""},    {"b.mp3", ""},    {"x.mp3", ""},
        {"m.wav/g.wav", "m.wav"}, {"Y/a.mp3", "Y"}, {"Y/d.ogg", "Y"}, {"Y/deep/e.mp3", "Y/deep"},
        {"z/a.WAV", "z"},         {"z/c.wav", "z"}};
    EXPECT_EQ(found(s, t.root), expected);
    EXPECT_TRUE(s.unreadable.empty());
    EXPECT_FALSE(s.cancelled);
    // The chosen folder's own files are exactly what the folder button adds.
    std::vector<std::string> own;
    for (const TreeFile& f : s.files)
        if (f.subfolder.empty())
            own.push_back(f.path);
    // The root's own files, in the same order, are what folderScanPaths gives for the root, whose
    // path already ends in a slash.
    EXPECT_EQ(own, folderScanPaths(t.root));
}

TEST(FolderTree, ALoopOfLinksEndsAndEveryFolderIsWalkedOnce)
{
    Tree t;
    t.file("a/one.wav");
    t.file("b/two.wav");
    QTemporaryDir outside;
    std::ofstream(outside.filePath(QStringLiteral("three.wav")).toStdString()) << "x";
    // Three links lead back to folders already walked and one leads outside; only the outside one
    // adds files, under its link name "c". The broken link is listed as a root file by its name
    // alone.
    fs::create_directory_symlink(t.root, t.root + "a/back");        // to the chosen folder
    fs::create_directory_symlink(t.root + "a", t.root + "b/again"); // to a folder met before
    fs::create_directory_symlink(t.root + "b", t.root + "b/self");  // to itself
    fs::create_directory_symlink(outside.path().toStdString(), t.root + "c"); // elsewhere
    fs::create_symlink(t.root + "gone", t.root + "dangling.wav");

    const TreeScan s = scan(t.root);

    const std::vector<std::pair<std::string, std::string>> expected{
        {"dangling.wav", ""}, {"a/one.wav", "a"}, {"b/two.wav", "b"}, {"c/three.wav", "c"}};
    EXPECT_EQ(found(s, t.root), expected);
    EXPECT_TRUE(s.unreadable.empty());
}

TEST(FolderTree, VisitedFoldersKnowAFolderByIdentity)
{
    Tree t;
    t.folder("a");
    fs::create_directory_symlink(t.root + "a", t.root + "link");
    // enter is true only the first time it meets a folder: the link and the "./" path lead to "a"
    // again, and a missing path or a plain file is never entered.
    VisitedFolders visited;
    EXPECT_TRUE(visited.enter(t.root + "a"));
    EXPECT_FALSE(visited.enter(t.root + "link/"));
    EXPECT_FALSE(visited.enter(t.root + "./a"));
    EXPECT_FALSE(visited.enter(t.root + "missing"));
    EXPECT_FALSE(visited.enter(t.file("plain.wav")));
    EXPECT_TRUE(visited.enter(t.root));
}

TEST(FolderTree, AnUnreadableFolderIsNamedAndTheRestIsWalked)
{
    Tree t;
    t.file("a/one.wav");
    t.file("locked/hidden.wav");
    t.file("z/two.wav");
    const std::string locked = t.root + "locked/";
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    TreeScan s;
    {
        // Run as root, the permissions alone would not keep the folder shut.
        const WithoutReadingOverride lowered;
        if (canList(locked)) {
            ::chmod(locked.c_str(), 0700);
            GTEST_SKIP() << "a folder without permissions can still be read here";
        }
        s = scan(t.root);
    }
    ::chmod(locked.c_str(), 0700);

    const std::vector<std::pair<std::string, std::string>> expected{{"a/one.wav", "a"},
                                                                    {"z/two.wav", "z"}};
    EXPECT_EQ(found(s, t.root), expected);
    // The locked folder is named once, with its trailing slash; its file is just missing, and z is
    // still walked.
    EXPECT_EQ(s.unreadable, std::vector<std::string>{locked});
}

TEST(FolderTree, ACancelledWalkStopsBeforeTheNextFolder)
{
    Tree t;
    t.file("a.wav");
    t.file("sub/b.wav");
    // Cancelled from the start: the root's own file is still listed, but the walk stops before
    // sub/ and reports the cancel.
    const std::atomic<bool> cancel{true};
    const TreeScan s = scanFolderTree(t.root, cancel);
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(found(s, t.root), (std::vector<std::pair<std::string, std::string>>{{"a.wav", ""}}));
}

TEST(FolderTree, TheUnreadableFoldersMessage)
{
    EXPECT_EQ(unreadableFoldersText({"/m/a/"}), "This folder could not be read:\n/m/a/");
    // The second argument limits the paths shown: of four, two are listed and the other 4 - 2 = 2
    // are counted; with exactly two there is no tail.
    EXPECT_EQ(unreadableFoldersText({"/a/", "/b/", "/c/", "/d/"}, 2),
              "4 folders could not be read:\n/a/\n/b/\n... and 2 more");
    EXPECT_EQ(unreadableFoldersText({"/a/", "/b/"}, 2), "2 folders could not be read:\n/a/\n/b/");
}

TEST(OutputFolder, TheSubFolderGoesBelowTheOutputFolder)
{
    struct Case {
        const char* name;
        std::string outputfolder, subfolder, folder;
    };
    // The sub-folder is joined part by part: empty parts and every "." or ".." are dropped, so
    // "../B/./.." gives "/o/B" and nothing climbs above the output folder.
    const Case cases[] = {
        {"none", "/o", "", "/o"},
        {"one", "/o", "B", "/o/B"},
        {"two", "/o", "B/C", "/o/B/C"},
        {"doubled and trailing slashes", "/o", "B//C/", "/o/B/C"},
        {"dots dropped", "/o", "../B/./..", "/o/B"},
        {"only dots", "/o", "..", "/o"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outputFolderOf(c.outputfolder, c.subfolder), c.folder) << c.name;
    EXPECT_EQ(joinSubfolder("", "B"), "B");
    EXPECT_EQ(joinSubfolder("B", "C"), "B/C");
}

TEST(OutputFolder, OutputPathsKeepTheSubFolderAndItsNewRule)
{
    Tree t;
    // The input lies in A/B with sub-folder B, as walking folder A would record it.
    const std::string input = t.file("A/B/c.wav");
    struct Case {
        const char* name;
        std::string folder;
        bool converting;
        std::string path;
    };
    // Into the chosen folder itself, the output would name its input: "NEW_" in its sub-folder.
    const Case cases[] = {
        {"elsewhere", t.root + "out", false, t.root + "out/B/c.wav"},
        {"format change", t.root + "out", true, t.root + "out/B/c.mp3"},
        {"onto its input", t.root + "A", false, t.root + "A/B/NEW_c.wav"},
        {"onto its input, slash", t.root + "A/", false, t.root + "A//B/NEW_c.wav"},
        {"beside its input in another format", t.root + "A", true, t.root + "A/B/c.mp3"},
    };
    for (const Case& c : cases) {
        FieldTexts s;
        s.outputFolder = c.folder;
        s.convertFormat = c.converting;
        s.format = "*.MP3";
        // Only the output folder and format change per row; the name stays unless the output would
        // be the input itself, and "A/" keeps its doubled slash.
        const OutputPlace place = outputPlaceOf(input, "B", settingsOf(s));
        EXPECT_EQ(outputPath(place), c.path) << c.name;
        // The encoder writes beside the output, on its file system, so that placing is a rename.
        const std::string temporary = temporaryPathFor(place);
        // The expected path's folder, up to its last slash; the temporary file must start with it
        // and hold no further slash, so it sits in that folder itself.
        const std::string folder = c.path.substr(0, c.path.rfind('/') + 1);
        EXPECT_EQ(temporary.substr(0, folder.size()), folder) << c.name;
        EXPECT_EQ(temporary.find('/', folder.size()), std::string::npos) << c.name;
    }
    // An output named by another file of the batch in its sub-folder takes "NEW_" as well.
    const std::string taken = t.file("out/B/c.wav");
    // Another file of the batch lies where the output would go, so the output takes the prefix
    // though it would not be its own input.
    BatchFiles files({taken});
    FieldTexts s;
    s.outputFolder = t.root + "out";
    EXPECT_EQ(outputPath(outputPlaceOf(input, "B", settingsOf(s)), &files),
              t.root + "out/B/NEW_c.wav");
}

TEST(OutputFolder, PlacingMakesTheMissingFoldersOnly)
{
    Tree t;
    const std::string out = t.folder("out").substr(0, t.root.size() + 3);
    std::string failed;
    // Returns 0 when the folder exists afterwards, whether made now or before, and an errno value
    // otherwise.
    EXPECT_EQ(makeFoldersBelow(out, out + "/B/C", failed), 0);
    EXPECT_TRUE(fs::is_directory(out + "/B/C"));
    EXPECT_EQ(makeFoldersBelow(out, out + "/B/C", failed), 0) << "made already";
    EXPECT_EQ(makeFoldersBelow(out, out, failed), 0);

    t.file("out/file");
    // A plain file in the way gives ENOTDIR, is named in failed, and nothing is made below it.
    EXPECT_EQ(makeFoldersBelow(out, out + "/file/D", failed), ENOTDIR);
    EXPECT_EQ(failed, out + "/file");
    EXPECT_FALSE(fs::exists(out + "/file/D"));

    // A link to a folder does as a folder.
    fs::create_directory_symlink(out + "/B", out + "/L");
    // Folders made through the link land in its target, B.
    EXPECT_EQ(makeFoldersBelow(out, out + "/L/E", failed), 0);
    EXPECT_TRUE(fs::is_directory(out + "/B/E"));
}

namespace
{

// The parameter is the job count given to order.jobs.
class FolderTreeBatch : public testing::TestWithParam<int>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Jobs, FolderTreeBatch, testing::Values(1, 2), test::jobsName);

TEST_P(FolderTreeBatch, OutputsKeepTheStructureOfTheAddedFolder)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/A/";
    const std::string out = dir.path().toStdString() + "/out";
    fs::create_directories(root + "B/C");
    fs::create_directory(out);
    struct Input {
        std::string relative;
        double seconds;
    };
    const Input inputs[] = {{"top.wav", 1.0}, {"B/mid.wav", 1.5}, {"B/C/low.wav", 2.0}};
    for (const Input& in : inputs)
        ASSERT_TRUE(test::makeAudio(root + in.relative, "sine=frequency=440", in.seconds));
    // A sub-folder that is there already is used as it is.
    fs::create_directories(out + "/B");
    // The files as adding the folder with its sub-folders lists them.
    BatchOrder order;
    // Each item takes the walked file's path and sub-folder; the third member stays empty.
    for (const TreeFile& file : scan(root).files)
        order.items.push_back({file.path, file.subfolder, {}});
    ASSERT_EQ(order.items.size(), 3u);
    FieldTexts settings;
    settings.mode = Mode::padEnd; // one second of silence added at the end
    settings.outputFolder = out;
    order.settings = settingsOf(settings);
    order.jobs = GetParam();
    // Captures by reference and rewrites the output folder and the order's settings, so each call
    // runs the same files into a new folder.
    const auto process = [&order, &settings](const std::string& folder) {
        settings.outputFolder = folder;
        order.settings = settingsOf(settings);
        test::RecordingReport report;
        report.run(order);
        return report;
    };

    const test::RecordingReport intoOut = process(out);

    EXPECT_TRUE(intoOut.completed()) << intoOut.failureText();
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.relative);
        // Each output is its input plus the second added: 1 s becomes 2, 1.5 becomes 2.5, 2
        // becomes 3.
        EXPECT_NEAR(test::decodedSeconds(out + "/" + in.relative), in.seconds + 1.0, 0.1);
    }
    // Nothing else: no temporary file left, no folder more.
    std::vector<std::string> everything;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        everything.push_back(entry.path().string().substr(out.size()));
    // The directory walk's order is unspecified, so the list is sorted before comparing.
    std::sort(everything.begin(), everything.end());
    EXPECT_EQ(everything,
              (std::vector<std::string>{"/B", "/B/C", "/B/C/low.wav", "/B/mid.wav", "/top.wav"}));

    // Into the chosen folder itself: each output beside its input, with "NEW_".
    const test::RecordingReport intoRoot = process(root.substr(0, root.size() - 1));
    EXPECT_TRUE(intoRoot.completed()) << intoRoot.failureText();
    for (const char* output : {"NEW_top.wav", "B/NEW_mid.wav", "B/C/NEW_low.wav"})
        EXPECT_TRUE(fs::is_regular_file(root + output)) << output;
    EXPECT_NEAR(test::decodedSeconds(root + "B/C/low.wav"), 2.0, 0.1) << "the input is untouched";
}
