// Decoding pushed events and dispatching them to listeners.
#include "core_fixture.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

class CoreEventsTest : public ::testing::Test {
protected:
    LogCapture logs;
};

TEST_F(CoreEventsTest, EventsFromDataTakeObjectsOnly) {
    EXPECT_EQ(coreEventsFromData(Json({{"type", "crash"}, {"data", "boom"}})).size(), 1);
    Json three = Json::array({{{"type", "log"}, {"data", Json::object()}},
                              {{"type", "dns"}, {"data", Json::object()}},
                              {{"type", "loaded"}, {"data", "p"}}});
    auto events = coreEventsFromData(three);
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[1].type(), CoreEventType::dns);

    Json mixed = Json::array({"text", 3, {{"type", "delay"}, {"data", Json::object()}}});
    EXPECT_EQ(coreEventsFromData(mixed).size(), 1);
    EXPECT_TRUE(logs.lines().isEmpty());

    EXPECT_TRUE(coreEventsFromData(Json("not events")).isEmpty());
    EXPECT_TRUE(coreEventsFromData(Json()).isEmpty());

    EXPECT_TRUE(coreEventsFromData(Json({{"type", "nope"}})).isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("Unable to parse Core event: "), LogLevel::error));
    EXPECT_EQ(CoreEvent::fromJson(Json({{"type", "routeChanged"}, {"data", 1}})).toJson().dump(),
              R"({"type":"routeChanged","data":1})");
}

TEST_F(CoreEventsTest, PayloadsAreDecodedPerTypeForEveryListener) {
    RecordingListener a, b;
    ListenerScope sa(&a), sb(&b);
    auto send = [](const char *type, Json data) {
        coreEventManager().sendEvent(CoreEvent::fromJson({{"type", type}, {"data", data}}));
    };
    send("requestTraffic", Json::array({{{"id", "x"}, {"upload", 10.9}, {"download", 3}},
                                        {{"id", "y"}, {"upload", 1}, {"download", 2}},
                                        {{"id", "x"}, {"upload", 5}, {"download", 6}}}));
    send("geoUpdate", {{"type", "GEOIP"}, {"updating", true}});
    send("geoUpdate", {{"type", "GEOIP"}, {"updating", false}, {"skipped", nullptr}, {"error", "offline"}});
    send("tunFailed", {{"anything", 1}});
    send("crash", {{"not", "text"}});                       // wrong shape
    send("geoUpdate", {{"type", "GEOIP"}});                 // "updating" missing
    send("requestTraffic", Json::array({{{"upload", 1}}})); // item without id
    send("dialerLoop", "a -> b -> a");
    EXPECT_TRUE(a.seen.isEmpty()); // delivered in later loop steps
    drainEvents();
    const QStringList expected{"requestTraffic", "geoUpdate", "geoUpdate", "tunFailed", "dialerLoop"};
    EXPECT_EQ(a.seen, expected);
    EXPECT_EQ(b.seen, expected);
    EXPECT_EQ(a.payloads[0], Json({{"x", {6, 5}}, {"y", {2, 1}}}));
    EXPECT_EQ(a.payloads[1], Json({{"type", "GEOIP"}, {"updating", true}, {"skipped", false}, {"error", nullptr}}));
    EXPECT_EQ(a.payloads[2]["error"], "offline");
    EXPECT_EQ(logs.count(QStringLiteral("Unable to dispatch Core event crash: ")), 2);
    EXPECT_EQ(logs.count(QStringLiteral("Unable to dispatch Core event geoUpdate: ")), 2);
    EXPECT_EQ(logs.count(QStringLiteral("Unable to dispatch Core event requestTraffic: ")), 2);
}

TEST_F(CoreEventsTest, TrafficTruncatesFractions) {
    auto traffic =
        core_event_payload::requestTraffic(Json::array({{{"id", "r"}, {"upload", 10.9}, {"download", 0.5}}}));
    EXPECT_EQ(traffic.value(QStringLiteral("r")), std::make_pair(qint64(0), qint64(10)));
    // Amounts beyond the 64-bit range are refused, never wrapped.
    for (const Json &amount : {Json(1e19), Json(-1e300), Json(quint64(1) << 63)}) {
        try {
            core_event_payload::requestTraffic(Json::array({{{"id", "r"}, {"upload", amount}, {"download", 1}}}));
            ADD_FAILURE() << amount.dump() << " was accepted";
        } catch (const CoreFormatError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("A requestTraffic item's \"upload\" is out of range"));
        }
    }
}

// A listener that throws, and one that changes the list while it runs.
class Meddler : public RecordingListener {
public:
    CoreEventListener *toRemove = nullptr;
    CoreEventListener *toAdd = nullptr;
    void onLoaded(const QString &name) override {
        RecordingListener::onLoaded(name);
        if (toRemove)
            coreEventManager().removeListener(std::exchange(toRemove, nullptr));
        if (toAdd)
            coreEventManager().addListener(std::exchange(toAdd, nullptr));
        throw std::runtime_error("listener failed");
    }
};

TEST_F(CoreEventsTest, DispatchUsesASnapshotAndSurvivesFailingListeners) {
    Meddler meddler;
    RecordingListener later, added;
    meddler.toRemove = &later;
    meddler.toAdd = &added;
    coreEventManager().addListener(&meddler);
    coreEventManager().addListener(&later);
    coreEventManager().sendEvent(CoreEvent({.type = CoreEventType::loaded, .data = Json("first")}));
    coreEventManager().sendEvent(CoreEvent({.type = CoreEventType::loaded, .data = Json("second")}));
    drainEvents();
    coreEventManager().removeListener(&meddler);
    coreEventManager().removeListener(&added);
    // Removed during the first dispatch: still had the first event.
    EXPECT_EQ(later.seen.size(), 1);
    // Added during the first dispatch: only the second.
    EXPECT_EQ(added.payloads, QList<Json>({Json("second")}));
    EXPECT_EQ(meddler.seen.size(), 2);
    EXPECT_EQ(logs.count(QStringLiteral("Unable to dispatch Core event loaded: listener failed")), 2);
}

TEST_F(CoreEventsTest, TheSameListenerMayBeRegisteredTwice) {
    RecordingListener twice;
    coreEventManager().addListener(&twice);
    coreEventManager().addListener(&twice);
    coreEventManager().sendEvent(CoreEvent({.type = CoreEventType::crash, .data = Json("x")}));
    drainEvents();
    EXPECT_EQ(twice.seen.size(), 2);
    coreEventManager().removeListener(&twice);
    coreEventManager().sendEvent(CoreEvent({.type = CoreEventType::crash, .data = Json("y")}));
    drainEvents();
    EXPECT_EQ(twice.seen.size(), 3);
    coreEventManager().removeListener(&twice);
}

} // namespace
