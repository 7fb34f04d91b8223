/*
 * Derives the profile card's figures from the current profile and the clock. Three watches keep
 * copies of the profile, the offers and whether several profiles exist; usage and remaining read
 * the profile copy, and the figure, caption and warning getters build on those two. Nothing
 * derived is stored, so a getter is right whenever it is called, and the signals only tell QML
 * when to ask again. Time figures also change without new data, so refresh announces them and arms
 * boundary_ for the next change.
 */
#include "veltrin/views/dashboard/profile_plan.h"

#include "veltrin/common/time_text.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/provider_headers.h"
#include "veltrin/views/dashboard/dashboard_style.h"

#include <QUrl>
#include <algorithm>

namespace veltrin::views {

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// A link from the provider's headers, only when it is a web address.
QString webLink(const std::optional<QString> &text) {
    if (!text)
        return {};
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
                   !url.host().isEmpty()
               ? text->trimmed()
               : QString();
}

} // namespace

std::optional<PlanUsage> planUsageOf(const std::optional<SubscriptionInfo> &info) {
    if (!info || info->total() <= 0)
        return std::nullopt;
    // `used` is left unclamped while the share stops at 1, so a caller that subtracts it from the
    // total must expect a negative result.
    const qint64 used = info->upload() + info->download();
    return PlanUsage{
        .share = std::clamp(double(used) / double(info->total()), 0.0, 1.0), .total = info->total(), .used = used};
}

QString timeLeftText(qint64 milliseconds) {
    const AppLocalizations &texts = currentAppLocalizations();
    const qint64 left = std::max<qint64>(0, milliseconds);
    // Counts are rounded down in the largest unit that fits: 47 hours read as 1 day, 90 minutes as
    // 1 hour. Under a minute still reads as 1 minute.
    if (left >= kDay)
        return texts.profileDaysFigure(left / kDay);
    if (left >= kHour)
        return texts.profileHoursFigure(left / kHour);
    return texts.profileMinutesFigure(std::max<qint64>(1, left / kMinute));
}

std::optional<qint64> nextPlanRefresh(qint64 remainingMilliseconds) {
    if (remainingMilliseconds < 0)
        return std::nullopt;
    // The units must switch at the same limits as in timeLeftText, or the timer would miss a
    // change.
    const qint64 step = remainingMilliseconds >= kDay ? kDay : remainingMilliseconds >= kHour ? kHour : kMinute;
    // A rounded-down count drops one millisecond after the exact multiple. With 2 days and 3 hours
    // left the remainder is 10,800,000, so the delay is 10,800,001 and the text then goes from 2
    // days to 1. With 0 left the delay is 1, which brings the expired state.
    return remainingMilliseconds % step + 1;
}

// The profile watch can call refresh while it is being constructed, so boundary_, profile_ and
// nowMs must stay declared before it.
ProfilePlan::ProfilePlan(QObject *parent)
    : QObject(parent), profileWatch_(this, QStringLiteral("currentProfile"),
                                     [this](const std::optional<Profile> &next) {
                                         profile_ = next;
                                         emit changed();
                                         refresh();
                                     }),
      offersWatch_(this, QStringLiteral("profileOffers"),
                   [this](const QList<ProfileOffer> &next) {
                       offers_ = next;
                       emit changed();
                   }),
      profilesWatch_(this, QStringLiteral("profiles"), [this](const QList<Profile> &next) {
          // Only whether there is another profile to switch to.
          const bool several = next.size() > 1;
          if (several == several_)
              return;
          several_ = several;
          emit severalChanged();
      }) {
    boundary_.setSingleShot(true);
    connect(&boundary_, &QTimer::timeout, this, &ProfilePlan::refresh);
    // done() is this timer's active state. A single-shot timer is already inactive when it emits
    // timeout, so doneChanged then reads false.
    done_.setSingleShot(true);
    done_.setInterval(1000);
    connect(&done_, &QTimer::timeout, this, &ProfilePlan::doneChanged);
    syncing_ = new bind::Command(this);
    syncing_->setName(QStringLiteral("profiles.sync"));
    connect(syncing_, &bind::Command::succeeded, this, [this](const QVariant &result) {
        // A command can succeed with a false result, which earns no mark.
        if (!result.toBool())
            return;
        // Started before the signal, so that listeners read done() as true.
        done_.start();
        emit doneChanged();
    });
}

