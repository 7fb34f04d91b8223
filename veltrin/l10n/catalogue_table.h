#pragma once

#include <QStringView>
#include <QtGlobal>
#include <span>

namespace veltrin::l10n {

// Plural categories in the order of CatalogueEntry::forms.
enum class PluralCategory { zero, one, two, few, many, other };

// One entry of a catalogue, as the build generates it from the catalogue's
// data file. A fixed text has no arguments; a message function has a
// template with {0}, {1}, ... and, when it has a plural, "{plural}" standing
// for the form chosen by the count in argument `pluralArg`.
struct CatalogueEntry {
    QStringView key;
    QStringView text;
    quint8 argCount = 0;
    qint8 pluralArg = -1;
    quint8 formMask = 0; // bit n set: forms[n] is given
    QStringView forms[6];

    bool isFunction() const { return argCount > 0; }
    bool hasForm(PluralCategory category) const { return formMask & (1u << int(category)); }
};

// The constant table of one locale's catalogue.
struct CatalogueTable {
    QStringView localeName;
    const CatalogueEntry *entries = nullptr;
    int size = 0;
};

// Every catalogue the program carries, English first (generated).
std::span<const CatalogueTable> catalogueTables();

} // namespace veltrin::l10n
