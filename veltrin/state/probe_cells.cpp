/*
 * Asks the core for the outbound IP and for service reachability, works out which services to
 * show, and keeps an IP quality result per address. Both probes choose a proxy name from the key
 * and the route, wait for the core, and return answers stamped with the core epoch, route version
 * and hits that came back. The IP quality cell goes from database to network: a fresh record ends
 * the build early, otherwise the lookup result is stored and returned. In both cases, and after a
 * failed lookup, holdFor decides how long the cell stays alive.
 */
#include "veltrin/state/probe_cells.h"

#include "veltrin/database/cache_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/http/request.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin {

VELTRIN_ENUM_TABLE(ProbePhase)

QCoro::Task<OutboundIpProbe::Answers> OutboundIpProbe::probe(QString key, RouteState route) {
    // With the proxy stopped or suspended the direct outbound is what the
    // traffic leaves through.
    const QString proxyName = key.isEmpty() && !route.proxied ? QStringLiteral("DIRECT") : key;
    CoreController *core = ref().read(coreHandlerProvider);
    auto pendingLookupOutboundIp = lookupOutboundIp(*core, proxyName);
    const std::optional<OutboundIpResult> result = co_await pendingLookupOutboundIp;
    // An answer that came back can still yield no info; it is recorded all the same, and isFailure
    // then counts it as a failure.
    const std::optional<IpInfo> info = parseOutboundIp(result);
    Answers answers;
    ProbeAnswer<IpInfo> answer{.value = info};
    if (result) {
        answer.coreEpoch = result->coreEpoch();
        answer.routeVersion = result->routeVersion();
        answer.hits = result->hits();
    }
    // Stored under the key that was asked, not under proxyName: an empty key probed through DIRECT
    // is still answered under the empty key.
    answers.set(key, answer);
    // The node that served a group's (or the current route's) request is
    // learnt on the way.
    if (info && result && !result->chains().isEmpty() && result->chains().first() != key) {
        // Asking for a group "Auto" whose chain starts with "Node A" gives two answers with the
        // same IP: "Auto" with hits() and "Node A" with nodeHits(). When the key is itself the
        // first in the chain, the single answer above is enough.
        answers.set(result->chains().first(), ProbeAnswer<IpInfo>{.value = info,
                                                                  .coreEpoch = result->coreEpoch(),
                                                                  .routeVersion = result->routeVersion(),
                                                                  .hits = result->nodeHits()});
    }
    co_return answers;
}

QCoro::Task<ServiceStatus::Answers> ServiceStatus::probe(ServiceTarget target, RouteState route) {
    // Unlike the outbound IP probe, the key here is a service and never names a proxy, so the
    // route alone decides between the core's choice and DIRECT.
    const QString proxyName = route.proxied ? QString() : QStringLiteral("DIRECT");
    CoreController *core = ref().read(coreHandlerProvider);
    QList<ServiceTarget> targets;
    targets.append(target);
    auto pendingCheckServices = checkServices(*core, proxyName, targets);
    const QMap<ServiceTarget, ServiceCheck> checks = co_await pendingCheckServices;
    Answers answers;
    // If the core returned no check for this target, the answers stay empty rather than holding an
    // entry without a value.
    if (const auto found = checks.constFind(target); found != checks.constEnd()) {
        answers.set(target, ProbeAnswer<ServiceCheck>{.value = *found,
                                                      .coreEpoch = found->coreEpoch(),
                                                      .routeVersion = found->routeVersion(),
                                                      .hits = found->hits()});
    }
    co_return answers;
}

// A missing value, a timeout and a failed check count as failures; any other status is a usable
// answer, whatever it says about the service.
bool ServiceStatus::isFailure(const std::optional<ServiceCheck> &value) const {
    return !value || value->status() == ServiceProbeStatus::timeout || value->status() == ServiceProbeStatus::failed;
}

const NotifierCell<OutboundIpProbe> outboundIpProbeProvider =
    notifierCell<OutboundIpProbe>("outboundIpProbe", {.keepAlive = true});
const NotifierCell<ServiceStatus> serviceStatusProvider =
    notifierCell<ServiceStatus>("serviceStatus", {.keepAlive = true});

