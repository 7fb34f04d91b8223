// The list edit page's logic: duplicates of the opening list dropped,
// changes tracked against it by order, selection, select all as a toggle,
// delete, reset and what going back does.
#include "veltrin/forms/edit_view_state.h"

#include <gtest/gtest.h>

using namespace veltrin::forms;

namespace {
QStringList list(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromLatin1(item));
    return out;
}
} // namespace

TEST(EditViewState, OpensWithoutDuplicatesAndTracksChangesByOrder) {
    ListEditState state(list({"a", "b", "a"}));
    EXPECT_EQ(state.entries(), list({"a", "b"}));
    EXPECT_FALSE(state.changed());
    EXPECT_EQ(state.back(), EditBack::leave);

    state.add(list({"c", "d"}));
    EXPECT_EQ(state.entries(), list({"a", "b", "c", "d"}));
    EXPECT_TRUE(state.changed());
    EXPECT_EQ(state.back(), EditBack::askToSave);

    state.reset();
    EXPECT_FALSE(state.changed());
    // A move away and back clears the change.
    state.reorder(0, 1);
    EXPECT_EQ(state.entries(), list({"b", "a"}));
    EXPECT_TRUE(state.changed());
    state.reorder(1, 0);
    EXPECT_FALSE(state.changed());
    state.reorder(0, 7); // outside: nothing
    EXPECT_EQ(state.entries(), list({"a", "b"}));

    // An edit replaces in place.
    state.replace(QStringLiteral("a"), QStringLiteral("z"));
    EXPECT_EQ(state.entries(), list({"z", "b"}));
    state.replace(QStringLiteral("z"), QStringLiteral("a"));
    EXPECT_FALSE(state.changed());
}

TEST(EditViewState, SelectsDeletesAndClearsTheSelectionOnBack) {
    ListEditState state(list({"a", "b", "c", "d"}));
    state.toggleSelected(QStringLiteral("b"));
    state.toggleSelected(QStringLiteral("c"));
    state.toggleSelected(QStringLiteral("d"));
    EXPECT_TRUE(state.selecting());
    EXPECT_EQ(state.back(), EditBack::clearSelection);
    state.toggleSelectAll();
    EXPECT_EQ(state.selection().size(), 4);
    state.toggleSelectAll(); // everything selected: off
    EXPECT_FALSE(state.selecting());

    state.toggleSelected(QStringLiteral("a"));
    state.toggleSelected(QStringLiteral("a"));
    EXPECT_FALSE(state.selecting());
    state.toggleSelected(QStringLiteral("b"));
    state.toggleSelected(QStringLiteral("d"));
    state.deleteSelected();
    EXPECT_EQ(state.entries(), list({"a", "c"}));
    EXPECT_FALSE(state.selecting());
    EXPECT_EQ(state.back(), EditBack::askToSave);
    state.toggleSelected(QStringLiteral("a"));
    state.clearSelection();
    EXPECT_EQ(state.back(), EditBack::askToSave);
}
