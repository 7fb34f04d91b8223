#pragma once

#include "veltrin/cells/cells.h"

#include <optional>

namespace veltrin::test {

// Counts what a listener hears of a cell (the listener also keeps the cell
// alive).
template <typename V> struct Heard {
    template <typename H>
    Heard(StateContainer &container, const H &handle)
        : subscription(container.listen(handle, [this](const std::optional<V> &, const V &) { ++count; })) {}
    Heard(const Heard &) = delete;
    Heard &operator=(const Heard &) = delete;

    int count = 0;
    CellSubscription subscription;
};

} // namespace veltrin::test
