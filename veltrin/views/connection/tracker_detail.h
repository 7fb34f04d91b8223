#pragma once

// What a connection's detail sheet lists, and the small texts and tones
// every connection view shares: endpoints, rules, an outbound's tone.

#include "veltrin/payloads/connection.h"
#include "veltrin/views/connection/tracker_columns.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <utility>

namespace veltrin::views {

// "host:port", the host alone without a port, empty without a host.
QString trackerEndpointText(const QString &host, const QString &port);
// "rule(payload)", or the rule alone without a payload.
QString trackerRuleText(const QString &rule, const QString &payload);

// The colours an outbound's chip takes, by its name in upper case: DIRECT
// succeeds, REJECT… and BLOCK are errors, PASS and COMPATIBLE neutral,
// any proxy or group primary.
enum class OutboundTone { success, error, neutral, primary };
OutboundTone outboundTone(const QString &name);

// The destination's country: the first of the record's GeoIP entries that
// has a flag, in lower case; empty when none has one.
QString trackerDestinationCountry(const QStringList &destinationGeoIP);

// One titled section of the detail: label and value pairs, each value
// shown (and copied) as it stands. Pairs with an empty value are left out.
struct TrackerDetailSection {
    QString title;
    QList<std::pair<QString, QString>> rows;
};

// The three sections (basic info, address, proxies) with their titles and
// labels from `title`; a section may be left without rows.
QList<TrackerDetailSection> trackerDetailSections(const TrackerInfo &record, const TrackerTitle &title);

// The chain names as the detail shows them: the first group the rule chose
// first, the final proxy last.
QStringList trackerChainOrder(const TrackerInfo &record);

// What the detail sheet reads of a record: its id, the sections (title,
// rows of label and value) and the chain in route order.
QVariantMap trackerDetailOf(const TrackerInfo &record, const TrackerTitle &title);

} // namespace veltrin::views
