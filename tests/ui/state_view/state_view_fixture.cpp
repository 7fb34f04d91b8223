#include "state_view_fixture.h"

#include "veltrin/bind/cell_registry.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/profile_cells.h"

#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QQuickWindow>
#include <QTest>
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

// A control, a tab stop, or an item that acts on a tap (an enabled
// MouseArea or TapHandler).
bool takesInput(const QQuickItem *item) {
    if (item->inherits("QQuickControl") || item->activeFocusOnTab()) {
        return true;
    }
    if (item->inherits("QQuickMouseArea")) {
        // A MouseArea's own `enabled` (whether it takes the pointer) is not
        // the item's: a disabled MouseArea still reports its item enabled.
        return item->isEnabled() && item->property("enabled").toBool();
    }
    const QObjectList children = item->children();
    return std::any_of(children.begin(), children.end(), [](const QObject *child) {
        return child->inherits("QQuickTapHandler") && child->property("enabled").toBool();
    });
}

void checkItem(QQuickItem *item, QStringList &out) {
    if (!item->isVisible()) {
        return;
    }
    if (takesInput(item)) {
        const QString what = QString::fromLatin1(item->metaObject()->className()) + QStringLiteral(" '") +
                             item->objectName() + QStringLiteral("'");
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
        const QAccessible::Role role = node ? node->role() : QAccessible::NoRole;
        if (!node || role == QAccessible::NoRole || role == QAccessible::Client) {
            out.append(what + QStringLiteral(": no role"));
        } else if (node->text(QAccessible::Name).trimmed().isEmpty()) {
            out.append(what + QStringLiteral(": no name (role ") + roleName(role) + QStringLiteral(")"));
        }
        // A control draws its own parts: they are not controls of their own.
        if (node && isControlRole(role)) {
            return;
        }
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

std::vector<CellOverride> StateViewFixture::seeds() const {
    return {currentProfileProvider.overrideWithValue(std::nullopt)};
}

void StateViewFixture::SetUp() {
    // The accessibility tree exists only while a client asks for it, as a
    // screen reader does.
    QAccessible::setActive(true);
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    container = std::make_unique<StateContainer>(seeds());
    bind::installContainer(container.get());
    theme = std::make_unique<Theme>(nullptr);
    // A test's pictures do not wait for a cross-fade.
    theme->setAnimationsAllowed(false);
    Theme::install(theme.get());
    themeLink = std::make_unique<ThemeSettingsLink>(*container, theme.get());
}

void StateViewFixture::TearDown() {
    harness.reset();
    view = nullptr;
    themeLink.reset();
    Theme::install(nullptr);
    theme.reset();
    bind::installContainer(nullptr);
    container.reset();
    QAccessible::setActive(false);
}

QQuickItem *StateViewFixture::load(const QByteArray &qml, QSize size) {
    harness = std::make_unique<ViewHarness>(size);
    view = harness->load(qml);
    return view;
}

QQuickItem *StateViewFixture::itemNamed(const char *name) const {
    QList<QQuickItem *> pending{view};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item || !item->isVisible()) {
            continue;
        }
        if (item->objectName() == QLatin1String(name)) {
            return item;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

QString StateViewFixture::textOf(const char *name) const {
    QQuickItem *item = itemNamed(name);
    return item ? item->property("text").toString() : QStringLiteral("<no item %1>").arg(QLatin1String(name));
}

bool StateViewFixture::shows(const char *name, const QString &text) {
    return settles([&] { return textOf(name) == text; });
}

bool StateViewFixture::settles(const std::function<bool()> &done) { return harness && harness->waitFor(done, 3000); }

QList<AccessibleNode> StateViewFixture::accessibleTree() const {
    QList<AccessibleNode> out;
    if (harness) {
        collect(QAccessible::queryAccessibleInterface(harness->window()), 0, out);
    }
    return out;
}

QStringList StateViewFixture::controlsWithoutRoleOrName() const {
    QStringList out;
    if (harness) {
        checkItem(harness->window()->contentItem(), out);
    }
    return out;
}

QImage StateViewFixture::grab() {
    // Cells answer on the event loop; one more turn lets bindings settle.
    QTest::qWait(20);
    return harness->grab();
}

} // namespace veltrin::test
