// The main window as the program shows it (its QML, the theme kept on the
// settings, the shell's glue, Qt's animations on the animation clock), over
// the stand-in core as a real process, on the display: with nothing
// changing it draws no frame, on every page the navigation offers.
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/app/application.h"
#include "veltrin/app/view_shell.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/theme_link.h"
#include "veltrin/icons/icon_image_provider.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_DockPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScaffoldPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_ConnectionPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_FormsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_SettingsPlugin)

namespace veltrin::test {
namespace {

using namespace std::chrono_literals;

class IdleFramesTest : public StandInStateTest<RecordingPresenter> {
protected:
    static void SetUpTestSuite() {
        StandInStateTest::SetUpTestSuite();
        // As the program does, before the first window.
        ClockAnimationDriver::install();
    }

    void TearDown() override {
        root.reset();
        shell.reset();
        engine.reset();
        link.reset();
        bind::installContainer(nullptr);
        Theme::install(nullptr);
        theme.reset();
        StandInStateTest::TearDown();
    }

    // The main window over a container, shown, with the application root
    // (its manager layers) around it; attaching starts the core.
    QQuickWindow *showMainWindow() {
        makeContainer();
        theme = std::make_unique<Theme>(nullptr);
        Theme::install(theme.get());
        link = std::make_unique<ThemeSettingsLink>(*container, theme.get());
        bind::installContainer(container.get());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        engine = std::make_unique<QQmlApplicationEngine>();
        icons::installIconProvider(*engine);
        engine->load(QUrl::fromLocalFile(testPath(ORBELITH_MAIN_QML)));
        auto *window =
            engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        if (!window)
            return nullptr;
        shell = std::make_unique<ViewShell>(*container, window);
        StateContainer *cells = container.get();
        root = std::make_unique<Application>(*container, Application::Options{
                                                             .attach = [cells, window]() -> QCoro::Task<void> {
                                                                 window->show();
                                                                 QCoro::Task<bool> starting =
                                                                     cells->controller(coreActionProvider)->startCore();
                                                                 co_await starting;
                                                             },
                                                             .autoUpdatePass = []() -> QCoro::Task<void> { co_return; },
                                                             .window = window,
                                                         });
        root->start();
        // The platform's first connectivity report.
        root->handleConnectivityChanged({ConnectivityKind::ethernet});
        if (!QTest::qWaitForWindowExposed(window) ||
            !spinUntil([&] { return container->read(coreStatusProvider) == CoreStatus::connected; }))
            return nullptr;
        return window;
    }

    // Frames swapped within `span`.
    static int framesWithin(QQuickWindow *window, std::chrono::milliseconds span) {
        int frames = 0;
        const QMetaObject::Connection counting =
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
        QTest::qWait(int(span.count()));
        QObject::disconnect(counting);
        return frames;
    }

    // Waits until no frame has come for `quiet` (at most `limit`).
    static void settle(QQuickWindow *window, std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limit.count() && framesWithin(window, quiet) > 0) {
        }
    }

    // The first shown item named `name` (with `title` when given).
    static QQuickItem *shownItem(QQuickItem *item, const char *name, const QString &title = {}) {
        if (!item || !item->isVisible())
            return nullptr;
        if (item->objectName() == QLatin1String(name) && (title.isEmpty() || item->property("title") == title))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = shownItem(child, name, title))
                return found;
        return nullptr;
    }

    std::unique_ptr<Theme> theme;
    std::unique_ptr<ThemeSettingsLink> link;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<ViewShell> shell;
    std::unique_ptr<Application> root;
};

// After a page has landed and its first polls are in, nothing on it moves:
// the window asks for no frame. The quiet wait is longer than the rest
// between two beats of the core pulse, so a motion that comes back is
// counted.
TEST_F(IdleFramesTest, AnIdleWindowDrawsNoFrameOnAnyPage) {
    QQuickWindow *window = showMainWindow();
    ASSERT_NE(window, nullptr);
    // The desktop's navigation, once the frame has its size.
    ASSERT_TRUE(spinUntil([&] { return container->read(viewWidthProvider) > 900; }));
    QList<PageLabel> pages;
    for (const NavigationItem &item : container->read(currentNavigationItemsStateProvider).value())
        pages.append(item.label());
    ASSERT_TRUE(pages.contains(PageLabel::dashboard));
    ASSERT_TRUE(pages.contains(PageLabel::connections));
    for (const PageLabel page : pages) {
        SCOPED_TRACE(enumName(page).toStdString());
        container->controller(currentPageLabelProvider)->setValue(page);
        settle(window, 3500ms, 16s);
        EXPECT_EQ(framesWithin(window, 3s), 0);
    }
}

// The settings hub is the last destination; its "General" row opens the
// general settings, which stand still, name every control and expose
// nothing hidden.
TEST_F(IdleFramesTest, TheGeneralSettingsOpenFromTheHubAndStandStill) {
    QQuickWindow *window = showMainWindow();
    ASSERT_NE(window, nullptr);
    container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
    QQuickItem *general = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        general = shownItem(window->contentItem(), "formRow", QStringLiteral("General"));
        return general != nullptr;
    }));
    const QPointF centre = general->mapToScene(QPointF(general->width() / 2, general->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    ASSERT_TRUE(spinUntil([&] { return shownItem(window->contentItem(), "generalPage") != nullptr; }));
    ASSERT_TRUE(spinUntil(
        [&] { return shownItem(window->contentItem(), "formRow", QStringLiteral("Auto launch")) != nullptr; }));
    settle(window, 3500ms, 16s);
    EXPECT_EQ(framesWithin(window, 3s), 0);
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window->contentItem()), QStringList());
    EXPECT_EQ(hiddenAccessibleNodesOf(window), QStringList());
}

} // namespace
} // namespace veltrin::test
