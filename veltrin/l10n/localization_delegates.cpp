/*
 * Loads the texts for start-up, which takes the chosen locale as it stands, and for the interface,
 * which first resolves it to a supported one. In both, a setting that getLocaleForString cannot
 * parse counts as no setting.
 */
#include "veltrin/l10n/localization_delegates.h"

namespace veltrin::l10n {

std::shared_ptr<const AppLocalizations> loadStartupLocale(const std::optional<QString> &settingLocale,
                                                          const AppLocale &platformLocale) {
    const std::optional<AppLocale> fromSetting = getLocaleForString(settingLocale);
    return AppLocalizations::load(fromSetting.value_or(platformLocale));
}

InterfaceLocalizations loadInterfaceLocale(const std::optional<QString> &settingLocale,
                                           const QList<AppLocale> &platformPreferred) {
    const std::optional<AppLocale> fromSetting = getLocaleForString(settingLocale);
    // A parsed setting replaces the platform's list instead of heading it: "de" resolves to the
    // first supported locale, en, even when the platform prefers French.
    const QList<AppLocale> preferred = fromSetting ? QList<AppLocale>{*fromSetting} : platformPreferred;
    InterfaceLocalizations out;
    out.resolved = resolveSupportedLocale(preferred, AppLocalizationDelegate::supportedLocales());
    if (AppLocalizationDelegate::isSupported(out.resolved)) {
        out.localizations = AppLocalizationDelegate::load(out.resolved);
    }
    if (AppUiLocalizationsDelegate::isSupported(out.resolved)) {
        out.uiLocalizations = AppUiLocalizationsDelegate::load(out.resolved);
    }
    return out;
}

} // namespace veltrin::l10n
