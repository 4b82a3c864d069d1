#pragma once

#include <filesystem>
#include <string>
#include <sys/mount.h>

namespace velmora::test
{

// A file system of the test's own (tmpfs, ramfs), mounted at `where` (made if missing) for the
// object's lifetime. Only root may mount: mounted() says whether it worked.
class Mount
{
public:
    Mount(const std::string& where, const char* type, const std::string& options,
          unsigned long flags = 0)
        : where_(where)
    {
        std::filesystem::create_directories(where);
        mounted_ = ::mount("velmora-test", where.c_str(), type, flags, options.c_str()) == 0;
    }
    ~Mount()
    {
        if (mounted_)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string where_;
    bool mounted_ = false;
};

} // namespace velmora::test
