#pragma once

// The answer of getProxies: every proxy and group the core runs, keyed by
// name, and the names in the core's order. The group builder looks members
// up by name thousands of times, so the map carries a hash index.

#include "veltrin/common/json_fwd.h"
#include "veltrin/records/record.h"

#include <memory>
#include <string_view>

namespace veltrin {

// A JSON object of proxies by name, immutable and shared, with an index
// built once when it is made. Compares as a map (order-free, deep).
class ProxyEntries {
public:
    ProxyEntries();
    // Throws JsonReadError when the value is not an object.
    explicit ProxyEntries(Json object);

    const Json &json() const;
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // The value under the name, or null when there is none.
    const Json *find(std::string_view name) const;
    const Json *find(const QString &name) const;

    bool operator==(const ProxyEntries &other) const;
    size_t hashCode() const;
    QString toString() const;

private:
    struct Impl;
    std::shared_ptr<const Impl> d_;
};

#define VELTRIN_PROXIES_DATA_FIELDS(F, R)                                                                              \
    F(ProxyEntries, proxies, {})                                                                                       \
    F(QStringList, all, {})

// Both "proxies" (an object) and "all" (texts) are required when reading;
// the default value (no proxies, empty `all`) stands for no answer.
class ProxiesData {
    VELTRIN_RECORD(ProxiesData, VELTRIN_PROXIES_DATA_FIELDS)
public:
    static ProxiesData fromJson(const Json &json);
    Json toJson() const;
};

} // namespace veltrin
