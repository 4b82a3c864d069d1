#pragma once

// The program's real windows, for a program that shows them to be looked at or photographed.

#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/velmora_application.h"

#include <QCoreApplication>

#include <cstdio>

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

} // namespace velmora::test
