#include "inputs/folder_tree.h"

#include "inputs/file_list_logic.h"

#include <sys/stat.h>

namespace velmora
{

bool VisitedFolders::enter(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return seen_.emplace(st.st_dev, st.st_ino).second;
}

std::string joinSubfolder(const std::string& subfolder, const std::string& name)
{
    return subfolder.empty() ? name : subfolder + "/" + name;
}

TreeScan scanFolderTree(const std::string& root, const std::atomic<bool>& cancel)
{
    TreeScan scan;
    VisitedFolders visited;
    // A folder being walked: the sub-folders still to enter. A stack of these instead of
    // recursion keeps a deep tree from exhausting a worker thread's stack.
    struct Walk {
        std::string folder;    // ends with "/"
        std::string subfolder; // relative to the root
        std::vector<std::string> children;
        std::size_t next = 0;
    };
    std::vector<Walk> stack;

    const auto open = [&](const std::string& folder, const std::string& subfolder) {
        FolderEntries entries = folderEntries(folder);
        if (entries.error != 0)
            scan.unreadable.push_back(folder);
        for (std::string& path : entries.files)
            scan.files.push_back({std::move(path), subfolder});
        stack.push_back({folder, subfolder, std::move(entries.folders)});
    };

    visited.enter(root);
    open(root, "");
    while (!stack.empty()) {
        if (cancel.load()) {
            scan.cancelled = true;
            break;
        }
        Walk& walk = stack.back();
        if (walk.next == walk.children.size()) {
            stack.pop_back();
            continue;
        }
        // Copies: opening a folder grows the stack, which moves `walk`.
        const std::string& name = walk.children[walk.next++];
        const std::string folder = walk.folder + name + "/";
        const std::string subfolder = joinSubfolder(walk.subfolder, name);
        // A folder that cannot even be looked at (its path past the system's limit, say) is
        // named as one that cannot be read, never passed over in silence.
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0)
            scan.unreadable.push_back(folder);
        else if (visited.enter(folder))
            open(folder, subfolder);
    }
    return scan;
}

std::string unreadableFoldersText(const std::vector<std::string>& folders, std::size_t shown)
{
    std::string text = folders.size() == 1
                           ? "This folder could not be read:"
                           : std::to_string(folders.size()) + " folders could not be read:";
    for (std::size_t i = 0; i < folders.size() && i < shown; ++i)
        text += "\n" + folders[i];
    if (folders.size() > shown)
        text += "\n... and " + std::to_string(folders.size() - shown) + " more";
    return text;
}

} // namespace velmora
