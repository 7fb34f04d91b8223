#pragma once

// A dashboard card in a real window over the state: the stand-in core as a
// real process behind the container (started when a test asks), the theme
// linked to the container, the binding layer installed, the card loaded in
// the view harness inside a density scope; notifications recorded.

#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/theme_link.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/ui/theme.h"

#include <QAccessible>
#include <QQuickItem>
#include <memory>

namespace veltrin::test {

class LiveCardsTest : public StandInStateTest<RecordingPresenter> {
protected:
    void SetUp() override {
        StandInStateTest::SetUp();
        QAccessible::setActive(true);
    }

    void TearDown() override {
        harness.reset();
        themeLink.reset();
        Theme::install(nullptr);
        theme.reset();
        bind::installContainer(nullptr);
        QAccessible::setActive(false);
        StandInStateTest::TearDown();
    }

    // The container on the stand-in core reading `scenario`; the core runs
    // when `running`.
    void start(const QByteArray &scenario, bool running) {
        makeContainer(scenario);
        if (running) {
            await(container->controller(coreActionProvider)->startCore());
            ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
        }
        bind::installContainer(container.get());
        theme = std::make_unique<Theme>(nullptr);
        theme->setAnimationsAllowed(false);
        Theme::install(theme.get());
        themeLink = std::make_unique<ThemeSettingsLink>(*container, theme.get());
    }

    // `card` (QML) in a column of `width` at the given density, inside a
    // window of `size`.
    QQuickItem *load(const QByteArray &card, QSize size, const char *density = "Standard") {
        harness = std::make_unique<ViewHarness>(size);
        const QByteArray qml = QByteArray("import QtQuick\nimport Veltrin.Ui\nimport Veltrin.Views.Dashboard\n"
                                          "Rectangle {\n  color: DashboardStyle.page\n"
                                          "  DashboardDensityScope.density: DashboardDensityScope.") +
                               density + "\n" + card + "\n}\n";
        root = harness->load(qml);
        return root;
    }

    // Every shown item named `name`, in tree order.
    QList<QQuickItem *> itemsNamed(const char *name) const {
        QList<QQuickItem *> found;
        QList<QQuickItem *> pending{root};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (!item || !item->isVisible())
                continue;
            if (item->objectName() == QLatin1String(name))
                found.append(item);
            pending = item->childItems() + pending;
        }
        return found;
    }
    QQuickItem *itemNamed(const char *name) const { return itemsNamed(name).value(0); }
    QStringList textsOf(const char *name) const {
        QStringList texts;
        for (QQuickItem *item : itemsNamed(name))
            texts.append(item->property("text").toString());
        return texts;
    }
    QString textOf(const char *name) const {
        QQuickItem *item = itemNamed(name);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    bool shows(const char *name, const QString &text) {
        return harness->waitFor([&] { return textOf(name) == text; });
    }

    std::unique_ptr<Theme> theme;
    std::unique_ptr<ThemeSettingsLink> themeLink;
    std::unique_ptr<ViewHarness> harness;
    QQuickItem *root = nullptr;
};

} // namespace veltrin::test
