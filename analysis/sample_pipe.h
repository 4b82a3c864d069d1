#pragma once

#include "encoder/pipe.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora
{

// A pipe of its own that an encoder writes decoded samples into ("pipe:N"), read as they come
// while the captured run sleeps in its event loop. Nothing of it is on disk.
class SamplePipe
{
public:
    using Take = std::function<void(const char* data, std::size_t size)>;

    explicit SamplePipe(Take take);

    // False when no pipe can be had.
    bool open();
    // The output argument that names the write end for the encoder.
    std::string sink() const;
    // The write end, for the run's inherited descriptor (the run closes it).
    int releaseWriteEnd() { return pipe_.write.release(); }
    // What the encoder wrote before it ended; call from the run's end.
    void drainAll();
    bool readFailed() const { return readFailed_; }

private:
    void drain(std::size_t limit);

    Take take_;
    Pipe pipe_;
    std::vector<char> buffer_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer resume_;
    bool readFailed_ = false;
};

} // namespace velmora
