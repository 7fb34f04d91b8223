#pragma once

// A profile: one source of a core configuration the user can make current
// (a subscription, a local file or a custom profile built from database
// rows), with the quota and expiry of its subscription. The configuration
// text itself lies in the profile file.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/profile_overrides.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

#include <qcoro/qcorotask.h>
#include <tuple>

namespace veltrin {

class ProviderHeaders;

// The last second a date-time can hold: 100,000,000 days after the epoch.
inline constexpr qint64 kMaxExpireSeconds = 8640000000000LL;

#define VELTRIN_SUBSCRIPTION_INFO_FIELDS(F, R)                                                                         \
    F(qint64, upload, 0)                                                                                               \
    F(qint64, download, 0)                                                                                             \
    F(qint64, total, 0)                                                                                                \
    F(qint64, expire, 0)

// Traffic quota and expiry of a subscription; 0 means "not given".
class SubscriptionInfo {
    VELTRIN_RECORD(SubscriptionInfo, VELTRIN_SUBSCRIPTION_INFO_FIELDS)
public:
    // "expire" outside 1 .. kMaxExpireSeconds reads as 0.
    static SubscriptionInfo fromJson(const Json &json);
    Json toJson() const;

    // The record of a "subscription-userinfo" header ("upload=1; total=2");
    // no header gives all zeros.
    static SubscriptionInfo formHString(const std::optional<QString> &header);

    // Local time of the expiry, or nothing without one.
    std::optional<DateTime> expireDate() const;
    // (upload + download) / total clamped to 0..1, or nothing without a quota.
    std::optional<double> usage() const;
};

// What the core reports for a proxy provider ("Upload", "Download", "Total",
// "Expire"); null gives nothing.
std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json &map);

#define VELTRIN_PROFILE_FIELDS(F, R)                                                                                   \
    R(qint64, id)                                                                                                      \
    F(ProfileType, type, ProfileType::file)                                                                            \
    F(QString, label, {})                                                                                              \
    F(std::optional<QString>, currentGroupName, std::nullopt)                                                          \
    F(QString, url, {})                                                                                                \
    F(QString, ageSecretKey, {}, field::secret)                                                                        \
    F(std::optional<DateTime>, lastUpdateDate, std::nullopt)                                                           \
    R(Duration, autoUpdateDuration)                                                                                    \
    F(std::optional<SubscriptionInfo>, subscriptionInfo, std::nullopt)                                                 \
    F(bool, autoUpdate, true)                                                                                          \
    F(OrderedMap<QString>, selectedMap, {})                                                                            \
    F(OrderedSet<QString>, unfoldSet, {})                                                                              \
    F(ExtendType, extendType, ExtendType::standard)                                                                    \
    F(std::optional<qint64>, scriptId, std::nullopt)                                                                   \
    F(std::optional<QString>, matchTarget, std::nullopt)                                                               \
    F(std::optional<qint64>, order, std::nullopt)                                                                      \
    F(ProfileOverrides, overrides, {})                                                                                 \
    F(OrderedMap<QString>, providerHeaders, {})                                                                        \
    F(bool, sendDeviceHeaders, true)

class Profile {
    VELTRIN_RECORD(Profile, VELTRIN_PROFILE_FIELDS)
public:
    static constexpr Duration kDefaultAutoUpdateDuration = std::chrono::hours(24);

    static Profile fromJson(const Json &json);
    Json toJson() const;

    // A new subscription (with a URL) or file profile.
    static Profile normal(const std::optional<QString> &label = std::nullopt, const QString &url = {});
    // A new custom profile, created now, without automatic updates.
    static Profile custom(const QString &label);

    // The host of a web URL, else the id in decimal.
    QString defaultLabel() const;
    // The trimmed label, or defaultLabel when it is blank.
    QString realLabel() const;
    // "profile_<id>": the key of a running update of this profile.
    QString updatingKey() const;
    // The profile file, created empty (with its directories) when missing.
    QCoro::Task<QString> file() const;
    // True only for a subscription whose profile file is missing.
    QCoro::Task<bool> isMissingFile() const;

    // Changes whenever the downloaded file may have to change.
    using FileRevision = std::tuple<QString, std::optional<qint64>, bool, QString>;
    FileRevision fileRevision() const;
    // Nothing without a last update; else whether last update + interval
    // lies strictly before `now` (whole milliseconds).
    std::optional<bool> isAutoUpdateDue(const DateTime &now = DateTime::now()) const;
    // A file name for exporting the profile: realLabel made safe as a file
    // name (no path separators, no "..", no control characters), with
    // ".yaml" unless it already ends in ".yaml" or ".yml".
    QString exportFileName() const;

    // The subscription headers kept at the last download, typed.
    ProviderHeaders headers() const;
    std::optional<QString> announcement() const;
};

// The first profile with that id.
std::optional<Profile> getProfile(const QList<Profile> &profiles, qint64 id);
// The profile with a label no other profile of the list (by id) carries.
Profile optimizeLabel(const QList<Profile> &profiles, const Profile &profile);

#define VELTRIN_DISABLED_RULE_FIELDS(F, R)                                                                             \
    R(qint64, profileId)                                                                                               \
    R(qint64, ruleId)

// The rule `ruleId` of the profile `profileId` is switched off.
class DisabledRule {
    VELTRIN_RECORD(DisabledRule, VELTRIN_DISABLED_RULE_FIELDS)
};

} // namespace veltrin
