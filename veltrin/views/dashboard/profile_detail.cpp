/*
 * Gathers the figures and texts of the current profile and tells QML when they change. Watches
 * copy the profile, the providers and the simple mode into members, and the getters work their
 * answers out from those copies on each call. Counts come from cachedConfigCounts when it knows
 * them; otherwise reload parses the configuration file on a worker thread and remembers the result
 * for later instances. generation_ ties the two routes together: whichever request raised it last
 * may change the counts shown.
 */
#include "veltrin/views/dashboard/profile_detail.h"

#include "veltrin/bind/dashboard_calls.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/json.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/num_ext.h"
#include "veltrin/common/time_text.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/payloads/group.h"
#include "veltrin/workers/real_profile.h"
#include "veltrin/yaml/yaml.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <stdexcept>

namespace veltrin::views {

namespace {

constexpr qint64 kMaxConfigBytes = 8 * 1024 * 1024;

// The counts last read from the running configuration file and the digest
// of the configuration they were read under, for the whole process.
struct CountsMemo {
    ConfigCounts counts;
    QString digest;
};
// Shared by every ProfileDetailState, so a sheet opened again need not parse the same file. reload
// writes it after its await, not inside the worker lambda.
std::optional<CountsMemo> &countsMemo() {
    static std::optional<CountsMemo> memo;
    return memo;
}

// The read's outcome as it comes back from the worker.
struct CountsRead {
    std::optional<ConfigCounts> counts;
    QString error;
};

} // namespace

QVariantMap subscriptionInfoTexts(const SubscriptionInfo &info) {
    const qint64 used = info.upload() + info.download();
    // The share is held to 0..1 because usage may exceed the quota: 12 used of 10 gives 1, while
    // the usage text still shows 12. A total of 0 gives 0 instead of a division by zero.
    const double progress = info.total() > 0 ? std::clamp(double(used) / double(info.total()), 0.0, 1.0) : 0;
    const std::optional<DateTime> expiry = info.expireDate();
    return {
        {QStringLiteral("usage"),
         quota(double(used)).show() + QStringLiteral(" / ") + quota(double(info.total())).show()},
        {QStringLiteral("expiry"), expiry ? showDate(expiry->toQDateTime()) : currentAppLocalizations().infiniteTime()},
        {QStringLiteral("progress"), progress}};
}

ProfileStats profileStatsOf(const ConfigCounts &counts, const QList<ExternalProvider> &providers) {
    ProfileStats stats{counts.groups, qint64(providers.size()), counts.proxies, counts.rules};
    // Only proxy providers add to the proxies, but each provider counts as one resource: 10
    // counted proxies, a "Proxy" provider with 25 and one of another type with 400 give 35 proxies
    // and 2 providers.
    for (const ExternalProvider &provider : providers)
        if (provider.type() == QLatin1String("Proxy"))
            stats.proxies += provider.count();
    return stats;
}

std::optional<ConfigCounts> countConfigFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    if (file.size() > kMaxConfigBytes)
        return std::nullopt;
    // Reads one byte past the limit, so a file that grew after the size check is still noticed:
    // 8,388,608 bytes are accepted, 8,388,609 are not.
    const QByteArray text = file.read(kMaxConfigBytes + 1);
    if (text.size() > kMaxConfigBytes)
        return std::nullopt;
    const Json config = loadPlainYaml(std::string_view(text.constData(), size_t(text.size())));
    return configCountsOf(config.is_object() ? config : Json::object());
}

std::optional<ConfigCounts> cachedConfigCounts() {
    const bind::dashboard::AppliedConfig applied = bind::dashboard::appliedConfig();
    if (applied.counts)
        return applied.counts;
    const std::optional<CountsMemo> &memo = countsMemo();
    // Without an applied digest the memo can't be matched to the running configuration, so it is
    // not used.
    if (memo && applied.digest && memo->digest == *applied.digest)
        return memo->counts;
    return std::nullopt;
}

// A watch can call back while it is being constructed, so the fields the callbacks write must stay
// declared before the watches in the class.
ProfileDetailState::ProfileDetailState(QObject *parent)
    : QObject(parent), lifetime_(std::make_unique<Lifetime>()),
      profileWatch_(this, QStringLiteral("currentProfile"),
                    [this](const std::optional<Profile> &next) {
                        profile_ = next;
                        emit profileChanged();
                    }),
      providersWatch_(this, QStringLiteral("providers"),
                      [this](const QList<ExternalProvider> &next) {
                          providers_ = next;
                          emit statsChanged();
                      }),
      simpleWatch_(this, QStringLiteral("simpleMode"), [this](const bool &next) {
          simpleMode_ = next;
          emit statsChanged();
      }) {
    counts_ = cachedConfigCounts();
    // Groups are refreshed whenever a configuration was applied.
    // (Its first value, heard at once, is no change.)
    groupsWatch_ =
        std::make_unique<bind::Watch<QList<Group>>>(this, QStringLiteral("groups"), [this](const QList<Group> &) {
            // During make_unique the pointer is still null, which is how the first value is told
            // from a later refresh.
            if (groupsWatch_)
                groupsChanged();
        });
    if (!counts_) {
        // A QCoro task starts at once and is not cancelled when its handle goes, so the read
        // outlives this scope.
        QCoro::Task<void> reading = reload();
        Q_UNUSED(reading);
    }
}

