#pragma once

// What a screen reader gets of a window, and the controls it could not
// name: the accessibility checks every view test makes.

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

class QQuickItem;
class QQuickWindow;

namespace veltrin::test {

// One node of the accessibility tree as a screen reader gets it.
struct AccessibleNode {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    // Takes input (Qt 6.4's interfaces omit the disabled state; the item
    // behind the node is asked too).
    bool enabled = true;
    int depth = 0;
};

// A role's name as Qt spells it ("CheckBox"), for messages.
QString roleName(QAccessible::Role role);

// The accessibility tree from the window down, in order (shown nodes only).
QList<AccessibleNode> accessibleTreeOf(QQuickWindow *window);
// The nodes a screen reader is handed although they are not shown: the
// platform's bridge walks every child, hidden ones too. Each as
// "<role> '<name>' (<class> '<objectName>')".
QStringList hiddenAccessibleNodesOf(QQuickWindow *window);
// Every visible item under `root` that takes input (pointer or Tab) but
// gives a screen reader no role or no name, as "<class> '<objectName>': why".
// An item marked `Accessible.ignored` (a gesture layer around a named
// control) is passed over; its children are checked.
QStringList controlsWithoutRoleOrNameIn(QQuickItem *root);
// The same as an assertion: passes when there is none, else lists them.
::testing::AssertionResult everyControlNamedIn(QQuickItem *root);
// The first shown button under `at` (itself included) that a screen reader
// names `name`, or none: a test presses what a user would find.
QQuickItem *shownButtonNamed(QQuickItem *at, const QString &name);
// The same for a control of any role (a menu entry, a swatch).
QQuickItem *shownControlNamed(QQuickItem *at, const QString &name);

} // namespace veltrin::test