ProfilePlan::~ProfilePlan() = default;

QString ProfilePlan::webPageUrl() const { return profile_ ? webLink(profile_->headers().webPageUrl()) : QString(); }

QString ProfilePlan::supportUrl() const { return profile_ ? webLink(profile_->headers().supportUrl()) : QString(); }

std::optional<PlanUsage> ProfilePlan::usage() const {
    return profile_ ? planUsageOf(profile_->subscriptionInfo()) : std::nullopt;
}

std::optional<qint64> ProfilePlan::remaining() const {
    // An expiry below 1 means the subscription has none.
    if (!profile_ || !profile_->subscriptionInfo() || profile_->subscriptionInfo()->expire() < 1)
        return std::nullopt;
    // The expiry is in seconds and the clock in milliseconds. The result is negative once the
    // expiry has passed, and callers tell "expired" by that.
    return profile_->subscriptionInfo()->expire() * 1000 - nowMs();
}

bool ProfilePlan::hasExpiryOrUsage() const { return remaining().has_value() || usage().has_value(); }

QString ProfilePlan::timeFigure() const {
    const AppLocalizations &texts = currentAppLocalizations();
    const std::optional<qint64> left = remaining();
    if (!left)
        return texts.profileNoExpiry();
    return *left < 0 ? texts.profileExpired() : timeLeftText(*left);
}

QString ProfilePlan::timeCaption() const {
    if (!remaining())
        return {};
    // A value from remaining() implies a profile with subscription info, so neither is checked
    // again here.
    const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(profile_->subscriptionInfo()->expire() * 1000);
    return currentAppLocalizations().profileUntil(showDate(expiry));
}

bool ProfilePlan::timeWarning() const {
    const std::optional<qint64> left = remaining();
    // Compares whole days, like the figure shown: 7 days and 23 hours divide to 7 and warn, 8 days
    // do not. An expired plan warns too.
    return left && *left / kDay <= 7;
}

QString ProfilePlan::trafficFigure() const {
    const std::optional<PlanUsage> used = usage();
    if (!used)
        return currentAppLocalizations().profileTrafficUnlimited();
    // Overuse shows as 0 left: 120 used of 100 would otherwise give -20.
    return dashboardQuota(double(std::max<qint64>(0, used->total - used->used)));
}

QString ProfilePlan::trafficCaption() const {
    const std::optional<PlanUsage> used = usage();
    return used ? currentAppLocalizations().profileLeftOfTotal(dashboardQuota(double(used->total))) : QString();
}

bool ProfilePlan::trafficWarning() const {
    const std::optional<PlanUsage> used = usage();
    return used && used->share >= 0.9;
}

double ProfilePlan::usedShare() const {
    const std::optional<PlanUsage> used = usage();
    return used ? used->share : 0;
}

QVariantList ProfilePlan::offers() const {
    const AppLocalizations &texts = currentAppLocalizations();
    QVariantList list;
    for (const ProfileOffer &offer : offers_)
        list.append(QVariantMap{{QStringLiteral("label"),
                                 offer.kind() == ProfileOfferKind::buyTraffic ? texts.buyTraffic() : texts.buyPlan()},
                                {QStringLiteral("url"), offer.url()}});
    return list;
}

void ProfilePlan::refresh() {
    // Stopped first, so a new profile without an expiry does not keep the old one's timer. The
    // delay is worked out from the clock each time, so a timer that fires early is simply armed
    // again.
    boundary_.stop();
    if (const std::optional<qint64> left = remaining())
        if (const std::optional<qint64> delay = nextPlanRefresh(*left))
            boundary_.start(int(std::min<qint64>(*delay, std::numeric_limits<int>::max())));
    emit figuresChanged();
}

void ProfilePlan::sync() {
    // subscription() also ensures that profile_ is set for the id below; a press during a running
    // sync is ignored.
    if (subscription() && !syncing_->running())
        syncing_->run({QVariant::fromValue(profile_->id())});
}

} // namespace veltrin::views
