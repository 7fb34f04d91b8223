#pragma once

// The descriptions of the override sections a profile edits on its own:
// the sniffer (its options and, per protocol, the ports it sniffs and
// whether it connects to the sniffed domain) and NTP. Both live in the
// profile's overrides (there is no global override of either).

#include "veltrin/config/ntp.h"
#include "veltrin/config/profile_overrides.h"
#include "veltrin/config/sniffer.h"
#include "veltrin/views/settings/override_fields.h"

namespace veltrin::settings_views {

// A profile's overrides: the stored value (the default overrides for a
// profile that does not exist) and its change by a function of the value
// current then (nothing for a profile that does not exist).
struct ProfileOverridesStore {
    std::function<ProfileOverrides()> current;
    std::function<void(std::function<ProfileOverrides(const ProfileOverrides &)>)> update;
};

using NtpOverrideSpec = OverrideSpec<NtpOverrideKey, Ntp>;
using SnifferOverrideSpec = OverrideSpec<SnifferOverrideKey, Sniffer>;

NtpOverrideSpec ntpOverrideSpec(ProfileOverridesStore store);
SnifferOverrideSpec snifferOverrideSpec(ProfileOverridesStore store);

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
