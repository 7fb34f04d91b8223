#pragma once

// What the shell's frame reads by name: the navigation as plain values
// (the labels of the items the current width shows, in order, the shown
// label, the view mode and the shown index), without the items' glyphs and
// page builders, which stay with the screens.
#include "veltrin/cells/cells.h"
#include "veltrin/records/record.h"

#include <QStringList>

namespace veltrin {

#define VELTRIN_SHELL_NAVIGATION_FIELDS(F, R)                                                                          \
    F(QStringList, labels, {})                                                                                         \
    F(QString, pageLabel, {})                                                                                          \
    F(QString, viewMode, {})                                                                                           \
    F(qint64, currentIndex, 0)

class ShellNavigation {
    VELTRIN_RECORD(ShellNavigation, VELTRIN_SHELL_NAVIGATION_FIELDS)
};

extern const Cell<ShellNavigation> shellNavigationProvider;

} // namespace veltrin
