// Loaded into an unchanged Velmora executable with LD_PRELOAD, this reports on standard error how
// the program's start-up ended, and then ends the program:
//   velmora-observer: main window "<title>"   the encoder check passed and the event loop runs
//   velmora-observer: message "<text>"        the program shows a message (a failed check)
// With VELMORA_OBSERVER_ROWS=N in its environment, it reports the main window only once the
// window's file list holds N rows, each row's text first:
//   velmora-observer: row "<path>"
// The program itself has no test hooks; this only looks at its top-level widgets from inside its
// own event loop, the way a person would look at the screen.

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr int pollMs = 20;
constexpr qint64 giveUpMs = 60000;

void report(const char* what, const QString& text)
{
    std::fprintf(stderr, "velmora-observer: %s \"%s\"\n", what, qPrintable(text));
    std::fflush(stderr);
}

// True when the main window has listed what it was asked to wait for, after reporting its rows.
// The names on the command line are listed just after the window shows, not with it.
bool listed(QWidget* main)
{
    bool set = false;
    const int rows = qEnvironmentVariableIntValue("VELMORA_OBSERVER_ROWS", &set);
    if (!set)
        return true;
    const auto* list = main->findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    if (list == nullptr || list->topLevelItemCount() < rows)
        return false;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        report("row", list->topLevelItem(i)->text(0));
    return true;
}

// True once it has seen how the start-up ended and has begun closing the program.
bool look()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            report("message", box->text());
            box->done(QMessageBox::Ok);
            return true;
        }
        if (w->objectName() == QLatin1String("main") && listed(w)) {
            report("main window", w->windowTitle());
            w->close();
            QCoreApplication::quit();
            return true;
        }
    }
    return false;
}

void observe()
{
    // Runs while QCoreApplication is being built; start looking once the program's event loop
    // (the encoder check's, a message box's or the main one) handles events.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            const QDeadlineTimer deadline(giveUpMs);
            auto* poll = new QTimer(QCoreApplication::instance());
            QObject::connect(poll, &QTimer::timeout, [poll, deadline] {
                if (look()) {
                    poll->stop();
                } else if (deadline.hasExpired()) {
                    std::fprintf(stderr, "velmora-observer: nothing seen\n");
                    std::_Exit(3);
                }
            });
            poll->start(pollMs);
        },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(observe)
