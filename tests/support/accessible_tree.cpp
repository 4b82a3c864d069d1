/*
 * Flattens Qt's accessibility tree under an object into a list of Accessible records and renders
 * each record as one text line. accessibleTree asks Qt for the root's interface and hands it to
 * walk, which records a node before recursing into its children, so every parent precedes its
 * subtree and depth grows by one per level.
 */
#include "tests/support/accessible_tree.h"

#include <QAccessible>
#include <QMetaEnum>

namespace velmora::test
{

namespace
{

// A null or invalid interface is dropped together with everything below it.
void walk(QAccessibleInterface* face, int depth, std::vector<Accessible>& out)
{
    if (face == nullptr || !face->isValid())
        return;
    Accessible a;
    a.depth = depth;
    if (face->object() != nullptr)
        a.objectName = face->object()->objectName();
    // The role's enumerator name, read through QMetaEnum; a value with no key gives an empty
    // string.
    a.role = QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(face->role()));
    a.name = face->text(QAccessible::Name);
    a.description = face->text(QAccessible::Description);
    a.focusable = face->state().focusable;
    // A label with no object behind it is listed by its accessible name instead.
    for (const auto& [label, relation] : face->relations(QAccessible::Label))
        a.labelledBy << (label->object() ? label->object()->objectName()
                                         : label->text(QAccessible::Name));
    out.push_back(a);
    for (int i = 0; i < face->childCount(); ++i)
        walk(face->child(i), depth + 1, out);
}

} // namespace

std::vector<Accessible> accessibleTree(QObject* root)
{
    std::vector<Accessible> out;
    walk(QAccessible::queryAccessibleInterface(root), 0, out);
    return out;
}

QString describe(const Accessible& a)
{
    // Two spaces per level: depth 2 gives four; a record without an object name prints "-".
    QString line = QString(a.depth * 2, QLatin1Char(' '));
    line += (a.objectName.isEmpty() ? QStringLiteral("-") : a.objectName) + QStringLiteral(" | ") +
            a.role + QStringLiteral(" | \"") + a.name + QLatin1Char('"');
    if (a.focusable)
        line += QStringLiteral(" | focusable");
    if (!a.labelledBy.isEmpty())
        line += QStringLiteral(" | labelled by ") + a.labelledBy.join(QStringLiteral(", "));
    return line;
}

} // namespace velmora::test
