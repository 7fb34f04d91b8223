#pragma once

// Events the core pushes through its `message` calls, decoded into event
// records (`CoreEvent`, veltrin/payloads/core_event.h) and handed, one after
// another in later loop steps, to every registered listener. Each listener
// operation gets the payload as its typed record, decoded strictly: a
// payload of the wrong shape is logged and that listener skips the event.
#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/payloads/core_event.h"
#include "veltrin/payloads/core_payloads.h"
#include "veltrin/payloads/dns_query.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace veltrin {

// Traffic of live requests: id -> (download, upload).
using RequestTraffic = QHash<QString, std::pair<qint64, qint64>>;

// One operation per event type. Each does nothing unless overridden.
class CoreEventListener {
public:
    virtual ~CoreEventListener() = default;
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
};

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
