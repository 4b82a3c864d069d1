#include "app/startup.h"
#include "ui/dialogs.h"
#include "ui/velmora_application.h"

int main(int argc, char* argv[])
{
    velmora::VelmoraApplication app(argc, argv);
    velmora::QtDialogs dialogs;
    app.setDialogs(&dialogs);
    return velmora::runStartup(app, dialogs);
}
