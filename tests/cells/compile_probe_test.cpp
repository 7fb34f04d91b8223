/*
 * Checks that a derived cell reads 0 at first and, with a listener attached, reads 6 once its
 * source is set to 3 and the microtasks are drained.
 */
#include "veltrin/cells/cells.h"
#include "tests/support/async.h"
#include <gtest/gtest.h>

using namespace veltrin;

namespace {
const auto counterProvider = stateCell<int>("counter", 0);
const Cell<int> doubledProvider = cell<int>("doubled", [](CellRef ref) { return ref.watch(counterProvider) * 2; });
}

TEST(CellsProbe, Basic) {
    StateContainer c;
    EXPECT_EQ(c.read(doubledProvider), 0);
    auto sub = c.listen(doubledProvider, [](const std::optional<int> &, const int &) {});
    c.controller(counterProvider)->setState(3);
    drainMicrotasks();
    EXPECT_EQ(c.read(doubledProvider), 6);
}
