#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace velmora
{

// The files that a batch must never write over: every input of its list, and every output that
// it has already written. Known by identity (device and inode, links followed), so that another
// spelling of a path or a link to one of them counts too.
class BatchFiles
{
public:
    BatchFiles() = default;
    explicit BatchFiles(const std::vector<std::string>& inputs);

    void addOutput(const std::string& path);
    // A folder that the batch's outputs go to: no output file takes its name.
    void reserveFolder(const std::string& path) { outputs_.insert(path); }
    // Whether the path names a file of the batch.
    bool holds(const std::string& path) const;

private:
    void add(const std::string& path);

    std::set<std::pair<dev_t, ino_t>> identities_;
    std::set<std::string> outputs_; // as written, should the file have gone since
};

// Makes the folders of `folder` below `base` (which exists, and with which `folder` begins) that do
// not exist yet, one at a time. Returns 0, or the system's error number and, in `failed`, the
// folder that could not be made (ENOTDIR when something other than a folder holds its name).
int makeFoldersBelow(const std::string& base, const std::string& folder, std::string& failed);

// The path with "NEW_" before its file name.
std::string withNewPrefix(const std::string& path);

// A fresh, unguessable name in the output's folder with the output's extension, so that the
// encoder chooses the same format: "<folder>/.velmora-<16 hex digits>.<extension>".
std::string temporaryOutputPath(const std::string& outputPath);

// The encoder's output under its temporary name, removed on every way out that does not put it in
// place (exceptions included). Moving hands the duty on.
class TemporaryOutput
{
public:
    // Listed with the janitor before the encoder can create it, so that it goes should the program
    // be killed at any moment until it has its final name.
    explicit TemporaryOutput(std::string path);
    ~TemporaryOutput() { remove(); }
    TemporaryOutput(TemporaryOutput&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TemporaryOutput& operator=(TemporaryOutput&& other) noexcept
    {
        if (this != &other) {
            remove();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }

    const std::string& path() const { return path_; }
    void remove() const;
    // Once the file has its final name: the temporary name is no longer ours to remove.
    void release();

private:
    std::string path_;
};

// Where a finished output went, or why it could not be put in place.
struct Placement {
    std::string path;      // the name the output took; empty on failure
    int error = 0;         // the system's error number when the output could not take a name
    std::string trashed;   // the earlier file's name while it is in the trash
    std::string trashPath; // where it is in the trash; empty if that could not be found
    int putBackError = 0;  // on failure: why the earlier file could not go back under its name
};

// The calls that give a file a name without replacing another. Tests stand in for a file system
// that lacks one of them, or for a failure at the last step. Each returns 0 or the system's error
// number; an empty one is the system's own.
struct NamingCalls {
    using Call = std::function<int(const std::string& from, const std::string& to)>;
    Call renameNoReplace; // renameat2 with RENAME_NOREPLACE
    Call link;
    Call rename;
};

// Gives the finished temporary file the output's name. A regular file or a link already there is
// not part of the batch (the output's name was chosen so), so it goes to the desktop's trash; if
// it cannot, or anything else holds the name, the output takes "NEW_" names until one is free, so
// that nothing is ever destroyed. Never replaces a file that appears meanwhile. A failure changes
// nothing: the temporary file stays for the caller to remove and the trashed file goes back under
// its name (should that be impossible, `trashed` and `trashPath` say where it is).
Placement placeOutput(const std::string& temporaryPath, const std::string& outputPath,
                      const BatchFiles& files, const NamingCalls& calls = {});

// The system's reason for a failed placing, for the person: the output's name and the error, and
// where the earlier file is if it could not go back.
std::string placementFailure(const Placement& placement, const std::string& outputPath);

} // namespace velmora
