/*
 * Parses, canonicalises and matches locale names. Stored text enters through getLocaleForString
 * and platform tags through localeFromTag; both give an AppLocale, which keeps the codes it was
 * given and replaces deprecated ones only when its current codes are read. There are two matchers:
 * verifiedLocale tries spellings of a name against a predicate, while resolveSupportedLocale
 * compares the fields of AppLocale values against a list. The lookup tables and lists are
 * function-local statics, built on first use and constant afterwards.
 */
#include "veltrin/l10n/locale_names.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

namespace veltrin::l10n {

namespace {

// Preferred values of deprecated language subtags (IANA Language Subtag
// Registry): five two-letter codes and 73 three-letter ones.
const QHash<QString, QString> &deprecatedLanguages() {
    static const QHash<QString, QString> table = {
        {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"}, {"adp", "dz"},
        {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"},
        {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"},
        {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"},
        {"kgc", "tdf"}, {"kgh", "kml"}, {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"},
        {"kxe", "tvd"}, {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
        {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"}, {"oun", "vaj"},
        {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"}, {"pry", "prt"}, {"puz", "pub"},
        {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"}, {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"},
        {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"},
        {"xia", "acn"}, {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"},
        {"yuu", "yug"},
    };
    return table;
}

const QHash<QString, QString> &deprecatedCountries() {
    static const QHash<QString, QString> table = {
        {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
    };
    return table;
}

// Index of the separator that splits language from the rest: the first "-",
// else the first "_"; -1 when there is none.
qsizetype separatorIndex(const QString &name) {
    qsizetype index = name.indexOf(u'-');
    if (index < 0)
        index = name.indexOf(u'_');
    return index;
}

// Index 2 or 3 means that a two- or three-letter language comes before the separator. The -1 for
// "no separator" fails the same test, so callers need no extra check.
bool separatorAtThirdOrFourth(qsizetype index) { return index == 2 || index == 3; }

// Anything of four or more characters is not taken for a region and keeps its case: "us" becomes
// "US", but "Hans" stays.
QString regionCase(const QString &region) { return region.size() < 4 ? region.toUpper() : region; }

QString joinLocale(const QString &language, const std::optional<QString> &script,
                   const std::optional<QString> &country) {
    QString out = language;
    if (script && !script->isEmpty())
        out += u'_' + *script;
    if (country && !country->isEmpty())
        out += u'_' + *country;
    return out;
}

} // namespace

// The code is passed as its own default, so one without a table entry comes back unchanged. The
// lookup is case-sensitive: "iw" is replaced, "IW" is not.
QString replaceDeprecatedLanguage(const QString &code) { return deprecatedLanguages().value(code, code); }

QString replaceDeprecatedCountry(const QString &code) { return deprecatedCountries().value(code, code); }

QString AppLocale::currentLanguageCode() const { return replaceDeprecatedLanguage(languageCode); }

// None stays none and an empty code stays empty; localeLoadName depends on that difference.
std::optional<QString> AppLocale::currentCountryCode() const {
    if (!countryCode)
        return std::nullopt;
    return replaceDeprecatedCountry(*countryCode);
}

QString AppLocale::toString() const { return joinLocale(languageCode, scriptCode, countryCode); }

QString AppLocale::canonicalToString() const {
    return joinLocale(currentLanguageCode(), scriptCode, currentCountryCode());
}

const QList<AppLocale> &supportedLocales() {
    static const QList<AppLocale> locales = {
        AppLocale("en"),
        AppLocale("es"),
        AppLocale("fr"),
        AppLocale("ja"),
        AppLocale("ko"),
        AppLocale("ru"),
        AppLocale("zh", QStringLiteral("CN")),
    };
    return locales;
}

// Derived from supportedLocales so that the two cannot drift apart in content or order.
const QStringList &catalogueNames() {
    static const QStringList names = [] {
        QStringList out;
        for (const AppLocale &locale : supportedLocales())
            out.append(locale.toString());
        return out;
    }();
    return names;
}

// The split keeps empty parts, so "zh_" gives language zh with an empty country, not a missing
// one.
std::optional<AppLocale> getLocaleForString(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(u'_');
    switch (parts.size()) {
    case 1:
        return AppLocale(parts[0]);
    case 2:
        return AppLocale(parts[0], parts[1]);
    case 3:
        // The constructor takes the country before the script, hence the swapped indexes:
        // "zh_Hans_CN" passes "CN", then "Hans".
        return AppLocale(parts[0], parts[2], parts[1]);
    default:
        return std::nullopt;
    }
}

// An empty country also drops the script: zh with script Hant loads as "zh" when its country is
// empty, but as "zh_Hant" when it has none.
QString localeLoadName(const AppLocale &locale) {
    const auto country = locale.currentCountryCode();
    if (country && country->isEmpty())
        return locale.currentLanguageCode();
    return locale.canonicalToString();
}

// "en-us" splits at index 2 and becomes "en_US". In "zh-Hans-CN" only the first separator changes,
// giving "zh_Hans-CN", because the rest is too long for a region. "C" has to be tested before the
// length check, which would return it unchanged.
QString canonicalizedLocale(const QString &name) {
    if (name == u"C")
        return QStringLiteral("en_ISO");
    if (name.size() <= 4)
        return name;
    const qsizetype sep = separatorIndex(name);
    if (!separatorAtThirdOrFourth(sep))
        return name;
    return name.left(sep) + u'_' + regionCase(name.mid(sep + 1));
}

QString languageAndRegionOnly(const QString &name) {
    if (name.size() <= 9)
        return name;
    const qsizetype sep = separatorIndex(name);
    if (!separatorAtThirdOrFourth(sep))
        return name;
    QString rest = name.mid(sep + 1);
    // Drops a four-character script and its separator: for "zh-Hans-CN" the rest is "Hans-CN",
    // index 4 is "-", and "CN" remains, giving "zh_CN".
    if (rest.size() > 4 && (rest[4] == u'-' || rest[4] == u'_'))
        rest = rest.mid(5);
    return name.left(sep) + u'_' + regionCase(rest);
}

// "pt-BR" gives "pt". Without a usable separator, a name of two or three characters is taken as a
// language and lowercased; a longer one is returned unchanged.
QString shortLocale(const QString &name) {
    if (name == u"invalid")
        return QStringLiteral("in");
    if (name.size() < 2)
        return name;
    const qsizetype sep = separatorIndex(name);
    if (separatorAtThirdOrFourth(sep))
        return name.left(sep).toLower();
    return name.size() <= 3 ? name.toLower() : name;
}

// Matches whole names only, so "no" swaps to "nb" while "no_NO" stays. Each pair is listed in both
// directions, because either spelling may be the one that exists.
QString swappedLanguage(const QString &name) {
    static const QHash<QString, QString> swaps = {
        {"iw", "he"}, {"he", "iw"}, {"fil", "tl"}, {"tl", "fil"},
        {"id", "in"}, {"in", "id"}, {"no", "nb"},  {"nb", "no"},
    };
    return swaps.value(name, name);
}

// Order decides the result, from the most specific form to the least. If only the catalogue names
// exist, "zh-Hans-CN" fails as given and as "zh_Hans-CN", then matches as "zh_CN". Candidates can
// repeat, so `exists` may be asked about the same text more than once.
std::optional<QString> verifiedLocale(const QString &name, const std::function<bool(const QString &)> &exists) {
    const QString canonical = canonicalizedLocale(name);
    const QString language = shortLocale(name);
    const QString candidates[] = {
        name,
        canonical,
        languageAndRegionOnly(name),
        language,
        swappedLanguage(name),
        swappedLanguage(language),
        swappedLanguage(canonical),
        QStringLiteral("fallback"),
    };
    for (const QString &candidate : candidates) {
        if (exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool isSupportedLocale(const AppLocale &locale) {
    const QString language = locale.currentLanguageCode();
    for (const AppLocale &supported : supportedLocales()) {
        if (supported.currentLanguageCode() == language)
            return true;
    }
    return false;
}

// The caller's order of preference outranks the quality of a match: for fr_CA followed by en, the
// language-only match fr is returned and the exact match en is not reached.
AppLocale resolveSupportedLocale(const QList<AppLocale> &preferred, const QList<AppLocale> &supported) {
    if (supported.isEmpty())
        return preferred.isEmpty() ? AppLocale("en") : preferred.first();
    // Folds missing and empty codes together, so they compare as equal below.
    auto nonEmpty = [](const std::optional<QString> &v) { return v && !v->isEmpty() ? *v : QString(); };
    for (const AppLocale &want : preferred) {
        const QString language = want.currentLanguageCode();
        const QString script = nonEmpty(want.scriptCode);
        const QString country = nonEmpty(want.currentCountryCode());
        // Weaker matches are only remembered, the first of each kind, because a later supported
        // locale may still match exactly. The pointers refer into `supported`, and the results are
        // returned as copies.
        const AppLocale *byScript = nullptr, *byCountry = nullptr, *byLanguage = nullptr;
        for (const AppLocale &have : supported) {
            if (have.currentLanguageCode() != language)
                continue;
            const QString haveScript = nonEmpty(have.scriptCode);
            const QString haveCountry = nonEmpty(have.currentCountryCode());
            if (haveScript == script && haveCountry == country)
                return have;
            if (!byScript && !script.isEmpty() && haveScript == script)
                byScript = &have;
            if (!byCountry && !country.isEmpty() && haveCountry == country)
                byCountry = &have;
            if (!byLanguage)
                byLanguage = &have;
        }
        if (byScript)
            return *byScript;
        if (byCountry)
            return *byCountry;
        if (byLanguage)
            return *byLanguage;
    }
    return supported.first();
}

// "zh-Hans-CN" gives language zh, script Hans and country CN; "es-419" gives country 419, as three
// characters count as a country only when the first is a digit. A script is accepted only before
// the country, the first of each wins, and other parts are ignored.
AppLocale localeFromTag(const QString &tag) {
    QStringList parts = tag.split(QRegularExpression(QStringLiteral("[-_]")));
    AppLocale locale(parts.value(0).toLower());
    for (int i = 1; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.size() == 4 && !locale.scriptCode && !locale.countryCode) {
            locale.scriptCode = part.left(1).toUpper() + part.mid(1).toLower();
        } else if ((part.size() == 2 || (part.size() == 3 && part[0].isDigit())) && !locale.countryCode) {
            locale.countryCode = part.toUpper();
        }
    }
    return locale;
}

QList<AppLocale> platformPreferredLocales() {
    QList<AppLocale> out;
    for (const QString &tag : QLocale::system().uiLanguages()) {
        const AppLocale locale = localeFromTag(tag);
        // localeFromTag lowercases the language, so the POSIX locale "C" is caught here as "c".
        // Different tags can parse to equal locales; the first one keeps its place.
        if (!locale.languageCode.isEmpty() && locale.languageCode != u"c" && !out.contains(locale)) {
            out.append(locale);
        }
    }
    if (out.isEmpty())
        out.append(AppLocale("en", QStringLiteral("US")));
    return out;
}

} // namespace veltrin::l10n
