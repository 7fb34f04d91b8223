#pragma once

// The application root: started by the program entry with the state
// container once start-up has built it. It keeps the frame in step with
// the settings (language; the theme follows through the theme object),
// holds the stack of manager layers, runs the first-frame attach, repeats
// the automatic profile and resource updates every 1,200 seconds after a
// pass has ended, answers install-config links and reacts to connectivity
// changes. The views see none of the managers.

#include "veltrin/cells/cells.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/desktop/connectivity_manager.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace veltrin {

class Profile;

class Application : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAutoUpdateInterval{1'200'000};
    static constexpr std::chrono::milliseconds kDnsClearDelay{200};

    struct Options {
        std::chrono::milliseconds autoUpdateInterval = kAutoUpdateInterval;
        std::chrono::milliseconds dnsClearDelay = kDnsClearDelay;
        // The first-frame attach (default: bootstrap().attach()).
        std::function<QCoro::Task<void>()> attach;
        // One automatic pass (default: profiles, then resources).
        std::function<QCoro::Task<void>()> autoUpdatePass;
        // Whether the root navigator exists after the first frame (default:
        // yes); without it the process ends with code 0.
        std::function<bool()> hasRootNavigator;
        std::function<void(int code)> endProcess;
        // Shows the main window (default: the window service).
        std::function<QCoro::Task<void>()> showWindow;
        // Adds a profile from an install-config link (default: the profiles
        // action).
        std::function<QCoro::Task<std::optional<Profile>>(QString url)> addProfileFromLink;
        // The core's DNS-cache clear after a network change (default: the
        // core action).
        std::function<QCoro::Task<void>()> clearDnsCache;
        // The main window, for the in-window shortcuts and the screen side
        // (the backdrop's bound); none: neither.
        QWindow *window = nullptr;
        // Decodes the group icons and icon-set covers ahead (default: none;
        // the program gives the icons' precache).
        std::function<void(QStringList sources)> precacheIcons;
        // The platform's connectivity reports; none: no reports.
        ConnectivityMonitor *connectivityMonitor = nullptr;
        // False: no manager layers (tests of the root's own handlers).
        bool buildManagers = true;
    };

    Application(StateContainer &container, Options options, QObject *parent = nullptr);
    ~Application() override;

    // The view's start: after the first frame, attach, then the update
    // timer and the link listener.
    void start();
    // The manager layers, outermost first, around the content.
    void buildManagerStack();
    // Ends the link listener and the update timer (the destructor does too).
    void dispose();

    QCoro::Task<void> handleConnectivityChanged(QList<ConnectivityKind> kinds);
    void autoUpdateProfilesTask();
    void initLink();

    bool lastVpn() const { return lastVpn_; }
    bool autoUpdateArmed() const { return autoUpdateTimer_ && autoUpdateTimer_->isActive(); }
    // How many manager layers are held.
    std::size_t layerCount() const { return layers_.size(); }

private:
    QCoro::Task<void> afterFirstFrame();
    QCoro::Task<void> runAutoUpdatePass();
    QCoro::Task<void> handleInstallLink(QString url);
    void followLocale();
    void followScreen();
    void publishScreenSide();

    StateContainer &container_;
    Options options_;
    bool lastVpn_ = false;
    bool disposed_ = false;
    std::unique_ptr<QTimer> autoUpdateTimer_;
    // Destroyed innermost first.
    std::vector<std::shared_ptr<void>> layers_;
    std::vector<CellSubscription> subscriptions_;
    QMetaObject::Connection screenGeometry_;
    // Ends at dispose: the root's waiting work and late callbacks stop.
    Lifetime lifetime_;
};

} // namespace veltrin
