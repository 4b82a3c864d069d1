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
    auto flash = std::make_unique<Tflash>();
    flash->show();
    flash->repaint();
    startupTrace::mark("splash shown");

    std::string clienterror;
    const bool checked = checkclient(clienterror);
    startupTrace::mark("encoder checked");
    if (!checked) {
        // The title is not set yet, so the message carries the platform's default caption.
        dialogs.message(nullptr, QCoreApplication::applicationName(),
                        QString::fromLatin1(product::encoderErrorMessage) +
                            QString::fromLocal8Bit(clienterror),
                        MessageIcon::none);
        return 0;
    }

    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setWindowIcon(QIcon(velmoraIcon(64)));
    auto forms = std::make_unique<Forms<>>(dialogs);
    forms->progress.setJobs(jobs);
    forms->main.setJobs(jobs);
    startupTrace::mark("windows made");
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
