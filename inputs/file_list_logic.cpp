/*
 * Helpers for the input list that turn sizes and counts into shown text and look at the file
 * system without blocking. A folder is listed through folderEntries only. It orders names without
 * a locale, splits sub-folders from files that pass extensionAccepted, and folderScanPaths and
 * openedNames build on it. A folder given on the command line therefore yields the same files, in
 * the same order, as the folder button.
 */
#include "inputs/file_list_logic.h"

#include "rules/product.h"
#include "rules/text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora
{

namespace
{

char upper(char c)
{
    // Only ASCII letters change; bytes of other encodings stay as they are, so the order does not
    // depend on the locale.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string systemReason(int error)
{
    return std::generic_category().message(error);
}

// A name order that needs no locale: ASCII letters compared without case, ties by the bytes.
bool nameBefore(const std::string& a, const std::string& b)
{
    const auto byUpper = [](char x, char y) {
        return static_cast<unsigned char>(upper(x)) < static_cast<unsigned char>(upper(y));
    };
    // Names equal but for case, such as "a.mp3" and "A.mp3", fall to the plain byte order, which
    // puts "A.mp3" first since 'A' sorts before 'a'.
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), byUpper))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), byUpper))
        return false;
    return a < b;
}

} // namespace

std::string sizeText(std::uint64_t bytes)
{
    // Extended precision keeps every 64-bit count exact; nearbyint rounds a half to even.
    const long double kilobytes = std::nearbyint(static_cast<long double>(bytes) / 1024.0L);
    // Example: 1536 bytes is 1.5 KB, which rounds to even 2; 2560 bytes is 2.5 KB, which also
    // rounds to 2.
    const std::string digits = std::to_string(static_cast<std::uint64_t>(kilobytes));
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        text += digits[i];
        const std::size_t following = digits.size() - 1 - i;
        // A comma goes before each group of three digits still to come: "1234567" becomes
        // "1,234,567".
        if (following > 0 && following % 3 == 0)
            text += ',';
    }
    return text + " KB";
}

std::string_view extensionOf(std::string_view path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    const auto slash = path.rfind('/');
    // A dot in a folder name, as in "a.b/file", is not the file's extension.
    if (slash != std::string_view::npos && slash > dot)
        return {};
    return path.substr(dot);
}

bool extensionAccepted(std::string_view path)
{
    std::string extension(extensionOf(path));
    if (extension.empty())
        return false;
    std::transform(extension.begin(), extension.end(), extension.begin(), upper);
    return std::string_view(product::AudioExtList).find(extension) != std::string_view::npos;
}

std::vector<std::string> splitExtList(std::string_view list)
{
    std::vector<std::string> pieces;
    while (!list.empty()) {
        const auto end = list.find(';');
        // Empty pieces between two ";" are kept and only the end of the list stops the loop, so
        // "a;;b" gives "a", "", "b" and "a;" gives just "a".
        pieces.emplace_back(list.substr(0, end));
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return pieces;
}

std::string totalFilesText(int rows)
{
    return std::to_string(rows) + " Files";
}

std::string folderWithSeparator(std::string_view folder)
{
    // An empty folder text becomes "/".
    std::string path(trimControls(folder));
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string folderToScan(std::string_view chosen, bool chosenIsFolder)
{
    if (!chosenIsFolder || chosen.empty())
        return folderWithSeparator(chosen);
    std::string path(chosen);
    if (path.back() != '/')
        path += '/';
    return path;
}

FileSize readFileSize(const std::string& path)
{
    FileSize result;
    // Look before opening: opening a FIFO could block and opening a device could act on it.
    struct stat info {
    };
    // stat follows links, so a link to a regular file counts as that file.
    if (::stat(path.c_str(), &info) != 0) {
        result.reason = systemReason(errno);
        return result;
    }
    if (S_ISDIR(info.st_mode)) {
        result.reason = systemReason(EISDIR);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.reason = "Not a regular file";
        return result;
    }
    // The file may have been replaced since; O_NONBLOCK keeps even a new FIFO from blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.reason = systemReason(errno);
        return result;
    }
    // fstat checks the file that was opened, not whatever the path names by now.
    if (::fstat(fd, &info) != 0)
        result.reason = systemReason(errno);
    else if (!S_ISREG(info.st_mode))
        result.reason = "Not a regular file";
    else {
        result.ok = true;
        result.bytes = static_cast<std::uint64_t>(info.st_size);
    }
    ::close(fd);
    return result;
}

std::string cannotOpenText(const std::string& path, const std::string& reason)
{
    return "Cannot open file \"" + path + "\". " + reason;
}

FolderEntries folderEntries(const std::string& folder)
{
    namespace fs = std::filesystem;
    FolderEntries entries;
    std::vector<std::string> names;
    std::error_code error;
    // Listing stops at the first error; the names read until then are still sorted and split, and
    // `error` tells the caller the list is not whole.
    fs::directory_iterator it(fs::path(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        names.push_back(it->path().filename().native());
    entries.error = error.value();
    std::sort(names.begin(), names.end(), nameBefore);

    for (std::string& name : names) {
        // `folder` must end with "/" for this join to form a path.
        const std::string path = folder + name;
        std::error_code unknown;
        // A name whose path is past the system's limit cannot be looked at: it goes with the
        // folders, for a walk to name it as one that cannot be read.
        if (fs::is_directory(fs::path(path), unknown) || unknown.value() == ENAMETOOLONG)
            entries.folders.push_back(std::move(name));
        else if (extensionAccepted(path))
            entries.files.push_back(path);
    }
    return entries;
}

std::vector<std::string> folderScanPaths(const std::string& folder)
{
    return folderEntries(folder).files;
}

OpenedNames openedNames(const std::vector<std::string>& names, const std::string& currentFolder)
{
    OpenedNames opened;
    for (const std::string& name : names) {
        struct stat st;
        // An empty name is reported as missing before name.front() would be read.
        if (name.empty()) {
            opened.missing.push_back(name);
            continue;
        }
        // The list shows whole paths, as a drop gives them.
        std::string path =
            std::filesystem::path(name.front() == '/' ? name : currentFolder + "/" + name)
                .lexically_normal()
                .string();
        // stat follows links, so a dangling link counts as missing; an existing file whose
        // extension is not accepted is neither added nor reported.
        if (::stat(path.c_str(), &st) != 0) {
            opened.missing.push_back(name);
        } else if (S_ISDIR(st.st_mode)) {
            // folderScanPaths joins names onto this path and needs the "/".
            if (path.back() != '/')
                path += '/';
            const std::vector<std::string> files = folderScanPaths(path);
            opened.files.insert(opened.files.end(), files.begin(), files.end());
        } else if (extensionAccepted(path)) {
            opened.files.push_back(path);
        }
    }
    return opened;
}

std::string missingNamesText(const std::vector<std::string>& names, std::size_t shown)
{
    // One name gets a message without a count; three names with shown = 2 read "3 files or folders
    // do not exist:", two names, then "... and 1 more".
    std::string text = names.size() == 1
                           ? "This file or folder does not exist:"
                           : std::to_string(names.size()) + " files or folders do not exist:";
    for (std::size_t i = 0; i < names.size() && i < shown; ++i)
        text += "\n" + names[i];
    if (names.size() > shown)
        text += "\n... and " + std::to_string(names.size() - shown) + " more";
    return text;
}

} // namespace velmora
