#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace velmora
{

// When the dialog shows what a batch reports. People read a few changes a second, and every change
// of a label or of the gauge costs: a layout, a paint, and an event to the accessibility bridge,
// which a screen reader then asks about. A report is shown at once when the last showing is at
// least an interval old; otherwise it waits until then, and only the latest waiting report is
// shown.
class ProgressPacer
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds interval{100};

    // How long a report made at `now` waits; zero: show it now.
    Clock::duration wait(Clock::time_point now) const
    {
        if (!shown_ || now >= last_ + interval)
            return Clock::duration::zero();
        return last_ + interval - now;
    }
    void shown(Clock::time_point now)
    {
        last_ = now;
        shown_ = true;
    }

private:
    Clock::time_point last_{};
    bool shown_ = false;
};

// A showing paced by ProgressPacer, on the main thread: request() shows now or arms a timer for
// when the interval is over; flush() shows what still waits, for the moments that must show the
// last state (a batch's end, a message).
class PacedShow : public QObject
{
public:
    explicit PacedShow(std::function<void()> show) : show_(std::move(show))
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { showNow(); });
    }

    void request()
    {
        pending_ = true;
        if (timer_.isActive())
            return;
        const auto wait = pacer_.wait(ProgressPacer::Clock::now());
        if (wait == ProgressPacer::Clock::duration::zero())
            showNow();
        else
            timer_.start(std::chrono::ceil<std::chrono::milliseconds>(wait));
    }
    void flush()
    {
        if (pending_)
            showNow();
    }

private:
    void showNow()
    {
        timer_.stop();
        pending_ = false;
        pacer_.shown(ProgressPacer::Clock::now());
        show_();
    }

    std::function<void()> show_;
    ProgressPacer pacer_;
    QTimer timer_;
    bool pending_ = false;
};

} // namespace velmora
