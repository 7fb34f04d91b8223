/*
 * Turns the JSON that the core pushes into event records and hands them, decoded by type, to
 * whoever subscribed. An event given to sendEvent is queued on the manager's stream, and the
 * stream later calls dispatch, which runs through the subscribed callbacks. A CoreEventListener
 * subscribes with a callback that ends in deliver, where the event type picks both the payload
 * decoder and the virtual method. The manager owns the registry and subscriptions hold it only
 * weakly, while each entry is shared by both, so either side may be destroyed first.
 */
#include "veltrin/core/core_events.h"

#include "veltrin/common/logger.h"
#include "veltrin/core/async_support.h"
#include "veltrin/core/core_method.h"
#include "veltrin/payloads/log_json.h"
#include "veltrin/records/text_form.h"

#include <limits>

namespace veltrin {

// Keeps the order of the items, and one bad item does not cost the others. For example, a list of
// a good object, the number 3, an object that fromJson rejects and another good object gives two
// events and one log line. A lone value that is no object gives an empty list.
QList<CoreEvent> coreEventsFromData(const Json &arguments) {
    QList<CoreEvent> events;
    auto take = [&](const Json &item) {
        if (!item.is_object())
            return;
        try {
            events.append(CoreEvent::fromJson(item));
        } catch (const std::exception &e) {
            commonPrint().log(QStringLiteral("Unable to parse Core event: ") + compactError(e), LogLevel::error);
        }
    };
    if (arguments.is_array()) {
        for (const Json &item : arguments)
            take(item);
    } else {
        take(arguments);
    }
    return events;
}

namespace core_event_payload {

namespace {
// Hands back the same reference it was given, so the result is valid only as long as the caller's
// data.
const Json &payloadObject(const Json &data, CoreEventType type) {
    if (!data.is_object())
        throw CoreFormatError(QStringLiteral("The %1 event's data must be an object").arg(wireName(type)));
    return data;
}
} // namespace

Log log(const Json &data) { return logFromJson(payloadObject(data, CoreEventType::log)); }
Delay delay(const Json &data) { return Delay::fromJson(payloadObject(data, CoreEventType::delay)); }
TrackerInfo request(const Json &data) { return TrackerInfo::fromJson(payloadObject(data, CoreEventType::request)); }
DnsQuery dns(const Json &data) { return DnsQuery::fromJson(payloadObject(data, CoreEventType::dns)); }
RouteSnapshot routeSnapshot(const Json &data) {
    return RouteSnapshot::fromJson(payloadObject(data, CoreEventType::routeChanged));
}

// All or nothing: one malformed item raises and the whole batch is lost. An empty list gives an
// empty map.
RequestTraffic requestTraffic(const Json &data) {
    if (!data.is_array())
        throw CoreFormatError(QStringLiteral("The requestTraffic event's data must be a list"));
    RequestTraffic out;
    for (const Json &item : data) {
        if (!item.is_object())
            throw CoreFormatError(QStringLiteral("A requestTraffic item must be an object"));
        auto id = item.find("id");
        if (id == item.end() || !id->is_string())
            throw CoreFormatError(QStringLiteral("A requestTraffic item's \"id\" must be a text"));
        // The JSON library stores floats, unsigned and signed integers apart, so each form has its
        // own way into qint64; an empty value below means the number does not fit.
        auto number = [&](const char *key) -> qint64 {
            auto it = item.find(key);
            if (it == item.end() || !it->is_number())
                throw CoreFormatError(
                    QStringLiteral("A requestTraffic item's \"%1\" must be a number").arg(QLatin1String(key)));
            std::optional<qint64> value;
            if (it->is_number_float())
                value = integralPart(it->get<double>());
            else if (it->is_number_unsigned())
                value = it->get<quint64>() <= quint64(std::numeric_limits<qint64>::max())
                            ? std::optional(qint64(it->get<quint64>()))
                            : std::nullopt;
            else
                value = it->get<qint64>();
            if (!value)
                throw CoreFormatError(
                    QStringLiteral("A requestTraffic item's \"%1\" is out of range").arg(QLatin1String(key)));
            return *value;
        };
        const qint64 upload = number("upload");
        const qint64 download = number("download");
        // Download goes first, although upload is read first; both are qint64, so a swap would
        // still compile. An item with upload 1 and download 2 is stored as (2, 1). When an id
        // occurs twice, the later item replaces the earlier one.
        out.insert(QString::fromStdString(id->get_ref<const std::string &>()), {download, upload});
    }
    return out;
}

GeoUpdate geoUpdate(const Json &data) {
    const Json &object = payloadObject(data, CoreEventType::geoUpdate);
    auto type = object.find("type");
    if (type == object.end() || !type->is_string())
        throw CoreFormatError(QStringLiteral("The geoUpdate event's \"type\" must be a text"));
    auto updating = object.find("updating");
    if (updating == object.end() || !updating->is_boolean())
        throw CoreFormatError(QStringLiteral("The geoUpdate event's \"updating\" must be a boolean"));
    // Sets only the first two fields; skipped stays false and error stays empty unless the checks
    // below find a value. A value of the wrong type still raises.
    GeoUpdate update{QString::fromStdString(type->get_ref<const std::string &>()), updating->get<bool>()};
    if (auto it = object.find("skipped"); it != object.end() && !it->is_null()) {
        if (!it->is_boolean())
            throw CoreFormatError(QStringLiteral("The geoUpdate event's \"skipped\" must be a boolean"));
        update.skipped = it->get<bool>();
    }
    if (auto it = object.find("error"); it != object.end() && !it->is_null()) {
        if (!it->is_string())
            throw CoreFormatError(QStringLiteral("The geoUpdate event's \"error\" must be a text"));
        update.error = QString::fromStdString(it->get_ref<const std::string &>());
    }
    return update;
}

// The type serves only to name the event in the error. An empty text is accepted.
QString text(const Json &data, CoreEventType type) {
    if (!data.is_string())
        throw CoreFormatError(QStringLiteral("The %1 event's data must be a text").arg(wireName(type)));
    return QString::fromStdString(data.get_ref<const std::string &>());
}

} // namespace core_event_payload

namespace {

// Decoding comes before the virtual call, so a malformed payload raises out of here without
// reaching the listener, and dispatch logs it. The switch has no default, which lets a compiler
// that checks enum switches point out an event type without a case.
void deliver(CoreEventListener &listener, const CoreEvent &event) {
    using namespace core_event_payload;
    const Json &data = event.data();
    const CoreEventType type = event.type();
    switch (type) {
    case CoreEventType::log:
        listener.onLog(core_event_payload::log(data));
        break;
    case CoreEventType::delay:
        listener.onDelay(core_event_payload::delay(data));
        break;
    case CoreEventType::request:
        listener.onRequest(core_event_payload::request(data));
        break;
    case CoreEventType::requestTraffic:
        listener.onRequestTraffic(requestTraffic(data));
        break;
    case CoreEventType::dns:
        listener.onDns(core_event_payload::dns(data));
        break;
    case CoreEventType::loaded:
        listener.onLoaded(text(data, type));
        break;
    case CoreEventType::crash:
        listener.onCrash(text(data, type));
        break;
    case CoreEventType::geoUpdate: {
        const GeoUpdate update = geoUpdate(data);
        listener.onGeoUpdate(update.type, update.updating, update.skipped, update.error);
        break;
    }
    case CoreEventType::routeChanged:
        listener.onRouteChanged(core_event_payload::routeSnapshot(data));
        break;
    case CoreEventType::dialerLoop:
        listener.onDialerLoop(text(data, type));
        break;
    case CoreEventType::tunFailed:
        // The payload is not looked at, so data of any shape triggers this call.
        listener.onTunFailed();
        break;
    }
}

} // namespace

// ------------------------------------------------------------ subscriptions

CoreEventSubscription::CoreEventSubscription(CoreEventSubscription &&other) noexcept
    : registry_(std::move(other.registry_)), entry_(std::move(other.entry_)) {}

// The old registration is ended before the new one is taken over. Without the self check, end()
// would drop the very entry that is about to be kept.
CoreEventSubscription &CoreEventSubscription::operator=(CoreEventSubscription &&other) noexcept {
    if (this != &other) {
        end();
        registry_ = std::move(other.registry_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

CoreEventSubscription::~CoreEventSubscription() { end(); }

// Keeps entry_, so that a later end() can still clear its alive flag. With the manager gone, or on
// a second call, lock() gives null and nothing is erased.
void CoreEventSubscription::close() {
    if (auto registry = registry_.lock())
        std::erase(registry->entries, entry_);
    registry_.reset();
}

// Clearing alive is what stops a dispatch in progress: its snapshot still holds the entry, so
// taking it off the list would not be enough. A default-built or moved-from subscription has no
// entry and passes through unharmed.
void CoreEventSubscription::end() {
    if (entry_)
        entry_->alive = false;
    close();
    entry_.reset();
}

bool CoreEventSubscription::isOpen() const { return entry_ && !registry_.expired(); }

// Compares the shared registry objects, so a closed subscription, or one whose manager is gone,
// matches no manager.
bool CoreEventSubscription::isOn(const CoreEventManager &manager) const {
    return isOpen() && registry_.lock() == manager.registry_;
}

// ------------------------------------------------------------------ manager

CoreEventManager::CoreEventManager() {
    // The callback holds a bare this, which is why the destructor cancels dispatcher_ first.
    dispatcher_ = stream_.listen([this](const CoreEvent &event) { dispatch(event); });
}

CoreEventManager::~CoreEventManager() {
    // Whatever is still queued is dropped with the manager.
    dispatcher_.cancel();
    // If a handler destroys the manager during a dispatch, the rest of that dispatch's snapshot is
    // skipped through these flags.
    for (const auto &entry : registry_->entries)
        entry->alive = false;
}

void CoreEventManager::sendEvent(const CoreEvent &event) { stream_.add(event); }

// New entries go to the end, so callbacks run in the order of subscription. Dropping the returned
// subscription ends delivery at once.
CoreEventSubscription CoreEventManager::listen(std::function<void(const CoreEvent &)> onEvent) {
    CoreEventSubscription subscription;
    subscription.entry_ = std::make_shared<detail::CoreEventEntry>(detail::CoreEventEntry{std::move(onEvent)});
    subscription.registry_ = registry_;
    registry_->entries.push_back(subscription.entry_);
    return subscription;
}

void CoreEventManager::dispatch(const CoreEvent &event) {
    // Handlers may subscribe, close or destroy subscriptions, which changes the registry's vector.
    // The copy keeps the loop valid and keeps each callback's entry in existence while it runs.
    const std::vector<std::shared_ptr<detail::CoreEventEntry>> snapshot = registry_->entries;
    for (const auto &entry : snapshot) {
        // A subscription destroyed by an earlier handler of this dispatch.
        if (!entry->alive)
            continue;
        try {
            entry->onEvent(event);
        } catch (...) {
            // compactError names anything that is not a std::exception "unknown error".
            commonPrint().log(QStringLiteral("Unable to dispatch Core event ") + wireName(event.type()) +
                                  QStringLiteral(": ") + compactError(std::current_exception()),
                              LogLevel::error);
        }
    }
}

CoreEventManager &coreEventManager() {
    static CoreEventManager manager;
    return manager;
}

// ----------------------------------------------------------------- listener

void CoreEventListener::listenTo(CoreEventManager &manager) {
    // Capturing this is sound because the registration is a member and ends together with the
    // listener.
    registrations_.push_back(manager.listen([this](const CoreEvent &event) { deliver(*this, event); }));
}

void CoreEventListener::stopListening(CoreEventManager &manager) {
    // Closed, not destroyed: an event whose dispatch began still arrives.
    for (CoreEventSubscription &registration : registrations_) {
        // Closed registrations stay in the vector but no longer match here, so each call reaches
        // the next open one. After two listenTo calls, a first and a second stopListening close
        // one registration each, and a third does nothing.
        if (registration.isOn(manager)) {
            registration.close();
            return;
        }
    }
}

} // namespace veltrin
