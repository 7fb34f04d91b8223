#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace veltrin::l10n {

// A locale value: language code, optional script code, optional country
// code. An empty country code is not the same as none (loading names such a
// locale by its language alone).
struct AppLocale {
    QString languageCode;
    std::optional<QString> scriptCode;
    std::optional<QString> countryCode;

    AppLocale() = default;
    explicit AppLocale(QString language, std::optional<QString> country = std::nullopt,
                       std::optional<QString> script = std::nullopt)
        : languageCode(std::move(language)), scriptCode(std::move(script)), countryCode(std::move(country)) {}

    // Language, then "_" and the script, then "_" and the country, each only
    // when present and not empty.
    QString toString() const;
    // The same with deprecated language and country codes replaced.
    QString canonicalToString() const;
    QString currentLanguageCode() const;
    std::optional<QString> currentCountryCode() const;

    bool operator==(const AppLocale &) const = default;
};

// The supported locales of the interface, in their order: en, es, fr, ja,
// ko, ru and zh with country CN.
const QList<AppLocale> &supportedLocales();

// The catalogue names, one per supported locale and in the same order (the
// order exact matching tries them).
const QStringList &catalogueNames();

// Deprecated codes replaced by their preferred values (IANA registry).
QString replaceDeprecatedLanguage(const QString &code);
QString replaceDeprecatedCountry(const QString &code);

// A stored locale text split at "_": one part a language, two language and
// country, three language, script and country; any other count nothing.
std::optional<AppLocale> getLocaleForString(const std::optional<QString> &text);

// The name a load installs for a locale (deprecated codes replaced, the
// language alone when the country code is empty).
QString localeLoadName(const AppLocale &locale);

// Name forms tried when matching a locale name against what exists.
QString canonicalizedLocale(const QString &name);
QString languageAndRegionOnly(const QString &name);
QString shortLocale(const QString &name);
QString swappedLanguage(const QString &name);

// The first candidate of the matching chain (the name, its canonical form,
// language and region, language only, the language swaps, "fallback") that
// `exists` accepts, or nothing.
std::optional<QString> verifiedLocale(const QString &name, const std::function<bool(const QString &)> &exists);

// Whether the interface supports a locale: its language (deprecated codes
// replaced) is the language of a supported locale. The country is ignored.
bool isSupportedLocale(const AppLocale &locale);

// The toolkit's standard resolution of preferred locales against the
// supported ones: per preferred locale in order an exact match, then
// language and script, then language and country, then language alone; when
// nothing matches, the first supported locale.
AppLocale resolveSupportedLocale(const QList<AppLocale> &preferred,
                                 const QList<AppLocale> &supported = supportedLocales());

// A BCP 47 or POSIX tag ("zh-Hans-CN", "en_US") as a locale value.
AppLocale localeFromTag(const QString &tag);

// The platform's preferred locales, most preferred first (never empty).
QList<AppLocale> platformPreferredLocales();

} // namespace veltrin::l10n
