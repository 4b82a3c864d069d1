/*
 * Checks the file-list helpers: the size text, which extensions count as audio, splitting the
 * format list, the count and folder texts, and reading sizes and folder contents from disk. The
 * text helpers are driven by tables of inputs and expected outputs. The FileSizes fixture gives
 * each test its own QTemporaryDir, removed with the fixture, and writes files of exact sizes
 * there, so the disk tests see only what they made.
 */
#include "inputs/file_list_logic.h"
#include "rules/text.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmora;
namespace fs = std::filesystem;

TEST(FileListLogic, SizeTextRoundsHalfToEvenAndGroupsByThree)
{
    // Bytes are divided by 1024 and a half goes to the even neighbour: 1536 is 1.5 and gives 2,
    // 2560 is 2.5 and gives 2, 3584 is 3.5 and gives 4. UINT64_MAX is just under 2^64, so its
    // 1024th rounds up to 2^54.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {511, "0 KB"},
        {512, "0 KB"}, // a tie goes to the even 0
        {513, "1 KB"},
        {1536, "2 KB"},
        {2560, "2 KB"},
        {3584, "4 KB"},
        {1023 * 1024, "1,023 KB"},
        {1048576, "1,024 KB"},
        {123456789, "120,563 KB"},
        {4294967296, "4,194,304 KB"},
        {999999ull * 1024, "999,999 KB"},
        {1000000ull * 1024, "1,000,000 KB"},
        {UINT64_MAX, "18,014,398,509,481,984 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

TEST(FileListLogic, ExtensionTestLooksForTheUpperCasedExtensionInTheList)
{
    // As the rows show, an extension passes when its upper-cased text occurs anywhere in the list,
    // so fragments such as ".MP" or a lone "." pass while ".MP4" and ".3" do not; only the last
    // path component counts.
    const struct {
        const char* path;
        bool accepted;
    } cases[] =
        {
            {"/m/a.mp3", true},      {"/m/b.MP3", true},    {"/m/c.mp", true}, // a fragment of .MP3
            {"/m/x.m4", true},                                                 // of .M4A
            {"/m/x.a", true},                                                  // of .AAC and others
            {"/m/x.fla", true},                                                // of .FLAC
            {"/m/x.Wav", true},      {"/m/x.aiff", true},   {"/m/d.mp4", false},
            {"/m/x.opus", false},    {"/m/x.3", false},     {"/m/e", false},
            {"/m/x.", true},     // "." alone occurs in the list too
            {"/m.wav/e", false}, // the dot belongs to a folder
            {"/m/.wav", true},   // a hidden file's name is its extension
            {"/m/x.wav.txt", false}, {"/m/ä ö.flac", true}, {"", false},
        };
    for (const auto& c : cases)
        EXPECT_EQ(extensionAccepted(c.path), c.accepted) << c.path;
    // extensionOf keeps the dot and takes only the last one in the file's own name; a dot in a
    // folder's name gives no extension.
    EXPECT_EQ(extensionOf("/a.b/c"), "");
    EXPECT_EQ(extensionOf("/a/c.tar.gz"), ".gz");
}

TEST(FileListLogic, TheFormatListHasFifteenItems)
{
    // Adjacent string literals are joined, so "*" and ".RA" make the one item "*.RA". A trailing
    // ';' adds no item, but an empty item between two separators is kept.
    const auto items = splitExtList("*.WAV;*.MP3;*.WMA;*.AAC;*.AC3;*.FLAC;*.M4A;*.MKA;*.MP2;*.OGG;*"
                                    ".RA;*.AIF;*.AIFF;*.AIFC;*.AU;");
    ASSERT_EQ(items.size(), 15u);
    EXPECT_EQ(items.front(), "*.WAV");
    EXPECT_EQ(items.back(), "*.AU");
    EXPECT_EQ(splitExtList("a;;b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(splitExtList("a;b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(splitExtList("").empty());
}

TEST(FileListLogic, CountAndFolderTexts)
{
    // The count text has no singular: 1 gives "1 Files".
    EXPECT_EQ(totalFilesText(0), "0 Files");
    EXPECT_EQ(totalFilesText(1), "1 Files");
    EXPECT_EQ(totalFilesText(10000), "10000 Files");
    // Blanks and control characters are trimmed from both ends, and a slash is added only when
    // none ends the path.
    EXPECT_EQ(folderWithSeparator("/music"), "/music/");
    EXPECT_EQ(folderWithSeparator(" /music/\t\n"), "/music/");
    EXPECT_EQ(folderWithSeparator("/"), "/");
    EXPECT_EQ(trimControls("\x01 a b \x1f"), "a b");
    EXPECT_EQ(cannotOpenText("/a b/c\".wav", "Is a directory"),
              "Cannot open file \"/a b/c\".wav\". Is a directory");
}

TEST(FileListLogic, AChosenFolderIsKeptWholeWhenItNamesAFolder)
{
    // A text naming a folder is kept with its blanks and only given a trailing slash; otherwise it
    // is trimmed first, and an empty text becomes "/".
    const struct {
        const char* chosen;
        bool isFolder;
        const char* scanned;
    } cases[] = {
        {"/music/album ", true, "/music/album /"}, // a folder's name may end in a blank
        {" /music/ album", true, " /music/ album/"},
        {"/music/album/", true, "/music/album/"},
        {"/", true, "/"},
        {"/music/album ", false, "/music/album/"}, // no such folder: trimmed
        {"\t/music\n", false, "/music/"},
        {"", false, "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderToScan(c.chosen, c.isFolder), c.scanned) << c.chosen;
}

class FileSizes : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::string path(const char* name) const { return dir.path().toStdString() + "/" + name; }
    void write(const char* name, std::size_t bytes) const
    {
        // The temporary stream closes at the end of the statement, so the file holds all its bytes
        // before the size is read.
        std::ofstream(path(name), std::ios::binary) << std::string(bytes, 'x');
    }
};

TEST_F(FileSizes, ARegularFileGivesItsSize)
{
    write("a.wav", 1536);
    const FileSize size = readFileSize(path("a.wav"));
    EXPECT_TRUE(size.ok);
    EXPECT_EQ(size.bytes, 1536u);
    EXPECT_TRUE(size.reason.empty());
}

TEST_F(FileSizes, SpecialFilesFailWithoutBlocking)
{
    fs::create_directory(path("folder.wav"));
    // Opening a FIFO for reading waits for a writer, so this case would hang the test if
    // readFileSize opened it.
    ASSERT_EQ(::mkfifo(path("x.wav").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("s.wav");
    // The socket path must fit in sun_path; the zeroed address leaves a terminating zero after the
    // copied bytes.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {path("folder.wav"), "Is a directory"},
        {path("x.wav"), "Not a regular file"},
        {socketPath, "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {path("missing.wav"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        const FileSize size = readFileSize(c.path);
        EXPECT_FALSE(size.ok) << c.path;
        EXPECT_EQ(size.reason, c.reason) << c.path;
    }
    ::close(sock);
}

TEST_F(FileSizes, AnUnreadableFileFailsWithTheSystemsReason)
{
    // Root passes permission checks, so the read would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    write("locked.wav", 10);
    fs::permissions(path("locked.wav"), fs::perms::none);
    const FileSize size = readFileSize(path("locked.wav"));
    EXPECT_FALSE(size.ok);
    EXPECT_EQ(size.reason, "Permission denied");
}

TEST_F(FileSizes, FolderScanTakesAudioFilesOfTheFolderOnly)
{
    // Written out of order; the expected list follows the byte order of the names, '.' before
    // letters, and leaves out "e", "d.mp4", the folder g.wav and the file inside it.
    for (const char* name : {"b.MP3", "e", "a.mp3", "d.mp4", ".f.wav", "c.mp"})
        write(name, 1);
    fs::create_directory(path("g.wav"));
    write("g.wav/h.wav", 1);
    const std::string folder = dir.path().toStdString() + "/";
    EXPECT_EQ(folderScanPaths(folder),
              (std::vector<std::string>{folder + ".f.wav", folder + "a.mp3", folder + "b.MP3",
                                        folder + "c.mp"}));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(folderScanPaths(folder + "missing/").empty());
}
