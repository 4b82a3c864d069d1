#pragma once

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace velmora::bench
{

// Wall time and CPU time of a piece of work: the process's own and that of the children it reaped.
struct Figures {
    double wall = 0, self = 0, children = 0;
};

inline double seconds(const timeval& t)
{
    return t.tv_sec + t.tv_usec / 1e6;
}

inline Figures measure(const std::function<void()>& work)
{
    rusage selfBefore{}, childBefore{}, selfAfter{}, childAfter{};
    getrusage(RUSAGE_SELF, &selfBefore);
    getrusage(RUSAGE_CHILDREN, &childBefore);
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &selfAfter);
    getrusage(RUSAGE_CHILDREN, &childAfter);
    const auto cpu = [](const rusage& u) { return seconds(u.ru_utime) + seconds(u.ru_stime); };
    return {std::chrono::duration<double>(end - start).count(), cpu(selfAfter) - cpu(selfBefore),
            cpu(childAfter) - cpu(childBefore)};
}

// Runs a command as a bare child (output thrown away) and waits for it: the yardstick that the
// program's own runs are compared with.
inline void runDirect(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    } else {
        std::perror("posix_spawn");
    }
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace velmora::bench
