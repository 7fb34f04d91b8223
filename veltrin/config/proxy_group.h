#pragma once

// A proxy group of a custom profile (and of the summary of a subscription's
// configuration): stored as a database row, edited field by field and as
// YAML, and written into the running configuration as its core definition.

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

using UsePosition = OrderedMap<qint64>;
// Old name -> new name; names absent from it stay.
using RenameMap = OrderedMap<QString>;

#define VELTRIN_PROXY_GROUP_FIELDS(F, R)                                                                               \
    F(std::optional<qint64>, profileId, std::nullopt)                                                                  \
    R(qint64, id)                                                                                                      \
    R(QString, name)                                                                                                   \
    R(GroupType, type)                                                                                                 \
    F(std::optional<QStringList>, proxies, std::nullopt)                                                               \
    F(std::optional<QStringList>, use, std::nullopt)                                                                   \
    F(std::optional<UsePosition>, usePosition, std::nullopt, field::key("use-position"))                               \
    F(std::optional<qint64>, interval, std::nullopt)                                                                   \
    F(std::optional<bool>, lazy, std::nullopt)                                                                         \
    F(std::optional<bool>, disableUDP, std::nullopt, field::key("disable-udp"))                                        \
    F(std::optional<QString>, url, std::nullopt)                                                                       \
    F(std::optional<qint64>, timeout, std::nullopt)                                                                    \
    F(std::optional<qint64>, maxFailedTimes, std::nullopt, field::key("max-failed-times"))                             \
    F(std::optional<QString>, filter, std::nullopt)                                                                    \
    F(std::optional<QString>, excludeFilter, std::nullopt, field::key("exclude-filter"))                               \
    F(std::optional<QString>, excludeType, std::nullopt, field::key("exclude-type"))                                   \
    F(std::optional<QString>, expectedStatus, std::nullopt, field::key("expected-status"))                             \
    F(std::optional<qint64>, tolerance, std::nullopt)                                                                  \
    F(std::optional<LoadBalanceStrategy>, strategy, std::nullopt)                                                      \
    F(std::optional<QString>, hashKey, std::nullopt, field::key("hash-key"))                                           \
    F(std::optional<QString>, defaultSelected, std::nullopt, field::key("default-selected"))                           \
    F(std::optional<QString>, emptyFallback, std::nullopt, field::key("empty-fallback"))                               \
    F(std::optional<bool>, includeAllProxies, std::nullopt, field::key("include-all-proxies"))                         \
    F(std::optional<bool>, includeAllProviders, std::nullopt, field::key("include-all-providers"))                     \
    F(std::optional<bool>, hidden, std::nullopt)                                                                       \
    F(std::optional<QString>, icon, std::nullopt)                                                                      \
    F(std::optional<QString>, order, std::nullopt)                                                                     \
    F(std::optional<QStringList>, memberLayout, std::nullopt)

// `usePosition` maps a provider of `use` to the index among `proxies` before
// which its members are shown. `profileId`, `id`, `order` and
// `memberLayout` are the application's bookkeeping and never reach the core.
class ProxyGroup {
    VELTRIN_RECORD(ProxyGroup, VELTRIN_PROXY_GROUP_FIELDS)
public:
    // Strict: a missing or non-text name, a missing or unknown type or
    // strategy and a value of the wrong kind fail the whole record. A
    // missing id draws a new one; the legacy "include-all": true sets both
    // include flags.
    static ProxyGroup fromJson(const Json &json);
    // All 28 keys in field order, nulls included.
    Json toJson() const;

    // The group as the core configuration spells it: only the keys that
    // apply to its type and have a value, in the core's order.
    Json definition() const;
    QString definitionYaml() const;

    // The group edited as YAML (the text of definitionYaml, changed by the
    // user). Keys the text leaves out that the definition showed are
    // cleared; fields the definition did not show keep their values. Throws
    // YamlException for malformed text, for the loader's limits and with
    // "Not a proxy group mapping"; JsonReadError / ArgumentError for values
    // of the wrong kind. Never changes this group.
    ProxyGroup withDefinitionYaml(const QString &text) const;

    // The positions of `use` providers that fall inside `proxies` (negative
    // ones as 0), in `use` order; none when no provider has one.
    std::optional<UsePosition> effectiveUsePosition() const;
};

// A "use-position" value as written by hand or imported: entries whose
// value reads as an integer, keys carried through `renames`. Null when the
// value is not a map.
std::optional<UsePosition> usePositionOf(const Json &value, const RenameMap &renames = {});

} // namespace veltrin
