/*
 * Turns a connection record into the texts its views show: titled sections of label and value, the
 * chain in reading order, and a tone and a country for its chips. The functions keep no state and
 * leave the record as it is; `trackerDetailSections` builds its rule and endpoint values with the
 * small text helpers above it.
 */
#include "veltrin/views/connection/tracker_detail.h"

#include "veltrin/common/enum_support.h"
#include "veltrin/common/num_ext.h"
#include "veltrin/common/time_text.h"
#include "veltrin/views/common/country_flags.h"

#include <algorithm>

namespace veltrin::views {

QString trackerEndpointText(const QString &host, const QString &port) {
    // A port without a host says nothing useful, so it is dropped too.
    if (host.isEmpty())
        return {};
    return port.isEmpty() ? host : host + u':' + port;
}

QString trackerRuleText(const QString &rule, const QString &payload) {
    return payload.isEmpty() ? rule : rule + u'(' + payload + u')';
}

OutboundTone outboundTone(const QString &name) {
    // Names are compared in upper case, so "direct" and "Direct" get the same tone as "DIRECT".
    const QString upper = name.toUpper();
    if (upper == u"DIRECT")
        return OutboundTone::success;
    // REJECT matches as a prefix, so "REJECT-DROP" is an error too, but BLOCK must be the whole
    // name: "BLOCK-1" falls through to primary.
    if (upper.startsWith(u"REJECT") || upper == u"BLOCK")
        return OutboundTone::error;
    if (upper == u"PASS" || upper == u"COMPATIBLE")
        return OutboundTone::neutral;
    return OutboundTone::primary;
}

QList<TrackerDetailSection> trackerDetailSections(const TrackerInfo &record, const TrackerTitle &title) {
    const Metadata &m = record.metadata();
    const auto section = [&](const char *key, std::initializer_list<std::pair<const char *, QString>> pairs) {
        TrackerDetailSection out{title(key), {}};
        for (const auto &[label, value] : pairs) {
            // Rows keep the order of the list passed in. Dropping empty values here lets the
            // callers below pass every field without checking it first.
            if (!value.isEmpty())
                out.rows.append({title(label), value});
        }
        return out;
    };
    return {
        section("basicInfo", {{"creationTime", showFull(record.start().toQDateTime())},
                              {"networkType", m.network()},
                              {"process", record.progressText()},
                              {"rule", trackerRuleText(record.rule(), record.rulePayload())},
                              {"upload", traffic(double(record.upload())).show()},
                              {"download", traffic(double(record.download())).show()}}),
        section("address", {{"host", m.host()},
                            {"source", trackerEndpointText(m.sourceIP(), m.sourcePort())},
                            {"destination", trackerEndpointText(m.destinationIP(), m.destinationPort())},
                            {"destinationGeoIP", m.destinationGeoIP().join(u' ')},
                            {"destinationIPASN", m.destinationIPASN()},
                            {"remoteDestination", m.remoteDestination()}}),
        section("proxies", {{"specialProxy", m.specialProxy()},
                            {"specialRules", m.specialRules()},
                            {"dnsMode", m.dnsMode() ? enumName(*m.dnsMode()) : QString()}}),
    };
}

QStringList trackerChainOrder(const TrackerInfo &record) {
    // Works on a copy, as the record lists the final proxy first: [node, auto, main] becomes
    // [main, auto, node].
    QStringList chains = record.chains();
    std::reverse(chains.begin(), chains.end());
    return chains;
}

QString trackerDestinationCountry(const QStringList &destinationGeoIP) {
    // The order of the entries decides: with "LAN" and "JP", where only the second has a flag, the
    // result is "jp".
    for (const QString &entry : destinationGeoIP) {
        if (views::hasCountryFlag(entry))
            return entry.toLower();
    }
    return {};
}

} // namespace veltrin::views
