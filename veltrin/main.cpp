// Program entry of the desktop application: either the short-lived
// restart-core client, or the application itself (logger, settings store,
// then the guarded start-up block and the interface).
#include "nimbrel/bridge/nimbrel_lib.h"
#include "plugins/file_dialogs/file_dialogs.h"
#include "plugins/tray/host/tray_host.h"
#include "plugins/wifi_ssid/wifi_ssid.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/app/application.h"
#include "veltrin/app/bootstrap.h"
#include "veltrin/app/init_failure.h"
#include "veltrin/app/main_window.h"
#include "veltrin/app/shell_dialogs.h"
#include "veltrin/app/shell_hooks.h"
#include "veltrin/app/view_shell.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/constants.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/core/core_cli.h"
#include "veltrin/desktop/auto_launch.h"
#include "veltrin/desktop/desktop_entry.h"
#include "veltrin/desktop/link_channel.h"
#include "veltrin/desktop/picker.h"
#include "veltrin/desktop/system_services.h"
#include "veltrin/desktop/window_service.h"
#include "veltrin/files/qr_codes.h"
#include "veltrin/helper_client/helper_client.h"
#include "veltrin/http/proxy_rule.h"
#include "veltrin/icons/remote_icons.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/locale_names.h"
#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/managers/app_tray.h"
#include "veltrin/state/global_state.h"
#include "veltrin/ui/animation_clock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QSocketNotifier>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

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
// The editor page, which the settings, proxies and profiles screens push.
Q_IMPORT_QML_PLUGIN(Quillet_CodeAreaPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_EditorPlugin)

using namespace veltrin;

namespace {

// The picker's QR reader: a picture that cannot be read holds no codes, so
// the picker asks for a valid QR code as it does for a picture without one.
QCoro::Task<QList<std::optional<QString>>> qrCodesForPicker(QString path) {
    QList<std::optional<QString>> texts;
    try {
        QCoro::Task<QStringList> reading = qrCodesInImageFile(path);
        const QStringList found = co_await reading;
        for (const QString &text : found)
            texts.append(text);
    } catch (const FileSystemException &error) {
        commonPrint().log(QStringLiteral("no QR codes read: ") + QString::fromUtf8(error.what()), LogLevel::warning);
    }
    co_return texts;
}

// The session's end (SIGTERM, or SIGINT from a terminal) runs the exit
// sequence, so that the settings are saved and a system proxy this run set
// is cleared; the signal only wakes the event loop through a socket pair.
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[0], &byte, 1);
}

std::unique_ptr<QSocketNotifier> followTerminationSignals(StateContainer &container) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(terminationPipe[1], QSocketNotifier::Read);
    StateContainer *cells = &container;
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [cells] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(terminationPipe[1], &byte, 1);
        commonPrint().log(QStringLiteral("termination requested"));
        cells->controller(systemActionProvider)->handleExit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return notifier;
}

struct Program {
    MainWindowFrame frame;
    std::unique_ptr<TrayHost> trayHost;
    std::unique_ptr<AppTray> tray;
    std::unique_ptr<WifiSsidHost> wifiSsidHost;
    std::unique_ptr<ConnectivityMonitor> connectivity;
    std::unique_ptr<Application> root;
    std::unique_ptr<LinkChannelServer> links;
    std::unique_ptr<ViewShell> viewShell;
    std::unique_ptr<InitFailureFrame> failure;
    std::unique_ptr<QSocketNotifier> termination;
};

BootstrapPlatform productPlatform(Program &program) {
    BootstrapPlatform platform;
    platform.claimDataDirectory = [] {
        switch (singleInstanceLock().acquire()) {
        case SingleInstanceLock::Outcome::acquired:
            return true;
        case SingleInstanceLock::Outcome::heldByAnother:
            handOverLinkArgument(QCoreApplication::arguments());
            return false;
        case SingleInstanceLock::Outcome::failed:
            // Not another instance: the directory cannot be used at all,
            // which is a failure of this start, not a success.
            commonPrint().log(QStringLiteral("the data directory cannot be used, exiting"), LogLevel::error);
            fileLogger().dispose();
            ::_exit(1);
        }
        return false;
    };
    platform.endProcess = [](int code) {
        fileLogger().dispose();
        ::_exit(code);
    };
    platform.askStableImportRetry = []() -> QCoro::Task<bool> {
        // Before the settings exist the messages follow the platform's
        // language; the import screen comes with the views.
        l10n::loadInterfaceLocale(std::nullopt, l10n::platformPreferredLocales());
        const AppLocalizations &texts = currentAppLocalizations();
        ShellDialogPresenter presenter;
        QCoro::Task<bool> asking = presenter.showMessage(texts.stableImportTip(), texts.stableImportTitle(),
                                                         texts.stableImportRetry(), texts.stableImportSkip());
        const bool retry = co_await asking;
        co_return retry;
    };
    platform.brightness = [] { return platformBrightness(); };
    platform.helperReady = []() -> QCoro::Task<bool> {
        QCoro::Task<HelperReadiness> asking = helperClient().readiness(std::chrono::seconds(3), false);
        const HelperReadiness answer = co_await asking;
        co_return answer == HelperReadiness::ready;
    };
    platform.initWindow = [&program](WindowProps props) -> QCoro::Task<void> {
        program.frame.load(globalState().container(), QUrl(QStringLiteral("qrc:/qml/Main.qml")));
        QCoro::Task<void> preparing = window().init(props);
        co_await preparing;
    };
    platform.showWindow = [] { return window().show(); };
    platform.hideWindow = [] { return window().hide(); };
    platform.updateAutoLaunch = [](bool wanted) { return autoLaunch().updateStatus(wanted); };
    platform.disclaimerConsent = [&program]() -> QCoro::Task<bool> {
        QCoro::Task<bool> asking = requestDisclaimerConsent(program.frame.window());
        const bool accepted = co_await asking;
        co_return accepted;
    };
    platform.preferencesReadable = []() -> QCoro::Task<bool> {
        QCoro::Task<bool> asking = preferences().isInit();
        const bool readable = co_await asking;
        co_return readable;
    };
    return platform;
}

