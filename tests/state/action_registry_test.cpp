/*
 * Checks that a StateContainer builds an action when it is first asked for and then hands out that
 * same object. Each test makes its own container, fetches actions through controller() and
 * compares object addresses. Between steps the tests drain the microtasks, so that pending
 * notifications and clean-up have run before anything is checked. The fixture supplies a temporary
 * home and waits for the database before that home is removed.
 */
#include "tests/support/async.h"
#include "tests/support/temp_home.h"
#include "veltrin/actions/actions.h"
#include "veltrin/database/database.h"
#include "veltrin/state/global_state.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Kept alive so that the value set before any listener exists is not dropped for want of a
// watcher.
const auto ticksProvider = stateCell<int>(QStringLiteral("ticks"), 0, {.keepAlive = true});

// An action whose set-up listens, as several real ones do.
class ListeningAction : public Action {
public:
    std::vector<int> heard;

protected:
    // Runs when the container builds the action. Listening reports changes from then on and does
    // not hand over the current value, so "heard" starts out empty.
    void setUp() override {
        ref().listen(ticksProvider, [this](const std::optional<int> &, const int &next) { heard.push_back(next); });
    }
};
const auto listeningActionProvider = actionCell<ListeningAction>(QStringLiteral("listeningAction"));

// Actions read the store and the data directory as they set up: a home of
// the test's own, and the store idle before the home goes (a read still
// running at exit would outlive the application object).
class ActionRegistryTest : public veltrin::test::TempHomeTest {
protected:
    void TearDown() override {
        // The result of the query does not matter. Awaiting it lets earlier database work finish,
        // and it must come before the base class takes the home away.
        veltrin::test::await(database().run([](DbConnection &c) { return c.query(QStringLiteral("SELECT 1")); }));
        TempHomeTest::TearDown();
    }
};

TEST_F(ActionRegistryTest, AnActionIsOneObjectForTheRun) {
    StateContainer container;
    // Asking whether a cell exists does not build it, so this holds until the first controller()
    // call below.
    EXPECT_FALSE(container.exists(commonActionProvider));
    auto first = container.controller(commonActionProvider);
    // The changed field marks this object. Had the container dropped the action and built a new
    // one, the mark would be gone as well.
    first->trafficReading = true;
    drainMicrotasks();
    EXPECT_TRUE(container.exists(commonActionProvider)); // kept while nobody watches
    auto second = container.controller(commonActionProvider);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(second->trafficReading);
    EXPECT_EQ(&first->container(), &container);

    // Code without container access goes through the global state.
    globalState().setContainer(&container);
    EXPECT_EQ(globalState().container().controller(commonActionProvider).get(), first.get());
    // The global state was given only a pointer to the local container, so it must let go before
    // the container is destroyed at the end of the test.
    globalState().resetForTesting();
}

TEST_F(ActionRegistryTest, ABuildStepListensFromTheFirstReadOn) {
    StateContainer container;
    auto ticks = container.controller(ticksProvider);
    // This write comes before the action is built and so must not be heard. The two later writes
    // arrive one by one as 2 and 3, not merged into the last value.
    ticks->setState(1);
    auto action = container.controller(listeningActionProvider);
    EXPECT_TRUE(action->heard.empty());
    ticks->setState(2);
    ticks->setState(3);
    drainMicrotasks();
    EXPECT_EQ(action->heard, (std::vector<int>{2, 3}));
    EXPECT_EQ(container.controller(listeningActionProvider).get(), action.get());
}

TEST_F(ActionRegistryTest, EighteenActionsEachUnderItsOwnHandle) {
    StateContainer container;
    // The plain pointers serve to compare identities. They stay good because the container, which
    // outlives this list, keeps the actions.
    const std::vector<std::pair<CellHandleBase, QObject *>> actions = {
        {setupActionProvider, container.controller(setupActionProvider).get()},
        {coreActionProvider, container.controller(coreActionProvider).get()},
        {proxiesActionProvider, container.controller(proxiesActionProvider).get()},
        {commonActionProvider, container.controller(commonActionProvider).get()},
        {systemActionProvider, container.controller(systemActionProvider).get()},
        {storeActionProvider, container.controller(storeActionProvider).get()},
        {managedSettingsActionProvider, container.controller(managedSettingsActionProvider).get()},
        {updatingActionProvider, container.controller(updatingActionProvider).get()},
        {themeActionProvider, container.controller(themeActionProvider).get()},
        {profilesActionProvider, container.controller(profilesActionProvider).get()},
        {profileHeadersActionProvider, container.controller(profileHeadersActionProvider).get()},
        {profileSettingsActionProvider, container.controller(profileSettingsActionProvider).get()},
        {clashProvidersActionProvider, container.controller(clashProvidersActionProvider).get()},
        {geoResourceActionProvider, container.controller(geoResourceActionProvider).get()},
        {resourcesActionProvider, container.controller(resourcesActionProvider).get()},
        {scriptsActionProvider, container.controller(scriptsActionProvider).get()},
        {iconSetsActionProvider, container.controller(iconSetsActionProvider).get()},
        {backupActionProvider, container.controller(backupActionProvider).get()},
    };
    drainMicrotasks();
    // Sets fold duplicates: if two handles shared a name or an object, the size would come to 17
    // instead of 18.
    QSet<QString> names;
    QSet<QObject *> objects;
    for (const auto &[handle, object] : actions) {
        EXPECT_TRUE(handle.name().endsWith(QStringLiteral("ActionProvider"))) << handle.name().toStdString();
        EXPECT_TRUE(container.exists(handle)) << handle.name().toStdString();
        names.insert(handle.name());
        objects.insert(object);
    }
    EXPECT_EQ(names.size(), 18);
    EXPECT_EQ(objects.size(), 18);
    EXPECT_TRUE(names.contains(QStringLiteral("systemActionProvider")));
}

} // namespace
