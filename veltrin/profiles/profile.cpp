/*
 * Reads, creates and labels profiles, and derives their file state, update times and export names.
 * Subscription data arrives by three routes, stored JSON, a response header and the core's report,
 * and each passes the expiry through validExpire, so the later date arithmetic can rely on its
 * range. Records are not changed in place: functions such as optimizeLabel return an altered copy
 * that the caller must keep. The profile file is found through the id alone, and creating it on
 * demand affects what the missing-file check answers afterwards.
 */
#include "veltrin/profiles/profile.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/profiles/header_values.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/text_form.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace veltrin {

namespace {

// An expiry is kept only within what a date-time can hold.
qint64 validExpire(double seconds) {
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    // The upper bound is tested before the cast, which would be undefined for a value too large
    // for the integer.
    if (!(seconds > 0) || seconds > double(kMaxExpireSeconds))
        return 0;
    return qint64(seconds);
}

qint64 validExpire(const Json &number) {
    // Signed integers are compared directly. Unsigned ones take the double route, because a huge
    // one could turn negative in a signed conversion; up to the limit a double holds whole seconds
    // exactly.
    if (number.is_number_integer() && !number.is_number_unsigned()) {
        const auto v = number.get<std::int64_t>();
        return v > 0 && v <= kMaxExpireSeconds ? v : 0;
    }
    return validExpire(number.get<double>());
}

// A header number: an integer, else a finite real number cut toward zero.
std::optional<qint64> headerNumber(const QString &text) {
    if (const auto integer = headervalues::parseInteger(text))
        return integer;
    const auto real = headervalues::parseFiniteDouble(text);
    return real ? integralPart(*real) : std::nullopt;
}

} // namespace

// ------------------------------------------------------ subscription info

VELTRIN_RECORD_IMPL(SubscriptionInfo, VELTRIN_SUBSCRIPTION_INFO_FIELDS)

SubscriptionInfo SubscriptionInfo::fromJson(const Json &json) {
    if (!json.is_object())
        return rec::readJson<SubscriptionInfo>(json);
    const auto expire = json.find("expire");
    if (expire == json.end() || !expire->is_number())
        return rec::readJson<SubscriptionInfo>(json); // absent, null, or failing as the wrong kind
    // The input is const, so the corrected expiry goes into a copy, which the general reader then
    // treats like any other object.
    Json converted = json;
    converted["expire"] = validExpire(*expire);
    return rec::readJson<SubscriptionInfo>(converted);
}

Json SubscriptionInfo::toJson() const { return rec::writeJson(*this); }

SubscriptionInfo SubscriptionInfo::formHString(const std::optional<QString> &header) {
    if (!header)
        return SubscriptionInfo();
    // Keys are lower-cased and a repeated key keeps its last readable number; missing keys read as
    // 0 below. "Upload=1; upload=5; total=x" gives upload 5 and total 0.
    QHash<QString, qint64> values;
    for (const QString &item : header->split(u';')) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const auto number = headerNumber(item.mid(eq + 1).trimmed());
        if (!number)
            continue;
        values.insert(item.left(eq).trimmed().toLower(), *number);
    }
    return SubscriptionInfo({
        .upload = values.value(QStringLiteral("upload")),
        .download = values.value(QStringLiteral("download")),
        .total = values.value(QStringLiteral("total")),
        .expire = validExpire(double(values.value(QStringLiteral("expire")))),
    });
}

std::optional<DateTime> SubscriptionInfo::expireDate() const {
    if (expire() < 1)
        return std::nullopt;
    // Relies on expire being at most kMaxExpireSeconds: 8.64e12 * 1000000 is 8.64e18, which still
    // fits 64 bits. A record built directly with a larger value would overflow here.
    return DateTime::fromMicrosecondsSinceEpoch(expire() * 1000000, false);
}

std::optional<double> SubscriptionInfo::usage() const {
    if (total() < 1)
        return std::nullopt;
    // Each counter becomes a double before the addition, so the sum cannot overflow. Upload 30 and
    // download 90 of total 100 give 1.2, reported as 1.
    const double used = (double(upload()) + double(download())) / double(total());
    return std::clamp(used, 0.0, 1.0);
}

std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json &map) {
    if (map.is_null())
        return std::nullopt;
    if (!map.is_object())
        rec::throwWrongKind("an object", map);
    // Copies the four known members under the names fromJson expects; one that is absent stays
    // absent and other members are dropped.
    Json renamed = Json::object();
    const std::pair<const char *, const char *> keys[] = {
        {"Upload", "upload"}, {"Download", "download"}, {"Total", "total"}, {"Expire", "expire"}};
    for (const auto &[from, to] : keys) {
        const auto it = map.find(from);
        if (it != map.end())
            renamed[to] = *it;
    }
    return SubscriptionInfo::fromJson(renamed);
}

// ------------------------------------------------------------------ profile

VELTRIN_RECORD_IMPL(Profile, VELTRIN_PROFILE_FIELDS)

