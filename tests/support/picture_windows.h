#pragma once

// The program's real windows, for a program that shows them to be looked at or photographed.

#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/list_preview.h"
#include "ui/velmora_application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace velmora::test
{

// The application (which takes Qt's own options off the command line), the real dialogs and the
// forms, named as the program is.
struct PictureWindows {
    PictureWindows(int& argc, char** argv) : app(argc, argv)
    {
        QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
        app.setDialogs(&dialogs);
    }

    VelmoraApplication app;
    QtDialogs dialogs;
    Forms<> forms{dialogs};
};

// Whether the command line, once Qt has taken its options, has at least `count` arguments after
// the program's name; if not, the usage goes to standard error.
inline bool hasArguments(int argc, int count, const char* usage)
{
    if (argc > count)
        return true;
    std::fprintf(stderr, "usage: %s\n", usage);
    return false;
}

// Calls `then` once the main window's "After" column and waveform are worked out, or after a
// minute: a picture taken sooner shows them half done.
inline void whenPreviewDone(Tmain& main, std::function<void()> then)
{
    auto* poll = new QTimer(&main);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, [&main, poll, clock, then = std::move(then)] {
        if (!(main.preview->queue().idle() && main.preview->upToDate()) && clock.elapsed() <= 60000)
            return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start(100);
}

} // namespace velmora::test
