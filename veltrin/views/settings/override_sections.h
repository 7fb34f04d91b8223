#pragma once

// The descriptions of the override sections: the sniffer (its options and,
// per protocol, the ports it sniffs and whether it connects to the sniffed
// domain) and NTP, which live only in a profile's overrides; DNS and TUN,
// which a profile overrides and the user's settings patch overrides for
// every profile (DNS: every URL and file profile, on ten keys only).

#include "veltrin/config/dns.h"
#include "veltrin/config/ntp.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/config/profile_overrides.h"
#include "veltrin/config/sniffer.h"
#include "veltrin/config/tun.h"
#include "veltrin/views/settings/override_fields.h"

namespace veltrin::settings_views {

// A profile's overrides: the stored value (the default overrides for a
// profile that does not exist) and its change by a function of the value
// current then (nothing for a profile that does not exist).
struct ProfileOverridesStore {
    std::function<ProfileOverrides()> current;
    std::function<void(std::function<ProfileOverrides(const ProfileOverrides &)>)> update;
};

// The user's settings patch, the same way.
struct PatchStore {
    std::function<PatchClashConfig()> current;
    std::function<void(std::function<PatchClashConfig(const PatchClashConfig &)>)> update;
};

using NtpOverrideSpec = OverrideSpec<NtpOverrideKey, Ntp>;
using DnsOverrideSpec = OverrideSpec<DnsOverrideKey, Dns>;
using TunOverrideSpec = OverrideSpec<TunOverrideKey, ProfileTun>;
using SnifferOverrideSpec = OverrideSpec<SnifferOverrideKey, Sniffer>;

NtpOverrideSpec ntpOverrideSpec(ProfileOverridesStore store);
SnifferOverrideSpec snifferOverrideSpec(ProfileOverridesStore store);
// The global DNS override: the ten keys a URL or file profile takes, no
// quick edit. A profile's: all 32 keys, with the quick edit.
DnsOverrideSpec appDnsOverrideSpec(PatchStore store);
DnsOverrideSpec profileDnsOverrideSpec(ProfileOverridesStore store);
// TUN, globally (the network settings' TUN section) and per profile; both
// offer the eight keys the core reads everywhere.
TunOverrideSpec appTunOverrideSpec(PatchStore store);
TunOverrideSpec profileTunOverrideSpec(ProfileOverridesStore store);
// A policy's value as its row carries it (match key -> servers) and back.
QVariantMap policyValue(const DnsPolicy &policy);
DnsPolicy policyOf(const QVariant &value);

// A sniffed protocol's value as its field carries it: "ports" (texts) and
// "overrideDest" (true, false or null for the core's default).
QVariantMap sniffValue(const SnifferConfig &config);
SnifferConfig sniffConfigOf(const QVariant &value);
// "Default" for no ports, else the count ("1 item", "{n} items").
QString sniffPortsText(const QStringList &ports);
// The destination choices in order: the default (null), enabled, disabled.
QVariantList sniffDestinationChoices();
QString sniffDestinationLabel(const QVariant &choice);

} // namespace veltrin::settings_views
