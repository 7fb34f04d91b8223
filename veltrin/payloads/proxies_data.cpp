/*
 * Holds the proxies answer as one immutable JSON object with a hash index over it, and reads and
 * writes the record around it. Copies of ProxyEntries share a single Impl, so the pointers
 * returned by find() stay good as long as some copy lives.
 */
#include "veltrin/payloads/proxies_data.h"

#include "veltrin/records/record_impl.h"

#include <unordered_map>

namespace veltrin {

struct ProxyEntries::Impl {
    Json object = Json::object();
    // Views into the keys of `object`, which never changes.
    std::unordered_map<std::string_view, const Json *> index;
};

ProxyEntries::ProxyEntries() {
    // Default values share this one Impl, so they compare equal by pointer alone.
    static const std::shared_ptr<const Impl> empty = std::make_shared<const Impl>();
    d_ = empty;
}

ProxyEntries::ProxyEntries(Json object) {
    if (!object.is_object())
        rec::throwWrongKind("an object", object);
    auto impl = std::make_shared<Impl>();
    // The index must be built from the member, not the parameter, which the move has emptied.
    impl->object = std::move(object);
    impl->index.reserve(impl->object.size());
    for (auto it = impl->object.begin(); it != impl->object.end(); ++it)
        impl->index.emplace(std::string_view(it.key()), &it.value());
    d_ = std::move(impl);
}

const Json &ProxyEntries::json() const { return d_->object; }

qsizetype ProxyEntries::size() const { return qsizetype(d_->object.size()); }

const Json *ProxyEntries::find(std::string_view name) const {
    const auto it = d_->index.find(name);
    return it == d_->index.end() ? nullptr : it->second;
}

const Json *ProxyEntries::find(const QString &name) const {
    // Must be a named local: the view passed on points into its bytes.
    const QByteArray utf8 = name.toUtf8();
    return find(std::string_view(utf8.constData(), size_t(utf8.size())));
}

bool ProxyEntries::operator==(const ProxyEntries &other) const {
    return d_ == other.d_ || jsonEquals(d_->object, other.d_->object);
}

size_t ProxyEntries::hashCode() const { return jsonHash(d_->object); }

QString ProxyEntries::toString() const { return jsonText(d_->object); }

VELTRIN_RECORD_IMPL(ProxiesData, VELTRIN_PROXIES_DATA_FIELDS)

ProxiesData ProxiesData::fromJson(const Json &json) {
    if (!json.is_object())
        rec::throwNotObject(recordName, json);
    // Both members are looked up before either is converted, so a missing "all" is reported ahead
    // of a malformed "proxies".
    const Json &proxies = rec::requiredMember(json, "proxies");
    const Json &all = rec::requiredMember(json, "all");
    ProxyEntries entries = rec::readAt("proxies", [&proxies] { return ProxyEntries(proxies); });
    QStringList names = rec::readAt("all", [&all] { return rec::readValue<QStringList>(all); });
    return ProxiesData({.proxies = std::move(entries), .all = std::move(names)});
}

Json ProxiesData::toJson() const {
    Json out = Json::object();
    out["proxies"] = proxies().json();
    out["all"] = rec::writeValue(all());
    return out;
}

} // namespace veltrin
