/*
 * Connects the lower layers to the container, the tray and the shell's dialogs by handing them
 * callbacks. Most callbacks look up their data or service when they are called, so they follow
 * later changes without being installed again. They keep a plain pointer to the container, which
 * therefore has to outlive their use.
 */
#include "veltrin/app/shell_hooks.h"

#include "plugins/notifications/system_notifications.h"
#include "veltrin/actions/actions.h"
#include "veltrin/app/shell_dialogs.h"
#include "veltrin/desktop/system_services.h"
#include "veltrin/helper_client/helper_client.h"
#include "veltrin/http/request.h"
#include "veltrin/managers/app_tray.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPalette>

namespace veltrin {

http::ProxyRuleInputs proxyRuleInputsOf(StateContainer &container) {
    // One copy of the patch configuration supplies both ports, so the two values belong to the
    // same state.
    const PatchClashConfig patch = container.read(patchClashConfigProvider);
    // The proxy counts as started as soon as a run time is present, whatever its value, so a run
    // time of zero also means started.
    return http::ProxyRuleInputs{
        .started = container.read(runTimeProvider).has_value(),
        .suspended = container.read(suspendProvider),
        .safeMode = container.read(safeModeProvider),
        .mixedPort = patch.mixedPort(),
        .port = patch.port(),
        .credentials = container.read(networkSettingProvider).authentication().credentials(),
        .checkCertificate = container.read(appSettingProvider).checkCertificate(),
    };
}

Brightness platformBrightness() {
    // Without a GUI application there is no palette to ask, so a console or test process gets
    // light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Brightness::light;
    // Lightness runs from 0 to 255 and is split in the middle: 127 is dark, 128 is light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

void installShellHooks(StateContainer &container, AppTray &tray) {
    StateContainer *cells = &container;
    http::request().setStateReader([cells] { return proxyRuleInputsOf(*cells); });
    http::request().setUserAgentSource([] { return globalState().ua(); });

    // The desktop is completed step by step on a local copy: defaults, then the clipboard, then
    // the tray's parts. It is moved away in setDesktop, so additions have to come before that
    // call.
    SystemDesktop desktop = defaultSystemDesktop();
    desktop.copyText = [](QString text) -> QCoro::Task<void> {
        if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            gui->clipboard()->setText(text);
        co_return;
    };
    tray.installInto(desktop);
    SystemAction::setDesktop(std::move(desktop));

    ThemeAction::setBrightnessSource([] { return platformBrightness(); });

    // TUN's authorisation installs the helper and then waits until it
    // answers; its failures reach the user as error messages.
    systemPlatform().setHelperReadinessProbe(
        [](std::optional<std::chrono::milliseconds> limit, bool logFailures) -> QCoro::Task<HelperReadiness> {
            std::optional<std::chrono::microseconds> timeout;
            // A missing limit stays missing and is passed on as such. A given one is only widened,
            // so 1500 ms becomes 1500000 microseconds without loss.
            if (limit)
                timeout = std::chrono::duration_cast<std::chrono::microseconds>(*limit);
            QCoro::Task<HelperReadiness> asking = helperClient().readiness(timeout, logFailures);
            const HelperReadiness answer = co_await asking;
            co_return answer;
        });
    // The presenter is looked up for each error, so a presenter set later receives the messages
    // too.
    systemPlatform().setErrorReporter([](const QString &text) { dialogs().showNotifier(text, MessageLevel::error); });

    container.controller(profilesActionProvider)->showNotification =
        [](QString text, QString title, std::optional<QString> link) -> QCoro::Task<bool> {
        QCoro::Task<bool> showing = systemNotifications().show(text, title, link);
        const bool shown = co_await showing;
        co_return shown;
    };

    dialogs().setPresenter(std::make_shared<ShellDialogPresenter>());
    CommonAction::setUpdateOfferPresenter([](UpdateOffer offer) { return presentUpdateOffer(std::move(offer)); });
}

} // namespace veltrin
