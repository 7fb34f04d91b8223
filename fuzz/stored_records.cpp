// Stored records: the settings file (`Config`, with its salvaging, strict
// and absent-aware readers), profiles, subscription info, and the groups
// and sections that are read tolerantly.
// Properties: a salvaging reader reads every object; whatever any reader
// gives, written again, reads strictly to the same record.
#include "fuzz_support.h"
#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/config/dns.h"
#include "veltrin/config/ntp.h"
#include "veltrin/config/profile_overrides.h"
#include "veltrin/config/sniffer.h"
#include "veltrin/config/tun.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/settings/app_settings.h"
#include "veltrin/settings/appearance_settings.h"
#include "veltrin/settings/config.h"

using namespace veltrin;

namespace {

template <typename Record, typename Strict> void checkWrittenReadsBack(const Record &record, Strict strict) {
    const Json written = record.toJson();
    try {
        const Record again = strict(written);
        fuzz::check(again == record, "a record written again reads as the same record",
                    written.dump() + "\nread back: " + again.toJson().dump());
    } catch (const std::exception &e) {
        fuzz::fail("a record written again reads strictly", std::string(e.what()) + "\n" + written.dump());
    }
}

// A strict reader may refuse; what it reads must survive a round trip.
template <typename Strict> void strictRead(const Json &json, Strict strict) {
    try {
        const auto record = strict(json);
        checkWrittenReadsBack(record, strict);
    } catch (const std::exception &) {
    }
}

// A salvaging reader takes every object.
template <typename Salvaging, typename Strict>
void salvagingRead(const Json &json, Salvaging salvaging, Strict strict) {
    if (!json.is_object()) {
        try {
            (void)salvaging(json);
        } catch (const std::exception &) {
        }
        return;
    }
    try {
        const auto record = salvaging(json);
        checkWrittenReadsBack(record, strict);
    } catch (const std::exception &e) {
        fuzz::fail("a salvaging reader reads every object", std::string(e.what()) + "\n" + json.dump());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t which = in.byte();
    // Stored JSON is read as the product reads it: nesting past the bound is
    // refused as a parse error, before any value is built.
    const Json json = parseBoundedJson(in.rest(), false);
    if (jsonDepthOverflow(in.rest()) != std::string_view::npos) {
        fuzz::check(json.is_discarded(), "deep stored JSON is refused");
        try {
            (void)parseBoundedJson(in.rest());
            fuzz::fail("deep stored JSON is refused with a parse error");
        } catch (const Json::parse_error &) {
        }
        return 0;
    }
    if (json.is_discarded())
        return 0;
    switch (which % 12) {
    case 0:
        salvagingRead(json, Config::fromJson, Config::strictFromJson);
        break;
    case 1:
        strictRead(json, Config::strictFromJson);
        break;
    case 2:
        // Absent settings (null) give a fresh record; everything else as the
        // salvaging reader.
        if (json.is_null() || json.is_object())
            salvagingRead(json, Config::realFromJson, Config::strictFromJson);
        break;
    case 3:
        strictRead(json, Profile::fromJson);
        break;
    case 4:
        strictRead(json, SubscriptionInfo::fromJson);
        break;
    case 5:
        salvagingRead(json, AppSettingProps::safeFromJson, AppSettingProps::fromJson);
        break;
    case 6:
        salvagingRead(json, ThemeProps::safeFromJson, ThemeProps::fromJson);
        break;
    case 7:
        salvagingRead(json, Dns::safeDnsFromJson, Dns::fromJson);
        break;
    case 8:
        salvagingRead(json, Tun::safeFormJson, Tun::fromJson);
        break;
    case 9:
        salvagingRead(json, Sniffer::safeSnifferFromJson, Sniffer::fromJson);
        break;
    case 10:
        salvagingRead(json, Ntp::safeNtpFromJson, Ntp::fromJson);
        break;
    case 11:
        salvagingRead(json, ProfileOverrides::safeFromJson, ProfileOverrides::fromJson);
        salvagingRead(json, ProfileTun::safeFromJson, ProfileTun::fromJson);
        break;
    }
    return 0;
}
