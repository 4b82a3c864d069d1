/*
 * Parses the command line before anything else: an error exits with status 2 on standard error,
 * and --help or --version exits with status 0 on standard output. Otherwise it starts the program,
 * builds the Qt application and dialogs, and hands control to runStartup.
 */
#include "app/command_line.h"
#include "app/startup.h"
#include "app/startup_trace.h"
#include "encoder/program_start.h"
#include "ui/dialogs.h"
#include "ui/velmora_application.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    velmora::startupTrace::mark("main entered");
    // Read before any window exists: a bad option ends the program with no window at all.
    const velmora::CommandLine line =
        velmora::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.error.empty()) {
        std::fprintf(stderr, "%s\n", line.error.c_str());
        return 2;
    }
    if (!line.answer.empty()) { // --help or --version
        std::fputs(line.answer.c_str(), stdout);
        return 0;
    }
    velmora::startProgram();
    velmora::startupTrace::mark("janitor started");
    // argv still holds Qt's own options here; the parse only checked them, and QApplication reads
    // them.
    velmora::VelmoraApplication app(argc, argv);
    velmora::startupTrace::mark("application made");
    velmora::QtDialogs dialogs;
    app.setDialogs(&dialogs);
    // Returns runStartup's exit code, which is the event loop's result once the encoder check has
    // passed.
    return velmora::runStartup(app, dialogs, line.jobs, line.names);
}
