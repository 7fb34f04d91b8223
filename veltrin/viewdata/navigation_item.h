#pragma once

// One page of the home navigation: its glyph, which page it is, how the page
// is built and where the item is shown.

#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"
#include "veltrin/viewdata/callback.h"

class QObject;

namespace veltrin {

// The vector glyph of the glyph icon system; items hold it shared and
// compare it by identity.
class Glyph;

// Builds the page's view for a view context (its parent).
using PageBuilder = Callback<QObject *(QObject *context)>;

using NavigationItemModes = QList<NavigationItemMode>;

// `path` is never set by any item; it stays absent and so never tells two
// items apart.
#define VELTRIN_NAVIGATION_ITEM_FIELDS(F, R)                                                                           \
    R(SharedRef<Glyph>, glyph)                                                                                         \
    R(PageLabel, label)                                                                                                \
    R(PageBuilder, builder)                                                                                            \
    F(std::optional<QString>, path, std::nullopt)                                                                      \
    F(NavigationItemModes, modes, (NavigationItemModes{NavigationItemMode::mobile, NavigationItemMode::desktop}))

// `mobile`: in the main navigation of a window at most 600 logical pixels
// wide; `desktop`: in that of a wider window; `more`: among the further
// tools; `moreFull`: likewise, opening over the whole window.
class NavigationItem {
    VELTRIN_RECORD(NavigationItem, VELTRIN_NAVIGATION_ITEM_FIELDS)
};

} // namespace veltrin
