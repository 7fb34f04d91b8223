// Program entry of the desktop application.
#include "plugins/file_dialogs/file_dialogs.h"
#include "plugins/tray/host/tray_host.h"
#include "plugins/wifi_ssid/wifi_ssid.h"
#include "plugins/window/host/window_host.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/core/core_cli.h"
#include "veltrin/core/desktop/link_channel.h"
#include "veltrin/core/desktop/picker.h"
#include "veltrin/core/desktop/window_service.h"
#include "veltrin/files/qr_codes.h"
#include "veltrin/l10n/locale_names.h"
#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/l10n/localizations_object.h"
#include "veltrin/ui/theme.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)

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

} // namespace

int main(int argc, char *argv[]) {
    // Widgets for the tray's menu and the file dialogs.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orbelith"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORBELITH_VERSION));
    if (const std::optional<int> code = runCoreCliCommandIfAsked(QCoreApplication::arguments()))
        return *code;

    fileLogger().enable();

    switch (singleInstanceLock().acquire()) {
    case SingleInstanceLock::Outcome::acquired:
        break;
    case SingleInstanceLock::Outcome::heldByAnother:
        commonPrint().log(QStringLiteral("another instance owns the data directory, exiting"));
        handOverLinkArgument(QCoreApplication::arguments());
        fileLogger().dispose();
        return 0;
    case SingleInstanceLock::Outcome::failed:
        commonPrint().log(QStringLiteral("the data directory cannot be used, exiting"), LogLevel::error);
        fileLogger().dispose();
        return 1;
    }

    commonPrint().log(QStringLiteral("started"));
    const auto linkChannel = startLinkChannel(QCoreApplication::arguments());

    // Until the settings exist, the interface follows the platform's locale.
    const auto interfaceLocale = l10n::loadInterfaceLocale(std::nullopt, l10n::platformPreferredLocales());
    commonPrint().log(QStringLiteral("interface locale ") + interfaceLocale.resolved.toString());

    // The stored theme settings reach QML through the one theme object.
    StateContainer container;
    Theme theme(nullptr);
    Theme::install(&theme);
    ThemeSettingsLink themeLink(container, &theme);
    restoreThemeSetting(container);

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    l10n::LocalizationsObject localizations;
    engine.rootContext()->setContextProperty(QStringLiteral("L10n"), &localizations);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));

    // The native halves of the platform channels, in-process.
    QtScreenGeometry screens;
    setScreenGeometry(&screens);
    std::unique_ptr<WindowHost> windowHost;
    if (auto *mainWindow =
            engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first())) {
        windowHost = std::make_unique<WindowHost>(mainWindow);
        window().setWindowScaleSource([mainWindow] { return mainWindow->devicePixelRatio(); });
    }
    TrayHost trayHost;
    WifiSsidHost wifiSsidHost;
    picker().setDialogs({openFileDialog, saveFileDialog, pickImageDialog, qrCodesForPicker});
    startCoreCliServer();

    const int code = app.exec();
    fileLogger().dispose();
    return code;
}
