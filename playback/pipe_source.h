#pragma once

#include <QIODevice>

#include <cstddef>
#include <vector>

namespace velmora
{

// A non-blocking pipe read as a sequential device, on the main thread: a read returns what the
// pipe holds now, never waits for more, and hands out whole frames only, since the sound server
// refuses part of one.
class PipeSource : public QIODevice
{
public:
    explicit PipeSource(int frameBytes, QObject* parent = nullptr);
    ~PipeSource() override;

    // Silence handed out after the pipe's end: a sound server starts to play only once its
    // buffer is full, which a stream shorter than the buffer never does.
    void setPaddingAfterEnd(qint64 bytes) { padding_ = bytes; }
    // Reads from `fd` (not owned, non-blocking) from now on; opens the device.
    void attach(int fd);
    void detach();

    bool isSequential() const override { return true; }
    // True once the pipe's writer has ended and every whole frame and the padding were read.
    bool atEnd() const override;
    bool ended() const { return ended_; }
    // The bytes of the pipe handed out since attach(), padding not counted.
    qint64 delivered() const { return delivered_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int fd_ = -1;
    int frameBytes_;
    std::vector<char> partial_; // the start of a frame that the pipe held only part of
    bool ended_ = false;
    qint64 delivered_ = 0;
    qint64 padding_ = 0, paddingLeft_ = 0;
};

} // namespace velmora
