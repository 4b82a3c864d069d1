// Stands in for the encoder in the end-trim benchmark: runs the real encoder with the same
// arguments and output, and appends its peak memory and wall time to the file named by
// VELMORA_BENCH_LOG. The real encoder is VELMORA_BENCH_ENCODER.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    const char* encoder = std::getenv("VELMORA_BENCH_ENCODER");
    const char* log = std::getenv("VELMORA_BENCH_LOG");
    if (!encoder || !log)
        return 3;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // Goes with us when the program ends us (Cancel kills the process it started).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        argv[0] = const_cast<char*>(encoder);
        ::execv(encoder, argv);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) < 0)
        return 3;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (FILE* out = std::fopen(log, "a")) {
        // The last argument names the output: enough to tell the passes apart.
        std::fprintf(out, "%ld %.2f %s\n", usage.ru_maxrss, wall, argc > 1 ? argv[argc - 1] : "");
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
