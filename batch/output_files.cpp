#include "batch/output_files.h"

#include "encoder/janitor.h"

#include "batch/trash.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora
{

namespace
{

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

int result(int returned)
{
    return returned == 0 ? 0 : errno;
}

// Renames without ever replacing what is at `to`. Returns 0 or the system's error number.
int renameNoReplace(const std::string& from, const std::string& to, const NamingCalls& calls)
{
    int error =
        calls.renameNoReplace
            ? calls.renameNoReplace(from, to)
            : result(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
    if (error != EINVAL && error != ENOSYS)
        return error;
    // A file system without the flag: a hard link fails on an existing name as well.
    error = calls.link ? calls.link(from, to) : result(::link(from.c_str(), to.c_str()));
    if (error == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP)
        return error;
    // Nor hard links (FAT, some network shares): test, then rename.
    if (exists(to))
        return EEXIST;
    return calls.rename ? calls.rename(from, to) : result(::rename(from.c_str(), to.c_str()));
}

// The placing failed: the file that the trash took goes back under its name, and the trash
// forgets it.
void putBack(Placement& placement)
{
    if (placement.trashPath.empty()) {
        placement.putBackError = ENOENT;
        return;
    }
    placement.putBackError = renameNoReplace(placement.trashPath, placement.trashed, {});
    if (placement.putBackError != 0)
        return;
    ::unlink(trashInfoPath(placement.trashPath).c_str());
    placement.trashed.clear();
    placement.trashPath.clear();
}

} // namespace

BatchFiles::BatchFiles(const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs)
        add(input);
}

void BatchFiles::add(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        identities_.emplace(st.st_dev, st.st_ino);
}

void BatchFiles::addOutput(const std::string& path)
{
    add(path);
    outputs_.insert(path);
}

bool BatchFiles::holds(const std::string& path) const
{
    if (outputs_.count(path) != 0)
        return true;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && identities_.count({st.st_dev, st.st_ino}) != 0;
}

int makeFoldersBelow(const std::string& base, const std::string& folder, std::string& failed)
{
    if (folder.compare(0, base.size(), base) != 0)
        return EINVAL;
    std::size_t end = base.size();
    while (end < folder.size()) {
        end = folder.find('/', end + 1);
        if (end == std::string::npos)
            end = folder.size();
        const std::string step = folder.substr(0, end);
        if (::mkdir(step.c_str(), 0777) == 0)
            continue;
        int error = errno;
        struct stat st;
        // A folder there already (or a link to one) will do; another thread may have made it.
        if (error == EEXIST) {
            if (::stat(step.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            error = ENOTDIR;
        }
        failed = step;
        return error;
    }
    return 0;
}

std::string withNewPrefix(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto nameAt = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameAt) + "NEW_" + path.substr(nameAt);
}

TemporaryOutput::TemporaryOutput(std::string path) : path_(std::move(path))
{
    janitor::watchFile(path_);
}

void TemporaryOutput::remove() const
{
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        janitor::releaseFile(path_);
    }
}

void TemporaryOutput::release()
{
    if (!path_.empty())
        janitor::releaseFile(path_);
    path_.clear();
}

std::string temporaryOutputPath(const std::string& outputPath)
{
    const auto slash = outputPath.rfind('/');
    const auto nameAt = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = outputPath.rfind('.');
    const std::string extension =
        dot == std::string::npos || dot < nameAt ? std::string() : outputPath.substr(dot);
    char random[17];
    std::snprintf(random, sizeof random, "%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    return outputPath.substr(0, nameAt) + ".velmora-" + random + extension;
}

Placement placeOutput(const std::string& temporaryPath, const std::string& outputPath,
                      const BatchFiles& files, const NamingCalls& calls)
{
    Placement placement;
    std::string path = outputPath;
    // Between the trash and the name, a program killed outright leaves the janitor to finish.
    struct Guard {
        const std::string& temporary;
        std::string output;
        ~Guard()
        {
            if (!output.empty())
                janitor::releasePlacing(temporary, output);
        }
    } guard{temporaryPath, {}};
    if (exists(path)) {
        const bool batchFile = files.holds(path);
        if (!batchFile) {
            guard.output = path;
            janitor::watchPlacing(temporaryPath, path);
        }
        const TrashMove move = batchFile ? TrashMove{} : moveToTrash(path);
        if (move.moved) {
            placement.trashed = path;
            placement.trashPath = move.trashPath;
        } else {
            path = withNewPrefix(path);
        }
    }
    // Each round lengthens the name, so the system's limit on a name ends it.
    for (;;) {
        while (exists(path) || files.holds(path))
            path = withNewPrefix(path);
        const int error = renameNoReplace(temporaryPath, path, calls);
        if (error == 0) {
            placement.path = path;
            return placement;
        }
        if (error != EEXIST) {
            placement.error = error;
            if (!placement.trashed.empty())
                putBack(placement);
            return placement;
        }
        // Appeared since we looked: leave it alone and take the next name.
    }
}

std::string placementFailure(const Placement& placement, const std::string& outputPath)
{
    std::string text = outputPath + ": " + ::strerrordesc_np(placement.error);
    if (!placement.trashed.empty()) {
        text += "; the earlier file of that name could not be put back (";
        text += ::strerrordesc_np(placement.putBackError);
        text += ") and is in the trash";
        if (!placement.trashPath.empty())
            text += " as " + placement.trashPath;
    }
    return text;
}

} // namespace velmora
