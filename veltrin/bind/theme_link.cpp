/*
 * Feeds a theme object from two settings cells and from the desktop's appearance. The constructor
 * pushes the current state once; subscriptions, signals and an application event filter push later
 * changes. The platform triggers all end in `readPlatform`, which sets every platform value again
 * rather than working out which one changed. Restoring the stored record writes the theme cell,
 * and a listening link passes that on to the theme.
 */
#include "veltrin/bind/theme_link.h"

#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/preferences.h"
#include "veltrin/l10n/locale_names.h"
#include "veltrin/settings/config.h"
#include "veltrin/state/settings_cells.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>

namespace veltrin {

ThemeSettingsLink::ThemeSettingsLink(StateContainer &container, Theme *theme, QObject *parent)
    : QObject(parent), theme_(theme) {
    readPlatform();
    localeSubscription_ =
        container.listen(appSettingProvider,
                         [this](const std::optional<AppSettingProps> &, const AppSettingProps &next) {
                             theme_->setLocales(themeLocales(next.locale(), QLocale::system().uiLanguages()));
                         },
                         {.fireImmediately = true});
    subscription_ =
        container.listen(themeSettingProvider,
                         [this](const std::optional<ThemeProps> &, const ThemeProps &next) { theme_->setProps(next); },
                         {.fireImmediately = true});
    // A filter on the application object sees the events of every object in the main thread, hence
    // the test of `watched` in `eventFilter`.
    qGuiApp->installEventFilter(this);
    connect(&appearance_, &DesktopAppearance::changed, this, &ThemeSettingsLink::readPlatform);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ThemeSettingsLink::readPlatform);
}

bool ThemeSettingsLink::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) {
        readPlatform();
    }
    // The base returns false, so the palette event still reaches the application.
    return QObject::eventFilter(watched, event);
}

void ThemeSettingsLink::readPlatform() {
    // Qt 6.4 reports no colour-scheme preference: the desktop portal's
    // answer when there is one, else the platform theme's palette, which
    // follows the desktop's light or dark look.
    const QPalette palette = QGuiApplication::palette();
    // Lightness runs from 0 to 255. Without a portal answer, a window colour of #202020 gives 32
    // and counts as dark, while #f0f0f0 gives 240 and counts as light.
    theme_->setSystemDark(appearance_.prefersDark().value_or(palette.color(QPalette::Window).lightness() < 128));
    // Forces full opacity and keeps the colour: 0x803366cc becomes 0xff3366cc.
    theme_->setSystemAccent(palette.color(QPalette::Highlight).rgba() | 0xff000000u);
    theme_->setSystemTextScale(appearance_.textScale());
    const bool visible = QGuiApplication::applicationState() != Qt::ApplicationHidden &&
                         QGuiApplication::applicationState() != Qt::ApplicationSuspended;
    theme_->setAnimationsAllowed(visible);
}

QStringList themeLocales(const std::optional<QString> &localeSetting, const QStringList &platformLocales) {
    QStringList out;
    // When the setting yields no locale, the list is the platform's alone.
    if (const std::optional<l10n::AppLocale> chosen = l10n::getLocaleForString(localeSetting)) {
        out.append(chosen->toString());
    }
    out.append(platformLocales);
    return out;
}

// The container is held by reference across the await, so it must outlive the task.
QCoro::Task<void> restoreThemeSetting(StateContainer &container) {
    const std::optional<Json> stored = co_await preferences().getConfigMap();
    if (!stored) {
        co_return;
    }
    try {
        container.controller(themeSettingProvider)->setState(Config::fromJson(*stored).themeProps());
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("theme settings not restored: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
    }
}

} // namespace veltrin
