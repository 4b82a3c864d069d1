#pragma once

// With VELMORA_STARTUP_TRACE=1 in its environment, the program says on standard error when each
// phase of its start-up ends, one line a phase:
//   velmora-startup: <milliseconds> <phase>
// The time is the system's monotonic clock (CLOCK_MONOTONIC), the same in every process, so that
// a program that started Velmora can tell how long each phase took from its own start
// (bench/startup_bench.cpp does). Without the variable nothing is written.

class QWidget;

namespace velmora::startupTrace
{

// Writes the phase's line now, when tracing.
void mark(const char* phase);

// Marks `phase` once the widget has been painted for the first time, when tracing: the mark
// waits for the end of the pass that painted it, so that the picture has gone to the screen.
void markWhenPainted(QWidget& widget, const char* phase);

// Whether VELMORA_STARTUP_TRACE is set to a non-zero number.
bool enabled();

} // namespace velmora::startupTrace
