// An output takes the name of an earlier file through the trash, in the conditions where that used
// to hang, litter or lose the file. Each case places the output in a child process, as a user who
// is not root (root ignores the permission bits that several cases are about), with a home of its
// own in the test's folder; the child has a few seconds, after which it counts as hung. The
// whole test folder (the child's working folder included) is compared before and after: nothing
// may appear outside the trash and the output folder.
#include "batch/output_files.h"
#include "batch/trash.h"
#include "tests/support/audio_files.h"
#include "tests/support/case_name.h"
#include "tests/support/mount.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;

namespace
{

namespace fs = std::filesystem;

// The user the cases run as when the tests run as root.
constexpr uid_t nobody = 65534;
// Placing one file takes milliseconds; a child still running after this hangs.
constexpr auto patience = std::chrono::seconds(8);

bool isRoot()
{
    return ::geteuid() == 0;
}

uid_t caseUser()
{
    return isRoot() ? nobody : ::geteuid();
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The Path line of a trashinfo file: the name's bytes with all but a few escaped.
std::string uriEscaped(const std::string& path)
{
    std::string escaped;
    for (const unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::strchr("-._~/", c) != nullptr) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += "0123456789ABCDEF"[c >> 4];
            escaped += "0123456789ABCDEF"[c & 15];
        }
    }
    return escaped;
}

// Every entry below the folders, by path, with its kind.
std::map<std::string, char> snapshot(const std::vector<std::string>& folders)
{
    std::map<std::string, char> all;
    for (const std::string& folder : folders)
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const fs::file_type type = entry.symlink_status().type();
            all[entry.path().string()] = type == fs::file_type::directory ? 'd'
                                         : type == fs::file_type::regular ? 'f'
                                         : type == fs::file_type::symlink ? 'l'
                                         : type == fs::file_type::fifo    ? 'p'
                                                                          : '?';
        }
    return all;
}

// What a folder holds: names and contents, "<folder>" and "<fifo>" for those.
std::map<std::string, std::string> contentsOf(const std::string& folder)
{
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::file_type type = entry.symlink_status().type();
        all[entry.path().filename().string()] = type == fs::file_type::directory ? "<folder>"
                                                : type == fs::file_type::fifo
                                                    ? "<fifo>"
                                                    : test::readFile(entry.path().string());
    }
    return all;
}

// How a child ended: within its time or not, and what it reported.
struct ChildEnd {
    bool finished = false;
    int status = 0;
    std::string report;
};

// Runs `work` in a child process as the cases' user and collects what it returns; a child that
// has not ended within `patience` is killed.
ChildEnd runAsUser(const std::function<std::string()>& work)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        ::close(pipe[0]);
        if (isRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 ||
                         ::setuid(nobody) != 0 || ::geteuid() != nobody))
            ::_exit(3);
        std::string report;
        try {
            report = work();
        } catch (...) {
            ::_exit(4);
        }
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(pipe[1], report.data() + done, report.size() - done);
            if (n <= 0)
                ::_exit(5);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    ChildEnd end;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now())
            .count();
    };
    bool eof = false;
    while (!eof && left() > 0) {
        pollfd ready{pipe[0], POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n > 0)
            end.report.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            eof = true;
    }
    ::close(pipe[0]);
    while (::waitpid(pid, &end.status, WNOHANG) == 0) {
        if (left() <= 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &end.status, 0);
            return end;
        }
        ::usleep(5000);
    }
    end.finished = eof;
    return end;
}

