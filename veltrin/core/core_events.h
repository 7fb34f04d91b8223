#pragma once

// Events the core pushes through its `message` calls, decoded into event
// records (`CoreEvent`, veltrin/payloads/core_event.h) and handed, one after
// another in later loop steps, to every subscription. A subscriber gets the
// payload as its typed record, decoded strictly: a payload of the wrong
// shape is logged and that subscriber skips the event.
#include "veltrin/common/json_fwd.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/async_support.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/payloads/core_event.h"
#include "veltrin/payloads/core_payloads.h"
#include "veltrin/payloads/dns_query.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace veltrin {

// Traffic of live requests: id -> (download, upload).
using RequestTraffic = QHash<QString, std::pair<qint64, qint64>>;

// The events held by the arguments of a `message` call: a list's object
// items, or the one object; undecodable objects are logged and skipped.
QList<CoreEvent> coreEventsFromData(const Json &arguments);

// Payload decoders of the event types (raise on a payload of the wrong shape:
// CoreFormatError when an object payload is not an object, else the
// record reader's error).
namespace core_event_payload {
Log log(const Json &data);
Delay delay(const Json &data);
TrackerInfo request(const Json &data);
DnsQuery dns(const Json &data);
RouteSnapshot routeSnapshot(const Json &data);
RequestTraffic requestTraffic(const Json &data);
// "type" and "updating" are required; "skipped" and "error" may be absent or null.
struct GeoUpdate {
    QString type;
    bool updating = false;
    bool skipped = false;
    std::optional<QString> error;
};
GeoUpdate geoUpdate(const Json &data);
QString text(const Json &data, CoreEventType type);
} // namespace core_event_payload

// The payload each event type carries, decoded: `Type` and `decode`
// (raising on a payload of the wrong shape).
template <CoreEventType T> struct CoreEventPayload;
#define VELTRIN_CORE_EVENT_PAYLOAD(type_, T, decoder)                                                                  \
    template <> struct CoreEventPayload<CoreEventType::type_> {                                                        \
        using Type = T;                                                                                                \
        static Type decode(const Json &data) { return decoder; }                                                       \
    };
VELTRIN_CORE_EVENT_PAYLOAD(log, Log, core_event_payload::log(data))
VELTRIN_CORE_EVENT_PAYLOAD(delay, Delay, core_event_payload::delay(data))
VELTRIN_CORE_EVENT_PAYLOAD(request, TrackerInfo, core_event_payload::request(data))
VELTRIN_CORE_EVENT_PAYLOAD(requestTraffic, RequestTraffic, core_event_payload::requestTraffic(data))
VELTRIN_CORE_EVENT_PAYLOAD(dns, DnsQuery, core_event_payload::dns(data))
VELTRIN_CORE_EVENT_PAYLOAD(loaded, QString, core_event_payload::text(data, CoreEventType::loaded))
VELTRIN_CORE_EVENT_PAYLOAD(crash, QString, core_event_payload::text(data, CoreEventType::crash))
VELTRIN_CORE_EVENT_PAYLOAD(geoUpdate, core_event_payload::GeoUpdate, core_event_payload::geoUpdate(data))
VELTRIN_CORE_EVENT_PAYLOAD(routeChanged, RouteSnapshot, core_event_payload::routeSnapshot(data))
VELTRIN_CORE_EVENT_PAYLOAD(dialerLoop, QString, core_event_payload::text(data, CoreEventType::dialerLoop))
VELTRIN_CORE_EVENT_PAYLOAD(tunFailed, std::monostate, ((void)data, std::monostate()))
#undef VELTRIN_CORE_EVENT_PAYLOAD

template <CoreEventType T> using CoreEventPayloadType = typename CoreEventPayload<T>::Type;

class CoreEventManager;

namespace detail {
struct CoreEventEntry {
    std::function<void(const CoreEvent &)> onEvent;
    bool alive = true;
};
struct CoreEventRegistry {
    std::vector<std::shared_ptr<CoreEventEntry>> entries;
};
} // namespace detail

