/*
 * Pins down when a notifier tells its listeners: after a write whose value differs from the old
 * one by equality. Each test attaches a Count to a cell, writes through the controller with update
 * or setValue, and compares the number of calls right after the write, without running the event
 * loop. The two local cells cover values where equality is less obvious, a bounded buffer and a
 * set.
 */
#include "tests/state/state_test_support.h"
#include "veltrin/cells/cells.h"
#include "veltrin/common/fixed_list.h"
#include "veltrin/state/settings_cells.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

class Lines : public Notifier<FixedList<int>> {
public:
    // The capacity of three is what makes the last buffer test drop its oldest entries.
    FixedList<int> build() override { return FixedList<int>(3); }
};
const auto linesProvider = notifierCell<Lines>(QStringLiteral("lines"), {.keepAlive = true});

class Groups : public Notifier<QSet<QString>> {
public:
    QSet<QString> build() override { return {}; }
};
const auto groupsProvider = notifierCell<Groups>(QStringLiteral("groups"), {.keepAlive = true});

template <typename Handle> struct Count {
    int calls = 0;
    CellSubscription subscription;
    // The callback captures this, so a Count has to stay at the address where it was built for as
    // long as it listens.
    Count(StateContainer &container, const Handle &handle)
        : subscription(container.listen(handle, [this](const auto &, const auto &) { ++calls; })) {}
};

TEST(NotifierValueTest, UpdateAssignsOnlyARecordThatDiffers) {
    StateContainer container;
    Count watch(container, appSettingProvider);
    auto setting = container.controller(appSettingProvider);

    int computations = 0;
    setting->update([&](const AppSettingProps &p) {
        ++computations;
        return p.copyWith({.autoLaunch = false, .openLogs = false}); // equal in every field
    });
    EXPECT_EQ(computations, 1);
    EXPECT_EQ(watch.calls, 0);

    setting->update([](const AppSettingProps &p) { return p.copyWith({.openLogs = true}); });
    EXPECT_EQ(watch.calls, 1);
    EXPECT_TRUE(setting->value().openLogs());
}

TEST(NotifierValueTest, SettingAnEqualValueTellsNobody) {
    StateContainer container;
    Count watch(container, currentProfileIdProvider);
    auto id = container.controller(currentProfileIdProvider);
    // The cell already holds nullopt, so even this first write is no change.
    id->setValue(std::nullopt);
    EXPECT_EQ(watch.calls, 0);
    id->setValue(5);
    id->setValue(5);
    EXPECT_EQ(watch.calls, 1);
    EXPECT_EQ(id->value(), std::optional<qint64>(5));
}

// A bounded buffer changes by a new value over the same storage: an update
// that appends in place and hands back the same value is not a change.
TEST(NotifierValueTest, BufferNotifiesOnANewVersionOnly) {
    StateContainer container;
    Count watch(container, linesProvider);
    auto lines = container.controller(linesProvider);

    lines->update([](FixedList<int> list) {
        list.add(1);
        return list;
    });
    EXPECT_EQ(watch.calls, 0);
    EXPECT_EQ(lines->value().list(), QList<int>{1}); // the entry is there, unseen

    lines->update([](FixedList<int> list) { return list.append(2); });
    EXPECT_EQ(watch.calls, 1);
    // Three appends give three more calls, 1 + 3 = 4. With room for three entries, 1 and 2 have
    // been pushed out and 3, 4, 5 remain.
    for (int i = 3; i <= 5; ++i)
        lines->update([i](FixedList<int> list) { return list.append(i); });
    EXPECT_EQ(watch.calls, 4);
    EXPECT_EQ(lines->value().list(), (QList<int>{3, 4, 5}));
}

// Sets are values here: only a change of members is a change.
TEST(NotifierValueTest, SetNotifiesOnChangedMembersOnly) {
    StateContainer container;
    Count watch(container, groupsProvider);
    auto groups = container.controller(groupsProvider);

    groups->update([](QSet<QString> set) {
        set.insert(QStringLiteral("Auto"));
        return set;
    });
    EXPECT_EQ(watch.calls, 1);
    // The copy is a separate object with the same members, so it compares equal and the count
    // stays at 1.
    groups->update([](const QSet<QString> &set) { return QSet<QString>(set); });
    EXPECT_EQ(watch.calls, 1);
    groups->update([](QSet<QString> set) {
        set.remove(QStringLiteral("Auto"));
        return set;
    });
    EXPECT_EQ(watch.calls, 2);
    EXPECT_TRUE(groups->value().isEmpty());
}

} // namespace
