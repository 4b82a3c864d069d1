/*
 * Finds the bundled manual relative to the executable's folder and turns that path into a local
 * file URL.
 */
#include "ui/help_page.h"

#include <QCoreApplication>
#include <QDir>

namespace velmora
{

QString helpPagePath(const QString& executableDir)
{
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/velmora/help/index.html"));
}

QUrl helpPageUrl()
{
    return QUrl::fromLocalFile(helpPagePath(QCoreApplication::applicationDirPath()));
}

} // namespace velmora
