// The app bar's folding of actions into at most three slots: the examples
// of the bar (search and actions, confirmation, menu entries alone, no
// folding), seven actions, identity of kept actions, loading actions in
// the menu, selection slots.
#include "veltrin/scaffold/bar_actions.h"

#include <QJSEngine>
#include <gtest/gtest.h>
#include <vector>

using namespace veltrin;
using kit::IconButtonData;
using scaffold::foldBarActions;
using scaffold::FoldOptions;

namespace {

// Builds n actions with the tooltips "action 0" to "action n-1". The engine is declared before the
// data because members are destroyed in reverse order: the script functions held by the actions go
// before the engine that made them.
struct Actions {
    QJSEngine engine;
    std::vector<IconButtonData> data;
    explicit Actions(int n) {
        const QJSValue fn = engine.evaluate(QStringLiteral("(function() {})"));
        for (int i = 0; i < n; ++i) {
            data.push_back({{}, fn, QStringLiteral("action %1").arg(i), false, std::nullopt});
        }
    }
    // Gives pointers into the vector, not copies, since folding tells actions apart by address.
    // They hold as long as the vector isn't resized, and it grows only in the constructor.
    QList<const IconButtonData *> list(int from = 0) const {
        QList<const IconButtonData *> out;
        for (size_t i = size_t(from); i < data.size(); ++i) {
            out.append(&data[i]);
        }
        return out;
    }
};

QStringList labels(const scaffold::FoldedActions &folded) {
    QStringList out;
    for (const auto &entry : folded.menu) {
        out.append(entry.label());
    }
    return out;
}

QStringList tooltips(const QList<const IconButtonData *> &buttons) {
    QStringList out;
    for (const auto *b : buttons) {
        out.append(b->tooltip.value_or(QString()));
    }
    return out;
}

} // namespace

TEST(BarActions, FoldsIntoAtMostThreeSlots) {
    // buttons are the tooltips expected in the bar, menu the labels expected in the menu, both in
    // order. An absent maxButtons turns folding off.
    struct Case {
        const char *name;
        bool search;
        int actions;
        bool confirmation;
        int menuItems;
        std::optional<int> maxButtons;
        QStringList buttons;
        QStringList menu;
    };
    const QStringList a{"action 0", "action 1", "action 2", "action 3", "action 4", "action 5", "action 6"};
    // Once the items exceed three slots, the menu takes a slot as well. Search and three actions
    // make four, so search and menu leave 3 - 2 = 1 action in the bar and two in the menu. With a
    // confirmation too, all three slots are used and no action stays. Menu entries need the menu
    // slot even if the actions alone would fit: three actions and one entry keep two, and "action
    // 2" stands before "entry 0".
    const std::vector<Case> cases{
        {"search and two actions fit", true, 2, false, 0, 3, a.mid(0, 2), {}},
        {"search and three actions keep one", true, 3, false, 0, 3, a.mid(0, 1), a.mid(1, 2)},
        {"four actions keep two", false, 4, false, 0, 3, a.mid(0, 2), a.mid(2, 2)},
        {"confirmation, search, three actions keep none", true, 3, true, 0, 3, {"done"}, a.mid(0, 3)},
        {"menu entries alone take one slot", true, 0, false, 2, 3, {}, {"entry 0", "entry 1"}},
        {"seven actions with search keep one", true, 7, false, 0, 3, a.mid(0, 1), a.mid(1, 6)},
        {"menu entries follow the folded actions", false, 3, false, 1, 3, a.mid(0, 2), {"action 2", "entry 0"}},
        {"no folding shows all", true, 5, false, 0, std::nullopt, a.mid(0, 5), {}},
    };
    for (const Case &c : cases) {
        Actions actions(c.actions);
        // options holds only a pointer to this button, and the result points at buttons as well,
        // so both are used up within the same pass of the loop.
        IconButtonData done{{}, actions.engine.evaluate(QStringLiteral("(function() {})")), QStringLiteral("done")};
        FoldOptions options;
        options.maxButtons = c.maxButtons;
        options.confirmation = c.confirmation ? &done : nullptr;
        for (int i = 0; i < c.menuItems; ++i) {
            options.menuItems.append(QVariantMap{{QStringLiteral("label"), QStringLiteral("entry %1").arg(i)}});
        }
        const auto folded = foldBarActions(c.search, actions.list(), 0, options);
        EXPECT_EQ(tooltips(folded.buttons), c.buttons) << c.name;
        EXPECT_EQ(labels(folded), c.menu) << c.name;
    }
}

TEST(BarActions, PrimaryComesFirstAndReservedSlotsCount) {
    Actions actions(4);
    FoldOptions options;
    options.primary = &actions.data[0];
    // Primary + 3 actions, 1 reserved slot (a selection group): keep 1.
    const auto folded = foldBarActions(false, actions.list(1), 1, options);
    EXPECT_EQ(tooltips(folded.buttons), QStringList{"action 0"});
    EXPECT_EQ(labels(folded), (QStringList{"action 1", "action 2", "action 3"}));
}

TEST(BarActions, KeepsByIdentityNotEquality) {
    Actions actions(3);
    const IconButtonData twin = actions.data[0];
    // The test means something only if the twin equals the first action; only its address then
    // tells it apart.
    ASSERT_TRUE(twin == actions.data[0]);
    // Four items, keep two: the first action itself twice stays twice, its
    // equal twin is folded.
    QList<const IconButtonData *> list{&actions.data[0], &actions.data[1], &twin, &actions.data[0]};
    const auto folded = foldBarActions(false, list, 0);
    ASSERT_EQ(folded.buttons.size(), 3);
    EXPECT_EQ(folded.buttons[0], &actions.data[0]);
    EXPECT_EQ(folded.buttons[1], &actions.data[1]);
    EXPECT_EQ(folded.buttons[2], &actions.data[0]);
    ASSERT_EQ(folded.menu.size(), 1);
    EXPECT_EQ(folded.menu[0].action, &twin);
}

TEST(BarActions, AFoldedLoadingActionHasNoActionAndSelectedIsChecked) {
    Actions actions(4);
    // Four actions keep two, so actions 2 and 3 become menu entries 0 and 1: the selected one
    // first, the loading one second. The loading entry stays in the menu but has nothing to call.
    actions.data[3].isLoading = true;
    actions.data[2].isSelected = true;
    const auto folded = foldBarActions(false, actions.list(), 0);
    ASSERT_EQ(folded.menu.size(), 2);
    EXPECT_TRUE(folded.menu[0].onPressed().isCallable());
    EXPECT_TRUE(folded.menu[0].checked());
    EXPECT_FALSE(folded.menu[1].onPressed().isCallable());
    EXPECT_FALSE(folded.menu[1].checked());
}

TEST(BarActions, SelectionSlotsAndBarMeasures) {
    // From two buttons on, these cases take one slot fewer than there are buttons; a single button
    // still takes one.
    const std::vector<std::pair<int, int>> slotCases{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 4}};
    for (const auto &[buttons, expected] : slotCases) {
        EXPECT_EQ(scaffold::selectionSlots(buttons), expected) << buttons;
    }
    EXPECT_EQ(scaffold::appBarLeadingWidth(true), 76);
    EXPECT_EQ(scaffold::appBarLeadingWidth(false), 84);
    EXPECT_EQ(scaffold::barSearchRowWidth(1, 1), 44);
    // Three slots of 44 and an extra 8 make 140. The row above, with 1 and 1, gets no extra.
    EXPECT_EQ(scaffold::barSearchRowWidth(3, 2), 3 * 44 + 8);
}
