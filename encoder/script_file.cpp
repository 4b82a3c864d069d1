/*
 * Copies the text into an anonymous memory file and keeps its descriptor open until destruction;
 * path() names that descriptor under /proc, where a child can open it.
 */
#include "encoder/script_file.h"

#include <sys/mman.h>
#include <unistd.h>

namespace velmora
{

ScriptFile::ScriptFile(const std::string& text)
{
    fd_ = ::memfd_create("velmora-cuts", MFD_CLOEXEC);
    if (fd_ < 0)
        return;
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
        // A failed or empty write drops the file, so path() then returns an empty name.
        if (n <= 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        at += static_cast<std::size_t>(n);
    }
}

ScriptFile::~ScriptFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string ScriptFile::path() const
{
    return fd_ < 0 ? std::string()
                   : "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
}

} // namespace velmora
