#include "veltrin/app/application.h"

#include "veltrin/actions/actions.h"
#include "veltrin/app/bootstrap.h"
#include "veltrin/app/manager_layers.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/desktop/url_schemes.h"
#include "veltrin/desktop/window_service.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/locale_names.h"
#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/managers/app_state_manager.h"
#include "veltrin/managers/core_manager.h"
#include "veltrin/managers/tray_manager.h"
#include "veltrin/managers/window_manager.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/route_tracker.h"
#include "veltrin/state/settings_cells.h"

#include <QScreen>
#include <algorithm>
#include <cmath>

namespace veltrin {

namespace {

QString kindsText(const QList<ConnectivityKind> &kinds) {
    QStringList names;
    for (ConnectivityKind kind : kinds)
        names.append(enumName(kind));
    return u'[' + names.join(QStringLiteral(", ")) + u']';
}

QCoro::Task<void> logIfFailed(QString label, QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        commonPrint().log(label + QStringLiteral(" failed: ") + compactError(std::current_exception()),
                          LogLevel::warning);
    }
}

// The default pass and link handler are free coroutines, not capturing
// lambda coroutines: a pass may outlive the root that started it, and a
// lambda's captures live only as long as the lambda.
QCoro::Task<void> profilesThenResources(StateContainer *cells) {
    std::shared_ptr<ProfilesAction> profiles = cells->controller(profilesActionProvider);
    QCoro::Task<QSet<qint64>> updating = profiles->autoUpdateProfiles();
    co_await updating;
    std::shared_ptr<ResourcesAction> resources = cells->controller(resourcesActionProvider);
    QCoro::Task<void> refreshing = resources->autoUpdate();
    co_await refreshing;
}

QCoro::Task<std::optional<Profile>> addLinkedProfile(StateContainer *cells, QString url) {
    std::shared_ptr<ProfilesAction> profiles = cells->controller(profilesActionProvider);
    QCoro::Task<std::optional<Profile>> adding = profiles->addProfileFromLink(url);
    std::optional<Profile> added = co_await adding;
    co_return added;
}

QCoro::Task<void> showPlacedWindow() {
    if (window().placementStarted()) {
        auto pendingShow = window().show();
        co_await pendingShow;
    }
}

} // namespace

Application::Application(StateContainer &container, Options options, QObject *parent)
    : QObject(parent), container_(container), options_(std::move(options)) {
    StateContainer *cells = &container_;
    if (!options_.attach)
        options_.attach = [] { return bootstrap().attach(); };
    if (!options_.autoUpdatePass)
        options_.autoUpdatePass = [cells] { return profilesThenResources(cells); };
    if (!options_.showWindow)
        options_.showWindow = showPlacedWindow;
    if (!options_.addProfileFromLink)
        options_.addProfileFromLink = [cells](QString url) { return addLinkedProfile(cells, std::move(url)); };
    if (!options_.clearDnsCache)
        options_.clearDnsCache = [cells] {
            return cells->controller(coreActionProvider)->clearDnsCacheOnNetworkChange();
        };
    followLocale();
    followScreen();
    if (options_.buildManagers)
        buildManagerStack();
}

Application::~Application() { dispose(); }

void Application::followLocale() {
    // The frame's language: every change of the locale setting loads the
    // messages again (the views re-read them through the localisation
    // object) and records the loaded locale.
    StateContainer *cells = &container_;
    subscriptions_.push_back(
        container_.listen(appSettingProvider.select([](const AppSettingProps &app) { return app.locale(); }),
                          [cells](const std::optional<std::optional<QString>> &, const std::optional<QString> &locale) {
                              const l10n::InterfaceLocalizations loaded =
                                  l10n::loadInterfaceLocale(locale, l10n::platformPreferredLocales());
                              cells->controller(loadedLocaleProvider)->setState(QLocale(loaded.resolved.toString()));
                              commonPrint().log(QStringLiteral("interface locale ") + loaded.resolved.toString());
                          }));
}

void Application::followScreen() {
    // The backdrop picture is decoded no larger than the screen that shows
    // the window: the side follows the window to another screen and the
    // screen to another resolution.
    QWindow *shown = options_.window;
    if (!shown)
        return;
    publishScreenSide();
    QObject::connect(shown, &QWindow::screenChanged, this, [this] { publishScreenSide(); });
}

void Application::publishScreenSide() {
    QObject::disconnect(screenGeometry_);
    QScreen *screen = options_.window->screen();
    std::optional<qint64> side;
    if (screen) {
        screenGeometry_ = QObject::connect(screen, &QScreen::geometryChanged, this, [this] { publishScreenSide(); });
        const QSize size = screen->geometry().size();
        const qint64 pixels = qint64(std::ceil(std::max(size.width(), size.height()) * screen->devicePixelRatio()));
        if (pixels >= 1)
            side = pixels;
    }
    container_.controller(screenSideProvider)->setState(side);
}

