#pragma once

#include <functional>

namespace velmora
{

// Ends the program in order on SIGTERM, SIGINT and SIGHUP (shutdown, logout, a terminal closing,
// Ctrl+C): `cancel` runs in the event loop as Cancel would, so that a running batch stops its
// encoder and removes its unfinished output, and then the event loops end with the status
// 128 + the signal's number. Installed once, for the rest of the program. A signal that the
// program inherited as ignored (`nohup`) stays ignored.
void endOnTerminationSignals(std::function<void()> cancel);

// 128 + the number of the termination signal that the event loop has handled; 0 before any.
int terminationStatus();

} // namespace velmora
