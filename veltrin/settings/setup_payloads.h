#pragma once

// What the application hands to the core when a configuration is applied
// and when the core is initialised, the core's prepared summary of a profile
// file, and the options of the virtual-adapter service. (The hot settings of
// updateConfig are UpdateParams, update_params.h.) Keys are the core
// dialect's kebab-case, except VpnOptions (camelCase).

#include "veltrin/common/json.h"
#include "veltrin/records/record.h"
#include "veltrin/settings/network_settings.h"

namespace veltrin {

#define VELTRIN_SETUP_BASE_FIELDS(F, R)                                                                                \
    F(QString, path, {})                                                                                               \
    F(QString, overlay, {})                                                                                            \
    F(std::optional<QString>, matchTarget, std::nullopt, field::key("match-target") | field::omitIfAbsent)

// A prepared profile base and the overlay built over it (arguments of
// buildProfile, and inside SetupParams).
class SetupBase {
    VELTRIN_RECORD(SetupBase, VELTRIN_SETUP_BASE_FIELDS)
public:
    Json toJson() const;
};

using SelectedMap = OrderedMap<QString>;

#define VELTRIN_SETUP_PARAMS_FIELDS(F, R)                                                                              \
    F(SelectedMap, selectedMap, {}, field::key("selected-map"))                                                        \
    F(QString, testUrl, {}, field::key("test-url"))                                                                    \
    F(bool, skipCertVerify, false, field::key("skip-cert-verify"))                                                     \
    F(std::optional<SetupBase>, base, std::nullopt, field::omitIfAbsent)

// Arguments of setupConfig.
class SetupParams {
    VELTRIN_RECORD(SetupParams, VELTRIN_SETUP_PARAMS_FIELDS)
public:
    Json toJson() const;
};

#define VELTRIN_PROFILE_BASE_FIELDS(F, R)                                                                              \
    F(Json, config, Json::object())                                                                                    \
    F(QString, digest, {})                                                                                             \
    F(QStringList, matchRules, {}, field::key("match-rules"))                                                          \
    F(qint64, proxies, 0)                                                                                              \
    F(qint64, proxyGroups, 0, field::key("proxy-groups"))                                                              \
    F(qint64, rules, 0)                                                                                                \
    F(QStringList, present, {})                                                                                        \
    F(bool, globalOverride, false, field::key("global-override"))

// The core's summary of a profile file (answer of getProfileBase). "config"
// (an object) and "digest" (a text) are required; the configuration map is
// shared, never copied, with the record.
class ProfileBase {
    VELTRIN_RECORD(ProfileBase, VELTRIN_PROFILE_BASE_FIELDS)
public:
    static ProfileBase fromJson(const Json &json);
    Json toJson() const;
};

#define VELTRIN_INIT_PARAMS_FIELDS(F, R)                                                                               \
    F(QString, homeDir, {}, field::key("home-dir"))                                                                    \
    F(qint64, version, 0)

// Arguments of initClash.
class InitParams {
    VELTRIN_RECORD(InitParams, VELTRIN_INIT_PARAMS_FIELDS)
public:
    Json toJson() const;
};

#define VELTRIN_VPN_OPTIONS_FIELDS(F, R)                                                                               \
    F(bool, enable, false)                                                                                             \
    F(qint64, port, 0)                                                                                                 \
    F(bool, ipv6, false)                                                                                               \
    F(bool, dnsHijacking, false)                                                                                       \
    F(AccessControlProps, accessControlProps, {})                                                                      \
    F(bool, allowBypass, false)                                                                                        \
    F(bool, systemProxy, false)                                                                                        \
    F(QStringList, bypassDomain, {})                                                                                   \
    F(QString, stack, {})                                                                                              \
    F(QStringList, routeAddress, {})                                                                                   \
    F(bool, excludesAllRoutes, false)                                                                                  \
    F(qint64, mtu, 0)                                                                                                  \
    F(QString, congestionController, {})

// Options of the virtual-adapter service, derived from the settings.
class VpnOptions {
    VELTRIN_RECORD(VpnOptions, VELTRIN_VPN_OPTIONS_FIELDS)
public:
    Json toJson() const;
};

} // namespace veltrin
