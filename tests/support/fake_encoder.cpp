/*
 * Sets up the tests' fake encoder and the process and descriptor checks around it. FakeEncoder
 * links client.exe in a temporary windows folder to the fake client, writes its scripts beside it
 * and points WINDIR at that folder until it is destroyed, then puts the earlier value back as
 * WindirOverride does; both use setWindir for that. The fake client reads the script, count and
 * per-input files written here each time it starts, so they must be in place before the code under
 * test launches it. The descriptor helpers lower RLIMIT_NOFILE around an action and restore it
 * even when the action throws, and the child helpers read /proc for this process's children.
 */
#include "tests/support/fake_encoder.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <semaphore>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace velmora::test
{

namespace fs = std::filesystem;

namespace
{

// Restores the earlier value when there was one and otherwise removes WINDIR, so a test that began
// without it does not leave one set.
void setWindir(bool had, const std::string& value)
{
    if (had)
        ::setenv("WINDIR", value.c_str(), 1);
    else
        ::unsetenv("WINDIR");
}

} // namespace

WindirOverride::WindirOverride(const std::string& value)
{
    if (const char* old = std::getenv("WINDIR")) {
        had_ = true;
        previous_ = old;
    }
    ::setenv("WINDIR", value.c_str(), 1);
}

WindirOverride::~WindirOverride()
{
    setWindir(had_, previous_);
}

FakeEncoder::FakeEncoder(const std::string& script)
{
    if (!root_.isValid())
        throw std::runtime_error("no temporary directory");
    fs::create_directories(fs::path(dir()) / "servicemirk927");
    // A symbolic link rather than a copy: the fake reads its path as started plus ".script" and
    // ".count", so those files must sit beside the link in this folder.
    fs::create_symlink(VELMORA_FAKE_CLIENT, clientPath());
    setScript(script);
    // The old WINDIR is saved and replaced only after everything above succeeded, because a
    // constructor that throws runs no destructor to restore it.
    if (const char* old = std::getenv("WINDIR")) {
        hadWindir_ = true;
        previousWindir_ = old;
    }
    ::setenv("WINDIR", dir().c_str(), 1);
}

FakeEncoder::~FakeEncoder()
{
    setWindir(hadWindir_, previousWindir_);
}

void FakeEncoder::setScript(const std::string& script)
{
    std::ofstream(clientPath() + ".script", std::ios::trunc) << script;
}

void FakeEncoder::wrapInShellScript()
{
    // The inner link starts the fake under another path; links from inner's .script, .count and
    // .script.1 to .9 to client.exe's files make both names share one script and one count.
    const std::string inner = dir() + "/servicemirk927/inner";
    fs::create_symlink(VELMORA_FAKE_CLIENT, inner);
    for (const char* suffix : {".script", ".count"}) {
        // Append mode creates a missing file without emptying an existing script, so each link
        // below gets a target.
        std::ofstream(clientPath() + suffix, std::ios::app).flush();
        fs::create_symlink(clientPath() + suffix, inner + suffix);
    }
    // Only starts 1 to 9 get links; a link may dangle until setScriptFor writes its target.
    for (int start = 1; start < 10; ++start) {
        const std::string script = clientPath() + ".script." + std::to_string(start);
        fs::create_symlink(script, inner + ".script." + std::to_string(start));
    }
    // The link must go first, or the ofstream below would write through it into the fake's own
    // binary.
    fs::remove(clientPath());
    // Starts inner as a child and returns its status, rather than replacing the shell with it.
    std::ofstream(clientPath()) << "#!/bin/sh\n\"" << inner << "\" \"$@\"\nexit $?\n";
    fs::permissions(clientPath(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
}

void FakeEncoder::setScriptFor(int start, const std::string& script)
{
    // Applies only when no input script beside the "-i" file is chosen first.
    std::ofstream(clientPath() + ".script." + std::to_string(start), std::ios::trunc) << script;
}

int FakeEncoder::starts() const
{
    int count = 0;
    // Stays 0 when the fake has not started yet and the count file is missing.
    std::ifstream(clientPath() + ".count") >> count;
    return count;
}

std::string FakeEncoder::dir() const
{
    return root_.path().toStdString() + "/windows";
}

std::string FakeEncoder::clientPath() const
{
    return dir() + "/servicemirk927/client.exe";
}

std::string FakeEncoder::file(const std::string& name) const
{
    return root_.path().toStdString() + "/" + name;
}

void setInputScripts(const std::string& input, const std::string& kind,
                     const std::vector<std::string>& scripts)
{
    // Scripts {A, B} write .1 = A, .2 = B and the plain script = B, so a third run finds no ".3"
    // and falls back to B; removing .count restarts the numbering at 1.
    const std::string own = input + "." + kind + "-script";
    for (std::size_t run = 0; run < scripts.size(); ++run)
        std::ofstream(own + "." + std::to_string(run + 1), std::ios::trunc) << scripts[run];
    if (!scripts.empty())
        std::ofstream(own, std::ios::trunc) << scripts.back();
    fs::remove(own + ".count");
}

int inputRuns(const std::string& input, const std::string& kind)
{
    int count = 0;
    std::ifstream(input + "." + kind + "-script.count") >> count;
    return count;
}

void withNoFreeDescriptor(const std::function<void()>& action)
{
    // dup takes the lowest free number. With 0 to 9 open it returns 10, and a limit of 10 then
    // refuses any new descriptor.
    const int lowestFree = ::dup(0);
    if (lowestFree < 0)
        throw std::runtime_error("no descriptor free to begin with");
    ::close(lowestFree);
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    try {
        action();
    } catch (...) {
        ::setrlimit(RLIMIT_NOFILE, &old);
        // The limit is restored before the exception goes on, so a failing test leaves the next
        // one unharmed.
        throw;
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
}

namespace
{

// The descriptors that a running Qt thread holds for itself (its event loop's wake-up).
int descriptorsOfAThread()
{
    std::binary_semaphore running{0}, done{0};
    // The thread releases running and then blocks on done, so the second count is taken while it
    // is alive and idle.
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        running.release();
        done.acquire();
    }));
    const int before = openDescriptorCount();
    thread->start();
    running.acquire();
    const int during = openDescriptorCount();
    done.release();
    thread->wait();
    // Kept at zero so a count that fell never gives a negative spare.
    return std::max(during - before, 0);
}

} // namespace

void withEveryDescriptorTaken(const std::function<void()>& action, int threads)
{
    // Measured before the limit is lowered and the slots are filled, since the measuring thread
    // needs descriptors of its own.
    const int spare = threads > 0 ? threads * descriptorsOfAThread() : 0;
    // 256 carries several files at once (16 a file after the program's own 128), and filling it
    // is quick whatever the system's limit.
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit lowered = old;
    // The minimum never raises the limit: 1024 becomes 256, while 100 stays 100.
    lowered.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    std::vector<int> taken;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        taken.push_back(fd);
    // Frees the most recently taken descriptors again, e.g. 2 threads needing 2 each leave 4 free.
    for (int i = 0; i < spare && !taken.empty(); ++i) {
        ::close(taken.back());
        taken.pop_back();
    }
    const auto restore = [&] {
        for (const int fd : taken)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &old);
    };
    try {
        action();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

namespace
{

struct Child {
    std::string pid, name, state;
};

// The children of this process.
std::vector<Child> children()
{
    const std::string self = std::to_string(::getpid());
    std::vector<Child> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!stat || !std::getline(stat, line))
            continue;
        // Fields after the command name (which is in parentheses): state, parent id, ...
        const auto open = line.find('('), close = line.rfind(')');
        // The command name may itself hold ')' or spaces, so the last ')' ends it.
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        // close + 2 skips the ')' and the space after it.
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        // A zombie's stat still names its parent, so zombies are found too.
        if (parent == self)
            found.push_back(
                {entry.path().filename().string(), line.substr(open + 1, close - open - 1), state});
    }
    return found;
}

// The children of this process, by their command names.
std::vector<std::string> childNames()
{
    std::vector<std::string> names;
    for (const Child& child : children())
        names.push_back(child.name);
    return names;
}

} // namespace

int childProcessCount()
{
    return static_cast<int>(childNames().size());
}

int encoderProcessCount()
{
    const auto names = childNames();
    return static_cast<int>(std::count_if(names.begin(), names.end(), [](const std::string& name) {
        return name != "velmora-probe" && name != "pulseaudio" && name != "parec";
    }));
}

std::string childProcessList()
{
    std::string list;
    for (const Child& child : children()) {
        // cmdline separates arguments with NUL bytes; when it is empty, as for a zombie, the name
        // from stat is used.
        std::ifstream cmdline("/proc/" + child.pid + "/cmdline");
        std::string command;
        std::getline(cmdline, command);
        std::replace(command.begin(), command.end(), '\0', ' ');
        list +=
            child.pid + " " + child.state + " " + (command.empty() ? child.name : command) + "\n";
    }
    return list;
}

int openDescriptorCount()
{
    int count = 0;
    // The listing's own open descriptor on this folder is counted as well, so compare counts taken
    // the same way.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace velmora::test
