/*
 * Builds the text to copy for a local address, adding the port only with LAN access on, and adapts
 * it to QML by turning a missing result into an empty string.
 */
#include "veltrin/views/dashboard/intranet_ip.h"

namespace veltrin::views {

std::optional<QString> intranetCopyText(const std::optional<QString> &address, bool allowLan, int mixedPort) {
    if (!address || address->isEmpty())
        return std::nullopt;
    if (!allowLan)
        return *address;
    // A colon appears in IPv6 literals but not in IPv4 ones.
    const bool ipv6 = address->contains(u':');
    const QString host = ipv6 ? u'[' + *address + u']' : *address;
    return host + u':' + QString::number(mixedPort);
}

QString IntranetIp::copyText(const QVariant &address, bool allowLan, int mixedPort) const {
    std::optional<QString> known;
    if (address.isValid() && !address.isNull())
        known = address.toString();
    return intranetCopyText(known, allowLan, mixedPort).value_or(QString());
}

} // namespace veltrin::views
