// Decoding pushed events and dispatching them to listeners.
#include "core_fixture.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

class CoreEventsTest : public ::testing::Test {
protected:
    // Google Test builds a new fixture for each test, so the capture starts empty and the line
    // counts below cover one test only.
    LogCapture logs;
};

TEST_F(CoreEventsTest, EventsFromDataTakeObjectsOnly) {
    // A lone object counts as a list of one; the array form below yields one event per object.
    EXPECT_EQ(coreEventsFromData(Json({{"type", "crash"}, {"data", "boom"}})).size(), 1);
    Json three = Json::array({{{"type", "log"}, {"data", Json::object()}},
                              {{"type", "dns"}, {"data", Json::object()}},
                              {{"type", "loaded"}, {"data", "p"}}});
    auto events = coreEventsFromData(three);
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[1].type(), CoreEventType::dns);

    // The string and the number are skipped without a log line, which leaves only the delay
    // object. The empty-log check has to stay ahead of the unknown type below, because that one
    // does log.
    Json mixed = Json::array({"text", 3, {{"type", "delay"}, {"data", Json::object()}}});
    EXPECT_EQ(coreEventsFromData(mixed).size(), 1);
    EXPECT_TRUE(logs.lines().isEmpty());

    EXPECT_TRUE(coreEventsFromData(Json("not events")).isEmpty());
    EXPECT_TRUE(coreEventsFromData(Json()).isEmpty());

    // An object with an unknown type is treated differently from a non-object: it also yields no
    // event, but it leaves an error line.
    EXPECT_TRUE(coreEventsFromData(Json({{"type", "nope"}})).isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("Unable to parse Core event: "), LogLevel::error));
    // The payload is kept undecoded at this stage, so routeChanged accepts the bare number 1.
    // Comparing dumped text also pins the key order, type before data.
    EXPECT_EQ(CoreEvent::fromJson(Json({{"type", "routeChanged"}, {"data", 1}})).toJson().dump(),
              R"({"type":"routeChanged","data":1})");
}

