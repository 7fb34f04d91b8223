#pragma once

// A custom profile's own options for one proxy provider: a health check,
// name filters, an override block the core applies to every proxy of the
// provider, and the member editor's layout (application data only).
// Every core option is nullable: null means "not set", and `definition`
// leaves unset options out of the provider's definition.

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_PROVIDER_HEALTH_CHECK_FIELDS(F, R)                                                                     \
    F(std::optional<QString>, url, std::nullopt)                                                                       \
    F(std::optional<qint64>, interval, std::nullopt)                                                                   \
    F(std::optional<qint64>, timeout, std::nullopt)                                                                    \
    F(std::optional<bool>, lazy, std::nullopt)                                                                         \
    F(std::optional<QString>, expectedStatus, std::nullopt, field::key("expected-status"))

class ProviderHealthCheck {
    VELTRIN_RECORD(ProviderHealthCheck, VELTRIN_PROVIDER_HEALTH_CHECK_FIELDS)
    VELTRIN_RECORD_JSON(ProviderHealthCheck)
};

#define VELTRIN_PROVIDER_OVERRIDE_FIELDS(F, R)                                                                         \
    F(std::optional<QString>, additionalPrefix, std::nullopt, field::key("additional-prefix"))                         \
    F(std::optional<QString>, additionalSuffix, std::nullopt, field::key("additional-suffix"))                         \
    F(std::optional<bool>, udp, std::nullopt)                                                                          \
    F(std::optional<bool>, skipCertVerify, std::nullopt, field::key("skip-cert-verify"))                               \
    F(std::optional<IpVersion>, ipVersion, std::nullopt, field::key("ip-version"))

class ProviderOverride {
    VELTRIN_RECORD(ProviderOverride, VELTRIN_PROVIDER_OVERRIDE_FIELDS)
    VELTRIN_RECORD_JSON(ProviderOverride)
};

#define VELTRIN_PROXY_PROVIDER_OPTIONS_FIELDS(F, R)                                                                    \
    F(ProviderHealthCheck, healthCheck, {}, field::key("health-check"))                                                \
    F(std::optional<QString>, filter, std::nullopt)                                                                    \
    F(std::optional<QString>, excludeFilter, std::nullopt, field::key("exclude-filter"))                               \
    F(ProviderOverride, proxyOverride, {}, field::key("override"))                                                     \
    F(std::optional<QStringList>, memberLayout, std::nullopt, field::key("memberLayout"))

class ProxyProviderOptions {
    VELTRIN_RECORD(ProxyProviderOptions, VELTRIN_PROXY_PROVIDER_OPTIONS_FIELDS)
    VELTRIN_RECORD_JSON(ProxyProviderOptions)
public:
    // The core keys added to the provider's definition, in the order
    // "health-check", "filter", "exclude-filter", "override"; nothing for
    // unset options. A health check without a URL uses the default test URL.
    Json definition() const;
};

} // namespace veltrin
