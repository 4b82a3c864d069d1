// Runs one batch the way the program does (the modal progress dialog inside the event loop, the
// termination signals wired to Cancel), for an output folder, a number of files at once and the
// files given as arguments (batch_client <folder> <jobs> <file>...): a program that a test can
// signal or kill in the middle of a conversion. Prints a failure message on standard error.
// VELMORA_BATCH_MODE=end trims the files' ends instead of the default mode.
#include "encoder/checkclient.h"
#include "encoder/janitor.h"
#include "encoder/termination.h"
#include "rules/ffinfo.h"
#include "tests/support/test_host.h"
#include "ui/p_progress.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[])
{
    velmora::janitor::start();
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    velmora::test::TestHost host;
    host.settings.outputFolder = argv[1];
    // The encoder's version, as start-up reads it (a fake without a banner leaves it unknown).
    std::string code;
    velmora::checkclient(code);
    if (const char* mode = std::getenv("VELMORA_BATCH_MODE"); mode && std::string(mode) == "end")
        host.settings.mode = velmora::Mode::trimEnd;
    host.rows.assign(argv + 3, argv + argc);
    velmora::Tffinfo ffinfo;
    velmora::Tprogress progress;
    progress.attach(
        host, ffinfo,
        [](const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); },
        {});
    progress.setJobs(std::atoi(argv[2]));
    velmora::endOnTerminationSignals([&progress] { progress.stopBatch(); });
    QTimer::singleShot(0, [&] {
        progress.exec();
        if (!host.stopflag())
            QCoreApplication::quit();
    });
    return app.exec();
}
