#include "batch/trash.h"

#include <gio/gio.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora
{

namespace
{

bool sameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The top of the file system that holds `folder` (a path without links): its highest ancestor on
// the same device, which is where GIO looks for a drive's trash.
std::string mountPointOf(std::string folder, dev_t device)
{
    while (folder != "/") {
        const auto slash = folder.rfind('/');
        const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
        struct stat st;
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

// The entry of `<trash>/files` that is the file: GIO reports no name, but a rename keeps the
// inode. The directory's inode numbers narrow the search; a full pass covers file systems whose
// directory entries do not carry them.
std::string findInTrash(const std::string& trash, const struct stat& file)
{
    const std::string files = trash + "/files";
    DIR* dir = ::opendir(files.c_str());
    if (dir == nullptr)
        return {};
    std::string found;
    for (int pass = 0; pass < 2 && found.empty(); ++pass) {
        ::rewinddir(dir);
        while (const dirent* entry = ::readdir(dir)) {
            if (pass == 0 && entry->d_ino != file.st_ino)
                continue;
            struct stat st;
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                sameEntry(st, file)) {
                found = files + "/" + entry->d_name;
                break;
            }
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

std::string homeTrash()
{
    return joined(g_get_user_data_dir(), "Trash");
}

std::string trashInfoPath(const std::string& trashPath)
{
    const auto slash = trashPath.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    const auto filesAt = trashPath.rfind('/', slash - 1);
    if (filesAt == std::string::npos)
        return {};
    return trashPath.substr(0, filesAt) + "/info/" + trashPath.substr(slash + 1) + ".trashinfo";
}

TrashMove moveToTrash(const std::string& path)
{
    struct stat entry;
    if (::lstat(path.c_str(), &entry) != 0 || !(S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode)))
        return {};

    // GIO resolves ".." by the letters of a path; with the folder's real path it cannot name
    // another file than the one the system would.
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folderName = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folderName.c_str(), nullptr),
                                                           &std::free);
    if (real == nullptr)
        return {};
    const std::string folder = real.get();
    const std::string file = joined(folder, name);
    struct stat again, folderStat, homeStat;
    if (::lstat(file.c_str(), &again) != 0 || !sameEntry(again, entry) ||
        ::stat(folder.c_str(), &folderStat) != 0 || ::stat(g_get_home_dir(), &homeStat) != 0)
        return {};

    // GIO's own test: the folder's device against the home's. The home's trash is made below the
    // data folder, with every missing parent; only the Trash folder itself may be new.
    const bool onHome = folderStat.st_dev == homeStat.st_dev;
    const std::string dataFolder = g_get_user_data_dir();
    struct stat dataStat;
    if (onHome && (!dataFolder.starts_with('/') || ::stat(dataFolder.c_str(), &dataStat) != 0 ||
                   !S_ISDIR(dataStat.st_mode)))
        return {};

    // The local file system's own GFile, so that no VFS module stands between.
    GFile* gfile = g_vfs_get_file_for_path(g_vfs_get_local(), file.c_str());
    GError* error = nullptr;
    const bool trashed = g_file_trash(gfile, nullptr, &error);
    g_clear_error(&error);
    g_object_unref(gfile);
    if (!trashed)
        return {};

    TrashMove move{true, {}};
    if (onHome) {
        move.trashPath = findInTrash(homeTrash(), entry);
    } else {
        const std::string top = mountPointOf(folder, folderStat.st_dev);
        const std::string uid = std::to_string(::geteuid());
        for (const std::string& trash :
             {joined(top, ".Trash/" + uid), joined(top, ".Trash-" + uid)})
            if (move.trashPath.empty())
                move.trashPath = findInTrash(trash, entry);
    }
    return move;
}

} // namespace velmora
