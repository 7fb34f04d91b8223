#pragma once

// Everything a profile overrides in the core's configuration: its DNS, NTP,
// sniffer and TUN sections, each whole with the set of keys it overrides,
// and the options of the proxy providers it uses. Stored in the profile row
// (SQL NULL for the default record, which overrides nothing) and under
// "overrides" in the profile's JSON.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/dns.h"
#include "veltrin/config/ntp.h"
#include "veltrin/config/proxy_provider_options.h"
#include "veltrin/config/sniffer.h"
#include "veltrin/config/tun.h"
#include "veltrin/records/record.h"

namespace veltrin {

class PatchClashConfig;

using ProxyProviderOptionsMap = OrderedMap<ProxyProviderOptions>;

#define VELTRIN_PROFILE_OVERRIDES_FIELDS(F, R)                                                                         \
    F(Dns, dns, {})                                                                                                    \
    F(DnsOverrideKeys, dnsOverrideKeys, {}, field::key("dns-override-keys"))                                           \
    F(Ntp, ntp, {})                                                                                                    \
    F(NtpOverrideKeys, ntpOverrideKeys, {}, field::key("ntp-override-keys"))                                           \
    F(Sniffer, sniffer, {})                                                                                            \
    F(SnifferOverrideKeys, snifferOverrideKeys, {}, field::key("sniffer-override-keys"))                               \
    F(ProfileTun, tun, {})                                                                                             \
    F(TunOverrideKeys, tunOverrideKeys, {}, field::key("tun-override-keys"))                                           \
    F(ProxyProviderOptionsMap, proxyProviders, {}, field::key("proxy-providers"))

class ProfileOverrides {
    VELTRIN_RECORD(ProfileOverrides, VELTRIN_PROFILE_OVERRIDES_FIELDS)
    VELTRIN_RECORD_JSON(ProfileOverrides)
public:
    // Tolerant reading ("profile overrides"): damaged entries take their
    // defaults and are logged once.
    static ProfileOverrides safeFromJson(const Json &json);

    // The overrides a subscription or file profile is built with: the
    // patch's DNS section with its keys cut to the ten application-level
    // DNS keys, its TUN override and keys, nothing else.
    static ProfileOverrides fromPatch(const PatchClashConfig &patch);

    // The profile row's column: SQL NULL (nothing) for no overrides and for
    // the default record, else the JSON text. Reading gives nothing for
    // NULL and for a text that is not a JSON object.
    static std::optional<QString> toColumn(const std::optional<ProfileOverrides> &overrides);
    static std::optional<ProfileOverrides> fromColumn(const std::optional<QString> &text);

    // Whether the section counts as on: its overridden "enable" when that
    // key is overridden; otherwise DNS counts as on, NTP and sniffer as off.
    bool customDnsEnabled() const;
    bool customNtpEnabled() const;
    bool customSnifferEnabled() const;

    // These overrides with the application-level TUN override laid under
    // the profile's own: a key both override takes the profile's value.
    ProfileOverrides overAppTun(const ProfileTun &appTun, const TunOverrideKeys &appKeys) const;
};

} // namespace veltrin
