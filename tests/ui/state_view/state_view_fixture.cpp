/*
 * Builds a fresh state container, theme and link between the two before each test, installs the
 * container and theme for the code that looks them up, and takes all of it down afterwards. load
 * then puts QML in a window on top, so it has to follow SetUp. The item lookups walk the visible
 * tree and give null or placeholder text when nothing matches; settles repeats such a check until
 * it holds, which is how shows waits for a text.
 */
#include "state_view_fixture.h"

#include "veltrin/bind/cell_registry.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/profile_cells.h"

#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <functional>

namespace veltrin::test {

std::vector<CellOverride> StateViewFixture::seeds() const {
    return {currentProfileProvider.overrideWithValue(std::nullopt)};
}

void StateViewFixture::SetUp() {
    // The accessibility tree exists only while a client asks for it, as a
    // screen reader does.
    QAccessible::setActive(true);
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    // seeds() is virtual and is called here, not in a constructor, so a derived fixture's list is
    // used; that list replaces the default one.
    container = std::make_unique<StateContainer>(seeds());
    bind::installContainer(container.get());
    theme = std::make_unique<Theme>(nullptr);
    // A test's pictures do not wait for a cross-fade.
    theme->setAnimationsAllowed(false);
    Theme::install(theme.get());
    themeLink = std::make_unique<ThemeSettingsLink>(*container, theme.get());
}

void StateViewFixture::TearDown() {
    // The window goes first, while the theme and container it was loaded over still exist. The
    // link was given both, so it goes next, and each installed pointer is cleared before its
    // object is destroyed.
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

QQuickItem *StateViewFixture::formRow(const QString &title) const {
    // Depth first from the window's content item rather than from view; an invisible item hides
    // its whole subtree.
    const std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        if (!item || !item->isVisible())
            return nullptr;
        if (item->objectName() == QLatin1String("formRow") && item->property("title").toString() == title)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    };
    return harness ? find(harness->window()->contentItem()) : nullptr;
}

QQuickItem *StateViewFixture::itemNamed(const char *name) const {
    // Breadth first, so the match nearest to view wins. Before a load the queue holds one null,
    // which is skipped.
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
    // The placeholder keeps a missing item apart from one whose text is empty.
    return item ? item->property("text").toString() : QStringLiteral("<no item %1>").arg(QLatin1String(name));
}

bool StateViewFixture::shows(const char *name, const QString &text) {
    return settles([&] { return textOf(name) == text; });
}

bool StateViewFixture::settles(const std::function<bool()> &done) { return harness && harness->waitFor(done, 3000); }

QList<AccessibleNode> StateViewFixture::accessibleTree() const {
    return harness ? accessibleTreeOf(harness->window()) : QList<AccessibleNode>{};
}

QStringList StateViewFixture::controlsWithoutRoleOrName() const {
    return harness ? controlsWithoutRoleOrNameIn(harness->window()->contentItem()) : QStringList{};
}

QImage StateViewFixture::grab() {
    // Cells answer on the event loop; one more turn lets bindings settle.
    QTest::qWait(20);
    return harness->grab();
}

} // namespace veltrin::test
