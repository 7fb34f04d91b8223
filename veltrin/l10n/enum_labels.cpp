/*
 * Maps enumeration values to localised texts through constant tables whose rows pair a value name
 * with a pointer to an AppLocalizations accessor. rowsOf picks the table; enumLabel indexes it by
 * position, and enumLabelByName searches for the name and hands the index it finds to enumLabel.
 * The row index is the enumerator's position, since label(value) casts the enumerator straight to
 * it. Overloads without a localizations object ask currentAppLocalizations on each call, so
 * nothing is cached here. Locale labels bypass the tables and compare the locale's text form.
 */
#include "veltrin/l10n/enum_labels.h"

#include "veltrin/l10n/app_localizations.h"

#include <span>

namespace veltrin::l10n {

namespace {

using Getter = QString (AppLocalizations::*)() const;

// Holding a member pointer instead of a text keeps the tables constexpr and lets one row serve
// whichever localizations object the caller passes.
struct LabelRow {
    const char *valueName;
    Getter getter;
};

// Inserting or moving a row shifts the labels of the values after it. The accessor need not share
// the value's name: "requests", at position 5, reads recentRequests.
constexpr LabelRow kPageLabel[] = {
    {"dashboard", &AppLocalizations::dashboard}, {"proxies", &AppLocalizations::proxies},
    {"profiles", &AppLocalizations::profiles},   {"tools", &AppLocalizations::tools},
    {"logs", &AppLocalizations::logs},           {"requests", &AppLocalizations::recentRequests},
    {"resources", &AppLocalizations::resources}, {"connections", &AppLocalizations::connections},
    {"dns", &AppLocalizations::dnsQueries},
};

constexpr LabelRow kDnsQueryInitiator[] = {
    {"app", &AppLocalizations::app},       {"rule", &AppLocalizations::rule},   {"direct", &AppLocalizations::direct},
    {"proxy", &AppLocalizations::proxies}, {"other", &AppLocalizations::other},
};

constexpr LabelRow kHotAction[] = {
    {"start", &AppLocalizations::actionStart},
    {"view", &AppLocalizations::actionView},
    {"mode", &AppLocalizations::actionMode},
    {"proxy", &AppLocalizations::actionProxy},
    {"tun", &AppLocalizations::actionTun},
    {"ruleMode", &AppLocalizations::actionRuleMode},
    {"globalMode", &AppLocalizations::actionGlobalMode},
    {"directMode", &AppLocalizations::actionDirectMode},
    {"delayTest", &AppLocalizations::actionDelayTest},
    {"updateProfiles", &AppLocalizations::actionUpdateProfiles},
    {"copyEnv", &AppLocalizations::copyEnvVar},
    {"exit", &AppLocalizations::exit},
};

constexpr LabelRow kFindProcessMode[] = {
    {"always", &AppLocalizations::findProcessAlways},
    {"strict", &AppLocalizations::findProcessStrict},
    {"off", &AppLocalizations::disabled},
};

constexpr LabelRow kMode[] = {
    {"rule", &AppLocalizations::rule},
    {"global", &AppLocalizations::global},
    {"direct", &AppLocalizations::direct},
};

constexpr LabelRow kProxyCardType[] = {
    {"loose", &AppLocalizations::loose},
    {"standard", &AppLocalizations::standard},
    {"compact", &AppLocalizations::compact},
    {"oneline", &AppLocalizations::oneline},
};

constexpr LabelRow kProxiesType[] = {
    {"tab", &AppLocalizations::tab},
    {"list", &AppLocalizations::list},
};

constexpr LabelRow kColorStyle[] = {
    {"vivid", &AppLocalizations::vividStyle},
    {"tinted", &AppLocalizations::tintedStyle},
    {"soft", &AppLocalizations::softStyle},
    {"monochrome", &AppLocalizations::monochromeScheme},
};

constexpr LabelRow kRestoreStrategy[] = {
    {"compatible", &AppLocalizations::restoreStrategyCompatible},
    {"override", &AppLocalizations::restoreStrategyOverride},
};

// With no default case, a compiler can warn when a new enumerator lacks a table. A value outside
// the enumeration ends at the empty span, for which every position is out of range.
std::span<const LabelRow> rowsOf(LabelledEnum type) {
    switch (type) {
    case LabelledEnum::pageLabel:
        return kPageLabel;
    case LabelledEnum::dnsQueryInitiator:
        return kDnsQueryInitiator;
    case LabelledEnum::hotAction:
        return kHotAction;
    case LabelledEnum::findProcessMode:
        return kFindProcessMode;
    case LabelledEnum::mode:
        return kMode;
    case LabelledEnum::proxyCardType:
        return kProxyCardType;
    case LabelledEnum::proxiesType:
        return kProxiesType;
    case LabelledEnum::colorStyle:
        return kColorStyle;
    case LabelledEnum::restoreStrategy:
        return kRestoreStrategy;
    }
    return {};
}

} // namespace

QStringList labelledValueNames(LabelledEnum type) {
    QStringList out;
    for (const LabelRow &row : rowsOf(type))
        out.append(QString::fromLatin1(row.valueName));
    return out;
}

QString enumLabel(LabelledEnum type, int position, const AppLocalizations &localizations) {
    const auto rows = rowsOf(type);
    if (position < 0 || position >= int(rows.size()))
        return {};
    // The parentheses around the member access are required, because a call binds tighter than the
    // .* operator.
    return (localizations.*(rows[position].getter))();
}

QString enumLabel(LabelledEnum type, int position) { return enumLabel(type, position, currentAppLocalizations()); }

// The comparison is case-sensitive. For mode, "global" is found in row 1 and so gives the label at
// position 1. currentAppLocalizations is reached only after a match, so an unknown name gives the
// empty text even before the first load.
QString enumLabelByName(LabelledEnum type, QStringView valueName) {
    const auto rows = rowsOf(type);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (valueName == QLatin1String(rows[i].valueName))
            return enumLabel(type, int(i));
    }
    return {};
}

// Matches the exact text form, without replacing deprecated codes or falling back to the language:
// "zh_CN" has a label, while "zh_TW" comes back as it is.
QString localeLabel(const AppLocale &locale, const AppLocalizations &l) {
    const QString name = locale.toString();
    if (name == u"en")
        return l.en();
    if (name == u"es")
        return l.es();
    if (name == u"fr")
        return l.fr();
    if (name == u"ja")
        return l.ja();
    if (name == u"ko")
        return l.ko();
    if (name == u"ru")
        return l.ru();
    if (name == u"zh_CN")
        return l.zhCN();
    return name;
}

QString localeLabel(const AppLocale &locale) { return localeLabel(locale, currentAppLocalizations()); }

} // namespace veltrin::l10n
