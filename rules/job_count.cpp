#include "rules/job_count.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <sys/resource.h>

namespace velmora
{

namespace
{

// Kept for everything else the program holds (the window system, the list's files, Qt's own).
constexpr long reservedDescriptors = 128;
// The most a running file holds, with room to spare: the encoder's output and life pipes, the
// child's start channel, its exit notification, the thread's wake-up and the end trim's pipe.
constexpr long descriptorsPerJob = 16;

} // namespace

std::optional<int> jobCountFromText(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min(value * 10 + (c - '0'), static_cast<long long>(INT_MAX));
    }
    if (value < 1)
        return std::nullopt;
    return static_cast<int>(value);
}

int jobsForBatch(int requested, int rows, int cores, long limit)
{
    const long wanted = requested > 0 ? requested : std::max(cores, 1);
    const long carried = std::max((limit - reservedDescriptors) / descriptorsPerJob, 1L);
    return static_cast<int>(std::max(std::min({wanted, static_cast<long>(rows), carried}), 1L));
}

bool roomForProbeHelper(long descriptors)
{
    return descriptors >= 2 * descriptorsPerJob;
}

long descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(LONG_MAX))
        return LONG_MAX;
    return static_cast<long>(limit.rlim_cur);
}

} // namespace velmora

namespace velmora
{

long freeDescriptors()
{
    const long limit = descriptorLimit();
    // Listing the open descriptors takes one itself: none free, none listed.
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return 0;
    long open = -1; // the listing's own
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++open;
    }
    ::closedir(folder);
    return limit == LONG_MAX ? LONG_MAX : std::max(limit - std::max(open, 0L), 0L);
}

} // namespace velmora
