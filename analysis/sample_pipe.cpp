#include "analysis/sample_pipe.h"

#include <fcntl.h>

namespace velmora
{

SamplePipe::SamplePipe(Take take) : take_(std::move(take)) {}

bool SamplePipe::open()
{
    if (!pipe_.open())
        return false;
    const int fd = pipe_.read.get();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#ifdef F_SETPIPE_SZ
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20); // fewer wake-ups; the default size works too
#endif
    buffer_.resize(1 << 20);
    // The encoder writes a block at a time; woken for each, the thread would spend more on
    // waking than on the samples. After each drain it looks away for a millisecond, in which the
    // pipe gathers a few hundred kilobytes.
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    resume_.setSingleShot(true);
    resume_.setTimerType(Qt::PreciseTimer);
    resume_.setInterval(1);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        drain(8u << 20);
        notifier_->setEnabled(false);
        resume_.start();
    });
    QObject::connect(&resume_, &QTimer::timeout, [this] { notifier_->setEnabled(true); });
    return true;
}

std::string SamplePipe::sink() const
{
    return "pipe:" + std::to_string(pipe_.write.get());
}

void SamplePipe::drainAll()
{
    drain(static_cast<std::size_t>(-1));
}

// At most `limit` bytes a time, so that the run's passes (and Cancel) keep coming.
void SamplePipe::drain(std::size_t limit)
{
    if (!drainPipe(pipe_.read.get(), buffer_, limit, take_))
        readFailed_ = true;
}

} // namespace velmora
