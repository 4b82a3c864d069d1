#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora
{

// "1,024 KB": the size in kilobytes, rounded half to even, grouped by three with ",".
std::string sizeText(std::uint64_t bytes);

// The text from the last "." after the last "/", "." included; empty when there is none.
std::string_view extensionOf(std::string_view path);

// True when the path's upper-cased extension is not empty and occurs anywhere in AudioExtList.
bool extensionAccepted(std::string_view path);

// The pieces of a ";"-separated list, without the empty piece behind a final ";".
std::vector<std::string> splitExtList(std::string_view list);

// "N Files", also for one.
std::string totalFilesText(int rows);

// The folder text as the folder scan uses it: trimmed, and ending with "/".
std::string folderWithSeparator(std::string_view folder);

// The folder that the folder button scans, ending with "/". A chosen path that names a folder is
// kept whole, since a folder's name may end in a blank; only one that does not is trimmed.
std::string folderToScan(std::string_view chosen, bool chosenIsFolder);

// The size of a regular file, read without blocking and without opening anything else.
struct FileSize {
    bool ok = false;
    std::uint64_t bytes = 0;
    std::string reason; // the system's text when !ok
};
FileSize readFileSize(const std::string& path);

// "Cannot open file "<path>". <reason>"
std::string cannotOpenText(const std::string& path, const std::string& reason);

// One folder's entries as a folder scan takes them, hidden ones included, each list sorted by name
// as the listing of the original platform yields them: the files (full paths) that pass the
// extension test, and the names of the sub-folders (links to folders included).
struct FolderEntries {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    int error = 0; // the system's error number when the folder could not be listed (whole)
};
FolderEntries folderEntries(const std::string& folder); // `folder` ends with "/"

// The paths of a folder scan, in the order they are added: the files of folderEntries, without
// sub-folders.
std::vector<std::string> folderScanPaths(const std::string& folder);

// What the names given on the command line add to the list, in their order: a folder's files as
// the folder button adds them (folderScanPaths), a file as a drop takes it (only with an accepted
// extension); a relative name is taken from `currentFolder`. The names that do not exist are kept
// for one message.
struct OpenedNames {
    std::vector<std::string> files;
    std::vector<std::string> missing;
};
OpenedNames openedNames(const std::vector<std::string>& names, const std::string& currentFolder);

// The one message naming what could not be opened: at most `shown` names, one a line, and how
// many more there are.
std::string missingNamesText(const std::vector<std::string>& names, std::size_t shown = 20);

} // namespace velmora

#include <stdexcept>

namespace velmora
{

// A file of the list cannot be opened to read its size; what() is the message to show.
class FileOpenError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmora
