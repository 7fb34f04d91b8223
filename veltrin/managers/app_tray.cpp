/*
 * Builds the whole tray from a TrayState, hands it to the tray plugin and takes it down again at
 * the end. installInto puts two guarded callbacks into SystemDesktop; a refresh then runs update,
 * which has buildSpec put together icon, tooltip and menu and passes the result to show. Nothing
 * is patched in place: a refresh describes the complete tray anew, so labels, checks and commands
 * come from the same state. What changes between calls is the shutdown flag, which shutdown sets
 * before hiding and update tests before building.
 */
#include "veltrin/managers/app_tray.h"

#include "veltrin/actions/common_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/desktop/hotkeys.h"
#include "veltrin/desktop/window_service.h"
#include "veltrin/l10n/app_localizations.h"

namespace veltrin {

namespace {

const QString kTrayAppName = QStringLiteral("Orbelith");
const QString kTrayIconPrefix = QStringLiteral("assets/images/tray/status_");
const QString kAssetsRoot = QStringLiteral("assets/");

// A menu command nobody awaits: its failure belongs to the command, which
// reports what it must; what still escapes is logged.
QCoro::Task<void> runTrayCommand(QCoro::Task<void> task, QString what) {
    try {
        co_await task;
    } catch (const LifetimeEnded &) {
        // Its owner went first: nothing failed.
    } catch (const std::exception &error) {
        commonPrint().log(what + QStringLiteral(" failed: ") + compactError(error), LogLevel::error);
    }
}

// The label of the hotkey bound to `action`: none without a binding or key.
std::optional<QString> trayShortcut(const TrayState &state, HotAction action) {
    const HotKeyAction *binding = state.hotKeys().find(action);
    if (!binding || !binding->key())
        return std::nullopt;
    return shortcutLabels().text(binding->modifiers(), *binding->key());
}

const AppLocalizations &trayTexts() {
    const std::shared_ptr<const AppLocalizations> loaded = AppLocalizations::current();
    // The newest load is kept alive by the catalogue registry; without one,
    // the process-wide texts (which throw before any load).
    return loaded ? *loaded : currentAppLocalizations();
}

// Runs `command` on the action while it exists (a menu outlives nothing:
// the items are replaced at each rebuild, but a tap may come late).
template <typename A, typename F>
std::function<void()> onAction(StateContainer &container, const NotifierCell<A> &handle, F command) {
    // The action is looked up while the menu is built, not at the tap. The closure keeps a bare
    // pointer and the guard instead of the shared pointer, so an old menu entry does not keep the
    // action alive; once the action is gone, the tap does nothing.
    const std::shared_ptr<A> action = container.controller(handle);
    return [action = action.get(), alive = action->alive(), command] {
        if (alive)
            command(*action);
    };
}

} // namespace

AppTray::AppTray(StateContainer &container, QObject *parent) : QObject(parent), container_(container) {}

QString AppTray::getTrayIcon(bool active, bool monochrome, bool safeMode, bool tun) {
    (void)monochrome;
    // The order of the tests decides: safe mode wins over the rest, and TUN counts only while
    // active. Inactive with TUN on gives 1, active with TUN on gives 3, and the same in safe mode
    // gives 4.
    int number = 2;
    if (safeMode)
        number = 4;
    else if (!active)
        number = 1;
    else if (tun)
        number = 3;
    return kTrayIconPrefix + QString::number(number) + QStringLiteral(".svg");
}

TraySpec AppTray::buildSpec(StateContainer &container, const TrayState &state) {
    const AppLocalizations &texts = trayTexts();
    TraySpec spec;
    QString iconPath = getTrayIcon(state.isActive(), state.monochromeTrayIcon(), state.safeMode(), state.tunEnable());
    // The spec takes the asset path without the leading folder: "assets/images/tray/status_3.svg"
    // becomes "images/tray/status_3.svg".
    if (iconPath.startsWith(kAssetsRoot))
        iconPath.remove(0, kAssetsRoot.size());
    spec.icon = TrayIcon{.asset = iconPath, .isTemplate = false, .size = 16, .position = TrayIconPosition::leading};
    spec.toolTip = state.safeMode() ? texts.safeModeAppTitle(kTrayAppName) : kTrayAppName;

    QList<TrayMenuItem> &menu = spec.menu;
    menu.append(TrayMenuAction{.label = texts.show(), .detail = trayShortcut(state, HotAction::view), .onTap = [] {
                                   runTrayCommand(window().show(), QStringLiteral("Window show"));
                               }});
    // Here the label carries the state, stop while started and start otherwise, so the check mark
    // stays off.
    menu.append(TrayMenuCheckbox{
        .label = state.isStart() ? texts.stop() : texts.start(),
        .checked = false,
        .detail = trayShortcut(state, HotAction::start),
        .onChanged = onAction(container, commonActionProvider, [](CommonAction &common) { common.toggleRunning(); })});
    // The two optional blocks bring a separator of their own, so no two separators meet. With both
    // left out the menu is show, start or stop, separator, restart, exit.
    if (state.globalModeAllowed()) {
        menu.append(TrayMenuSeparator{});
        const struct {
            Mode mode;
            QString label;
            HotAction hotAction;
        } modes[] = {{Mode::rule, texts.rule(), HotAction::ruleMode},
                     {Mode::global, texts.global(), HotAction::globalMode},
                     {Mode::direct, texts.direct(), HotAction::directMode}};
        for (const auto &entry : modes) {
            // Copied out of the table because the tap comes after this function has returned and
            // the local array is gone.
            const Mode mode = entry.mode;
            menu.append(TrayMenuCheckbox{.label = entry.label,
                                         .checked = state.mode() == mode,
                                         .detail = trayShortcut(state, entry.hotAction),
                                         .onChanged = onAction(container, setupActionProvider,
                                                               [mode](SetupAction &setup) {
                                                                   runTrayCommand(setup.pickMode(mode, false),
                                                                                  QStringLiteral("Mode change"));
                                                               }),
                                         // The modes exclude each other: radio items.
                                         .group = QStringLiteral("mode")});
        }
    }
    menu.append(TrayMenuSeparator{});
    // Both switches are left out while stopped or when onlyTun() holds, so the tray has to be
    // rebuilt for them to appear after a start.
    if (state.isStart() && !state.onlyTun()) {
        menu.append(TrayMenuCheckbox{
            .label = texts.tun(),
            .checked = state.tunEnable(),
            .detail = trayShortcut(state, HotAction::tun),
            .onChanged = onAction(container, systemActionProvider, [](SystemAction &system) { system.updateTun(); })});
        menu.append(TrayMenuCheckbox{.label = texts.systemProxy(),
                                     .checked = state.systemProxy(),
                                     .detail = trayShortcut(state, HotAction::proxy),
                                     .onChanged = onAction(container, systemActionProvider,
                                                           [](SystemAction &system) { system.updateSystemProxy(); })});
        menu.append(TrayMenuSeparator{});
    }
    menu.append(TrayMenuAction{.label = texts.restart(),
                               .detail = std::nullopt,
                               .onTap = onAction(container, systemActionProvider, [](SystemAction &system) {
                                   runTrayCommand(system.handleRestart(), QStringLiteral("Restart"));
                               })});
    menu.append(TrayMenuAction{.label = texts.exit(),
                               .detail = trayShortcut(state, HotAction::exit),
                               .onTap = onAction(container, systemActionProvider, [](SystemAction &system) {
                                   runTrayCommand(system.handleExit(), QStringLiteral("Exit"));
                               })});
    return spec;
}

QCoro::Task<void> AppTray::update(StateContainer &container, std::optional<Traffic> traffic, TrayState state) {
    (void)traffic;
    // Tested before any work, so a refresh requested once the shutdown has begun does not bring
    // the icon back.
    if (shutdown_)
        co_return;
    TraySpec spec = buildSpec(container, state);
    auto showing = tray().show(std::move(spec));
    co_await showing;
}

QCoro::Task<void> AppTray::shutdown() {
    // Set before the first suspension: an update called while the hiding is still awaited already
    // returns early instead of showing the tray again.
    shutdown_ = true;
    auto hiding = tray().hide();
    co_await hiding;
}

void AppTray::installInto(SystemDesktop &desktop) {
    // Plain functions returning the tray's own tasks: no lambda coroutine
    // whose captures could end before it does.
    desktop.updateTray = [this, alive = lifetime_.alive()](StateContainer &container, std::optional<Traffic> traffic,
                                                           TrayState state) {
        // The state is moved into update's own by-value parameter and so survives its suspensions,
        // while the container is passed by reference and must outlive the task. Neither update nor
        // shutdown touches a member after its first co_await, so this object may go while the
        // plugin is still working.
        return alive ? update(container, std::move(traffic), std::move(state)) : Action::noWork();
    };
    desktop.shutdownTray = [this, alive = lifetime_.alive()] { return alive ? shutdown() : Action::noWork(); };
}

} // namespace veltrin
