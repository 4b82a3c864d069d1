#include "encoder/janitor.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmora::janitor
{

namespace
{

// The program's end of the socket: close-on-exec, so that only the program (and its children
// until they exec) hold it.
int channel = -1;

enum Kind : char {
    fileWatched = 'F',
    fileReleased = 'f',
    groupWatched = 'G',
    groupReleased = 'g',
    placingWatched = 'P',
    placingReleased = 'p',
};

// A placing's payload: the temporary file's path, a zero byte, the output's path.
std::string placingPayload(const std::string& temporary, const std::string& output)
{
    return temporary + '\0' + output;
}

// The program died while placing a finished output: the output takes its name if that is free
// (the earlier file is in the trash by now), and is removed otherwise (the earlier file is still
// there). Either way nothing is lost.
void finishPlacing(const std::string& payload)
{
    const std::size_t zero = payload.find('\0');
    if (zero == std::string::npos)
        return;
    const std::string temporary = payload.substr(0, zero);
    const std::string output = payload.substr(zero + 1);
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE) != 0 &&
        (errno == EINVAL || errno == ENOSYS)) {
        // Without the flag a hard link fails on an existing name as well; without hard links
        // (FAT): test, then rename.
        if (::link(temporary.c_str(), output.c_str()) != 0 &&
            (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) &&
            ::access(output.c_str(), F_OK) != 0)
            ::rename(temporary.c_str(), output.c_str());
    }
    // Gone already when it took the name.
    ::unlink(temporary.c_str());
}

// One datagram per entry: a sequenced-packet socket delivers each whole, whichever thread or
// child sends it. Only async-signal-safe calls, for the child's use.
void send(Kind kind, const void* data, std::size_t size)
{
    if (channel < 0)
        return;
    char tag = kind;
    iovec parts[2] = {{&tag, 1}, {const_cast<void*>(data), size}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    while (::sendmsg(channel, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void serve(int socket)
{
    std::set<std::string> files;
    std::set<pid_t> groups;
    std::set<std::string> placings;
    std::vector<char> buffer(1 << 16); // a path and its tag fit many times over
    for (;;) {
        const ssize_t n = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // every sender is gone: the program has ended
        const std::string payload(buffer.data() + 1, static_cast<std::size_t>(n - 1));
        pid_t group = 0;
        if (payload.size() == sizeof group)
            std::memcpy(&group, payload.data(), sizeof group);
        switch (buffer[0]) {
        case fileWatched:
            files.insert(payload);
            break;
        case fileReleased:
            files.erase(payload);
            break;
        case groupWatched:
            if (group > 1)
                groups.insert(group);
            break;
        case groupReleased:
            groups.erase(group);
            break;
        case placingWatched:
            placings.insert(payload);
            break;
        case placingReleased:
            placings.erase(payload);
            break;
        default:
            break;
        }
    }
    for (const pid_t group : groups)
        ::kill(-group, SIGKILL);
    // Before the files, one of which is the placing's temporary file.
    for (const std::string& placing : placings)
        finishPlacing(placing);
    for (const std::string& file : files)
        ::unlink(file.c_str());
    ::_exit(0);
}

// The janitor's own set-up: a session of its own (no terminal's Ctrl+C or hang-up reaches it; a
// plain kill does, and ends it), the socket as its only descriptor, default signal handling.
[[noreturn]] void becomeJanitor(int socket)
{
    ::setsid();
    ::prctl(PR_SET_NAME, "velmora-janitor");
    ::dup2(socket, STDIN_FILENO);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        for (int fd = 3; fd < 65536; ++fd)
            ::close(fd);
    }
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    serve(STDIN_FILENO);
}

} // namespace

bool start()
{
    if (channel >= 0)
        return true;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // Twice forked, so that the janitor is not our child: nothing of ours waits for it, and it is
    // no zombie of ours should it end first.
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (middle == 0) {
        ::close(ends[1]);
        const pid_t janitor = ::fork();
        if (janitor == 0)
            becomeJanitor(ends[0]);
        ::_exit(janitor < 0 ? 1 : 0);
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::close(ends[1]);
        return false;
    }
    // Should the janitor stop reading (stopped by someone), an entry waits a second at most
    // instead of holding up the program.
    const timeval wait{1, 0};
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    channel = ends[1];
    return true;
}

bool running()
{
    return channel >= 0;
}

void watchFile(const std::string& path)
{
    send(fileWatched, path.data(), path.size());
}

void releaseFile(const std::string& path)
{
    send(fileReleased, path.data(), path.size());
}

void watchPlacing(const std::string& temporary, const std::string& output)
{
    const std::string payload = placingPayload(temporary, output);
    send(placingWatched, payload.data(), payload.size());
}

void releasePlacing(const std::string& temporary, const std::string& output)
{
    const std::string payload = placingPayload(temporary, output);
    send(placingReleased, payload.data(), payload.size());
}

void releaseGroup(pid_t group)
{
    send(groupReleased, &group, sizeof group);
}

void watchOwnGroupInChild(pid_t group)
{
    send(groupWatched, &group, sizeof group);
}

} // namespace velmora::janitor
