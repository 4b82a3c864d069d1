#include "encoder/child_setup.h"

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora
{

ChildSetup::ChildSetup(const std::vector<std::string>& args, int outputFd, int lifeFd,
                       const std::string& orphanFile)
    : args_(args), outputFd_(outputFd), lifeFd_(lifeFd), orphanFile_(orphanFile),
      parent_(::getpid())
{
    for (std::string& arg : args_)
        argv_.push_back(arg.data());
    argv_.push_back(nullptr);
}

void ChildSetup::inChild() const
{
    // A group of its own, so that ending the run ends whatever the encoder started as well.
    ::setpgid(0, 0);
    // Should the program be killed mid-run, the encoder goes with it instead of running on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent_)
        ::_exit(127); // the program died before the line above took effect

    // The death signal reaches only this process, not what a wrapper script starts, and removes
    // no file. A watchdog, forked with the bare system call (no library fork handlers in a
    // child), sees the program's end through the life pipe and finishes the job.
    const pid_t group = ::getpid();
    const long watchdogPid = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (watchdogPid == 0)
        watchdog(group);

    ::dup2(outputFd_, STDOUT_FILENO);
    ::dup2(outputFd_, STDERR_FILENO);
    ::execv(argv_[0], argv_.data());
}

void ChildSetup::watchdog(pid_t group) const
{
    ::setpgid(0, 0); // out of the encoder's group, which it may have to end
    ::dup2(lifeFd_, STDIN_FILENO);
    // Hold nothing else open: above all not the life pipe's write end, nor the output pipe.
    if (::syscall(SYS_close_range, 1U, ~0U, 0U) != 0) {
        for (int fd = 1; fd < 65536; ++fd)
            ::close(fd);
    }
    char byte = 0;
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
        // End of file without the program's byte: the program died during the run.
        ::kill(-group, SIGKILL);
        if (!orphanFile_.empty())
            ::unlink(orphanFile_.c_str());
    }
    ::_exit(0);
}

} // namespace velmora