// A fresh folder, removed with everything in it. (Qt's temporary folder cannot remove a name
// that is not UTF-8.)
class Folder
{
public:
    explicit Folder(const std::string& parent)
    {
        std::string pattern = parent + "/velmora-trash-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

using test::Mount;

// Where the output folder is: on the home's file system, on a tmpfs (which GIO does not trash
// on), or on a drive of its own that takes a `.Trash-<uid>` folder.
enum class Drive { home, tmpfs, ownDrive };

// A case's folders. The output folder holds the old file and the finished temporary file.
struct Folders {
    std::string root, home, data, cwd, out, trash, temporary;
    std::vector<std::string> watched; // compared before and after
};

using Call = NamingCalls::Call;

// A call that fails as given; before it, something else takes the name "x.wav", which must stay.
Call takenMeanwhile(int error)
{
    return [error](const std::string&, const std::string& to) {
        struct stat st;
        if (to.ends_with("/x.wav") && ::lstat(to.c_str(), &st) != 0)
            write(to, "newcomer");
        return error;
    };
}

Call failing(int error)
{
    return [error](const std::string&, const std::string&) { return error; };
}

NamingCalls namingCalls(Call renameNoReplace, Call link = {})
{
    NamingCalls c;
    c.renameNoReplace = std::move(renameNoReplace);
    c.link = std::move(link);
    return c;
}

struct TrashCase {
    const char* name;
    Drive drive = Drive::home;
    bool dataFolder = true; // the home has its ~/.local/share
    std::function<void(const Folders&)> prepare = {};
    std::vector<std::string> locked = {}; // below the data folder: read-only, root's when root
    NamingCalls calls = {};
    std::string file = "x.wav";
    // Afterwards:
    bool trashed = false;                        // the old file is in the trash
    std::map<std::string, std::string> out = {}; // the output folder's names and contents
    int error = 0;
};

void PrintTo(const TrashCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string temporaryName = ".velmora-0123456789abcdef.wav";

class TrashCases : public testing::TestWithParam<TrashCase>
{
};

TEST_P(TrashCases, NoHangNoLitterAndTheNameAsPromised)
{
    const TrashCase& c = GetParam();
    const Folder root(fs::temp_directory_path().string());
    ASSERT_FALSE(root.path().empty());
    Folders f;
    f.root = root.path();
    f.home = f.root + "/home";
    f.data = f.home + "/.local/share";
    f.cwd = f.root + "/cwd";
    f.watched = {f.root};
    fs::create_directories(c.dataFolder ? f.data : f.home);
    fs::create_directories(f.cwd);

    std::optional<Mount> mount;
    std::optional<Folder> shm;
    std::string drive = f.root;
    if (c.drive != Drive::home) {
        drive = f.root + "/mnt";
        fs::create_directory(drive);
        if (isRoot())
            mount.emplace(drive, c.drive == Drive::tmpfs ? "tmpfs" : "ramfs", "mode=0755");
        if (!mount || !mount->mounted()) {
            struct statfs fsInfo;
            if (c.drive == Drive::ownDrive || ::statfs("/dev/shm", &fsInfo) != 0 ||
                fsInfo.f_type != TMPFS_MAGIC)
                GTEST_SKIP()
                    << "no second file system of that kind: it takes mounting one, as root";
            shm.emplace("/dev/shm");
            ASSERT_FALSE(shm->path().empty());
            drive = shm->path();
            f.watched.push_back(drive);
        }
    }
    f.out = drive + "/out";
    f.trash = c.drive == Drive::home       ? f.data + "/Trash"
              : c.drive == Drive::ownDrive ? drive + "/.Trash-" + std::to_string(caseUser())
                                           : std::string();
    f.temporary = f.out + "/" + temporaryName;
    fs::create_directory(f.out);
    write(f.out + "/" + c.file, "old");
    write(f.temporary, "new");
    if (c.prepare)
        c.prepare(f);
    if (isRoot()) {
        for (const std::string& top : f.watched) {
            ASSERT_EQ(::lchown(top.c_str(), nobody, nobody), 0);
            for (const auto& entry : fs::recursive_directory_iterator(top))
                ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
        }
    }
    for (const std::string& path : c.locked) {
        ASSERT_EQ(::chmod((f.data + "/" + path).c_str(), 0555), 0);
        if (isRoot()) {
            ASSERT_EQ(::lchown((f.data + "/" + path).c_str(), 0, 0), 0);
        }
    }
    // Without root the test folder must be writable again to go.
    struct Unlock {
        const Folders& f;
        const std::vector<std::string>& locked;
        ~Unlock()
        {
            for (const std::string& path : locked)
                ::chmod((f.data + "/" + path).c_str(), 0755);
        }
    } unlock{f, c.locked};

    const std::string output = f.out + "/" + c.file;
    const std::map<std::string, char> before = snapshot(f.watched);
    const ChildEnd end = runAsUser([&] {
        // GLib reads the home once per process; this child is the first to ask.
        ::setenv("HOME", f.home.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        if (homeTrash() != f.data + "/Trash")
            return std::string("GLib's data folder is " + homeTrash());
        if (::chdir(f.cwd.c_str()) != 0)
            return std::string("cannot enter ") + f.cwd;
        const Placement placement = placeOutput(f.temporary, output, BatchFiles{}, c.calls);
        const std::string failure =
            placement.path.empty() ? placementFailure(placement, output) : std::string();
        return std::string("placed") + '\0' + placement.path + '\0' +
               std::to_string(placement.error) + '\0' + placement.trashed + '\0' +
               placement.trashPath + '\0' + failure;
    });
    ASSERT_TRUE(end.finished) << "the placing hung (killed after " << patience.count() << " s)";
    ASSERT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0)
        << "the child ended with status " << end.status;
    std::vector<std::string> report;
    for (std::size_t at = 0; at <= end.report.size();) {
        const std::size_t zero = std::min(end.report.find('\0', at), end.report.size());
        report.push_back(end.report.substr(at, zero - at));
        at = zero + 1;
    }
    ASSERT_EQ(report.size(), 6u) << end.report;
    ASSERT_EQ(report[0], "placed");
    const std::string& path = report[1];
    const int error = std::stoi(report[2]);
    const std::string& trashed = report[3];
    const std::string& trashPath = report[4];
    const std::string& failure = report[5];

    // The output's name, and the output folder, as the README says.
    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_EQ(contentsOf(f.out), c.out);
    if (c.error == 0) {
        EXPECT_EQ(test::readFile(path), "new");
        EXPECT_EQ(failure, "");
    } else {
        EXPECT_EQ(path, "");
        EXPECT_EQ(failure, output + ": " + ::strerrordesc_np(c.error) +
                               (c.trashed ? "; the earlier file of that name could not be put "
                                            "back (File exists) and is in the trash as " +
                                                trashPath
                                          : std::string()));
    }

    // The old file in the trash, with the record the file manager restores it from; or nowhere
    // in it.
    if (c.trashed) {
        EXPECT_EQ(trashed, output);
        EXPECT_EQ(fs::path(trashPath).parent_path().string(), f.trash + "/files");
        EXPECT_EQ(test::readFile(trashPath), "old");
        const std::string original =
            c.drive == Drive::home
                ? fs::canonical(f.out).string() + "/" + c.file // absolute in the home's trash
                : "out/" + c.file;                             // from the drive's top elsewhere
        EXPECT_NE(
            test::readFile(trashInfoPath(trashPath)).find("\nPath=" + uriEscaped(original) + "\n"),
            std::string::npos)
            << test::readFile(trashInfoPath(trashPath));
    } else {
        EXPECT_EQ(trashed, "");
        EXPECT_EQ(trashPath, "");
    }

    // Nothing new but the trash's own folders, the trashed file and its record, and the output;
    // nothing gone but what the output or the trash took.
    const std::map<std::string, char> after = snapshot(f.watched);
    for (const auto& [entry, kind] : after) {
        if (before.count(entry) != 0)
            continue;
        const bool inTrash = !f.trash.empty() && entry.starts_with(f.trash) &&
                             (entry.size() == f.trash.size() || entry[f.trash.size()] == '/');
        const bool allowed =
            entry == path ||
            (inTrash && (kind == 'd' ||
                         (c.trashed && (entry == trashPath || entry == trashInfoPath(trashPath)))));
        EXPECT_TRUE(allowed) << "appeared: " << entry;
    }
    for (const auto& [entry, kind] : before) {
        if (after.count(entry) != 0)
            continue;
        const bool allowed =
            (entry == f.temporary && !path.empty()) || (entry == output && c.trashed);
        EXPECT_TRUE(allowed) << "went: " << entry;
    }
}

const std::map<std::string, std::string> oldStaysOutputTakesNew = {{"x.wav", "old"},
                                                                   {"NEW_x.wav", "new"}};
const std::map<std::string, std::string> outputTookTheName = {{"x.wav", "new"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, TrashCases,
    testing::ValuesIn(std::vector<TrashCase>{
        {.name = "a data folder without a trash: the trash is made there and takes the old file",
         .trashed = true,
         .out = outputTookTheName},
        {.name = "Trash/info read-only, as a file manager run by root leaves it",
         .prepare =
             [](const Folders& f) {
                 fs::create_directories(f.trash + "/files");
                 fs::create_directories(f.trash + "/info");
                 // GIO tries the next name when the first record exists.
                 write(f.trash + "/info/x.wav.trashinfo", "[Trash Info]\n");
             },
         .locked = {"Trash/info"},
         .out = oldStaysOutputTakesNew},
        {.name = "Trash/files read-only",
         .prepare =
             [](const Folders& f) {
                 fs::create_directories(f.trash + "/files");
                 fs::create_directories(f.trash + "/info");
             },
         .locked = {"Trash/files"},
         .out = oldStaysOutputTakesNew},
        {.name = "Trash a plain file",
         .prepare = [](const Folders& f) { write(f.trash, ""); },
         .out = oldStaysOutputTakesNew},
        {.name = "no data folder at all", .dataFolder = false, .out = oldStaysOutputTakesNew},
        {.name = "the output on a tmpfs, where GIO keeps no trash",
         .drive = Drive::tmpfs,
         .out = oldStaysOutputTakesNew},
        {.name = "the output on a drive of its own: its .Trash-uid takes the old file",
         .drive = Drive::ownDrive,
         .trashed = true,
         .out = outputTookTheName},
        {.name = "a folder under the output's name stays",
         .prepare =
             [](const Folders& f) {
                 fs::remove(f.out + "/x.wav");
                 fs::create_directory(f.out + "/x.wav");
                 write(f.out + "/x.wav/inside.wav", "inside");
             },
         .out = {{"x.wav", "<folder>"}, {"NEW_x.wav", "new"}}},
        {.name = "a fifo under the output's name stays",
         .prepare =
             [](const Folders& f) {
                 fs::remove(f.out + "/x.wav");
                 ASSERT_EQ(::mkfifo((f.out + "/x.wav").c_str(), 0644), 0);
             },
         .out = {{"x.wav", "<fifo>"}, {"NEW_x.wav", "new"}}},
        {.name = "a name whose bytes are not UTF-8",
         .file = "take-\xe9\xff.wav",
         .trashed = true,
         .out = {{"take-\xe9\xff.wav", "new"}}},
        {.name = "no RENAME_NOREPLACE: a hard link gives the name",
         .calls = namingCalls(failing(EINVAL)),
         .trashed = true,
         .out = outputTookTheName},
        {.name = "no RENAME_NOREPLACE, and the name taken meanwhile: NEW_",
         .calls = namingCalls(takenMeanwhile(EINVAL)),
         .trashed = true,
         .out = {{"x.wav", "newcomer"}, {"NEW_x.wav", "new"}}},
        {.name = "no hard links either: test, then rename",
         .calls = namingCalls(failing(EINVAL), failing(EPERM)),
         .trashed = true,
         .out = outputTookTheName},
        {.name = "no hard links, and the name taken meanwhile: NEW_",
         .calls = namingCalls(failing(EINVAL), takenMeanwhile(EPERM)),
         .trashed = true,
         .out = {{"x.wav", "newcomer"}, {"NEW_x.wav", "new"}}},
        {.name = "the name cannot be taken after the trash took the old file: it goes back",
         .calls = namingCalls(failing(EIO)),
         .out = {{"x.wav", "old"}, {temporaryName, "new"}},
         .error = EIO},
        {.name = "the same on a drive of its own",
         .drive = Drive::ownDrive,
         .calls = namingCalls(failing(EIO)),
         .out = {{"x.wav", "old"}, {temporaryName, "new"}},
         .error = EIO},
        {.name = "the name cannot be taken and is taken meanwhile: the old file stays in the trash",
         .calls = namingCalls(takenMeanwhile(EIO)),
         .trashed = true,
         .out = {{"x.wav", "newcomer"}, {temporaryName, "new"}},
         .error = EIO},
    }),
    test::caseName<TrashCase>);

} // namespace