// "overrides" goes through the tolerant reader of the overrides record: a
// damaged override costs only itself, never the profile.
Profile Profile::fromJson(const Json &json) {
    const Json *overrides = json.is_object() ? rec::presentMember(json, "overrides") : nullptr;
    if (!overrides)
        return rec::readJson<Profile>(json);
    // Tolerance begins inside the object: a value of another kind, such as a string, is still
    // refused with an error.
    if (!overrides->is_object())
        rec::throwWrongKindAt("overrides", "an object", *overrides);
    return rec::readJson<Profile>(json, "overrides")
        .copyWith({.overrides = ProfileOverrides::safeFromJson(*overrides)});
}

Json Profile::toJson() const { return rec::writeJson(*this); }

// No last update is set, so isAutoUpdateDue answers nothing, rather than true or false, until a
// date is stored.
Profile Profile::normal(const std::optional<QString> &label, const QString &url) {
    return Profile({
        .id = snowflake().id(),
        .type = url.isEmpty() ? ProfileType::file : ProfileType::url,
        .label = label.value_or(QString()),
        .url = url,
        .autoUpdateDuration = kDefaultAutoUpdateDuration,
    });
}

Profile Profile::custom(const QString &label) {
    return Profile({
        .id = snowflake().id(),
        .type = ProfileType::custom,
        .label = label,
        .lastUpdateDate = DateTime::now(),
        .autoUpdateDuration = kDefaultAutoUpdateDuration,
        .autoUpdate = false,
    });
}

QString Profile::defaultLabel() const {
    if (const auto web = webUri(url()))
        return web->host();
    return QString::number(id());
}

QString Profile::realLabel() const { return takeFirstValid(label(), {defaultLabel()}); }

QString Profile::updatingKey() const { return QStringLiteral("profile_") + QString::number(id()); }

QCoro::Task<QString> Profile::file() const {
    const QString path = appPath().getProfilePath(id());
    // Once this has created the empty file, isMissingFile answers false, since it tests existence
    // and not content. Ask it before calling this when the difference matters.
    if (!QFileInfo::exists(path))
        safeWriteAsBytes(path, {});
    co_return path;
}

QCoro::Task<bool> Profile::isMissingFile() const {
    if (type() != ProfileType::url)
        co_return false;
    co_return !QFileInfo::exists(appPath().getProfilePath(id()));
}

Profile::FileRevision Profile::fileRevision() const {
    std::optional<qint64> seconds;
    if (lastUpdateDate()) {
        // Plain division would round times before the epoch toward zero, hence the separate
        // branch: 1500000 gives 1, and -1500000 gives -2. Two updates within the same second yield
        // equal revisions.
        const qint64 micros = lastUpdateDate()->microsecondsSinceEpoch();
        // Whole seconds, fractions dropped toward the past.
        seconds = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
    }
    return {ageSecretKey(), seconds, sendDeviceHeaders(), url()};
}

// The autoUpdate switch is not consulted, so a caller that honours it must test it separately.
std::optional<bool> Profile::isAutoUpdateDue(const DateTime &now) const {
    if (!lastUpdateDate())
        return std::nullopt;
    const qint64 dueMs = lastUpdateDate()->millisecondsSinceEpoch() +
                         std::chrono::duration_cast<std::chrono::milliseconds>(autoUpdateDuration()).count();
    return dueMs < now.millisecondsSinceEpoch();
}

QString Profile::exportFileName() const {
    // The label comes from the user or from a subscription's title: keep it
    // to one plain file name.
    QString name;
    name.reserve(realLabel().size());
    for (QChar c : realLabel()) {
        // Dots are checked against the name built so far, so a run shrinks to one: "a/../b"
        // becomes "a_._b", and then "a_._b.yaml".
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            name += u'_';
        else if (c == u'.' && name.endsWith(u'.'))
            continue; // no ".." anywhere
        else
            name += c;
    }
    name = name.trimmed();
    // A label that leaves nothing usable falls back to the id, so the file name is not empty.
    if (name.isEmpty() || name == QLatin1String("."))
        name = QString::number(id());
    // The ending is compared in lower case but the name keeps its spelling: "Home.YAML" is
    // returned as it is.
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".yaml")) || lower.endsWith(QLatin1String(".yml")))
        return name;
    return name + QStringLiteral(".yaml");
}

std::optional<Profile> getProfile(const QList<Profile> &profiles, qint64 id) {
    for (const Profile &p : profiles) {
        if (p.id() == id)
            return p;
    }
    return std::nullopt;
}

Profile optimizeLabel(const QList<Profile> &profiles, const Profile &profile) {
    // The profile's own entry is skipped by id, otherwise its present label would count as taken
    // and saving it again would rename it. Stored labels are compared exactly, not the fallback
    // names realLabel shows.
    const QString label = uniqueLabelFor(profile.label(), profile.defaultLabel(), [&](const QString &candidate) {
        return std::any_of(profiles.cbegin(), profiles.cend(), [&](const Profile &other) {
            return other.id() != profile.id() && other.label() == candidate;
        });
    });
    return profile.copyWith({.label = label});
}

VELTRIN_RECORD_IMPL(DisabledRule, VELTRIN_DISABLED_RULE_FIELDS)

} // namespace veltrin
