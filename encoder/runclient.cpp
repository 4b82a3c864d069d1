#include "encoder/runclient.h"

#include "encoder/child_setup.h"
#include "encoder/janitor.h"
#include "encoder/pipe.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace velmora
{

namespace
{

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

struct ClientRun::Run {
    Run(const RunHooks& runHooks, const RunCodes& runCodes)
        : inherited(runHooks.inheritedDescriptor), hooks(runHooks), codes(runCodes)
    {
    }

    // Ours from here: closed once the child holds its own, and on every way out.
    Descriptor inherited;
    RunHooks hooks;
    RunCodes codes;
    Pipe output;
    std::unique_ptr<ChildSetup> setup;
    QProcess process;
    // Declared last, so that it ends the group before anything else of the run goes.
    ChildRelease release{process};
};

ClientRun::ClientRun() = default;
ClientRun::~ClientRun() = default;

bool ClientRun::start(const Command& command, const RunHooks& hooks, const RunCodes& codes,
                      std::string& code)
{
    run_ = std::make_unique<Run>(hooks, codes);
    // Whatever a failed start made goes at once.
    auto fail = [&](const std::string& failure) {
        code = failure;
        run_.reset();
        return false;
    };
    if (command.args.empty())
        return fail(codes.start);

    // The output comes through a pipe of our own rather than QProcess's channels: QProcess reads
    // everything the child writes into memory at once, while this pipe is read a chunk per pass,
    // so a child that writes faster than the hooks consume blocks in the kernel instead.
    Pipe& output = run_->output;
    if (!output.open())
        return fail(codes.pipe);
    ::fcntl(output.read.get(), F_SETFL, ::fcntl(output.read.get(), F_GETFL) | O_NONBLOCK);

    run_->setup =
        std::make_unique<ChildSetup>(command.args, output.write.get(), run_->inherited.get());

    QProcess& process = run_->process;
    // The encoder must not read our standard input (ffmpeg takes keys from it); its output and
    // errors are pointed at our pipe in the child.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([setup = run_->setup.get()] { setup->inChild(); });

    QStringList arguments;
    for (std::size_t i = 1; i < command.args.size(); ++i)
        arguments << QFile::decodeName(QByteArray::fromStdString(command.args[i]));

    process.start(QFile::decodeName(QByteArray::fromStdString(command.args.front())), arguments,
                  QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return fail(channelCreationFailed(process) ? codes.pipe : codes.start);
    run_->release.started();
    // The child holds its own copy: the pipe's end is now the child's end.
    run_->inherited.close();

    if (hooks.start)
        hooks.start();
    return true;
}

bool ClientRun::finish(std::string& code)
{
    // Whatever way this ends, the run goes with it.
    const std::unique_ptr<Run> run = std::move(run_);
    const RunHooks& hooks = run->hooks;
    const RunCodes& codes = run->codes;
    QProcess& process = run->process;
    const int output = run->output.read.get();

    // Wakes the waiting pass below when output arrives.
    QSocketNotifier readable(output, QSocketNotifier::Read);

    RunState state{false, false, code};
    char buffer[chunkSize];
    for (;;) {
        if (hooks.stop) {
            bool stoppedResult = false;
            if (hooks.stop(stoppedResult)) {
                run->release.release();
                return stoppedResult;
            }
        }

        // Looked at before reading: output written before the child ended is in the pipe by
        // the time its end is known, so a read that then finds nothing has seen everything.
        const bool ended = process.state() == QProcess::NotRunning;
        const ssize_t count = ::read(output, buffer, chunkSize);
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

bool runclient(const Command& command, const RunHooks& hooks, const RunCodes& codes,
               std::string& code)
{
    ClientRun run;
    return run.start(command, hooks, codes, code) && run.finish(code);
}

} // namespace velmora
