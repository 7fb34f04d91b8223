#pragma once

#include "veltrin/l10n/locale_names.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace veltrin {

class AppLocalizations;

namespace l10n {

// The enumerations whose values have localised labels. A label is chosen by
// the value's position in the enumeration's declaration order; the value
// names below are that order and let the enumeration area check its
// declarations against these tables.
enum class LabelledEnum {
    pageLabel,
    dnsQueryInitiator,
    hotAction,
    findProcessMode,
    mode,
    proxyCardType,
    proxiesType,
    colorStyle,
    restoreStrategy,
};

// Value names of an enumeration, in declaration order.
QStringList labelledValueNames(LabelledEnum type);

// The label of the value at `position`, read through the given object or,
// without one, through currentAppLocalizations (which throws before the first
// load). An unknown position gives an empty text.
QString enumLabel(LabelledEnum type, int position);
QString enumLabel(LabelledEnum type, int position, const AppLocalizations &localizations);
// The same by value name (as the enumeration declares it); unknown names give
// an empty text.
QString enumLabelByName(LabelledEnum type, QStringView valueName);

// The language picker's label of a locale: the seven supported ones by name
// ("English", ..., "Simplified Chinese"), any other its text form.
QString localeLabel(const AppLocale &locale);
QString localeLabel(const AppLocale &locale, const AppLocalizations &localizations);

// The enumeration area attaches a type to its table by specialising this:
//   template <> struct EnumLabelTable<PageLabel> {
//       static constexpr LabelledEnum type = LabelledEnum::pageLabel; };
// and label(value) then gives the value's label.
template <class E> struct EnumLabelTable;

template <class E> QString label(E value) { return enumLabel(EnumLabelTable<E>::type, static_cast<int>(value)); }

} // namespace l10n
} // namespace veltrin
