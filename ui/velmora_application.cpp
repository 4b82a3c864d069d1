/*
 * Sends exceptions from event delivery and from guarded handlers to one error display: a dialog
 * through the set Dialogs, or else a Qt warning.
 */
#include "ui/velmora_application.h"

#include "ui/dialogs.h"

#include <exception>

namespace velmora
{

QString generalErrorText(const QString& text)
{
    // Compares character codes: "Done" gains a ".", while "Done." and "Done!" stay as they are,
    // because '!' sorts before '.'.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
    // Reached only after a caught exception; false reports the event as unhandled.
    return false;
}

void VelmoraApplication::showError(const QString& text)
{
    // Because it is static, it looks up the application itself; with no application, or no dialogs
    // set, the text goes to the warning log.
    auto* app = qobject_cast<VelmoraApplication*>(QCoreApplication::instance());
    if (app == nullptr || app->dialogs_ == nullptr) {
        qWarning("%s", qPrintable(generalErrorText(text)));
        return;
    }
    app->dialogs_->message(QApplication::activeWindow(), QCoreApplication::applicationName(),
                           generalErrorText(text), MessageIcon::error);
}

void runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        VelmoraApplication::showError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        VelmoraApplication::showError(QStringLiteral("Unknown error"));
    }
}

} // namespace velmora
