#include "encoder/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velmora
{

namespace
{

int signalPipe[2] = {-1, -1};
int handledStatus = 0;

// Only what is safe in a signal handler: the signal's number goes through a pipe to the event
// loop, which does the work.
void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

void endOnTerminationSignals(std::function<void()> cancel)
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [cancel = std::move(cancel)] {
        unsigned char number = 0;
        int status = 0;
        while (::read(signalPipe[0], &number, 1) == 1)
            status = 128 + number;
        if (status == 0)
            return;
        handledStatus = status;
        if (cancel)
            cancel();
        // Every running loop ends once the handler that runs in it (the batch)
        // has returned.
        QCoreApplication::exit(status);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal that the program was started with ignored stays so: `nohup` ignores the
        // hang-up, a shell ignores Ctrl+C for a job it starts in the background.
        struct sigaction inherited = {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int terminationStatus()
{
    return handledStatus;
}

} // namespace velmora
