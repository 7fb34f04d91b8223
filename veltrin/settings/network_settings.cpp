/*
 * Implements the network, authentication, access-control and VPN records: reading them from JSON,
 * writing them back, and deriving adjusted copies. NetworkProps::fromJson reads the whole record
 * first, then passes its bypass list through bypassDomainFromJson and swaps in the result if
 * entries were dropped. AccessControlProps::withPackages folds two package lists into the user's
 * own choice. Both work on const records and answer with a copy, so a caller has to keep the
 * returned value.
 */
#include "veltrin/settings/network_settings.h"

#include "veltrin/records/record_impl.h"

#include <QSet>

namespace veltrin {

namespace {

// The bypass list of earlier versions: entries for particular web services
// that no longer belong in a default. A stored list holding all of them is
// the old default (possibly extended) and loses them on reading.
const QStringList &earlierDefaultBypassEntries() {
    // Built on the first call and then shared, so the returned reference stays valid between
    // calls.
    static const QStringList entries{
        QStringLiteral("*zhihu.com"),     QStringLiteral("*zhimg.com"),
        QStringLiteral("*jd.com"),        QStringLiteral("100ime-iat-api.xfyun.cn"),
        QStringLiteral("*360buyimg.com"),
    };
    return entries;
}

} // namespace

const QStringList &defaultBypassDomain() {
    static const QStringList list{
        QStringLiteral("localhost"), QStringLiteral("*.local"),  QStringLiteral("127.*"),
        QStringLiteral("10.*"),      QStringLiteral("172.16.*"), QStringLiteral("172.17.*"),
        QStringLiteral("172.18.*"),  QStringLiteral("172.19.*"), QStringLiteral("172.2*"),
        QStringLiteral("172.30.*"),  QStringLiteral("172.31.*"), QStringLiteral("192.168.*"),
    };
    return list;
}

QStringList bypassDomainFromJson(const QStringList &stored) {
    const QStringList &earlier = earlierDefaultBypassEntries();
    const QSet<QString> members(stored.cbegin(), stored.cend());
    // Each entry must be present, compared exactly and with case. A list lacking just "*jd.com"
    // comes back whole, with the other four still in it.
    for (const QString &entry : earlier) {
        if (!members.contains(entry))
            return stored;
    }
    QStringList out;
    for (const QString &entry : stored) {
        if (!earlier.contains(entry))
            out.append(entry);
    }
    return out;
}

// ------------------------------------------------------------ authentication

VELTRIN_RECORD_IMPL(AuthenticationProps, VELTRIN_AUTHENTICATION_PROPS_FIELDS)

AuthenticationProps AuthenticationProps::fromJson(const Json &json) {
    if (json.is_null())
        return AuthenticationProps();
    return rec::readJson<AuthenticationProps>(json);
}

Json AuthenticationProps::toJson() const { return rec::writeJson(*this); }

QStringList AuthenticationProps::credentials() const {
    // A password without a user name gives no credentials, even when enabled.
    if (!enable() || username().isEmpty())
        return {};
    return {username() + u':' + password()};
}

// ------------------------------------------------------------------ network

VELTRIN_RECORD_IMPL(NetworkProps, VELTRIN_NETWORK_PROPS_FIELDS)

NetworkProps NetworkProps::fromJson(const Json &json) {
    if (json.is_null())
        return NetworkProps();
    const NetworkProps read = rec::readJson<NetworkProps>(json);
    // The contains test must come first, because operator[] on a const Json may not be given a
    // missing key. A missing or null member leaves the list that readJson supplied.
    if (!json.contains("bypassDomain") || json["bypassDomain"].is_null())
        return read;
    const QStringList converted = bypassDomainFromJson(read.bypassDomain());
    // The conversion can only remove entries, so equal sizes mean an unchanged list and no copy is
    // needed.
    if (converted.size() == read.bypassDomain().size())
        return read;
    return read.copyWith({.bypassDomain = converted});
}

Json NetworkProps::toJson() const { return rec::writeJson(*this); }

// ----------------------------------------------------------- access control

VELTRIN_RECORD_IMPL(AccessControlProps, VELTRIN_ACCESS_CONTROL_PROPS_FIELDS)
VELTRIN_RECORD_JSON_IMPL(AccessControlProps)

bool AccessControlProps::hasPackages() const { return !acceptList().isEmpty() || !rejectList().isEmpty(); }

AccessControlProps AccessControlProps::withPackages(const QStringList &excludePackages,
                                                    const QStringList &includePackages) const {
    if (excludePackages.isEmpty() && includePackages.isEmpty())
        return *this;
    const bool accepting = enable() && mode() == AccessControlMode::acceptSelected;
    const bool rejecting = enable() && mode() == AccessControlMode::rejectSelected;

    // With nothing to include and no accept list in force, exclusions become a reject list.
    // Rejecting [a, b] with exclusions [b, c] gives [a, b, c]; a reject list that is not in force
    // is left out of the merge.
    if (includePackages.isEmpty() && !accepting) {
        QStringList rejected = rejecting ? rejectList() : QStringList();
        rejected += excludePackages;
        rejected.removeDuplicates();
        return copyWith({.enable = true, .mode = AccessControlMode::rejectSelected, .rejectList = rejected});
    }

    const QSet<QString> excluded(excludePackages.cbegin(), excludePackages.cend());
    const QSet<QString> currentRejected(rejectList().cbegin(), rejectList().cend());
    const QSet<QString> currentAccepted(acceptList().cbegin(), acceptList().cend());
    // From here the result is an accept list. Accepting [a, b, c] with includes [b, c, d] and
    // exclusions [c] gives [b]: c is excluded, and d is not in the user's list. Without includes,
    // the user's accept list itself is the source and just loses the exclusions.
    const bool intersect = accepting && !includePackages.isEmpty();
    const QStringList &source = includePackages.isEmpty() ? acceptList() : includePackages;
    QStringList accepted;
    for (const QString &name : source) {
        if (excluded.contains(name))
            continue;
        // A reject list in force cannot be stored beside an accept mode that obeys it, so its
        // names are taken out of the includes here.
        if (rejecting && currentRejected.contains(name))
            continue;
        if (intersect && !currentAccepted.contains(name))
            continue;
        accepted.append(name);
    }
    accepted.removeDuplicates();
    return copyWith({.enable = true, .mode = AccessControlMode::acceptSelected, .acceptList = accepted});
}

// ---------------------------------------------------------------------- vpn

VELTRIN_RECORD_IMPL(VpnProps, VELTRIN_VPN_PROPS_FIELDS)

VpnProps VpnProps::fromJson(const Json &json) {
    if (json.is_null())
        return VpnProps();
    return rec::readJson<VpnProps>(json);
}

Json VpnProps::toJson() const { return rec::writeJson(*this); }

} // namespace veltrin
