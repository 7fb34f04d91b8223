/*
 * Derives registry names from cell names: "themeProvider" gives "theme", and a name without the
 * suffix stays whole.
 */
#include "veltrin/bind/cell_registry.h"

namespace veltrin::bind {

QString CellRegistry::nameOf(const QString &cellName) {
    static const QString suffix = QStringLiteral("Provider");
    return cellName.endsWith(suffix) ? cellName.chopped(suffix.size()) : cellName;
}

} // namespace veltrin::bind
