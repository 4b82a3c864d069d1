// How long the program takes to show its main window, against the encoder's banner run that its
// start-up waits for. Each round runs the banner check alone (checkclient(), as the program runs
// it), then starts the real program headless with its start-up trace on (VELMORA_STARTUP_TRACE,
// see app/startup_trace.h), reads the phases until the main window has been painted, and ends the
// program. Prints the median of every phase from the program's start, and the step from the phase
// before it.
//
//   bench_startup [rounds] [program]
//
// The platform is QT_QPA_PLATFORM's when it is set (an X server under xvfb-run, say), offscreen
// otherwise. A program other than this build's can be given, to compare builds; it must write the
// trace.
#include "encoder/checkclient.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

constexpr const char* tracePrefix = "velmora-startup: ";
constexpr const char* lastPhase = "main window painted";
constexpr int giveUpMs = 30000;

double nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t half = v.size() / 2;
    return v.size() % 2 != 0 ? v[half] : (v[half - 1] + v[half]) / 2;
}

double bannerRun()
{
    const double begin = nowMs();
    std::string code;
    if (!velmora::checkclient(code)) {
        std::fprintf(stderr, "the encoder's check failed (%s)\n", code.c_str());
        std::exit(1);
    }
    return nowMs() - begin;
}

struct Phase {
    std::string name;
    double fromStart; // ms from just before the program was started
};

// Starts the program, reads its trace up to the main window's paint, then ends it.
std::vector<Phase> programRun(const std::string& program)
{
    std::vector<std::string> settings;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "VELMORA_STARTUP_TRACE=", 22) != 0)
            settings.emplace_back(*e);
    settings.emplace_back("VELMORA_STARTUP_TRACE=1");
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        settings.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> env;
    for (std::string& s : settings)
        env.push_back(s.data());
    env.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    const double begin = nowMs();
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), std::strerror(failed));
        std::exit(1);
    }

    std::vector<Phase> phases;
    std::string pending;
    bool done = false;
    while (!done) {
        pollfd readable{fds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, giveUpMs);
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[4096];
        const ssize_t count = ready > 0 ? ::read(fds[0], buffer, sizeof buffer) : 0;
        if (count <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind(tracePrefix, 0) != 0)
                continue;
            char* rest = nullptr;
            const double at = std::strtod(line.c_str() + std::strlen(tracePrefix), &rest);
            const std::string name = rest != nullptr && *rest == ' ' ? rest + 1 : "";
            phases.push_back({name, at - begin});
            done = done || name == lastPhase;
        }
    }
    // SIGTERM ends the program in order (its janitor and encoder checks included).
    ::kill(pid, SIGTERM);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!done) {
        std::fprintf(stderr, "%s: no \"%s\" in its trace (%zu phases seen)\n", program.c_str(),
                     lastPhase, phases.size());
        std::exit(1);
    }
    return phases;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string program = argc > 2 ? argv[2] : VELMORA_PROGRAM;

    // One round first, unmeasured, for the disk cache and the font cache.
    bannerRun();
    programRun(program);

    std::vector<double> banner;
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> fromStart;
    std::map<std::string, std::vector<double>> steps;
    for (int round = 0; round < rounds; ++round) {
        banner.push_back(bannerRun());
        const std::vector<Phase> phases = programRun(program);
        double previous = 0;
        for (const Phase& phase : phases) {
            if (std::find(order.begin(), order.end(), phase.name) == order.end())
                order.push_back(phase.name);
            fromStart[phase.name].push_back(phase.fromStart);
            steps[phase.name].push_back(phase.fromStart - previous);
            previous = phase.fromStart;
        }
    }

    const double bannerMedian = median(banner);
    std::printf("%s, %s, medians of %d rounds (ms)\n", program.c_str(),
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen",
                rounds);
    std::printf("  %-28s %9.1f\n", "banner run alone", bannerMedian);
    std::printf("  %-28s %9s %9s\n", "phase", "from start", "step");
    for (const std::string& name : order)
        std::printf("  %-28s %9.1f %9.1f\n", name.c_str(), median(fromStart[name]),
                    median(steps[name]));
    const double shown = median(fromStart[lastPhase]);
    std::printf("main window painted %.1f ms after the start: %.1f ms beyond the banner run alone "
                "(target at most 100)\n",
                shown, shown - bannerMedian);
    return 0;
}
