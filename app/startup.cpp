#include "app/startup.h"

#include "app/p_flash.h"
#include "app/startup_trace.h"
#include "encoder/checkclient.h"
#include "encoder/termination.h"
#include "rules/product.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/velmora_icon.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>

namespace velmora
{

int runStartup(QApplication& app, Dialogs& dialogs, int jobs, const std::vector<std::string>& names)
{
    // The encoder takes about a tenth of a second to print its banner: the splash and the windows
    // are made meanwhile, and the main window is shown only once the banner has been seen. The
    // splash is still the first thing on screen.
    ClientCheck check;
    check.start();
    startupTrace::mark("encoder started");
    auto flash = std::make_unique<Tflash>();
    flash->show();
    flash->repaint();
    startupTrace::mark("splash shown");

    auto forms = std::make_unique<Forms<>>(dialogs);
    forms->progress.setJobs(jobs);
    forms->main.setJobs(jobs);
    startupTrace::mark("windows made");

    std::string clienterror;
    const bool checked = check.finish(clienterror);
    startupTrace::mark("encoder checked");
    if (!checked) {
        // A program that cannot run its encoder has no window at all, none behind the message.
        forms.reset();
        // The title is not set yet, so the message carries the platform's default caption.
        dialogs.message(nullptr, QCoreApplication::applicationName(),
                        QString::fromLatin1(product::encoderErrorMessage) +
                            QString::fromLocal8Bit(clienterror),
                        MessageIcon::none);
        return 0;
    }

    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setWindowIcon(QIcon(velmoraIcon(64)));
    flash.reset();
    // A signal cancels a running batch as the Cancel button does, then ends the program.
    endOnTerminationSignals([progress = &forms->progress] { progress->stopBatch(); });
    startupTrace::markWhenPainted(forms->main, "main window painted");
    forms->main.show();
    startupTrace::mark("main window shown");
    // Listed once the window is up, so that a message about a missing name has a window to sit on.
    if (!names.empty())
        QTimer::singleShot(0, &forms->main,
                           [main = &forms->main, names] { main->openNames(names); });
    return app.exec();
}

} // namespace velmora
