#pragma once

// The dashboard's probes and the cells around them: the outbound IP seen
// through the core's route (or a given proxy), the reachability of web
// services through the core, the ordered and enabled service lists, the
// number of services the card shows, and the IP quality of an address
// (cached in the local database for three days).
#include "veltrin/core/service_probe.h"
#include "veltrin/http/ip_quality_lookup.h"
#include "veltrin/payloads/ip_quality.h"
#include "veltrin/payloads/traffic.h"
#include "veltrin/state/routed_probe.h"

#include <chrono>

namespace veltrin {

// Key: a proxy name; the empty text is the core's own choice of route.
class OutboundIpProbe : public RoutedProbe<QString, IpInfo> {
protected:
    QCoro::Task<Answers> probe(QString key, RouteState route) override;
    bool isFailure(const std::optional<IpInfo> &value) const override { return !value; }
};

class ServiceStatus : public RoutedProbe<ServiceTarget, ServiceCheck> {
protected:
    QCoro::Task<Answers> probe(ServiceTarget target, RouteState route) override;
    bool isFailure(const std::optional<ServiceCheck> &value) const override;
};

// Both kept alive.
extern const NotifierCell<OutboundIpProbe> outboundIpProbeProvider;
extern const NotifierCell<ServiceStatus> serviceStatusProvider;

// The user's service order applied to every target.
extern const Cell<QList<ServiceTarget>> serviceTargetsProvider;
// The ordered targets the user did not disable; all of them when that
// leaves none.
extern const Cell<QList<ServiceTarget>> enabledServiceTargetsProvider;
// How many targets the dashboard card shows (set by the card). Kept alive.
extern const NotifierCell<ValueNotifier<int>> shownServiceCountProvider;

extern const Cell<std::chrono::seconds> ipQualityMaxAgeProvider;
extern const Cell<std::chrono::seconds> ipQualityFailureCooldownProvider;

// The quality of one address: the database's record while fresh, else a
// lookup (stored on success). A cell holds itself alive until its record
// expires, then looks again; a failed lookup is kept as the cell's error
// for the failure cool-down. No automatic retry.
extern const CellFamily<QString, AsyncCell<IpQuality>> ipQualityProvider;
// Where the lookup asks (tests point it at a local server). Kept alive.
extern const Cell<http::IpQualityServices> ipQualityServicesProvider;

} // namespace veltrin
