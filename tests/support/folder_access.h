#pragma once

#include <string>

#include <dirent.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::test
{

// Takes the power to read any folder from the calling thread (and the threads it starts), so that
// a folder with no permissions is unreadable even to root; gives it back at the end.
class WithoutReadingOverride
{
public:
    WithoutReadingOverride()
    {
        ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        if (!ok_)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ok_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutReadingOverride()
    {
        if (ok_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutReadingOverride(const WithoutReadingOverride&) = delete;
    WithoutReadingOverride& operator=(const WithoutReadingOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};

// Whether the folder can be listed by the calling thread.
inline bool canList(const std::string& folder)
{
    DIR* d = ::opendir(folder.c_str());
    if (d != nullptr)
        ::closedir(d);
    return d != nullptr;
}

} // namespace velmora::test
