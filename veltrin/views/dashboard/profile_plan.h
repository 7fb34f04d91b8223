#pragma once

// What the dashboard's profile card shows of the current profile: its
// label, whether it is a subscription, whether there are other profiles
// to switch to, the provider's web page and support links (http and https
// only), and the plan figures: the time left (in whole days, hours or
// minutes, warned from 7 days), the traffic left (warned from 90 % used),
// the used share and the offers. The figures change exactly when their
// shown count does: one timer fires at the next such moment, none after
// the expiry. The sync button's "done" mark lasts a second.

#include "veltrin/bind/command.h"
#include "veltrin/bind/watch.h"
#include "veltrin/profiles/panel_offers.h"
#include "veltrin/profiles/profile.h"

#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace veltrin::views {

// A subscription's usage: the used share (0..1), the total and the used
// bytes; nothing without a total above 0.
struct PlanUsage {
    double share = 0;
    qint64 total = 0;
    qint64 used = 0;
};
std::optional<PlanUsage> planUsageOf(const std::optional<SubscriptionInfo> &info);
// The time left (not negative) in whole days, hours or minutes (at least 1).
QString timeLeftText(qint64 milliseconds);
// When the shown count of days, hours or minutes changes next: the delay,
// nothing once expired.
std::optional<qint64> nextPlanRefresh(qint64 remainingMilliseconds);

class ProfilePlan : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(bool subscription READ subscription NOTIFY changed)
    Q_PROPERTY(bool custom READ custom NOTIFY changed)
    Q_PROPERTY(bool several READ several NOTIFY severalChanged)
    Q_PROPERTY(QString webPageUrl READ webPageUrl NOTIFY changed)
    Q_PROPERTY(QString supportUrl READ supportUrl NOTIFY changed)
    Q_PROPERTY(QString updatingKey READ updatingKey NOTIFY changed)
    Q_PROPERTY(bool hasFigures READ hasFigures NOTIFY changed)
    Q_PROPERTY(bool hasExpiryOrUsage READ hasExpiryOrUsage NOTIFY changed)
    Q_PROPERTY(QString timeFigure READ timeFigure NOTIFY figuresChanged)
    Q_PROPERTY(QString timeCaption READ timeCaption NOTIFY figuresChanged)
    Q_PROPERTY(bool timeWarning READ timeWarning NOTIFY figuresChanged)
    Q_PROPERTY(bool hasUsage READ hasUsage NOTIFY changed)
    Q_PROPERTY(QString trafficFigure READ trafficFigure NOTIFY changed)
    Q_PROPERTY(QString trafficCaption READ trafficCaption NOTIFY changed)
    Q_PROPERTY(bool trafficWarning READ trafficWarning NOTIFY changed)
    Q_PROPERTY(double usedShare READ usedShare NOTIFY changed)
    Q_PROPERTY(QVariantList offers READ offers NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)

public:
    explicit ProfilePlan(QObject *parent = nullptr);
    ~ProfilePlan() override;

    bool hasProfile() const { return profile_.has_value(); }
    QString label() const { return profile_ ? profile_->realLabel() : QString(); }
    bool subscription() const { return profile_ && profile_->type() == ProfileType::url; }
    bool custom() const { return profile_ && profile_->type() == ProfileType::custom; }
    bool several() const { return several_; }
    QString webPageUrl() const;
    QString supportUrl() const;
    QString updatingKey() const { return profile_ ? profile_->updatingKey() : QString(); }
    bool hasFigures() const { return hasExpiryOrUsage() || !offers_.isEmpty(); }
    bool hasExpiryOrUsage() const;
    QString timeFigure() const;
    QString timeCaption() const;
    bool timeWarning() const;
    bool hasUsage() const { return usage().has_value(); }
    QString trafficFigure() const;
    QString trafficCaption() const;
    bool trafficWarning() const;
    double usedShare() const;
    QVariantList offers() const;
    bool done() const { return done_.isActive(); }

    // Updates the current subscription (its loading shows on the cards);
    // "done" for a second when it succeeded.
    Q_INVOKABLE void sync();

    // The clock the figures read (tests set it).
    std::function<qint64()> nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Works the figures out again and schedules the next change.
    void refresh();

signals:
    void changed();
    void severalChanged();
    void figuresChanged();
    void doneChanged();

private:
    std::optional<PlanUsage> usage() const;
    std::optional<qint64> remaining() const;

    std::optional<Profile> profile_;
    QList<ProfileOffer> offers_;
    bool several_ = false;
    QTimer boundary_;
    QTimer done_;
    bind::Command *syncing_ = nullptr;
    bind::Watch<std::optional<Profile>> profileWatch_;
    bind::Watch<QList<ProfileOffer>> offersWatch_;
    bind::Watch<QList<Profile>> profilesWatch_;
};

} // namespace veltrin::views
