#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velmora
{

// What the child of a captured run does between fork and exec. Everything it needs is prepared
// here beforehand, because in the child of a threaded program only async-signal-safe calls may
// be made: no allocation, no locks.
class ChildSetup
{
public:
    // args: the program and its arguments as exact bytes. outputFd becomes the child's standard
    // output and error. lifeFd is the read end of a pipe whose write end the program holds for
    // the run; orphanFile (may be empty) is removed should the program die during the run.
    ChildSetup(const std::vector<std::string>& args, int outputFd, int lifeFd,
               const std::string& orphanFile);
    ChildSetup(const ChildSetup&) = delete;
    ChildSetup& operator=(const ChildSetup&) = delete;

    // Runs in the child: a process group of its own, death with the program, a watchdog, the
    // output pipe, and the program started with the exact argument bytes. Returns only if that
    // start failed, so that the caller's own start reports the failure.
    void inChild() const;

private:
    void watchdog(pid_t group) const;

    std::vector<std::string> args_;
    std::vector<char*> argv_;
    int outputFd_;
    int lifeFd_;
    std::string orphanFile_;
    pid_t parent_;
};

} // namespace velmora
