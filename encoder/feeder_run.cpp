/*
 * Starts a feeding encoder through QProcess, with a ChildSetup hook that does the group, janitor
 * and inherited-descriptor work in the child. A later stop ends it through its process group.
 * start sends the child's text to /dev/null.
 */
#include "encoder/feeder_run.h"

#include "encoder/child_setup.h"
#include "encoder/janitor.h"
#include "encoder/pipe.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velmora
{

FeederRun::FeederRun() = default;

FeederRun::~FeederRun()
{
    stop();
    if (null_ >= 0)
        ::close(null_);
}

bool FeederRun::start(const Command& command, int descriptor)
{
    // Owns the descriptor, so every return closes it in this process; the child already holds its
    // own copy from the fork.
    const Descriptor inherited(descriptor);
    if (command.args.empty() || process_)
        return false;
    null_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_ < 0)
        return false;
    setup_ = std::make_unique<ChildSetup>(command.args, null_, descriptor);
    process_ = std::make_unique<QProcess>();
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec; setup_ outlives the process, so the pointer stays
    // valid.
    process_->setChildProcessModifier([setup = setup_.get()] { setup->inChild(); });
    QStringList arguments;
    for (std::size_t i = 1; i < command.args.size(); ++i)
        arguments << QFile::decodeName(QByteArray::fromStdString(command.args[i]));
    process_->start(QFile::decodeName(QByteArray::fromStdString(command.args.front())), arguments,
                    QIODevice::NotOpen);
    if (!process_->waitForStarted(-1))
        return false;
    // The child made itself group leader, so its pid is the group id.
    group_ = static_cast<pid_t>(process_->processId());
    return true;
}

void FeederRun::stop()
{
    // The whole group is killed first, so that anything the encoder started dies too.
    if (group_ > 0)
        ::kill(-group_, SIGKILL);
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(-1);
    }
    // The group is released only after reaping, once nothing of it remains.
    if (group_ > 0)
        janitor::releaseGroup(group_);
    group_ = 0;
}

} // namespace velmora
