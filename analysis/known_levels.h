#pragma once

// A file's levels read earlier (the window's preview reads every listed file for its "After"
// column), kept with the file's stamp at that time: a conversion that finds the file unchanged
// plans from them instead of decoding the file once more.

#include "analysis/level_trace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora
{

// What says that a file is the one that was read: the same inode of the same device, the same
// size, and neither its content nor its inode changed since (times to the nanosecond).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file that `path` names, through links; none when it cannot be read.
std::optional<FileStamp> fileStamp(const std::string& path);

struct KnownLevels {
    std::shared_ptr<const LevelTrace> trace;
    FileStamp stamp; // the file's before it was read, unchanged at the end of the reading
};

// The levels, when the file at `path` is still the one they were read from.
std::shared_ptr<const LevelTrace> levelsIfUnchanged(const std::optional<KnownLevels>& known,
                                                    const std::string& path);

} // namespace velmora
