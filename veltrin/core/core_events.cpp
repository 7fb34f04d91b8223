#include "veltrin/core/core_events.h"

#include "veltrin/common/logger.h"
#include "veltrin/core/async_support.h"
#include "veltrin/core/core_method.h"

#include <cmath>

namespace veltrin {

Json CoreEvent::toJson() const {
    Json out = Json::object();
    out["type"] = wireName(type).toStdString();
    out["data"] = data;
    return out;
}

CoreEvent CoreEvent::fromJson(const Json &json) {
    if (!json.is_object())
        throw CoreFormatError(QStringLiteral("A core event must be an object"));
    std::optional<QString> type;
    if (auto it = json.find("type"); it != json.end() && it->is_string())
        type = QString::fromStdString(it->get_ref<const std::string &>());
    CoreEvent event;
    event.type = decodeEnum<CoreEventType>(type);
    if (auto it = json.find("data"); it != json.end())
        event.data = *it;
    return event;
}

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

Json payloadObject(const Json &data, CoreEventType type) {
    if (!data.is_object())
        throw CoreFormatError(QStringLiteral("The %1 event's data must be an object").arg(wireName(type)));
    return data;
}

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
        auto number = [&](const char *key) -> qint64 {
            auto it = item.find(key);
            if (it == item.end() || !it->is_number())
                throw CoreFormatError(QStringLiteral("A requestTraffic item's \"%1\" must be a number").arg(QLatin1String(key)));
            if (it->is_number_float())
                return qint64(std::trunc(it->get<double>()));
            if (it->is_number_unsigned())
                return qint64(it->get<quint64>());
            return it->get<qint64>();
        };
        const qint64 upload = number("upload");
        const qint64 download = number("download");
        out.insert(QString::fromStdString(id->get_ref<const std::string &>()), {download, upload});
    }
    return out;
}

QString text(const Json &data, CoreEventType type) {
    if (!data.is_string())
        throw CoreFormatError(QStringLiteral("The %1 event's data must be a text").arg(wireName(type)));
    return QString::fromStdString(data.get_ref<const std::string &>());
}

} // namespace core_event_payload

namespace {

void deliver(CoreEventListener &listener, const CoreEvent &event) {
    using namespace core_event_payload;
    const Json &data = event.data;
    switch (event.type) {
    case CoreEventType::log: listener.onLog(payloadObject(data, event.type)); break;
    case CoreEventType::delay: listener.onDelay(payloadObject(data, event.type)); break;
    case CoreEventType::request: listener.onRequest(payloadObject(data, event.type)); break;
    case CoreEventType::requestTraffic: listener.onRequestTraffic(requestTraffic(data)); break;
    case CoreEventType::dns: listener.onDns(payloadObject(data, event.type)); break;
    case CoreEventType::loaded: listener.onLoaded(text(data, event.type)); break;
    case CoreEventType::crash: listener.onCrash(text(data, event.type)); break;
    case CoreEventType::geoUpdate: {
        const Json object = payloadObject(data, event.type);
        auto type = object.find("type");
        if (type == object.end() || !type->is_string())
            throw CoreFormatError(QStringLiteral("The geoUpdate event's \"type\" must be a text"));
        auto updating = object.find("updating");
        if (updating == object.end() || !updating->is_boolean())
            throw CoreFormatError(QStringLiteral("The geoUpdate event's \"updating\" must be a boolean"));
        bool skipped = false;
        if (auto it = object.find("skipped"); it != object.end() && !it->is_null()) {
            if (!it->is_boolean())
                throw CoreFormatError(QStringLiteral("The geoUpdate event's \"skipped\" must be a boolean"));
            skipped = it->get<bool>();
        }
        std::optional<QString> error;
        if (auto it = object.find("error"); it != object.end() && !it->is_null()) {
            if (!it->is_string())
                throw CoreFormatError(QStringLiteral("The geoUpdate event's \"error\" must be a text"));
            error = QString::fromStdString(it->get_ref<const std::string &>());
        }
        listener.onGeoUpdate(QString::fromStdString(type->get_ref<const std::string &>()), updating->get<bool>(),
                             skipped, error);
        break;
    }
    case CoreEventType::routeChanged: listener.onRouteChanged(payloadObject(data, event.type)); break;
    case CoreEventType::dialerLoop: listener.onDialerLoop(text(data, event.type)); break;
    case CoreEventType::tunFailed: listener.onTunFailed(); break;
    }
}

} // namespace

void CoreEventManager::sendEvent(const CoreEvent &event) {
    core_async::post([this, event] { dispatch(event); });
}

void CoreEventManager::addListener(CoreEventListener *listener) { listeners_.push_back(listener); }

void CoreEventManager::removeListener(CoreEventListener *listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end())
        listeners_.erase(it);
}

void CoreEventManager::dispatch(const CoreEvent &event) {
    const std::vector<CoreEventListener *> snapshot = listeners_;
    for (CoreEventListener *listener : snapshot) {
        try {
            deliver(*listener, event);
        } catch (const std::exception &e) {
            commonPrint().log(QStringLiteral("Unable to dispatch Core event ") + wireName(event.type) +
                                  QStringLiteral(": ") + compactError(e),
                              LogLevel::error);
        } catch (...) {
            commonPrint().log(QStringLiteral("Unable to dispatch Core event ") + wireName(event.type) +
                                  QStringLiteral(": unknown error"),
                              LogLevel::error);
        }
    }
}

CoreEventManager &coreEventManager() {
    static CoreEventManager manager;
    return manager;
}

} // namespace veltrin
