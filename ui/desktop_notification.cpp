/*
 * Turns a batch's counts into the text of its end message, decides whether that end is worth a
 * desktop notification, and sends one over the session bus. outcomeOf clamps the counts that
 * outcomeText words, and notifiesEnd gates the call to send.
 */
#include "ui/desktop_notification.h"

#include "rules/product.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace velmora
{

// Converted plus failed never exceeds the rows. With 5 rows, 4 placed and 3 failures, converted is
// 4 and failed is clamped to 1. Negative rows count as zero.
BatchOutcome outcomeOf(int rows, int placed, int failures)
{
    const int all = std::max(rows, 0);
    BatchOutcome outcome;
    outcome.converted = std::clamp(placed, 0, all);
    outcome.failed = std::clamp(failures, 0, all - outcome.converted);
    return outcome;
}

// Only the converted count picks the singular, as in "1 file converted, 0 failed."
QString outcomeText(const BatchOutcome& outcome)
{
    return QStringLiteral("%1 %2 converted, %3 failed.")
        .arg(outcome.converted)
        .arg(outcome.converted == 1 ? QStringLiteral("file") : QStringLiteral("files"))
        .arg(outcome.failed);
}

// The comparison is strict, so a batch of exactly 30 seconds is not notified.
bool notifiesEnd(double batchSeconds, bool windowActive)
{
    return batchSeconds > notifyAfterSeconds && !windowActive;
}

bool DesktopNotification::send(const QString& summary, const QString& body)
{
    // Without a session bus it returns false at once, with no call attempted.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default).
    call << QString::fromLatin1(product::title) << 0u << QStringLiteral("velmora") << summary
         << body << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("velmora")}} << -1;
    // The reply (the notification's id) is of no use, and a missing service is no error here.
    call.setAutoStartService(true);
    // The message is sent without waiting for a reply, so true means only that the bus took it.
    return bus.send(call);
}

} // namespace velmora
