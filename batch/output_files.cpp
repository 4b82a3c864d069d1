#include "batch/output_files.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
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

// Renames without ever replacing what is at `to`. Returns 0 or the system's error number.
int renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails on an existing name as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    // Nor hard links (FAT, some network shares): test, then rename.
    if (exists(to))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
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

std::string withNewPrefix(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto nameAt = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameAt) + "NEW_" + path.substr(nameAt);
}

void TemporaryOutput::remove() const
{
    if (!path_.empty())
        ::unlink(path_.c_str());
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

bool moveToTrash(const std::string& path)
{
    // Qt takes names as text; a name that is not valid in the local encoding would come back as
    // another name, and another file could go to the trash in its place.
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    if (QFile::encodeName(name).toStdString() != path)
        return false;
    QFile file(name);
    if (!file.moveToTrash())
        return false;
    // Qt 6.4, when it cannot make the trash, reports success with a file moved to "files/" below
    // the current folder. That is no trash: the file goes back.
    if (!QFileInfo(file.fileName()).isAbsolute()) {
        if (::rename(QFile::encodeName(file.fileName()).constData(), path.c_str()) != 0)
            return true; // it stays where Qt put it, still not destroyed
        return false;
    }
    return true;
}

Placement placeOutput(const std::string& temporaryPath, const std::string& outputPath,
                      const BatchFiles& files)
{
    Placement placement;
    std::string path = outputPath;
    if (exists(path)) {
        if (moveToTrash(path))
            placement.trashed = path;
        else
            path = withNewPrefix(path);
    }
    for (;;) {
        while (exists(path) || files.holds(path))
            path = withNewPrefix(path);
        const int error = renameNoReplace(temporaryPath, path);
        if (error == 0) {
            placement.path = path;
            return placement;
        }
        if (error != EEXIST) {
            placement.error = error;
            return placement;
        }
        // Appeared since we looked: leave it alone and take the next name.
    }
}

} // namespace velmora
