#pragma once

// The suite's fixture: a real state container installed for the binding
// layer, with a log buffer of the test's size and no profile selected; a
// window for the pages that need one.

#include "tests/support/view/view_harness.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/ui/theme.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

class TrafficStateTest : public ::testing::Test {
protected:
    void install(int logBuffer) {
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        container = std::make_unique<StateContainer>(std::vector<CellOverride>{
            currentProfileProvider.overrideWithValue(std::nullopt),
            logsProvider.overrideWithValue(FixedList<Log>(logBuffer)),
        });
        bind::installContainer(container.get());
    }
    void TearDown() override {
        harness.reset();
        bind::installContainer(nullptr);
        container.reset();
        if (themed) {
            Theme::install(nullptr);
            QAccessible::setActive(false);
        }
    }

    // The page `component` (its objectName `name`) as a root navigator's
    // first page, in a shown window, with the theme and a screen reader on.
    QQuickItem *openPage(const QByteArray &component, const QString &name, QSize size) {
        QAccessible::setActive(true);
        theme.setAnimationsAllowed(false);
        Theme::install(&theme);
        themed = true;
        harness = std::make_unique<ViewHarness>(size);
        QQuickItem *root =
            harness->load("import QtQuick\nimport Veltrin.Kit\nimport Veltrin.Navigation\nimport "
                          "Veltrin.Views.Traffic\nItem {\n width: " +
                          QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height()) +
                          "\n ViewScope.isMobile: false\n"
                          " Navigator { objectName: \"nav\"; anchors.fill: parent; root: true; pageColor: \"white\"\n"
                          "  initialPage: Component { " +
                          component + " {} } }\n}");
        if (!root)
            return nullptr;
        harness->window()->show();
        if (!QTest::qWaitForWindowExposed(harness->window()))
            return nullptr;
        auto *navigator = root->findChild<navigation::Navigator *>(QStringLiteral("nav"));
        QQuickItem *content = navigator->routes().front()->content();
        QQuickItem *page = content->objectName() == name ? content : content->findChild<QQuickItem *>(name);
        list = page ? page->findChild<QQuickItem *>(QStringLiteral("feedList")) : nullptr;
        return list ? page : nullptr;
    }
    // The delegate of `row`, when it is made.
    QQuickItem *rowItem(int row) const {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        return item;
    }
    // Whether `row` is made and stands inside the list's viewport.
    bool inView(int row) const {
        QQuickItem *item = rowItem(row);
        if (!item || !item->isVisible())
            return false;
        const QRectF rect = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
        return rect.bottom() > 0 && rect.top() < list->height();
    }
    void settle(int ms = 400) {
        harness->waitFor([] { return false; }, ms);
    }
    void click(QQuickItem *item) {
        QTest::mouseClick(harness->window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    std::unique_ptr<StateContainer> container;
    std::unique_ptr<ViewHarness> harness;
    Theme theme{nullptr};
    bool themed = false;
    QQuickItem *list = nullptr;
};

} // namespace veltrin::test
