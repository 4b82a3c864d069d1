#pragma once

#include <atomic>
#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace velmora
{

// The folders a walk has entered, known by device and inode (links followed), so that a link back
// to a folder already walked, or a second mount of it, is not entered again and a loop ends.
class VisitedFolders
{
public:
    // True the first time the folder at `path` is met; false when it was entered before or cannot
    // be looked at.
    bool enter(const std::string& path);

private:
    std::set<std::pair<dev_t, ino_t>> seen_;
};

// The sub-folder "B/C" of a name "C" met in the sub-folder "B" ("" is the chosen folder itself).
std::string joinSubfolder(const std::string& subfolder, const std::string& name);

// A file found under the chosen folder, with the folder that holds it relative to the chosen one.
struct TreeFile {
    std::string path;
    std::string subfolder; // "" for the chosen folder's own files, else "B" or "B/C"
};

struct TreeScan {
    std::vector<TreeFile> files;
    std::vector<std::string> unreadable; // folders that could not be listed, as met ("<path>/")
    bool cancelled = false;
};

// Every file under `root` (which ends with "/") that the folder button would add, in a stable
// order: each folder's files, then its sub-folders, each by name as folderEntries sorts them. A
// link to a folder is followed unless it leads to a folder walked already. `cancel` is read
// between folders; a cancelled scan holds what it found until then.
TreeScan scanFolderTree(const std::string& root, const std::atomic<bool>& cancel);

// The one message naming the folders that could not be read: at most `shown` of them, one a line,
// and how many more there are.
std::string unreadableFoldersText(const std::vector<std::string>& folders, std::size_t shown = 20);

} // namespace velmora
