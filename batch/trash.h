#pragma once

#include <string>

namespace velmora
{

// Where a file went when the trash took it.
struct TrashMove {
    bool moved = false;
    std::string trashPath; // "<trash>/files/<name>"; empty if it could not be found there
};

// Moves a regular file or a symbolic link (the link, not its target) to the user's freedesktop
// trash through GIO, as file managers do: the home's trash for a file on the home's file system,
// otherwise the `.Trash/<uid>` or `.Trash-<uid>` folder at the top of the file's own. Anything
// else under the name stays where it is. When the user's data folder does not exist and the file
// is on the home's file system, nothing moves, since GIO would make that folder and its parents.
TrashMove moveToTrash(const std::string& path);

// The trash's record of where a file in it came from: "<trash>/info/<name>.trashinfo".
std::string trashInfoPath(const std::string& trashPath);

// The trash of the home's file system, "<data folder>/Trash", as GIO finds it.
std::string homeTrash();

} // namespace velmora
