#pragma once

// Events the core pushes through its `message` calls, decoded into event
// records and handed, one after another in later loop steps, to every
// registered listener.
//
// The payloads whose typed records belong to the data model (log line,
// delay, request, DNS query, route snapshot) reach the listeners as their
// JSON object for now: each has one decoder below (`payloadObject`) that
// turns into the record's decoder once the record exists.
#include "veltrin/enum/enums.h"
#include "veltrin/models/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace veltrin {

struct CoreEvent {
    CoreEventType type = CoreEventType::log;
    Json data; // kept as it came

    bool operator==(const CoreEvent &) const = default;

    Json toJson() const;
    // "type" must be one of the eleven wire names; raises ArgumentError.
    static CoreEvent fromJson(const Json &json);
};

// Traffic of live requests: id -> (download, upload).
using RequestTraffic = QHash<QString, std::pair<qint64, qint64>>;

// One operation per event type. Each does nothing unless overridden.
class CoreEventListener {
public:
    virtual ~CoreEventListener() = default;
    virtual void onLog(const Json & /*log*/) {}
    virtual void onDelay(const Json & /*delay*/) {}
    virtual void onRequest(const Json & /*trackerInfo*/) {}
    virtual void onRequestTraffic(const RequestTraffic & /*traffic*/) {}
    virtual void onDns(const Json & /*dnsQuery*/) {}
    virtual void onLoaded(const QString & /*providerName*/) {}
    virtual void onCrash(const QString & /*message*/) {}
    virtual void onGeoUpdate(const QString & /*type*/, bool /*updating*/, bool /*skipped*/,
                             const std::optional<QString> & /*error*/) {}
    virtual void onRouteChanged(const Json & /*routeSnapshot*/) {}
    virtual void onDialerLoop(const QString & /*text*/) {}
    virtual void onTunFailed() {}
};

// The events held by the arguments of a `message` call: a list's object
// items, or the one object; undecodable objects are logged and skipped.
QList<CoreEvent> coreEventsFromData(const Json &arguments);

// Payload decoders of the event types (raise on a payload of the wrong shape).
namespace core_event_payload {
Json payloadObject(const Json &data, CoreEventType type);
RequestTraffic requestTraffic(const Json &data);
QString text(const Json &data, CoreEventType type);
} // namespace core_event_payload

// The one dispatcher. Listeners are not owned; a listener removes itself
// before it goes away.
class CoreEventManager {
public:
    void sendEvent(const CoreEvent &event);
    void addListener(CoreEventListener *listener);
    void removeListener(CoreEventListener *listener);

private:
    void dispatch(const CoreEvent &event);

    std::vector<CoreEventListener *> listeners_;
};

CoreEventManager &coreEventManager();

} // namespace veltrin
