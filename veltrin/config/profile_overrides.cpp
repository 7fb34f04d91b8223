/*
 * Holds one profile's overrides and moves them between JSON, the database column and the
 * application-level patch. Reading narrows the key lists, decodes the sections with their own
 * tolerant readers, lets the record's reader take the rest and then puts the sections back. A
 * section travels whole beside its key set, and the key set decides which of its values count.
 */
#include "veltrin/config/profile_overrides.h"

#include "veltrin/common/json_limits.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/config/section_overrides_impl.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/salvage.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ProfileOverrides, VELTRIN_PROFILE_OVERRIDES_FIELDS)

ProfileOverrides ProfileOverrides::fromJson(const Json &json) {
    if (!json.is_object())
        return rec::readJson<ProfileOverrides>(json); // fails with the machinery's text
    Json map = json;
    overrides::narrowKeyList(map, "dns-override-keys", enumTable<DnsOverrideKey>().wireNames);
    overrides::narrowKeyList(map, "ntp-override-keys", enumTable<NtpOverrideKey>().wireNames);
    overrides::narrowKeyList(map, "sniffer-override-keys", enumTable<SnifferOverrideKey>().wireNames);
    overrides::narrowKeyList(map, "tun-override-keys", enumTable<TunOverrideKey>().wireNames);
    const auto dns = takeSection<Dns>(map, "dns", [](const Json &j) { return Dns::safeDnsFromJson(j); });
    const auto ntp = takeSection<Ntp>(map, "ntp", [](const Json &j) { return Ntp::safeNtpFromJson(j); });
    const auto sniffer =
        takeSection<Sniffer>(map, "sniffer", [](const Json &j) { return Sniffer::safeSnifferFromJson(j); });
    const auto tun = takeSection<ProfileTun>(map, "tun", [](const Json &j) { return ProfileTun::safeFromJson(j); });

    const ProfileOverrides read = rec::readJson<ProfileOverrides>(map);
    // A section that was missing stays unset here and keeps the value in `read`.
    Patch patch;
    if (dns)
        patch.dns = *dns;
    if (ntp)
        patch.ntp = *ntp;
    if (sniffer)
        patch.sniffer = *sniffer;
    if (tun)
        patch.tun = *tun;
    return read.copyWith(patch);
}

Json ProfileOverrides::toJson() const { return rec::writeJson(*this); }

ProfileOverrides ProfileOverrides::safeFromJson(const Json &json) {
    return decodeSalvaging(QStringLiteral("profile overrides"), json,
                           [](const Json &j) { return ProfileOverrides::fromJson(j); });
}

ProfileOverrides ProfileOverrides::fromPatch(const PatchClashConfig &patch) {
    // Only the key set is cut; the DNS section itself is copied whole.
    QList<DnsOverrideKey> dnsKeys;
    for (DnsOverrideKey key : patch.dnsOverrideKeys()) {
        if (applicationDnsKeys().contains(key))
            dnsKeys.append(key);
    }
    return ProfileOverrides({.dns = patch.dns(),
                             .dnsOverrideKeys = DnsOverrideKeys(dnsKeys),
                             .tun = patch.tunOverride(),
                             .tunOverrideKeys = patch.tunOverrideKeys()});
}

std::optional<QString> ProfileOverrides::toColumn(const std::optional<ProfileOverrides> &overrides) {
    // Because a default record is stored as nothing, reading the column back gives nothing too,
    // not a default record.
    if (!overrides || *overrides == ProfileOverrides())
        return std::nullopt;
    return QString::fromStdString(overrides->toJson().dump());
}

std::optional<ProfileOverrides> ProfileOverrides::fromColumn(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    const Json json = parseBoundedJson(text->toStdString(), false);
    if (!json.is_object())
        return std::nullopt;
    return safeFromJson(json);
}

bool ProfileOverrides::customDnsEnabled() const {
    // The stored `enable` matters only when its key is overridden: with no keys, a DNS section
    // with enable false still counts as on.
    return dnsOverrideKeys().contains(DnsOverrideKey::enable) ? dns().enable() : true;
}

bool ProfileOverrides::customNtpEnabled() const {
    return ntpOverrideKeys().contains(NtpOverrideKey::enable) ? ntp().enable() : false;
}

bool ProfileOverrides::customSnifferEnabled() const {
    return snifferOverrideKeys().contains(SnifferOverrideKey::enable) ? sniffer().enable() : false;
}

ProfileOverrides ProfileOverrides::overAppTun(const ProfileTun &appTun, const TunOverrideKeys &appKeys) const {
    const Json own = tun().toJson();
    Json merged = appTun.toJson();
    // Starts from the application's values and replaces just the keys this profile overrides; `at`
    // throws if the section's JSON lacks such a key. With mtu 1500 in the application and 1400 in
    // the profile, the result is 1400 if the profile overrides "mtu", else 1500.
    for (TunOverrideKey key : tunOverrideKeys()) {
        const std::string name = keyOf(key).toStdString();
        merged[name] = own.at(name);
    }
    // The union of both sets, so application keys the profile leaves alone keep overriding.
    TunOverrideKeys keys = appKeys;
    for (TunOverrideKey key : tunOverrideKeys())
        keys = keys.inserted(key);
    return copyWith({.tun = ProfileTun::fromJson(merged), .tunOverrideKeys = keys});
}

} // namespace veltrin
