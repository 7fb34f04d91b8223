#pragma once

#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/locale_names.h"

#include <QList>
#include <memory>
#include <optional>

namespace veltrin {

// The texts the interface kit's own controls need (scaffold buttons, sorting,
// search, input dialogs, password fields, empty results, overflow menus, the
// sidebar), each read through the accessor of the same name.
class AppUiLocalizations {
public:
    explicit AppUiLocalizations(std::shared_ptr<const AppLocalizations> localizations)
        : localizations_(std::move(localizations)) {}

    const AppLocalizations &localizations() const { return *localizations_; }

    QString search() const { return localizations_->search(); }
    QString sort() const { return localizations_->sort(); }
    QString back() const { return localizations_->back(); }
    QString close() const { return localizations_->close(); }
    QString cancel() const { return localizations_->cancel(); }
    QString reset() const { return localizations_->reset(); }
    QString submit() const { return localizations_->submit(); }
    QString hidePassword() const { return localizations_->hidePassword(); }
    QString showPassword() const { return localizations_->showPassword(); }
    QString noSearchResults() const { return localizations_->noSearchResults(); }
    QString clearSearch() const { return localizations_->clearSearch(); }
    QString more() const { return localizations_->more(); }
    QString showMore() const { return localizations_->showMore(); }
    QString showLess() const { return localizations_->showLess(); }

private:
    std::shared_ptr<const AppLocalizations> localizations_;
};

// The delegate through which the interface loads AppLocalizations.
struct AppLocalizationDelegate {
    static const QList<l10n::AppLocale> &supportedLocales() { return l10n::supportedLocales(); }
    static bool isSupported(const l10n::AppLocale &locale) { return l10n::isSupportedLocale(locale); }
    static std::shared_ptr<const AppLocalizations> load(const l10n::AppLocale &locale) {
        return AppLocalizations::load(locale);
    }
    static bool shouldReload() { return false; }
};

// The interface kit's delegate: same support test, loads the same locale and
// wraps the result.
struct AppUiLocalizationsDelegate {
    static bool isSupported(const l10n::AppLocale &locale) { return l10n::isSupportedLocale(locale); }
    static std::shared_ptr<const AppUiLocalizations> load(const l10n::AppLocale &locale) {
        return std::make_shared<const AppUiLocalizations>(AppLocalizations::load(locale));
    }
    static bool shouldReload() { return false; }
};

namespace l10n {

// Start-up: the settings' locale text, else the platform's first preferred
// locale, loaded without resolution against the supported locales.
std::shared_ptr<const AppLocalizations> loadStartupLocale(const std::optional<QString> &settingLocale,
                                                          const AppLocale &platformLocale);

// What the interface loaded for its locale.
struct InterfaceLocalizations {
    AppLocale resolved;
    std::shared_ptr<const AppLocalizations> localizations;
    std::shared_ptr<const AppUiLocalizations> uiLocalizations;
};

// For the interface: the settings' locale (nothing: follow the platform)
// resolved against the supported locales, then both delegates' loads for it.
// Runs again whenever the locale setting or the platform's locale changes.
InterfaceLocalizations loadInterfaceLocale(const std::optional<QString> &settingLocale,
                                           const QList<AppLocale> &platformPreferred);

} // namespace l10n

} // namespace veltrin
