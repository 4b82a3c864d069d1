// Stands in for a screen reader on the accessibility bus while a benchmark runs: it asks for every
// kind of event a screen reader listens to and, for each event that arrives, reads the name and
// role of the object it came from, as a screen reader does before it speaks. Programs that expose
// their widgets then do the work that such a person's desktop has them do. Runs until killed.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QTimer>

#include <cstdio>

namespace
{

class Listener : public QObject
{
    Q_OBJECT
public:
    explicit Listener(QDBusConnection bus) : bus_(std::move(bus)) {}

public slots:
    void event(const QDBusMessage& message)
    {
        ++events_;
        // Asked without waiting, as a screen reader's queue does; the answers are not needed.
        for (const char* property : {"Name", "Description"}) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                message.service(), message.path(),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.a11y.atspi.Accessible") << QString::fromLatin1(property);
            bus_.asyncCall(get);
        }
        bus_.asyncCall(QDBusMessage::createMethodCall(message.service(), message.path(),
                                                      QStringLiteral("org.a11y.atspi.Accessible"),
                                                      QStringLiteral("GetRole")));
    }

private:
    QDBusConnection bus_;
    long events_ = 0;

public:
    long events() const { return events_; }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 1;
    }
    QDBusConnection bus =
        QDBusConnection::connectToBus(reply.arguments().first().toString(), "a11y");
    if (!bus.isConnected()) {
        std::fprintf(stderr, "cannot reach the accessibility bus\n");
        return 1;
    }
    Listener listener(bus);
    const QString registry = QStringLiteral("org.a11y.atspi.Registry");
    for (const char* kind : {"object:", "window:", "focus:"}) {
        bus.call(QDBusMessage::createMethodCall(
                     registry, QStringLiteral("/org/a11y/atspi/registry"),
                     QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"))
                 << QString::fromLatin1(kind));
    }
    for (const char* interface : {"org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Window",
                                  "org.a11y.atspi.Event.Focus"}) {
        bus.connect(QString(), QString(), QString::fromLatin1(interface), QString(), &listener,
                    SLOT(event(QDBusMessage)));
    }
    // What it heard, for the person who runs the benchmark.
    QTimer report;
    long reported = 0;
    QObject::connect(&report, &QTimer::timeout, [&] {
        if (listener.events() != reported)
            std::fprintf(stderr, "screen reader: %ld events\n", reported = listener.events());
    });
    report.start(1000);
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
}

#include "screen_reader.moc"