// Ended before any member is destroyed, for the sake of a reload still waiting on its worker.
ProfileDetailState::~ProfileDetailState() { lifetime_->end(); }

void ProfileDetailState::groupsChanged() {
    const std::optional<ConfigCounts> cached = cachedConfigCounts();
    if (!cached) {
        QCoro::Task<void> reading = reload();
        Q_UNUSED(reading);
        return;
    }
    // Equal counts still go through when the last read failed, because unavailable_ has to be
    // cleared.
    if (cached == counts_ && !unavailable_)
        return;
    // Outdates a reload still running, whose older result would otherwise replace these counts.
    ++generation_;
    counts_ = cached;
    unavailable_ = false;
    emit statsChanged();
}

QCoro::Task<void> ProfileDetailState::reload() {
    const Alive alive = lifetime_->alive();
    // Taken before the await and compared after it: if a second reload raises 1 to 2 meanwhile,
    // the first finds 1 != 2 and leaves the counts alone.
    const quint64 generation = ++generation_;
    std::optional<ConfigCounts> loaded = cachedConfigCounts();
    bool failed = false;
    if (!loaded) {
        // Captured before the read, so a digest applied while the worker runs does not label these
        // counts.
        const std::optional<QString> digest = bind::dashboard::appliedConfig().digest;
        const QString path = appPath().configFilePath();
        // Only the path goes to the worker and only the counts come back.
        QFuture<CountsRead> running = QtConcurrent::run([path] {
            CountsRead read;
            try {
                read.counts = countConfigFile(path);
            } catch (const std::exception &error) {
                // The exception becomes text here, so a failed read comes back as an ordinary
                // value and takes the same path as a good one.
                read.error = QString::fromUtf8(error.what());
            }
            return read;
        });
        const CountsRead read = co_await running;
        // Must stay ahead of any use of members after the read, since the object may have gone
        // while the worker ran.
        co_await alive;
        if (!read.error.isEmpty()) {
            failed = true;
            commonPrint().log(QStringLiteral("read applied config error: ") + read.error, LogLevel::info);
        } else if (read.counts && digest) {
            // Filled even when a newer request has outdated this one, as the memo is keyed by
            // digest and not by generation.
            countsMemo() = CountsMemo{*read.counts, *digest};
        }
        loaded = read.counts;
    }
    if (generation == generation_) {
        // A failed or oversized read keeps the earlier counts and only sets unavailable_.
        if (loaded)
            counts_ = loaded;
        unavailable_ = failed || !loaded;
        emit statsChanged();
    }
    emit reloaded();
}

QString ProfileDetailState::extendLabel() const {
    if (!profile_)
        return {};
    const AppLocalizations &texts = currentAppLocalizations();
    return profile_->extendType() == ExtendType::script ? texts.script() : texts.standard();
}

QVariant ProfileDetailState::lastUpdated() const {
    if (!profile_ || !profile_->lastUpdateDate())
        return {};
    return profile_->lastUpdateDate()->toQDateTime();
}

QVariantMap ProfileDetailState::subscriptionInfo() const {
    // The unguarded dereference below relies on these checks.
    if (!profile_ || !profile_->subscriptionInfo() || profile_->subscriptionInfo()->total() <= 0)
        return {};
    return subscriptionInfoTexts(*profile_->subscriptionInfo());
}

QVariantList ProfileDetailState::tiles() const {
    const AppLocalizations &texts = currentAppLocalizations();
    const std::optional<ProfileStats> stats =
        counts_ ? std::optional<ProfileStats>(profileStatsOf(*counts_, providers_)) : std::nullopt;
    const auto value = [&](qint64 ProfileStats::*field) {
        // Known counts win over unavailable_, so after a failed re-read the tiles keep their old
        // numbers; "-" appears only when there are no counts at all.
        if (stats)
            return QString::number((*stats).*field);
        return unavailable_ ? QStringLiteral("-") : QStringLiteral("0");
    };
    QVariantList out{
        QVariantMap{{QStringLiteral("label"), texts.proxyGroup()},
                    {QStringLiteral("value"), value(&ProfileStats::groups)}},
        QVariantMap{{QStringLiteral("label"), texts.proxies()},
                    {QStringLiteral("value"), value(&ProfileStats::proxies)}},
        QVariantMap{{QStringLiteral("label"), texts.rules()}, {QStringLiteral("value"), value(&ProfileStats::rules)}}};
    if (!simpleMode_)
        out.append(QVariantMap{{QStringLiteral("label"), texts.providers()},
                               {QStringLiteral("value"), value(&ProfileStats::providers)}});
    return out;
}

} // namespace veltrin::views
