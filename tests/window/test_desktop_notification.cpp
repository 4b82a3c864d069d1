// What the desktop is told when a long batch ends while the person is elsewhere: the counts, the
// decision, the main window's use of the seam, and the call that reaches a notification service
// (our own, on a private session bus).
#include "tests/support/batch_windows.h"
#include "ui/desktop_notification.h"
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>
#include <QVariantMap>

#include <csignal>
#include <cstdlib>
#include <vector>

using namespace velmora;

TEST(DesktopNotification, CountsComeFromTheRowsThePlacedFilesAndTheFailures)
{
    const struct {
        const char* name;
        int rows, placed, failures;
        int converted, failed;
        const char* text;
    } cases[] = {
        {"all converted", 12, 12, 0, 12, 0, "12 files converted, 0 failed."},
        {"stopped at a failure", 10, 3, 1, 3, 1, "3 files converted, 1 failed."},
        {"one file", 1, 1, 0, 1, 0, "1 file converted, 0 failed."},
        {"cancelled before any", 5, 0, 0, 0, 0, "0 files converted, 0 failed."},
        {"several failures", 6, 2, 3, 2, 3, "2 files converted, 3 failed."},
        // Never more than the list holds.
        {"failures beyond the list", 2, 1, 4, 1, 1, "1 file converted, 1 failed."},
        {"placed beyond the list", 2, 5, 0, 2, 0, "2 files converted, 0 failed."},
        {"negative counts", 3, -1, -2, 0, 0, "0 files converted, 0 failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchOutcome outcome = outcomeOf(c.rows, c.placed, c.failures);
        EXPECT_EQ(outcome.converted, c.converted);
        EXPECT_EQ(outcome.failed, c.failed);
        EXPECT_EQ(outcomeText(outcome), c.text);
    }
}

TEST(DesktopNotification, OnlyALongBatchThatEndsOutOfSightIsNotified)
{
    const struct {
        double seconds;
        bool active;
        bool notified;
    } cases[] = {{31, false, true},    {3600, false, true}, {30, false, false},
                 {29.9, false, false}, {31, true, false},   {3600, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(notifiesEnd(c.seconds, c.active), c.notified)
            << c.seconds << " s, active " << c.active;
}

TEST(DesktopNotification, TheMainWindowTellsTheDesktopThroughTheSeam)
{
    velmora::test::Windows w;
    w.main.batchEnded({45, 10, 3, 1, false});
    ASSERT_EQ(w.dialogs.notifications.size(), 1u);
    EXPECT_EQ(w.dialogs.notifications[0].summary, "Velmora");
    EXPECT_EQ(w.dialogs.notifications[0].body, "3 files converted, 1 failed.");

    w.main.batchEnded({45, 10, 10, 0, true});  // in view
    w.main.batchEnded({12, 10, 10, 0, false}); // short
    EXPECT_EQ(w.dialogs.notifications.size(), 1u);
}

namespace
{

// The freedesktop notification service's one call we use, recorded.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId;
        QString appIcon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };
    std::vector<Call> calls;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout)
    {
        calls.push_back(
            {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        return static_cast<uint>(calls.size());
    }
};

// A session bus of the test's own, which the program's session bus connection is pointed at.
class PrivateBus : public testing::Test
{
protected:
    void SetUp() override
    {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--print-pid=1"), QStringLiteral("--fork")});
        if (!daemon.waitForStarted())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(daemon.waitForFinished());
        const QStringList lines =
            QString::fromUtf8(daemon.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << daemon.readAllStandardError().toStdString();
        address_ = lines[0].trimmed();
        pid_ = lines[1].trimmed().toInt();
        ASSERT_GT(pid_, 0);
        // Read when the session bus is first used, which nothing in this program has done yet.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    void TearDown() override
    {
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
    }

    QString address_;
    int pid_ = 0;
};

bool waitFor(const std::function<bool()>& condition)
{
    for (int waited = 0; waited < 5000; waited += 10) {
        if (condition())
            return true;
        QTest::qWait(10);
    }
    return condition();
}

} // namespace

TEST_F(PrivateBus, TheNotifyCallCarriesTheProgramTheSummaryAndTheBody)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    // Without a service: no error, and nothing delivered later.
    EXPECT_TRUE(DesktopNotification::send(QStringLiteral("Velmora"), QStringLiteral("unseen")));

    // The service on a connection of its own, as a desktop's notification daemon has.
    QDBusConnection serviceBus =
        QDBusConnection::connectToBus(address_, QStringLiteral("notification-service"));
    ASSERT_TRUE(serviceBus.isConnected());
    NotificationService service;
    ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                          &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    EXPECT_TRUE(waitFor([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications"));
    }));

    // The program's real seam, as start-up hands it to the windows.
    QtDialogs dialogs;
    dialogs.notify(QStringLiteral("Velmora"), QStringLiteral("3 files converted, 1 failed."));
    ASSERT_TRUE(waitFor([&] { return !service.calls.empty(); }));
    QTest::qWait(50); // anything else on its way arrives
    ASSERT_EQ(service.calls.size(), 1u);
    const auto& call = service.calls[0];
    EXPECT_EQ(call.appName, "Velmora");
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.appIcon, "velmora");
    EXPECT_EQ(call.summary, "Velmora");
    EXPECT_EQ(call.body, "3 files converted, 1 failed.");
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), "velmora");
    EXPECT_EQ(call.expireTimeout, -1);

    serviceBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
}

#include "test_desktop_notification.moc"
