#pragma once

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
    // Whether the path names a file of the batch.
    bool holds(const std::string& path) const;

private:
    void add(const std::string& path);

    std::set<std::pair<dev_t, ino_t>> identities_;
    std::set<std::string> outputs_; // as written, should the file have gone since
};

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
    explicit TemporaryOutput(std::string path) : path_(std::move(path)) {}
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
    void release() { path_.clear(); }

private:
    std::string path_;
};

// Where a finished output went, or why it could not be put in place.
struct Placement {
    std::string path;    // the name the output took; empty on failure
    int error = 0;       // the system's error number when the output could not take a name
    std::string trashed; // the earlier file's name when it went to the trash
};

// Gives the finished temporary file the output's name. A file already there is not part of the
// batch (the output's name was chosen so), so it goes to the desktop's trash; if it cannot, the
// output takes "NEW_" names until one is free, so that nothing is ever destroyed. Never replaces
// a file that appears meanwhile. On failure the temporary file stays for the caller to remove.
Placement placeOutput(const std::string& temporaryPath, const std::string& outputPath,
                      const BatchFiles& files);

// Moves a file (or a link, not its target) to the freedesktop trash of the user.
bool moveToTrash(const std::string& path);

} // namespace velmora
