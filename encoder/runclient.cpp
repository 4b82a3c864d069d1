#include "encoder/runclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace velmora
{

namespace
{

// Ends and reaps the child on every way out of a run, so that no process outlives the call.
class ChildRelease
{
public:
    explicit ChildRelease(QProcess& process) : process_(process) {}
    ~ChildRelease() { release(); }
    ChildRelease(const ChildRelease&) = delete;
    ChildRelease& operator=(const ChildRelease&) = delete;

    void release()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(-1);
        }
    }

private:
    QProcess& process_;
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

// The arguments as the NUL-terminated list that execv takes, pointing at the exact bytes of
// `args` (which must outlive it). Built before the fork: the child may not allocate.
std::vector<char*> exactArgv(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

} // namespace

bool runclient(const Command& command, const RunHooks& hooks, const RunCodes& codes,
               std::string& code)
{
    if (command.args.empty()) {
        code = codes.start;
        return false;
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The encoder must not read our standard input (ffmpeg takes keys from it).
    process.setStandardInputFile(QProcess::nullDevice());
    // Should the program itself be killed mid-run, the encoder goes with it instead of running on
    // unattended (the release below covers every other way out).
    // Qt would hand the encoder its arguments decoded and encoded again, which changes a file
    // name that is not valid text; the child starts the encoder with the exact bytes itself. If
    // that fails, Qt's own start fails in the same way and reports it.
    const std::vector<char*> argv = exactArgv(command.args);
    process.setChildProcessModifier([&argv] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::execv(argv[0], argv.data());
    });
    bool readFailed = false;
    QObject::connect(&process, &QProcess::errorOccurred, &process,
                     [&readFailed](QProcess::ProcessError error) {
                         if (error == QProcess::ReadError)
                             readFailed = true;
                     });

    QStringList arguments;
    for (std::size_t i = 1; i < command.args.size(); ++i)
        arguments << QString::fromLocal8Bit(command.args[i]);

    ChildRelease release(process);
    process.start(QFile::decodeName(QByteArray::fromStdString(command.args.front())), arguments,
                  QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        code = channelCreationFailed(process) ? codes.pipe : codes.start;
        return false;
    }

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

        if (process.bytesAvailable() > 0) {
            const qint64 count = process.read(buffer, chunkSize);
            if (count < 0) {
                code = codes.read;
                return false;
            }
            const std::string chunk(buffer, ::strnlen(buffer, static_cast<std::size_t>(count)));
            if (hooks.chunk)
                hooks.chunk(chunk, state);
            if (state.endRun)
                return state.result;
            QCoreApplication::processEvents();
            continue;
        }

        if (readFailed) {
            code = codes.read;
            return false;
        }

        // Qt hands over every byte the child wrote before it reports the child's end, so an
        // ended child with nothing buffered means the output is complete.
        if (process.state() == QProcess::NotRunning) {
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
