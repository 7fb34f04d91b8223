#pragma once

// The main window and what its views read: the theme object kept on the
// settings, the state container (through Veltrin.Bind, which also gives the
// texts), the QML engine with the icon provider, and the native window's
// host. The program loads it from its own resources; a test loads the same
// window from the source tree.

#include "veltrin/cells/cells.h"
#include "veltrin/ui/theme.h"

#include <QUrl>
#include <memory>

class QQmlApplicationEngine;
class QQmlComponent;
class QQuickWindow;

namespace veltrin {

class ThemeSettingsLink;
class WindowHost;
class QtScreenGeometry;

class MainWindowFrame {
public:
    MainWindowFrame();
    ~MainWindowFrame();

    // Starts compiling the window's QML from `source` on the engine's
    // loader thread while the rest of the start runs (settings, database,
    // state), so load() finds its types ready.
    void preload(const QUrl &source);
    // Loads the main window from `source`, hidden: attach shows it (or not,
    // on a silent launch). Throws when the window cannot be made.
    void load(StateContainer &container, const QUrl &source);
    // Drops the window and its engine (the init-failure frame takes over).
    void unload();

    QQuickWindow *window() const { return window_; }

private:
    void makeEngine();

    Theme theme_{nullptr};
    std::unique_ptr<ThemeSettingsLink> themeLink_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<QQmlComponent> preloading_;
    std::unique_ptr<QtScreenGeometry> screens_;
    std::unique_ptr<WindowHost> windowHost_;
    QQuickWindow *window_ = nullptr;
};

} // namespace veltrin