void showInitFailure(Program &program, std::exception_ptr error) {
    const StartupFailure failure = describeStartupFailure(error, QStringLiteral("start-up"));
    // Without the interface: the main window goes, the failure frame takes
    // its place with its own engine.
    program.frame.unload();
    InitFailureFrame::Options options;
    options.exit = [](int code) {
        fileLogger().dispose();
        ::_exit(code);
    };
    program.failure = std::make_unique<InitFailureFrame>(failure.error, failure.stackTrace, std::move(options));
}

QCoro::Task<void> startApplication(Program &program) {
    try {
        QCoro::Task<void> bridge = NimbrelLib::instance().init();
        co_await bridge;
        QCoro::Task<int> platformInit = systemPlatform().init();
        const int version = co_await platformInit;

        bootstrap().setPlatform(productPlatform(program));
        QCoro::Task<StateContainer *> building = bootstrap().init(version);
        StateContainer *container = co_await building;

        http::trustCoreRoots(appPath().executableDirPath() + QStringLiteral("/assets/ca/ca-certificates.crt"));
        program.tray = std::make_unique<AppTray>(*container);
        installShellHooks(*container, *program.tray);
        // The views draw the standard dialogs; the failure list and the
        // text field stay plain until theirs exist.
        dialogs().setPresenter(
            std::make_shared<ViewDialogPresenter>(program.frame.window(), std::make_shared<ShellDialogPresenter>()));
        program.viewShell = std::make_unique<ViewShell>(*container, program.frame.window());

        // The platform channels' native halves, in-process.
        program.trayHost = std::make_unique<TrayHost>();
        program.wifiSsidHost = std::make_unique<WifiSsidHost>();
        picker().setDialogs({openFileDialog, saveFileDialog, pickImageDialog, qrCodesForPicker});
        program.connectivity = std::make_unique<ConnectivityMonitor>();

        Application::Options options;
        options.connectivityMonitor = program.connectivity.get();
        options.precacheIcons = [](QStringList sources) {
            QCoro::Task<void> decoding = icons::RemoteIcons::instance().precache(std::move(sources));
            Q_UNUSED(decoding);
        };
        options.window = program.frame.window();
        options.hasRootNavigator = [&program] { return program.frame.window() != nullptr; };
        options.endProcess = [](int code) {
            fileLogger().dispose();
            ::_exit(code);
        };
        program.root = std::make_unique<Application>(*container, std::move(options));
        program.root->start();
        program.connectivity->start();
        program.links = startLinkChannel(QCoreApplication::arguments());
        program.termination = followTerminationSignals(*container);

        // Not awaited: a server that cannot start only logs.
        coreCliServer().start([container] { return restartCoreByCommand(*container); });
        commonPrint().log(QStringLiteral("started"));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        commonPrint().log(QStringLiteral("start-up failed: ") + compactError(error), LogLevel::error);
        showInitFailure(program, error);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    // Widgets for the tray's menu, the plain dialogs and the file dialogs.
    QApplication app(argc, argv);
    // Qt's animations on the animation clock; before the first window, or
    // the threaded render loop's own driver takes the place.
    ClockAnimationDriver::install();
    QCoreApplication::setApplicationName(QStringLiteral("Orbelith"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORBELITH_VERSION));
    // The windows and the desktop's launcher show the icon that the desktop
    // entry names (written with the URL schemes).
    QGuiApplication::setWindowIcon(QIcon(appIconAssetPath()));
    QGuiApplication::setDesktopFileName(desktopEntryStem(appSystemName()));
    if (const std::optional<int> code = runCoreCliCommandIfAsked(QCoreApplication::arguments()))
        return *code;

    fileLogger().enable();
    installPreferencesStore(
        std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
    // The windows close only through the exit sequence or the failure
    // window; hiding the main window must not end the loop.
    app.setQuitOnLastWindowClosed(false);

    Program program;
    QTimer::singleShot(0, [&program] {
        QCoro::Task<void> starting = startApplication(program);
        (void)starting;
    });
    const int code = app.exec();
    fileLogger().dispose();
    return code;
}
