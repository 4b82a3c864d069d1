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
    // output and error. inheritedFd (or -1) stays open in the child under its own number, for an
    // argument such as "pipe:N".
    ChildSetup(const std::vector<std::string>& args, int outputFd, int inheritedFd = -1);
    ChildSetup(const ChildSetup&) = delete;
    ChildSetup& operator=(const ChildSetup&) = delete;

    // Runs in the child: a process group of its own, listed with the janitor, death with the
    // program, the output pipe, and the program started with the exact argument bytes. Returns
    // only if that start failed, so that the caller's own start reports the failure.
    void inChild() const;

private:
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    int outputFd_;
    int inheritedFd_;
    pid_t parent_;
};

} // namespace velmora
