/*
 * Defines the record code for connections and builds the texts shown and searched for them. These
 * functions read through the lazy metadata, so the first call on a connection converts it.
 */
#include "veltrin/payloads/connection.h"

#include "veltrin/common/host_ext.h"
#include "veltrin/records/lazy_value_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(Metadata, VELTRIN_METADATA_FIELDS)
VELTRIN_RECORD_JSON_IMPL(Metadata)

template <> inline constexpr rec::KindOps rec::kindOps<LazyMetadata> = rec::lazyKindOps<LazyMetadata>();

// Follows the LazyMetadata specialization because C++ wants one declared before its first use, and
// this record has such a field.
VELTRIN_RECORD_IMPL(TrackerInfo, VELTRIN_TRACKER_INFO_FIELDS)
VELTRIN_RECORD_JSON_IMPL(TrackerInfo)

QString TrackerInfo::title() const {
    const QString &host = metadata().host();
    return host.isEmpty() ? metadata().destinationIP() : decodeIdnHost(host);
}

QString TrackerInfo::progressText() const {
    QString text = metadata().process();
    // "curl" with uid 1000 gives "curl(1000)"; without a process name only "(1000)" remains.
    if (metadata().uid() != 0)
        text += u'(' + QString::number(metadata().uid()) + u')';
    return text.trimmed();
}

QList<std::optional<QString>> TrackerInfo::searchFields() const {
    const Metadata &m = metadata();
    QList<std::optional<QString>> fields;
    fields.reserve(16 + m.destinationGeoIP().size() + chains().size());
    // Holds both the raw host and the title, so a search finds a punycode host in either spelling.
    fields << m.network() << m.host() << title() << m.destinationIP() << m.destinationPort() << m.sourceIP()
           << m.sourcePort() << m.process() << m.processPath() << m.remoteDestination() << m.destinationIPASN();
    for (const QString &geo : m.destinationGeoIP())
        fields << geo;
    fields << m.specialProxy() << m.specialRules() << rule() << rulePayload();
    for (const QString &chain : chains())
        fields << chain;
    return fields;
}

} // namespace veltrin
