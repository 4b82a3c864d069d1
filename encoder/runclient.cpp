#include "encoder/runclient.h"

#include "encoder/child_setup.h"
#include "encoder/janitor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velmora
{

namespace
{

// A pipe whose descriptors are closed when the object goes.
struct Pipe {
    int read = -1;
    int write = -1;

    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() { close(); }

    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void close()
    {
        for (int* fd : {&read, &write}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
};

// Ends the child's whole process group and reaps the child on every way out of a run, the
// child's own end included: from then on nothing of the run can outlive the call.
class ChildRelease
{
public:
    explicit ChildRelease(QProcess& process) : process_(process) {}
    ~ChildRelease() { release(); }
    ChildRelease(const ChildRelease&) = delete;
    ChildRelease& operator=(const ChildRelease&) = delete;

    // Kept from the start: once Qt has reaped the child, processId() says 0.
    void started() { group_ = static_cast<pid_t>(process_.processId()); }

    void release()
    {
        if (group_ > 0) {
            // A wrapper's own children (an ffmpeg started by a script, or one it left running in
            // the background when it ended) go with the group.
            ::kill(-group_, SIGKILL);
        }
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(-1);
        }
        if (group_ > 0)
            janitor::releaseGroup(group_);
        group_ = 0;
    }

private:
    QProcess& process_;
    pid_t group_ = 0;
};

// Qt reports every failed start alike; its message tells whether the channel to the child could
// not be set up (no descriptors left, a pipe or redirection refused) or the program itself could
// not be started.
bool channelCreationFailed(const QProcess& process)
{
    const QString message = process.errorString();
    return message.contains(QLatin1String("pipe"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("redirection"), Qt::CaseInsensitive) ||
           message.contains(QString::fromLocal8Bit(std::strerror(EMFILE))) ||
           message.contains(QString::fromLocal8Bit(std::strerror(ENFILE)));
}

} // namespace

bool runclient(const Command& command, const RunHooks& hooks, const RunCodes& codes,
               std::string& code)
{
    if (command.args.empty()) {
        code = codes.start;
        return false;
    }

    // The output comes through a pipe of our own rather than QProcess's channels: QProcess reads
    // everything the child writes into memory at once, while this pipe is read a chunk per pass,
    // so a child that writes faster than the hooks consume blocks in the kernel instead.
    Pipe output;
    if (!output.open()) {
        code = codes.pipe;
        return false;
    }
    ::fcntl(output.read, F_SETFL, ::fcntl(output.read, F_GETFL) | O_NONBLOCK);

    ChildSetup setup(command.args, output.write, hooks.inheritedDescriptor);

    QProcess process;
    // The encoder must not read our standard input (ffmpeg takes keys from it); its output and
    // errors are pointed at our pipe in the child.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([&setup] { setup.inChild(); });

    QStringList arguments;
    for (std::size_t i = 1; i < command.args.size(); ++i)
        arguments << QFile::decodeName(QByteArray::fromStdString(command.args[i]));

    ChildRelease release(process);
    process.start(QFile::decodeName(QByteArray::fromStdString(command.args.front())), arguments,
                  QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        code = channelCreationFailed(process) ? codes.pipe : codes.start;
        return false;
    }
    release.started();

    // Wakes the waiting pass below when output arrives.
    QSocketNotifier readable(output.read, QSocketNotifier::Read);

    if (hooks.start)
        hooks.start();

    RunState state{false, false, code};
    char buffer[chunkSize];
    for (;;) {
        if (hooks.stop) {
            bool stoppedResult = false;
            if (hooks.stop(stoppedResult)) {
                release.release();
                return stoppedResult;
            }
        }

        // Looked at before reading: output written before the child ended is in the pipe by
        // the time its end is known, so a read that then finds nothing has seen everything.
        const bool ended = process.state() == QProcess::NotRunning;
        const ssize_t count = ::read(output.read, buffer, chunkSize);
        if (count > 0) {
            const std::string chunk(buffer, ::strnlen(buffer, static_cast<std::size_t>(count)));
            if (hooks.chunk)
                hooks.chunk(chunk, state);
            if (state.endRun)
                return state.result;
            QCoreApplication::processEvents();
            continue;
        }
        // We hold the pipe's write end ourselves, so an empty pipe never reads as its end.
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            code = codes.read;
            return false;
        }

        if (ended) {
            state.normalExit = process.exitStatus() == QProcess::NormalExit;
            state.exitCode = process.exitCode();
            if (hooks.end)
                hooks.end(state);
            return state.result;
        }

        // Nothing to read and the child still runs: sleep in the event loop until something
        // happens (output, the child's end, a click) instead of spinning.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace velmora
