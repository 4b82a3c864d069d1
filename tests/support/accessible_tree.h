#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QObject;

namespace velmora::test
{

// One accessible object as a screen reader meets it.
struct Accessible {
    int depth = 0;       // 0 for the window itself
    QString objectName;  // of the object behind it, empty for parts such as list cells
    QString role;        // QAccessible::Role's name
    QString name;        // QAccessible::Name
    QString description; // QAccessible::Description
    bool focusable = false;
    QStringList labelledBy; // the object names of the labels that name it
};

// Every accessible of `root` and below, depth first, in the order of the accessibility tree.
std::vector<Accessible> accessibleTree(QObject* root);

// One line per accessible: indentation, object name, role, name in quotes, and marks.
QString describe(const Accessible& a);

} // namespace velmora::test
