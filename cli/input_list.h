#pragma once

// The batch's list from velmora-cli's FILE and FOLDER arguments, made as the window makes its
// list from the same files and folders.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace velmora
{

struct InputItem {
    std::string path;      // absolute, as the window's dialogs give it
    std::string subfolder; // with --recursive, the folder below the argument that holds it ("B/C")
};

struct InputList {
    std::vector<InputItem> items;
    // Why the list cannot be made: the arguments that name nothing, a file the window would not
    // take or could not open, a folder that cannot be read. One line each, each starting with
    // "velmora-cli: ", ending in a newline; the caller ends with status 2.
    std::string error;
    // With --recursive, the sub-folders that could not be read, as the window names them
    // (unreadableFoldersText), and the files of the tree that could not be opened (listed all the
    // same, to fail in the batch), ending in a newline. The caller prints it on standard error and
    // goes on.
    std::string warning;
    int skipped = 0; // sub-folders that could not be read: failures of the run

    bool cancelled = false; // `cancel` was set during a folder walk; the list is incomplete
};

// Each argument in order, made absolute against the working folder:
// - a folder (or a link to one) gives its audio files as the window's folder button does
//   (folderScanPaths), each folder's subfolder ""; with `recursive` the files of its whole tree as
//   File > Add Folder with Sub-folders does (scanFolderTree), each with its subfolder;
// - any other existing path is taken when its extension is one the window takes;
// - every file taken must open as the window's list opens it to read its size (readFileSize).
// A file named twice is listed twice, as the window lists a file added twice. `cancel`, when
// given, is read between the folders of a walk.
InputList expandInputs(const std::vector<std::string>& arguments, bool recursive,
                       const std::atomic<bool>* cancel = nullptr);

// The path made absolute against `workingFolder` (itself absolute), without "." components and
// doubled "/"; ".." stays, since a link before it decides where it leads. "" stays "". Reads
// nothing.
std::string absolutePath(std::string_view path, std::string_view workingFolder);

// The same against the process's working folder; a relative path stays as it is when that
// cannot be read.
std::string absolutePath(std::string_view path);

} // namespace velmora
