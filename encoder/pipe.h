#pragma once

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velmora
{

// A descriptor closed on every way out, unless it was handed on.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Hands the descriptor on: whoever takes it closes it.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd)
    {
        close();
        fd_ = fd;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// A pipe whose ends are closed on every way out. Both are close-on-exec: a child keeps an end
// only where it is told to (ChildSetup's inherited descriptor).
struct Pipe {
    Descriptor read;
    Descriptor write;

    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

// Reads what a non-blocking pipe holds, at most `limit` bytes (so that a caller's loop keeps
// coming round), through `buffer`, handing each piece to `take(data, size)`. False when reading
// fails; an empty pipe is no failure.
template <typename Take>
bool drainPipe(int fd, std::vector<char>& buffer, std::size_t limit, Take&& take)
{
    std::size_t taken = 0;
    while (taken < limit) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            take(buffer.data(), static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return !(n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    return true;
}

} // namespace velmora