const Cell<QList<ServiceTarget>> serviceTargetsProvider = cell<QList<ServiceTarget>>("serviceTargets", [](CellRef ref) {
    return orderServiceTargets(
        ref.watch(appSettingProvider.select([](const AppSettingProps &p) { return p.serviceOrder(); })));
});

const Cell<QList<ServiceTarget>> enabledServiceTargetsProvider =
    cell<QList<ServiceTarget>>("enabledServiceTargets", [](CellRef ref) {
        const QList<ServiceTarget> ordered = ref.watch(serviceTargetsProvider);
        const QStringList disabled =
            ref.watch(appSettingProvider.select([](const AppSettingProps &p) { return p.disabledServices(); }));
        QList<ServiceTarget> enabled;
        // The setting holds ids as text, so targets are compared through serviceTargetId. With the
        // order A, B, C and B disabled this yields A, C, keeping the user's order.
        for (ServiceTarget target : ordered)
            if (!disabled.contains(serviceTargetId(target)))
                enabled.append(target);
        return enabled.isEmpty() ? ordered : enabled;
    });

const NotifierCell<ValueNotifier<int>> shownServiceCountProvider =
    stateCell<int>("shownServiceCount", 2, {.keepAlive = true});

// 259200 seconds is 3 x 86400. The same age limits which records the database may return, is
// handed to the write and sets the cell's expiry, so the three agree.
const Cell<std::chrono::seconds> ipQualityMaxAgeProvider = cell<std::chrono::seconds>(
    "ipQualityMaxAge", [](CellRef) { return std::chrono::seconds(259200); }, {.keepAlive = true});
// 300 seconds is five minutes, the time a failed lookup's error is held before the cell may be
// dropped.
const Cell<std::chrono::seconds> ipQualityFailureCooldownProvider = cell<std::chrono::seconds>(
    "ipQualityFailureCooldown", [](CellRef) { return std::chrono::seconds(300); }, {.keepAlive = true});

const Cell<http::IpQualityServices> ipQualityServicesProvider = cell<http::IpQualityServices>(
    "ipQualityServices", [](CellRef) { return http::IpQualityServices(); }, {.keepAlive = true});

namespace {

// Holds the cell alive and arms a timer that runs `fire` after `delay`
// (while the cell is mounted); disposing or recomputing the cell cancels
// both.
void holdFor(const CellRef &ref, const std::shared_ptr<StateClock> &clock, std::chrono::milliseconds delay,
             std::function<void(const CellRef &)> fire) {
    // Callers arrive here after a suspension, during which the cell may have been disposed;
    // nothing is armed then.
    if (!ref.mounted())
        return;
    // The timer callback shares ownership of the link, so the hold can be released from there
    // after this function has returned.
    auto link = std::make_shared<KeepAliveLink>(ref.keepAlive());
    // A moment that has already passed gives a negative delay, which is raised to 0 so the timer
    // fires at once.
    std::shared_ptr<StateTimer> timer =
        clock->start(std::max(delay, std::chrono::milliseconds(0)), [ref, link, fire = std::move(fire)] {
            if (!ref.mounted())
                return;
            // The action runs while the cell is still held; the link is closed only afterwards.
            fire(ref);
            link->close();
        });
    ref.onDispose([timer] { timer->cancel(); });
}

// The division drops the fraction: a moment 1500 microseconds ahead is 1 ms away. Past moments
// come out negative or zero.
std::chrono::milliseconds timeUntil(const DateTime &moment, const DateTime &now) {
    return std::chrono::milliseconds((moment.microsecondsSinceEpoch() - now.microsecondsSinceEpoch()) / 1000);
}

// The count is widened to 64 bits before multiplying: three days is 259,200,000,000 microseconds,
// more than 32 bits can hold. The UTC flag of the moment is kept.
DateTime ageAfter(const DateTime &moment, std::chrono::seconds age) {
    return DateTime::fromMicrosecondsSinceEpoch(moment.microsecondsSinceEpoch() + qint64(age.count()) * 1000000,
                                                moment.isUtc());
}

void expireAt(const CellRef &ref, const std::shared_ptr<StateClock> &clock, const DateTime &moment) {
    holdFor(ref, clock, timeUntil(moment, clock->now()), [](const CellRef &cell) { cell.invalidateSelf(); });
}

QString failuresText(const http::IpQualityLookupException &error) {
    QStringList parts;
    for (const auto &[source, status] : error.failures())
        parts.append(enumName(source) + QLatin1Char(' ') + enumName(status));
    return parts.join(QStringLiteral(", "));
}

} // namespace

