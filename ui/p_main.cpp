#include "ui/p_main.h"

#include "ui/dialogs.h"

namespace velmora {

Tmain::Tmain(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Velmora 1.1.9"));
    resize(885, 623);
}

} // namespace velmora
