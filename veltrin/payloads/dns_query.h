#pragma once

// One DNS query as the core reports it in its "dns" events.

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

// An unknown initiator name reads as absent (it never fails the query).
#define VELTRIN_DNS_QUERY_FIELDS(F, R)                                                                                 \
    R(QString, domain)                                                                                                 \
    R(QString, type)                                                                                                   \
    F(std::optional<DnsQueryInitiator>, initiator, std::nullopt, field::unknownAsDefault)                              \
    F(QString, upstream, {})                                                                                           \
    F(bool, cached, false)                                                                                             \
    F(QStringList, answers, {})                                                                                        \
    F(QString, rcode, {})                                                                                              \
    F(QString, error, {})                                                                                              \
    F(qint64, delay, 0)                                                                                                \
    R(DateTime, time)

class DnsQuery {
    VELTRIN_RECORD(DnsQuery, VELTRIN_DNS_QUERY_FIELDS)
    VELTRIN_RECORD_JSON(DnsQuery)
public:
    // A response code other than "NOERROR" (an empty code is no failure).
    bool hasFailureRcode() const;
    bool isFailed() const;
    // The error text, else the answers joined by ", ".
    QString summary() const;
    // Up to three localised tags: the initiator's label, the word for a
    // cached answer, the failing response code.
    QStringList resultTags() const;
    // The query type, then resultTags().
    QStringList tags() const;
    // domain, tags, rcode, upstream, error, then every answer.
    QList<std::optional<QString>> searchFields() const;
};

} // namespace veltrin
