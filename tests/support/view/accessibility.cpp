#include "tests/support/view/accessibility.h"

#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

namespace veltrin::test {

namespace {

// Roles a user acts on: each needs a name.
bool isControlRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

void collect(QAccessibleInterface *node, int depth, QList<AccessibleNode> &out) {
    // A screen reader skips what is not shown.
    if (!node || !node->isValid() || node->state().invisible) {
        return;
    }
    // Qt 6.4 does not mark a disabled item's interface disabled: the item
    // behind it says.
    const auto *item = qobject_cast<const QQuickItem *>(node->object());
    const bool enabled = !node->state().disabled && (!item || item->isEnabled());
    out.append({node->role(), node->text(QAccessible::Name), enabled, depth});
    for (int i = 0; i < node->childCount(); ++i) {
        collect(node->child(i), depth + 1, out);
    }
}

void collectHidden(QAccessibleInterface *node, QStringList &out) {
    if (!node || !node->isValid()) {
        return;
    }
    if (node->state().invisible) {
        const QObject *object = node->object();
        out.append(roleName(node->role()) + QStringLiteral(" '") + node->text(QAccessible::Name) +
                   QStringLiteral("' (") +
                   (object ? QString::fromLatin1(object->metaObject()->className()) + QStringLiteral(" '") +
                                 object->objectName() + u'\''
                           : QString()) +
                   u')');
    }
    for (int i = 0; i < node->childCount(); ++i) {
        collectHidden(node->child(i), out);
    }
}

// A control, a tab stop, or an item that acts on a tap (an enabled
// MouseArea or TapHandler).
bool takesInput(const QQuickItem *item) {
    if (item->inherits("QQuickControl") || item->activeFocusOnTab()) {
        return true;
    }
    if (item->inherits("QQuickMouseArea")) {
        // A MouseArea's `enabled` is its own (it stops taking events), not
        // the item's: QQuickItem::isEnabled stays true.
        return item->isEnabled() && item->property("enabled").toBool();
    }
    const QObjectList children = item->children();
    return std::any_of(children.begin(), children.end(), [](const QObject *child) {
        return child->inherits("QQuickTapHandler") && child->property("enabled").toBool();
    });
}

// Marked `Accessible.ignored`: a layer a screen reader is not to meet (a
// gesture area around a named control, a blocker behind a card); what it
// holds is still checked.
bool ignoredByScreenReaders(const QQuickItem *item) {
    const QObjectList children = item->children();
    return std::any_of(children.begin(), children.end(), [](const QObject *child) {
        return child->inherits("QQuickAccessibleAttached") && child->property("ignored").toBool();
    });
}

void checkItem(QQuickItem *item, QStringList &out) {
    if (!item->isVisible()) {
        return;
    }
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
    const QAccessible::Role role = node ? node->role() : QAccessible::NoRole;
    const bool control = node && isControlRole(role);
    if ((takesInput(item) || control) && !ignoredByScreenReaders(item)) {
        const QString what = QString::fromLatin1(item->metaObject()->className()) + QStringLiteral(" '") +
                             item->objectName() + QStringLiteral("'");
        if (!node || role == QAccessible::NoRole || role == QAccessible::Client) {
            out.append(what + QStringLiteral(": no role"));
        } else if (node->text(QAccessible::Name).trimmed().isEmpty()) {
            out.append(what + QStringLiteral(": no name (role ") + roleName(role) + QStringLiteral(")"));
        }
    }
    // A control draws its own parts (the area that takes its taps among
    // them): they are not controls of their own.
    if (control) {
        return;
    }
    for (QQuickItem *child : item->childItems()) {
        checkItem(child, out);
    }
}

} // namespace

QString roleName(QAccessible::Role role) {
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char *key = roles.valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(role);
}

QList<AccessibleNode> accessibleTreeOf(QQuickWindow *window) {
    QList<AccessibleNode> out;
    if (window) {
        collect(QAccessible::queryAccessibleInterface(window), 0, out);
    }
    return out;
}

QStringList hiddenAccessibleNodesOf(QQuickWindow *window) {
    QStringList out;
    if (window) {
        collectHidden(QAccessible::queryAccessibleInterface(window), out);
    }
    return out;
}

QStringList controlsWithoutRoleOrNameIn(QQuickItem *root) {
    QStringList out;
    if (root) {
        checkItem(root, out);
    }
    return out;
}

namespace {

QQuickItem *shownNamed(QQuickItem *at, const QString &name, bool buttonsOnly) {
    if (!at || !at->isVisible())
        return nullptr;
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(at);
    if (node && (!buttonsOnly || node->role() == QAccessible::Button) && isControlRole(node->role()) &&
        node->text(QAccessible::Name) == name)
        return at;
    for (QQuickItem *child : at->childItems())
        if (QQuickItem *found = shownNamed(child, name, buttonsOnly))
            return found;
    return nullptr;
}

} // namespace

QQuickItem *shownButtonNamed(QQuickItem *at, const QString &name) { return shownNamed(at, name, true); }

QQuickItem *shownControlNamed(QQuickItem *at, const QString &name) { return shownNamed(at, name, false); }

::testing::AssertionResult everyControlNamedIn(QQuickItem *root) {
    if (!root) {
        return ::testing::AssertionFailure() << "no item to check";
    }
    const QStringList missing = controlsWithoutRoleOrNameIn(root);
    if (missing.isEmpty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "controls a screen reader cannot name:\n"
                                         << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace veltrin::test
