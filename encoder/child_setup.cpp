#include "encoder/child_setup.h"

#include "encoder/janitor.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace velmora
{

ChildSetup::ChildSetup(const std::vector<std::string>& args, int outputFd, int inheritedFd)
    : args_(args), outputFd_(outputFd), inheritedFd_(inheritedFd), parent_(::getpid())
{
    for (std::string& arg : args_)
        argv_.push_back(arg.data());
    argv_.push_back(nullptr);
}

void ChildSetup::inChild() const
{
    // A group of its own, so that ending the run ends whatever the encoder started as well. The
    // janitor learns of it before the encoder can start anything, so that should the program be
    // killed, the whole group goes too.
    ::setpgid(0, 0);
    const pid_t group = ::getpid();
    janitor::watchOwnGroupInChild(group);
    // Should the program be killed mid-run, the encoder goes with it instead of running on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent_) {
        // The program died before the line above took effect.
        janitor::releaseGroup(group);
        ::_exit(127);
    }

    ::dup2(outputFd_, STDOUT_FILENO);
    ::dup2(outputFd_, STDERR_FILENO);
    if (inheritedFd_ >= 0)
        ::fcntl(inheritedFd_, F_SETFD, 0);
    ::execv(argv_[0], argv_.data());
    // Not started: nothing of the run is in the group.
    janitor::releaseGroup(group);
}

} // namespace velmora
