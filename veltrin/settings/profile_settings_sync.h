#pragma once

// Turning a profile's own core options into settings: while a subscription
// or file profile (not in the "script" mode) is current, the options its
// configuration file sets take the place of the user's core settings, key
// by key, unless the user owns the key (managed_settings.h).

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/settings/network_settings.h"

namespace veltrin {

// The settings patch the profile's options give. Starts from the defaults,
// keeping `current`'s mode, TUN switch, DNS section, DNS and TUN overrides
// and hosts, then takes each option listed in `present` (the keys the file
// itself sets; "tun.x" names x in config["tun"]) that has the right kind
// and lies in range. An option of the wrong kind counts as absent. Never
// fails.
PatchClashConfig syncProfileSettings(const PatchClashConfig &current, const Json &config, const QStringList &present,
                                     const QList<Mode> &modes);

// The proxy authentication from the profile's "authentication" option: the
// first text item of a list in the form "user:password" (user not empty;
// the password may hold further colons), else switched off and empty.
AuthenticationProps authenticationFrom(const Json &value);

} // namespace veltrin
