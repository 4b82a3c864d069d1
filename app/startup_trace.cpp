/*
 * Writes timestamped start-up phases to standard error only when VELMORA_STARTUP_TRACE is
 * non-zero. markWhenPainted attaches a FirstPaint filter that marks its phase after the widget's
 * first paint and then deletes itself.
 */
#include "app/startup_trace.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace velmora::startupTrace
{

bool enabled()
{
    // The environment is read once, on the first call, and the answer is kept for the rest of the
    // run.
    static const bool on = [] {
        const char* value = std::getenv("VELMORA_STARTUP_TRACE");
        // atoi gives 0 for text that is not a number, so such a value leaves tracing off.
        return value != nullptr && std::atoi(value) != 0;
    }();
    return on;
}

void mark(const char* phase)
{
    if (!enabled())
        return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double ms =
        static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    std::fprintf(stderr, "velmora-startup: %.3f %s\n", ms, phase);
    std::fflush(stderr);
}

namespace
{

// Parented to the widget, so the filter goes with the widget if it is destroyed before its first
// paint.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget& widget, const char* phase) : QObject(&widget), phase_(phase)
    {
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Removed at the first paint, so later paints neither mark nor schedule again.
            watched->removeEventFilter(this);
            // The paint event comes before the pass flushes the picture; the zero timer runs
            // after it.
            QTimer::singleShot(0, this, [this] {
                mark(phase_);
                deleteLater();
            });
        }
        // False lets the paint event go on to the widget as usual.
        return false;
    }

private:
    const char* phase_;
};

} // namespace

void markWhenPainted(QWidget& widget, const char* phase)
{
    if (enabled())
        new FirstPaint(widget, phase);
}

} // namespace velmora::startupTrace