// One registration with the dispatcher. Destroying it (or assigning over
// it) ends delivery at once, even for an event being dispatched: whoever
// keeps the subscription as a member can never be called after it is gone.
// `close` only takes it off the list: an event whose dispatch already
// began still reaches it.
class CoreEventSubscription {
public:
    CoreEventSubscription() = default;
    CoreEventSubscription(const CoreEventSubscription &) = delete;
    CoreEventSubscription &operator=(const CoreEventSubscription &) = delete;
    CoreEventSubscription(CoreEventSubscription &&other) noexcept;
    CoreEventSubscription &operator=(CoreEventSubscription &&other) noexcept;
    ~CoreEventSubscription();

    void close();
    bool isOpen() const;
    bool isOn(const CoreEventManager &manager) const;

private:
    friend class CoreEventManager;
    void end();

    std::weak_ptr<detail::CoreEventRegistry> registry_;
    std::shared_ptr<detail::CoreEventEntry> entry_;
};

// The dispatcher: events queued with `sendEvent` go through one event
// stream and are dispatched one after another in later loop steps. Each
// dispatch takes a snapshot of the subscriptions (one added or closed
// meanwhile counts from the next event) and decodes the payload again for
// each of them; a payload of the wrong shape, or a handler that throws, is
// logged ("Unable to dispatch Core event <type>: <error>") and the others
// still get the event.
class CoreEventManager {
public:
    CoreEventManager();
    ~CoreEventManager();
    CoreEventManager(const CoreEventManager &) = delete;
    CoreEventManager &operator=(const CoreEventManager &) = delete;

    void sendEvent(const CoreEvent &event);

    // Every event, its payload undecoded.
    [[nodiscard]] CoreEventSubscription listen(std::function<void(const CoreEvent &)> onEvent);

    // The events of one type, with their decoded payload.
    template <CoreEventType T>
    [[nodiscard]] CoreEventSubscription on(std::function<void(const CoreEventPayloadType<T> &)> onPayload) {
        return listen([onPayload = std::move(onPayload)](const CoreEvent &event) {
            if (event.type() == T)
                onPayload(CoreEventPayload<T>::decode(event.data()));
        });
    }

private:
    friend class CoreEventSubscription;
    void dispatch(const CoreEvent &event);

    std::shared_ptr<detail::CoreEventRegistry> registry_ = std::make_shared<detail::CoreEventRegistry>();
    core_async::EventStream<CoreEvent> stream_;
    core_async::EventStream<CoreEvent>::Subscription dispatcher_;
};

CoreEventManager &coreEventManager();

} // namespace veltrin

namespace veltrin {

// The receiver of every event type, one operation per type (each does
// nothing unless overridden). Its registrations live inside it: `listenTo`
// subscribes it (twice when called twice, and it then gets each event
// twice), `stopListening` closes its first registration on that manager,
// and its destruction closes them all.
class CoreEventListener {
public:
    CoreEventListener() = default;
    CoreEventListener(const CoreEventListener &) = delete;
    CoreEventListener &operator=(const CoreEventListener &) = delete;
    virtual ~CoreEventListener() = default;

    void listenTo(CoreEventManager &manager = coreEventManager());
    void stopListening(CoreEventManager &manager = coreEventManager());

    virtual void onLog(const Log & /*log*/) {}
    virtual void onDelay(const Delay & /*delay*/) {}
    virtual void onRequest(const TrackerInfo & /*trackerInfo*/) {}
    virtual void onRequestTraffic(const RequestTraffic & /*traffic*/) {}
    virtual void onDns(const DnsQuery & /*dnsQuery*/) {}
    virtual void onLoaded(const QString & /*providerName*/) {}
    virtual void onCrash(const QString & /*message*/) {}
    virtual void onGeoUpdate(const QString & /*type*/, bool /*updating*/, bool /*skipped*/,
                             const std::optional<QString> & /*error*/) {}
    virtual void onRouteChanged(const RouteSnapshot & /*routeSnapshot*/) {}
    virtual void onDialerLoop(const QString & /*text*/) {}
    virtual void onTunFailed() {}

private:
    std::vector<CoreEventSubscription> registrations_;
};

} // namespace veltrin
