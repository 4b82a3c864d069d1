#pragma once

#include <QString>
#include <QUrl>

namespace velmora
{

// The manual ships with the program at <prefix>/share/velmora/help/index.html, beside
// <prefix>/bin (installed) or <build>/app (built), so it is there without a network.
QString helpPagePath(const QString& executableDir);
QUrl helpPageUrl(); // for the running program

} // namespace velmora
