#pragma once

#include <QtGlobal>
#include <algorithm>

namespace quillet {

// A selection in document offsets (Unicode scalars): the base stays where
// the selection began, the extent moves.
struct Selection {
    qint64 base = 0;
    qint64 extent = 0;

    static Selection collapsed(qint64 offset) { return {offset, offset}; }

    qint64 start() const { return std::min(base, extent); }
    qint64 end() const { return std::max(base, extent); }
    bool isCollapsed() const { return base == extent; }
    bool isBackward() const { return extent < base; }
    bool operator==(const Selection &) const = default;
};

} // namespace quillet
