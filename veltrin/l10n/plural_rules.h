#pragma once

#include "veltrin/l10n/catalogue_table.h"

#include <QString>

namespace veltrin::l10n {

// The CLDR plural category of a count under a locale name. The name is
// matched like a catalogue name (so "en_US" uses the English rule); a locale
// without a rule, and every negative count, gives other. Rules exist for en,
// es, fr, ja, ko, ru and zh.
PluralCategory pluralCategory(const QString &localeName, double count);

// Whether a plural rule exists for exactly this name.
bool hasPluralRule(const QString &name);

// Chooses among the forms of an entry: exact 0, 1 and 2 take the zero, one
// and two forms when given; otherwise the locale's category decides (two
// falls back to few); a category without a form takes other.
QStringView choosePluralForm(const CatalogueEntry &entry, const QString &localeName, double count);

} // namespace veltrin::l10n
