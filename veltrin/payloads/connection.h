#pragma once

// What the running core reports about one connection or finished request:
// `TrackerInfo` with its `Metadata`. Read from the core's connection lists
// and "request" events; the views show, filter and search them.

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/lazy_value.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_METADATA_FIELDS(F, R)                                                                                  \
    F(qint64, uid, 0)                                                                                                  \
    F(QString, network, {})                                                                                            \
    F(QString, sourceIP, {})                                                                                           \
    F(QString, sourcePort, {})                                                                                         \
    F(QString, destinationIP, {})                                                                                      \
    F(QString, destinationPort, {})                                                                                    \
    F(QString, host, {})                                                                                               \
    F(std::optional<DnsMode>, dnsMode, std::nullopt)                                                                   \
    F(QString, process, {})                                                                                            \
    F(QString, processPath, {})                                                                                        \
    F(QString, remoteDestination, {})                                                                                  \
    F(QStringList, sourceGeoIP, {})                                                                                    \
    F(QStringList, destinationGeoIP, {})                                                                               \
    F(QString, destinationIPASN, {})                                                                                   \
    F(QString, sourceIPASN, {})                                                                                        \
    F(QString, specialRules, {})                                                                                       \
    F(QString, specialProxy, {})

// Ports are texts: a port given as a JSON number fails the reading.
class Metadata {
    VELTRIN_RECORD(Metadata, VELTRIN_METADATA_FIELDS)
    VELTRIN_RECORD_JSON(Metadata)
};

#define VELTRIN_LAZY_METADATA_GET(type, name, ...)                                                                     \
    const type &name() const { return get().name(); }

// A connection's metadata, made from the bytes it was read from when first
// read: a list of thousands of connections converts only the metadata of
// the rows that are shown, sorted or searched. Reads as a Metadata, with its
// getters.
class LazyMetadata : public rec::Lazy<Metadata> {
public:
    using Lazy::Lazy;
    VELTRIN_METADATA_FIELDS(VELTRIN_LAZY_METADATA_GET, VELTRIN_LAZY_METADATA_GET)
};

#undef VELTRIN_LAZY_METADATA_GET

template <> class rec::Given<LazyMetadata> : public rec::LazyGiven<LazyMetadata> {
public:
    using LazyGiven::LazyGiven;
};

#define VELTRIN_TRACKER_INFO_FIELDS(F, R)                                                                              \
    R(QString, id)                                                                                                     \
    F(qint64, upload, 0)                                                                                               \
    F(qint64, download, 0)                                                                                             \
    R(DateTime, start)                                                                                                 \
    R(LazyMetadata, metadata)                                                                                          \
    R(QStringList, chains)                                                                                             \
    R(QString, rule)                                                                                                   \
    R(QString, rulePayload)                                                                                            \
    F(std::optional<qint64>, downloadSpeed, std::nullopt)                                                              \
    F(std::optional<qint64>, uploadSpeed, std::nullopt)

// One connection (live) or request (finished). The speeds are set by the
// views' sampling, absent as read from the core.
class TrackerInfo {
    VELTRIN_RECORD(TrackerInfo, VELTRIN_TRACKER_INFO_FIELDS)
    VELTRIN_RECORD_JSON(TrackerInfo)
public:
    // The host with its punycode labels decoded, or the destination IP when
    // there is no host.
    QString title() const;
    // The process name, then "(uid)" when the uid is not 0, trimmed.
    QString progressText() const;
    // The texts a search looks into, in order (see runtime_lists.h).
    QList<std::optional<QString>> searchFields() const;
};

} // namespace veltrin
