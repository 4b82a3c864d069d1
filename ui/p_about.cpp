#include "ui/p_about.h"

namespace velmora {

Tabout::Tabout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("About"));
}

} // namespace velmora
