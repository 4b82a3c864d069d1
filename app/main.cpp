#include "app/startup.h"
#include "encoder/clientpath.h"
#include "ui/dialogs.h"
#include "ui/velmora_application.h"

int main(int argc, char* argv[])
{
#ifdef VELMORA_INSTALLED_WINDOWS_DIR
    // The installed program's encoder link lies beside its own installation.
    velmora::setBuiltInWindowsDirectory(VELMORA_INSTALLED_WINDOWS_DIR);
#endif
    velmora::VelmoraApplication app(argc, argv);
    velmora::QtDialogs dialogs;
    app.setDialogs(&dialogs);
    return velmora::runStartup(app, dialogs);
}
