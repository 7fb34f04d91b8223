/*
 * Derives the failure state, display text and search terms of a DNS query from its fields.
 * resultTags feeds tags, which feeds searchFields, so a tag added there also becomes searchable.
 */
#include "veltrin/payloads/dns_query.h"

#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/enum_labels.h"
#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(DnsQuery, VELTRIN_DNS_QUERY_FIELDS)
VELTRIN_RECORD_JSON_IMPL(DnsQuery)

bool DnsQuery::hasFailureRcode() const { return !rcode().isEmpty() && rcode() != u"NOERROR"; }

bool DnsQuery::isFailed() const { return !error().isEmpty() || hasFailureRcode(); }

// A query that failed by rcode alone still gives its joined answers, empty when there are none;
// resultTags carries the code.
QString DnsQuery::summary() const { return !error().isEmpty() ? error() : answers().join(QStringLiteral(", ")); }

QStringList DnsQuery::resultTags() const {
    QStringList tags;
    if (initiator())
        tags << l10n::enumLabel(l10n::LabelledEnum::dnsQueryInitiator, int(*initiator()));
    if (cached())
        tags << currentAppLocalizations().cache();
    if (hasFailureRcode())
        tags << rcode();
    return tags;
}

QStringList DnsQuery::tags() const { return QStringList{type()} + resultTags(); }

QList<std::optional<QString>> DnsQuery::searchFields() const {
    QList<std::optional<QString>> fields;
    fields << domain();
    for (const QString &tag : tags())
        fields << tag;
    // A failing rcode is already among the tags and appears twice; "NOERROR" gives no tag and
    // enters only here.
    fields << rcode() << upstream() << error();
    for (const QString &answer : answers())
        fields << answer;
    return fields;
}

} // namespace veltrin
