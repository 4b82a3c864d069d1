/*
 * Records a file's identity and times with stat, and hands back earlier levels only while the
 * file's current stamp equals the stored one.
 */
#include "analysis/known_levels.h"

#include <sys/stat.h>

namespace velmora
{

std::optional<FileStamp> fileStamp(const std::string& path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const auto ns = [](const timespec& t) {
        // Seconds and nanoseconds fold into one nanosecond count, so equality compares both.
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

std::shared_ptr<const LevelTrace> levelsIfUnchanged(const std::optional<KnownLevels>& known,
                                                    const std::string& path)
{
    // Missing levels, an unreadable file or any changed stamp field all give null, meaning the
    // file is decoded again.
    if (!known || !known->trace)
        return nullptr;
    const std::optional<FileStamp> now = fileStamp(path);
    return now && *now == known->stamp ? known->trace : nullptr;
}

} // namespace velmora
