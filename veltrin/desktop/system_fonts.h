#pragma once

// The font families installed on the machine, for the font-family screen:
// read through fontconfig in a background worker, cleaned and sorted. Any
// failure gives an empty list and a warning line.

#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Trimmed, without empty names and names that start with ".", unique
// without regard to case (the first form met wins), in case-insensitive
// order.
QStringList sortFontFamilies(const QStringList &names);

// The raw family names of every installed font, through fontconfig (one
// name per font: its English name where fontconfig has one, else its
// first). Throws when fontconfig cannot be used. Blocking.
QStringList fontconfigFamilies();

// The reader in use: by default fontconfigFamilies in a background worker.
using SystemFontFamiliesReader = std::function<QCoro::Task<QStringList>()>;
SystemFontFamiliesReader &systemFontFamiliesReader();

// The sorted family names, or an empty list after logging
// "loadSystemFontFamilies: " and the error.
QCoro::Task<QStringList> loadSystemFontFamilies();

} // namespace veltrin
