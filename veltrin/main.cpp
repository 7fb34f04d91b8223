// Program entry of the desktop application.
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/l10n/localizations_object.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>

using namespace veltrin;

namespace {

// The platform's preferred locales, most preferred first ("es-ES" -> es, ES).
QList<l10n::AppLocale> platformPreferredLocales() {
    QList<l10n::AppLocale> out;
    for (const QString &tag : QLocale::system().uiLanguages()) {
        const QStringList parts = tag.split(u'-');
        if (parts.isEmpty() || parts[0].isEmpty())
            continue;
        std::optional<QString> script, country;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (parts[i].size() == 4)
                script = parts[i];
            else if (parts[i].size() == 2 || parts[i].size() == 3)
                country = parts[i];
        }
        out.append(l10n::AppLocale(parts[0], country, script));
    }
    return out;
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orbelith"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORBELITH_VERSION));

    fileLogger().enable();

    switch (singleInstanceLock().acquire()) {
    case SingleInstanceLock::Outcome::acquired:
        break;
    case SingleInstanceLock::Outcome::heldByAnother:
        commonPrint().log(QStringLiteral("another instance owns the data directory, exiting"));
        fileLogger().dispose();
        return 0;
    case SingleInstanceLock::Outcome::failed:
        commonPrint().log(QStringLiteral("the data directory cannot be used, exiting"), LogLevel::error);
        fileLogger().dispose();
        return 1;
    }

    commonPrint().log(QStringLiteral("started"));

    // Until the settings exist, the interface follows the platform's locale.
    const auto interfaceLocale = l10n::loadInterfaceLocale(std::nullopt, platformPreferredLocales());
    commonPrint().log(QStringLiteral("interface locale ") + interfaceLocale.resolved.toString());

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    l10n::LocalizationsObject localizations;
    engine.rootContext()->setContextProperty(QStringLiteral("L10n"), &localizations);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));

    const int code = app.exec();
    fileLogger().dispose();
    return code;
}
