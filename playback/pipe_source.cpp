/*
 * Reads a non-blocking pipe into the caller's buffer in whole frames and holds the bytes of a
 * partial frame in partial_ for the next read. Once the pipe ends, reads add zero bytes up to the
 * set padding, and atEnd() turns true after that. attach() resets the stream through detach() and
 * loads the padding again.
 */
#include "playback/pipe_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace velmora
{

PipeSource::PipeSource(int frameBytes, QObject* parent)
    : QIODevice(parent), frameBytes_(frameBytes > 0 ? frameBytes : 1)
{
}

PipeSource::~PipeSource() = default;

void PipeSource::attach(int fd)
{
    detach();
    fd_ = fd;
    paddingLeft_ = padding_;
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void PipeSource::detach()
{
    if (isOpen())
        close();
    fd_ = -1;
    partial_.clear();
    ended_ = false;
    delivered_ = 0;
}

bool PipeSource::atEnd() const
{
    return fd_ < 0 || (ended_ && paddingLeft_ <= 0);
}

qint64 PipeSource::readData(char* data, qint64 maxSize)
{
    const auto frame = static_cast<qint64>(frameBytes_);
    // Example: with 4-byte frames, a request for 10 bytes is served with at most 8.
    const qint64 room = maxSize / frame * frame;
    if (fd_ < 0 || room <= 0 || atEnd())
        return 0;
    auto held = static_cast<qint64>(partial_.size());
    if (!partial_.empty())
        std::memcpy(data, partial_.data(), partial_.size());
    partial_.clear();
    while (held < room) {
        const ssize_t n = ::read(fd_, data + held, static_cast<std::size_t>(room - held));
        if (n > 0) {
            held += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Empty for now: more comes at a later pull. The writer's end, or a pipe that cannot be
        // read, ends the stream; a part of a frame left then is no sound.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            ended_ = true;
        break;
    }
    const qint64 whole = held / frame * frame;
    // The bytes past the last whole frame are held back and copied to the front of the next read.
    partial_.assign(data + whole, data + held);
    delivered_ += whole;
    if (ended_ && whole < room && paddingLeft_ > 0) {
        // The silence is also cut to whole frames and only fills the room that the pipe's bytes
        // left free.
        const qint64 silence = std::min(paddingLeft_, room - whole) / frame * frame;
        std::memset(data + whole, 0, static_cast<std::size_t>(silence));
        paddingLeft_ -= silence;
        return whole + silence;
    }
    return whole;
}

} // namespace velmora
