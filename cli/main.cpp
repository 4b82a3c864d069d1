// velmora-cli: the batch of the window, from a terminal.
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "encoder/program_start.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>

namespace
{

// What standard output could not take is an error, as coreutils have it: a script that reads the
// answer or the dry run must not take a cut text for the whole.
int withOutputWritten(int status)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0)
        return status;
    const int error = flushed ? 0 : errno;
    std::fprintf(stderr, "velmora-cli: write error%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return status == 0 ? 1 : status;
}

// A standard descriptor that the program was started without is held by a stand-in that takes
// no writes, so that no file the program opens later takes its number and receives its output.
void holdClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == 0 ? O_RDONLY : O_PATH); // the lowest free number: fd
    }
}

} // namespace

int main(int argc, char* argv[])
{
    holdClosedStandardDescriptors();
    const velmora::CliOptions options =
        velmora::parseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s\n", options.error.c_str());
        return 2;
    }
    if (!options.answer.empty()) { // --help or --version
        std::fputs(options.answer.c_str(), stdout);
        return withOutputWritten(0);
    }
    velmora::startProgram();
    // Every argument is the program's: Qt is given none to read.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    const int status = velmora::runCli(options, stdout, stderr);
    return withOutputWritten(status);
}