void Application::buildManagerStack() {
    // Outermost first; each layer lives until the root ends, and the layers
    // end innermost first.
    //   1-2 AppEnvManager, LocaleManager; 3 StatusManager; 4 ThemeManager:
    //     not built yet (the status message queue, the application-state
    //     and locale managers and the theme manager come with the views;
    //     the frame's locale follows the setting here, the theme through
    //     the theme object).
    //   5 WindowManager: the native window's events.
    layers_.push_back(std::make_shared<WindowManager>(container_));
    //   6 TrayManager: the tray follows the tray state and the language.
    layers_.push_back(std::make_shared<TrayManager>(container_));
    //   7 HotKeyManager.
    layers_.push_back(std::make_shared<HotKeyManagerLayer>(container_, HotKeyManager::Register{},
                                                           HotKeyManager::EventSource{}, options_.window));
    //   8 ProxyManager.
    layers_.push_back(std::make_shared<ProxyManager>(container_));
    //   9 AppStateManager: the settings saved after each change, the
    //     group icons and icon-set covers decoded ahead (its lifecycle
    //     reactions come with the views).
    layers_.push_back(std::make_shared<AppStateManager>(container_, options_.precacheIcons));
    //   10 CoreManager: the core's events (cells, messages, crash
    //     restarts) and the settings the running core takes.
    layers_.push_back(std::make_shared<CoreManager>(container_));
    //   11 ConnectivityManager, with the root's callback.
    auto onConnectivity = [this, alive = lifetime_.alive()](const QList<ConnectivityKind> &kinds) {
        if (alive)
            handleConnectivityChanged(kinds);
    };
    layers_.push_back(
        std::make_shared<ConnectivityManagerLayer>(container_, onConnectivity, options_.connectivityMonitor));
    //   12 WindowHeaderContainer: with the views.
    // The profile headers action follows the current profile's headers from
    // the start.
    container_.controller(profileHeadersActionProvider);
}

void Application::dispose() {
    if (disposed_)
        return;
    disposed_ = true;
    lifetime_.end();
    linkManager().destroy();
    autoUpdateTimer_.reset();
    while (!layers_.empty())
        layers_.pop_back();
    subscriptions_.clear();
}

void Application::start() {
    // The root's first frame: the window stays hidden until attach shows
    // it, so the first turn of the event loop after the interface started
    // stands for it.
    QTimer::singleShot(0, this, [this, alive = lifetime_.alive()] {
        if (alive)
            afterFirstFrame();
    });
}

QCoro::Task<void> Application::afterFirstFrame() {
    if (options_.hasRootNavigator && !options_.hasRootNavigator()) {
        commonPrint().log(QStringLiteral("no root navigator after the first frame, exiting"), LogLevel::warning);
        if (options_.endProcess)
            options_.endProcess(0);
        co_return;
    }
    const Alive alive = lifetime_.alive();
    // A failing attach reaches the program's error hook; the timer and the
    // link listener are then not started.
    try {
        QCoro::Task<void> attaching = options_.attach();
        co_await attaching;
    } catch (...) {
        reportUncaughtError(std::current_exception());
        co_return;
    }
    co_await alive;
    autoUpdateProfilesTask();
    initLink();
}

void Application::autoUpdateProfilesTask() {
    if (disposed_)
        return;
    if (!autoUpdateTimer_) {
        autoUpdateTimer_ = std::make_unique<QTimer>();
        autoUpdateTimer_->setSingleShot(true);
        autoUpdateTimer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(autoUpdateTimer_.get(), &QTimer::timeout, this, [this] { runAutoUpdatePass(); });
    }
    autoUpdateTimer_->start(options_.autoUpdateInterval);
}

QCoro::Task<void> Application::runAutoUpdatePass() {
    const Alive alive = lifetime_.alive();
    try {
        QCoro::Task<void> pass = options_.autoUpdatePass();
        co_await pass;
    } catch (...) {
        if (!alive)
            co_return;
        commonPrint().log(QStringLiteral("auto update pass failed: ") + compactError(std::current_exception()),
                          LogLevel::error);
    }
    co_await alive;
    autoUpdateProfilesTask();
}

void Application::initLink() {
    linkManager().initAppLinksListen([this, alive = lifetime_.alive()](const QString &url) {
        if (alive)
            handleInstallLink(url);
    });
}

QCoro::Task<void> Application::handleInstallLink(QString url) {
    logIfFailed(QStringLiteral("window show"), options_.showWindow());
    std::optional<Profile> profile;
    try {
        QCoro::Task<std::optional<Profile>> adding = options_.addProfileFromLink(url);
        profile = co_await adding;
    } catch (...) {
        // The download shows its own failure; anything else is logged.
        reportUncaughtError(std::current_exception());
        co_return;
    }
    if (!profile)
        co_return;
    const QString text = currentAppLocalizations().profileAddedTip(profile->realLabel());
    commonPrint().log(text);
    dialogs().showNotifier(text, MessageLevel::info);
}

QCoro::Task<void> Application::handleConnectivityChanged(QList<ConnectivityKind> kinds) {
    commonPrint().log(QStringLiteral("connectivityChanged ") + kindsText(kinds));
    std::shared_ptr<SystemAction> system = container_.controller(systemActionProvider);
    logIfFailed(QStringLiteral("local IP refresh"), system->updateLocalIp());
    const bool vpn = kinds.contains(ConnectivityKind::vpn);
    if (vpn == lastVpn_) {
        // The network itself changed (not only the VPN kind coming or
        // going): routes learnt so far are stale and so are cached answers.
        container_.controller(routeTrackerProvider)->bumpHostEpoch();
        // The function outlives this root in the debouncer: it holds its
        // own copy of the clear.
        std::function<QCoro::Task<void>()> clear = options_.clearDnsCache;
        debouncer().call(
            TaskTag(enumName(FunctionTag::clearDnsCache)), [clear] { return clear(); }, options_.dnsClearDelay);
    }
    lastVpn_ = vpn;
    co_return;
}

} // namespace veltrin