const CellFamily<QString, AsyncCell<IpQuality>> ipQualityProvider = asyncCellFamily<IpQuality, QString>(
    "ipQuality",
    [](CellRef ref, const QString &address) -> QCoro::Task<IpQuality> {
        // The address arrives by reference, so the coroutine copies it before its first suspension
        // and does not depend on the caller's string.
        const QString ip = address;
        // These inputs are read, not watched, so a change to one of them does not rebuild an
        // existing cell.
        const std::chrono::seconds maxAge = ref.read(ipQualityMaxAgeProvider);
        const std::chrono::seconds cooldown = ref.read(ipQualityFailureCooldownProvider);
        const std::shared_ptr<StateClock> clock = ref.read(stateClockProvider);
        const http::IpQualityServices services = ref.read(ipQualityServicesProvider);
        const IpQualitiesDao dao(database(), [clock] { return clock->now(); });
        const CellBuildReason reason = ref.buildReason();
        // Only these two reasons consult the database. A rebuild for another reason goes straight
        // to the lookup.
        if (reason == CellBuildReason::first || reason == CellBuildReason::reloadRequested) {
            std::optional<IpQualityRecord> record;
            try {
                auto pendingFresh = dao.fresh(ip, maxAge);
                record = co_await pendingFresh;
            } catch (...) {
                // A failed read is treated like a missing record: it is logged and the lookup goes
                // ahead.
                commonPrint().log(QStringLiteral("ip quality read failed: ") + compactError(std::current_exception()),
                                  LogLevel::warning);
            }
            if (record) {
                // The remaining life counts from the time of the check, not from now: a record two
                // days old has one day left of three.
                expireAt(ref, clock, ageAfter(record->checkedAt(), maxAge));
                const IpQuality stored = record->quality();
                co_return stored;
            }
            // The cell may have been disposed during the database read; stopping here avoids
            // starting a network lookup for it.
            if (!ref.mounted())
                throw StateError(QStringLiteral("ipQualityProvider(") + ip + QStringLiteral(") was disposed"));
        }
        http::CancelToken cancel;
        // Registered before the lookup starts, so disposal during the wait cancels it.
        ref.onDispose([cancel]() mutable { cancel.cancel(); });
        try {
            auto pendingLookupIpQuality = http::lookupIpQuality(http::request().defaultClient(), ip, cancel, services);
            IpQuality quality = co_await pendingLookupIpQuality;
            // Taken once after the lookup, so the stored time and the cell's expiry start from the
            // same instant.
            const DateTime now = clock->now();
            try {
                auto pendingPut = dao.put(quality, now, maxAge);
                co_await pendingPut;
            } catch (...) {
                // A failed write costs only the stored copy; the quality just found is still
                // returned.
                commonPrint().log(QStringLiteral("ip quality write failed: ") + compactError(std::current_exception()),
                                  LogLevel::warning);
            }
            expireAt(ref, clock, ageAfter(now, maxAge));
            co_return quality;
        } catch (const http::IpQualityLookupException &error) {
            // A disposed cell gets neither a log line nor a cool-down; the error simply passes on.
            if (!ref.mounted())
                throw;
            commonPrint().log(QStringLiteral("ip quality lookup failed for ") + ip + QStringLiteral(": ") +
                                  failuresText(error),
                              LogLevel::warning);
            // The action is empty on purpose: when the cool-down ends the hold is released, but no
            // new lookup is started.
            holdFor(ref, clock, cooldown, [](const CellRef &) {});
            throw;
        }
    },
    {.retry = noRetry()});

} // namespace veltrin
