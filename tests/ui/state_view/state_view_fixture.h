#pragma once

// A view over state as a user meets it: one QML screen component in a real
// window under the application's own type (QApplication) and event loop,
// over a StateContainer whose cells the test sets directly (seeds, or
// controllers afterwards); the theme follows the container's theme cell as
// in the application. Assertions read what a user sees: texts, enabled
// states, the accessibility tree, pictures.

#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/bind/theme_link.h"
#include "veltrin/cells/cells.h"
#include "veltrin/ui/theme.h"

#include <QAccessible>
#include <QImage>
#include <QQuickItem>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace veltrin::test {

class StateViewFixture : public ::testing::Test {
protected:
    // Values the container starts with (in place of the cells' seeds);
    // the default leaves every cell as the application seeds it, without a
    // current profile.
    virtual std::vector<CellOverride> seeds() const;

    void SetUp() override;
    void TearDown() override;

    // Loads `qml` as the window's content at `size` (any QML warning fails
    // the test) and waits for its first frame.
    QQuickItem *load(const QByteArray &qml, QSize size = QSize(400, 300));

    template <typename Provider, typename Value> void set(const Provider &provider, Value value) {
        container->controller(provider)->set(std::move(value));
    }

    // The first visible item named `name` in the view's item tree (as drawn:
    // delegates belong to their view's tree), or null.
    QQuickItem *itemNamed(const char *name) const;
    // The first shown form row (FormRow's kit row) titled `title` in the
    // window, popups included, or null.
    QQuickItem *formRow(const QString &title) const;
    // The `text` of the item named `name`.
    QString textOf(const char *name) const;
    // Waits (spinning the event loop) until that text is `text`.
    bool shows(const char *name, const QString &text);
    // Waits until `done` holds.
    bool settles(const std::function<bool()> &done);

    // The accessibility tree from the window down, in order.
    QList<AccessibleNode> accessibleTree() const;
    // Every visible item that takes input (pointer or Tab) but gives a
    // screen reader no role or no name, as "<class> '<objectName>': why".
    QStringList controlsWithoutRoleOrName() const;

    // The window as drawn, after the event loop has settled the cells.
    QImage grab();

    std::unique_ptr<StateContainer> container;
    std::unique_ptr<Theme> theme;
    std::unique_ptr<ThemeSettingsLink> themeLink;
    std::unique_ptr<ViewHarness> harness;
    QQuickItem *view = nullptr;
};

} // namespace veltrin::test
