// velmora-cli: the batch of the window, from a terminal.
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "encoder/clientpath.h"
#include "encoder/janitor.h"
#include "encoder/probe_helper.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    const velmora::CliOptions options =
        velmora::parseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s\n", options.error.c_str());
        return 2;
    }
    if (!options.answer.empty()) { // --help or --version
        std::fputs(options.answer.c_str(), stdout);
        return 0;
    }
    // Forked while the program has one thread: whatever the program leaves running or on disk
    // goes with the program, however it ends.
    velmora::janitor::start();
#ifdef VELMORA_INSTALLED_WINDOWS_DIR
    // The installed program's encoder link lies beside its own installation.
    velmora::setBuiltInWindowsDirectory(VELMORA_INSTALLED_WINDOWS_DIR);
    velmora::setBuiltInProbeHelper(VELMORA_INSTALLED_PROBE_HELPER, VELMORA_INSTALL_ENCODER);
#endif
    // Every argument is the program's: Qt is given none to read.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    return velmora::runCli(options, stdout, stderr);
}
