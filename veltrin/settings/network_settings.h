#pragma once

// How the machine's traffic reaches the local proxy: the system proxy and
// its bypass list, the private-route bypass of TUN, system DNS, the inbound
// authentication of the local proxy, and the settings of the VPN service
// with its per-application access control.

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

// The bypass list of a new settings record (the ninth entry is one prefix
// pattern covering 172.20 to 172.29).
const QStringList &defaultBypassDomain();

// Reads a stored bypass list: a list that still holds every entry of the
// earlier default list loses those entries (the rest keeps its order and
// its repeats); any other list is returned unchanged.
QStringList bypassDomainFromJson(const QStringList &stored);

#define VELTRIN_AUTHENTICATION_PROPS_FIELDS(F, R)                                                                      \
    F(bool, enable, false)                                                                                             \
    F(QString, username, {})                                                                                           \
    F(QString, password, {}, field::secret)

// The inbound authentication of the local proxy. The password is stored as
// entered (the core needs it); only the text form hides it.
class AuthenticationProps {
    VELTRIN_RECORD(AuthenticationProps, VELTRIN_AUTHENTICATION_PROPS_FIELDS)
public:
    // A null value gives the defaults.
    static AuthenticationProps fromJson(const Json &json);
    Json toJson() const;

    // "user:password" when enabled with a user name, else nothing. The core
    // takes this as its inbound credential list; the application's own
    // requests through the local proxy use the first entry.
    QStringList credentials() const;
};

#define VELTRIN_NETWORK_PROPS_FIELDS(F, R)                                                                             \
    F(bool, systemProxy, false)                                                                                        \
    F(QStringList, bypassDomain, defaultBypassDomain())                                                                \
    F(bool, bypassPrivateRoute, true)                                                                                  \
    F(bool, autoSetSystemDns, true)                                                                                    \
    F(bool, appendSystemDns, false)                                                                                    \
    F(AuthenticationProps, authentication, {})

class NetworkProps {
    VELTRIN_RECORD(NetworkProps, VELTRIN_NETWORK_PROPS_FIELDS)
public:
    // A null value gives the defaults; "bypassDomain" goes through
    // bypassDomainFromJson. Fails on a value of the wrong kind.
    static NetworkProps fromJson(const Json &json);
    Json toJson() const;
};

#define VELTRIN_ACCESS_CONTROL_PROPS_FIELDS(F, R)                                                                      \
    F(bool, enable, false)                                                                                             \
    F(AccessControlMode, mode, AccessControlMode::rejectSelected)                                                      \
    F(QStringList, acceptList, {})                                                                                     \
    F(QStringList, rejectList, {})                                                                                     \
    F(AccessSortType, sort, AccessSortType::none)                                                                      \
    F(bool, isFilterSystemApp, true)                                                                                   \
    F(bool, isFilterNonInternetApp, true)

// Which applications (by package name) the VPN service carries. Both lists
// persist whatever the mode; only the current mode's list is in force.
class AccessControlProps {
    VELTRIN_RECORD(AccessControlProps, VELTRIN_ACCESS_CONTROL_PROPS_FIELDS)
    VELTRIN_RECORD_JSON(AccessControlProps)
public:
    bool hasPackages() const;
    // Merges a TUN section's package lists: exclusions always win, and an
    // accepting user list combines with the include list as an
    // intersection. Both lists empty: this very record.
    AccessControlProps withPackages(const QStringList &excludePackages, const QStringList &includePackages) const;
};

#define VELTRIN_VPN_PROPS_FIELDS(F, R)                                                                                 \
    F(bool, enable, true)                                                                                              \
    F(bool, systemProxy, false)                                                                                        \
    F(bool, ipv6, true)                                                                                                \
    F(bool, allowBypass, false)                                                                                        \
    F(bool, dnsHijacking, false)                                                                                       \
    F(AccessControlProps, accessControlProps, {})

class VpnProps {
    VELTRIN_RECORD(VpnProps, VELTRIN_VPN_PROPS_FIELDS)
public:
    // A null value gives the defaults.
    static VpnProps fromJson(const Json &json);
    Json toJson() const;
};

} // namespace veltrin
