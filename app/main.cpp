#include "app/startup.h"
#include "ui/dialogs.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velmora::QtDialogs dialogs;
    return velmora::runStartup(app, dialogs);
}