TEST_F(CoreEventsTest, PayloadsAreDecodedPerTypeForEveryListener) {
    RecordingListener a, b;
    a.listenTo();
    b.listenTo();
    auto send = [](const char *type, Json data) {
        coreEventManager().sendEvent(CoreEvent::fromJson({{"type", type}, {"data", data}}));
    };
    // The id x occurs twice and the later item replaces the earlier one: x ends as download 6 and
    // upload 5, with nothing summed. Pairs hold the download first, so y, with upload 1 and
    // download 2, is recorded as [2, 1].
    send("requestTraffic", Json::array({{{"id", "x"}, {"upload", 10.9}, {"download", 3}},
                                        {{"id", "y"}, {"upload", 1}, {"download", 2}},
                                        {{"id", "x"}, {"upload", 5}, {"download", 6}}}));
    // Both optional fields are absent here and are recorded as skipped false and error null. The
    // next event shows that an explicit null for skipped decodes as well.
    send("geoUpdate", {{"type", "GEOIP"}, {"updating", true}});
    send("geoUpdate", {{"type", "GEOIP"}, {"updating", false}, {"skipped", nullptr}, {"error", "offline"}});
    // tunFailed carries no data to its listeners, so whatever payload it arrives with is accepted
    // and dropped.
    send("tunFailed", {{"anything", 1}});
    // Each of these three malformed events fails separately for a and for b, hence two log lines
    // apiece. A failure does not stop the queue: dialerLoop, sent after them, still arrives.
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
    // Fractions are cut, not rounded: upload 10.9 gives 10 and download 0.5 gives 0. The pair is
    // (download, upload), so the expected value is (0, 10).
    EXPECT_EQ(traffic.value(QStringLiteral("r")), std::make_pair(qint64(0), qint64(10)));
    // Amounts beyond the 64-bit range are refused, never wrapped.
    for (const Json &amount : {Json(1e19), Json(-1e300), Json(quint64(1) << 63)}) {
        // A qint64 ends at 9223372036854775807. 1e19 lies above that, -1e300 far below the lower
        // end, and 1 shifted left by 63 is exactly one too large, which catches a bound that is
        // off by one.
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
    // Both pointers are borrowed, and std::exchange clears each before its use, so the list
    // changes only during the first loaded event. Otherwise the second event would register toAdd
    // again.
    CoreEventListener *toRemove = nullptr;
    CoreEventListener *toAdd = nullptr;
    void onLoaded(const QString &name) override {
        // Recording comes before the throw, so seen counts a dispatch even though the handler then
        // fails.
        RecordingListener::onLoaded(name);
        if (toRemove)
            std::exchange(toRemove, nullptr)->stopListening();
        if (toAdd)
            std::exchange(toAdd, nullptr)->listenTo();
        throw std::runtime_error("listener failed");
    }
};

TEST_F(CoreEventsTest, DispatchUsesASnapshotAndSurvivesFailingListeners) {
    Meddler meddler;
    RecordingListener later, added;
    meddler.toRemove = &later;
    meddler.toAdd = &added;
    // The meddler has to be called before later for the removal to prove anything, so it is
    // registered first.
    meddler.listenTo();
    later.listenTo();
    // Both events are queued before either is dispatched. The listeners are therefore picked when
    // an event is dispatched, not when it is sent: added joins during "first" and still receives
    // "second".
    coreEventManager().sendEvent(CoreEvent({.type = CoreEventType::loaded, .data = Json("first")}));
    coreEventManager().sendEvent(CoreEvent({.type = CoreEventType::loaded, .data = Json("second")}));
    drainEvents();
    // Removed during the first dispatch: still had the first event.
    EXPECT_EQ(later.seen.size(), 1);
    // Added during the first dispatch: only the second.
    EXPECT_EQ(added.payloads, QList<Json>({Json("second")}));
    EXPECT_EQ(meddler.seen.size(), 2);
    EXPECT_EQ(logs.count(QStringLiteral("Unable to dispatch Core event loaded: listener failed")), 2);
}

TEST_F(CoreEventsTest, TheSameListenerMayBeRegisteredTwice) {
    RecordingListener twice;
    twice.listenTo();
    twice.listenTo();
    coreEventManager().sendEvent(CoreEvent({.type = CoreEventType::crash, .data = Json("x")}));
    drainEvents();
    // Registrations are counted, not merged: one event arrives twice. A single stopListening()
    // then takes away one of the two, so the next event adds one more and the total is 3.
    EXPECT_EQ(twice.seen.size(), 2);
    twice.stopListening();
    coreEventManager().sendEvent(CoreEvent({.type = CoreEventType::crash, .data = Json("y")}));
    drainEvents();
    EXPECT_EQ(twice.seen.size(), 3);
}

TEST_F(CoreEventsTest, SubscriptionsCloseWhenDestroyed) {
    CoreEventManager manager;
    QStringList crashes;
    QList<qint64> delays;
    // The handlers hold references to crashes and delays, which are declared before the
    // subscriptions and so outlive them.
    auto onCrash = manager.on<CoreEventType::crash>([&](const QString &text) { crashes.append(text); });
    // The optional allows this subscription to be destroyed in the middle of the test, while
    // onCrash stays open.
    std::optional<CoreEventSubscription> onDelay =
        manager.on<CoreEventType::delay>([&](const Delay &d) { delays.append(d.value().value_or(-1)); });
    auto listener = std::make_unique<RecordingListener>();
    listener->listenTo(manager);
    EXPECT_TRUE(onCrash.isOpen() && onDelay->isOpen());

    manager.sendEvent(CoreEvent({.type = CoreEventType::crash, .data = Json("one")}));
    manager.sendEvent(
        CoreEvent({.type = CoreEventType::delay, .data = Json({{"name", "a"}, {"url", "u"}, {"value", 12}})}));
    // Gone before the queued events are dispatched: nothing reaches them.
    listener.reset();
    onDelay.reset();
    // Only now are the two queued events dispatched. onCrash is still held and gets "one"; the
    // delay of 12 finds no subscriber.
    drainEvents();
    EXPECT_EQ(crashes, QStringList({"one"}));
    EXPECT_TRUE(delays.isEmpty());

    // Moving keeps the registration; assigning over one ends the old one.
    CoreEventSubscription moved = std::move(onCrash);
    // A moved-from subscription reports itself closed, so its destruction cannot end the
    // registration that moved now holds.
    EXPECT_FALSE(onCrash.isOpen());
    EXPECT_TRUE(moved.isOpen() && moved.isOn(manager) && !moved.isOn(coreEventManager()));
    manager.sendEvent(CoreEvent({.type = CoreEventType::crash, .data = Json("two")}));
    // "two" must be delivered before the assignment below, which ends the crash registration.
    // Still queued at that point, it would be lost just as "three" is.
    drainEvents();
    moved = manager.on<CoreEventType::loaded>([&](const QString &name) { crashes.append("loaded " + name); });
    manager.sendEvent(CoreEvent({.type = CoreEventType::crash, .data = Json("three")}));
    manager.sendEvent(CoreEvent({.type = CoreEventType::loaded, .data = Json("p")}));
    drainEvents();
    EXPECT_EQ(crashes, QStringList({"one", "two", "loaded p"}));
}

// A handler that destroys another subscriber of the same event: the one
// destroyed is never called, though the dispatch had taken it in.
TEST_F(CoreEventsTest, ASubscriberDestroyedDuringADispatchIsSkipped) {
    CoreEventManager manager;
    // Held by pointer so that the handler below can destroy the listener while the dispatch is
    // still running.
    auto victim = std::make_unique<RecordingListener>();
    auto killer = manager.on<CoreEventType::tunFailed>([&](const std::monostate &) { victim.reset(); });
    victim->listenTo(manager);
    manager.sendEvent(CoreEvent({.type = CoreEventType::tunFailed, .data = Json()}));
    drainEvents();
    EXPECT_FALSE(victim);
    // The skip is silent: a destroyed subscriber is not reported as a failed one.
    EXPECT_TRUE(logs.lines().isEmpty());
}

// Typed subscriptions decode for themselves: a payload of the wrong shape
// is logged for that subscriber and the others still get the event.
TEST_F(CoreEventsTest, TypedSubscriptionsGetDecodedPayloads) {
    CoreEventManager manager;
    QList<core_event_payload::GeoUpdate> updates;
    RequestTraffic traffic;
    auto a = manager.on<CoreEventType::geoUpdate>([&](const auto &u) { updates.append(u); });
    auto b = manager.on<CoreEventType::requestTraffic>([&](const RequestTraffic &t) { traffic = t; });
    RecordingListener all;
    all.listenTo(manager);
    manager.sendEvent(
        CoreEvent({.type = CoreEventType::geoUpdate, .data = Json({{"type", "GEOIP"}, {"updating", true}})}));
    // The string fails twice, once for a and once for the listener, which makes the two log lines
    // counted below. b takes another event type and is not involved.
    manager.sendEvent(CoreEvent({.type = CoreEventType::geoUpdate, .data = Json("wrong")}));
    manager.sendEvent(CoreEvent(
        {.type = CoreEventType::requestTraffic, .data = Json::array({{{"id", "c"}, {"upload", 1}, {"download", 2}}})}));
    drainEvents();
    // The assertion ends the test on a wrong size, so updates[0] is not read from an empty list.
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].type, QStringLiteral("GEOIP"));
    EXPECT_TRUE(updates[0].updating);
    EXPECT_EQ(traffic.value(QStringLiteral("c")), std::make_pair(qint64(2), qint64(1)));
    EXPECT_EQ(all.seen, QStringList({"geoUpdate", "requestTraffic"}));
    EXPECT_EQ(logs.count(QStringLiteral("Unable to dispatch Core event geoUpdate: ")), 2);
}

} // namespace
