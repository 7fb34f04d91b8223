/*
 * Builds the QML engine, loads the main window into it and takes both down again. preload is
 * optional: it and load share one engine through makeEngine. load installs the theme and the
 * container before it loads the source, so that the views find them, and afterwards ties the
 * window host and the scale source to the new window.
 */
#include "veltrin/app/main_window.h"

#include "plugins/window/host/window_host.h"
#include "veltrin/app/backdrop_fetcher.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/theme_link.h"
#include "veltrin/desktop/window_service.h"
#include "veltrin/icons/icon_image_provider.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <stdexcept>

namespace veltrin {

MainWindowFrame::MainWindowFrame() = default;

MainWindowFrame::~MainWindowFrame() {
    unload();
    // The geometry pointer handed out in load must be cleared before screens_ is destroyed with
    // the members.
    if (screens_)
        setScreenGeometry(nullptr);
}

void MainWindowFrame::makeEngine() {
    if (engine_)
        return;
    // The style has to be chosen before any Qt Quick Controls QML is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    engine_ = std::make_unique<QQmlApplicationEngine>();
    icons::installIconProvider(*engine_);
}

void MainWindowFrame::preload(const QUrl &source) {
    makeEngine();
    // Only types are loaded: nothing is made before load().
    preloading_ = std::make_unique<QQmlComponent>(engine_.get(), source, QQmlComponent::Asynchronous);
}

void MainWindowFrame::load(StateContainer &container, const QUrl &source) {
    Theme::install(&theme_);
    themeLink_ = std::make_unique<ThemeSettingsLink>(container, &theme_);
    bind::installContainer(&container);
    makeEngine();
    installBackdropFetcher();
    engine_->load(source);
    preloading_.reset();
    screens_ = std::make_unique<QtScreenGeometry>();
    setScreenGeometry(screens_.get());
    if (!engine_->rootObjects().isEmpty())
        window_ = qobject_cast<QQuickWindow *>(engine_->rootObjects().first());
    if (!window_)
        throw std::runtime_error("the main window could not be created");
    QQuickWindow *shown = window_;
    windowHost_ = std::make_unique<WindowHost>(window_);
    veltrin::window().setWindowScaleSource([shown] { return shown->devicePixelRatio(); });
}

void MainWindowFrame::unload() {
    // The scale source holds a raw window pointer, so it is cleared before the engine destroys the
    // window. The component goes before its engine too.
    if (window_)
        veltrin::window().setWindowScaleSource({});
    window_ = nullptr;
    windowHost_.reset();
    preloading_.reset();
    engine_.reset();
}

} // namespace veltrin
