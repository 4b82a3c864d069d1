#pragma once

#include <QString>

namespace velmora
{

// What a batch's end tells: its files converted and failed.
struct BatchOutcome {
    int converted = 0;
    int failed = 0;
};

// The outcome of a batch of `rows` files of which `placed` were put in place and `failures` were
// reported as failed; each count kept within what the list holds.
BatchOutcome outcomeOf(int rows, int placed, int failures);

// "3 files converted, 1 failed."
QString outcomeText(const BatchOutcome& outcome);

// Only a long batch is worth a notification, and only when the person is elsewhere: seen from
// the window, its end is in view already.
inline constexpr double notifyAfterSeconds = 30;
bool notifiesEnd(double batchSeconds, bool windowActive);

// A notification on the desktop, through the freedesktop notification service on the session
// bus. The call does not wait for the service; without a bus or a service nothing is shown and
// nothing is reported.
class DesktopNotification
{
public:
    // True when the call went to the bus.
    static bool send(const QString& summary, const QString& body);
};

} // namespace velmora
