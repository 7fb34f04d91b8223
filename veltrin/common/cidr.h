#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Address blocks in CIDR form (an address, "/" and a prefix length).

// True when `text` is a well-formed IPv4 or IPv6 block: a prefix of up to
// three digits without a leading zero and at most the family width, an IPv4
// address of four plain decimal octets, or an IPv6 address without a zone.
bool isCidr(const QString &text);

// The fewest aligned blocks that cover exactly the addresses of `routes`
// that are not in `excluded`: IPv4 blocks first, then IPv6, each family in
// ascending order. A family without routes counts as the whole family;
// entries that do not parse are skipped.
QStringList subtractCidrs(const QStringList &routes, const QStringList &excluded);

// subtractCidrs on a worker thread; large exclusion lists expand into many
// blocks, which must not stall the event loop.
QCoro::Task<QStringList> subtractCidrsTask(QStringList routes, QStringList excluded);

} // namespace veltrin
