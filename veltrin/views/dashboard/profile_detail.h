#pragma once

// What the profile detail sheet shows of the current profile: how many
// proxy groups, proxies, rules and external resources its running
// configuration has, its subscription usage and expiry, when it was last
// updated and its extension mode. The counts are those of the
// configuration the core last accepted: kept by the global state, else
// remembered for the process under that configuration's digest, else read
// from the running configuration file (at most 8 MiB) on a worker; a
// group refresh brings new counts, and the newest request wins.

#include "veltrin/bind/watch.h"
#include "veltrin/profiles/external_provider.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/workers/config_counts.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace QCoro {
template <typename T> class Task;
}

namespace veltrin {
class Lifetime;
class Group;
} // namespace veltrin

namespace veltrin::views {

struct ProfileStats {
    qint64 groups = 0;
    qint64 providers = 0;
    qint64 proxies = 0;
    qint64 rules = 0;
    bool operator==(const ProfileStats &) const = default;
};

// A subscription as its compact view shows it: "usage" (used and total
// quotas, "1.5GB / 100GB"), "expiry" (the local date, or "Never expires")
// and "progress" (the used share, 0..1).
QVariantMap subscriptionInfoTexts(const SubscriptionInfo &info);

// The counted groups and rules; every external provider; the counted
// proxies plus those of the proxy providers.
ProfileStats profileStatsOf(const ConfigCounts &counts, const QList<ExternalProvider> &providers);

// The counts of a configuration file: none above 8 MiB; a document that is
// not a map counts as empty. A missing file or text that is not YAML throws.
std::optional<ConfigCounts> countConfigFile(const QString &path);

// The counts known without reading a file: the global state's, else those
// remembered under the applied configuration's digest.
std::optional<ConfigCounts> cachedConfigCounts();

class ProfileDetailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
    Q_PROPERTY(QString title READ title NOTIFY profileChanged)
    Q_PROPERTY(qint64 profileId READ profileId NOTIFY profileChanged)
    Q_PROPERTY(bool subscription READ subscription NOTIFY profileChanged)
    Q_PROPERTY(bool custom READ custom NOTIFY profileChanged)
    Q_PROPERTY(QString updatingKey READ updatingKey NOTIFY profileChanged)
    // "Script" or "Standard".
    Q_PROPERTY(QString extendLabel READ extendLabel NOTIFY profileChanged)
    // A date, or null without an update.
    Q_PROPERTY(QVariant lastUpdated READ lastUpdated NOTIFY profileChanged)
    // The subscription's texts (subscriptionInfoTexts), or an empty map
    // without a total above 0.
    Q_PROPERTY(QVariantMap subscriptionInfo READ subscriptionInfo NOTIFY profileChanged)
    Q_PROPERTY(bool hasSubscriptionInfo READ hasSubscriptionInfo NOTIFY profileChanged)
    // One map per tile: label and value ("-" while unavailable, "0" while
    // the first read runs).
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY statsChanged)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY statsChanged)
    Q_PROPERTY(bool simpleMode READ simpleMode NOTIFY statsChanged)
public:
    explicit ProfileDetailState(QObject *parent = nullptr);
    ~ProfileDetailState() override;

    bool hasProfile() const { return profile_.has_value(); }
    QString title() const { return profile_ ? profile_->realLabel() : QString(); }
    qint64 profileId() const { return profile_ ? profile_->id() : 0; }
    bool subscription() const { return profile_ && profile_->type() == ProfileType::url; }
    bool custom() const { return profile_ && profile_->type() == ProfileType::custom; }
    QString updatingKey() const { return profile_ ? profile_->updatingKey() : QString(); }
    QString extendLabel() const;
    QVariant lastUpdated() const;
    QVariantMap subscriptionInfo() const;
    bool hasSubscriptionInfo() const { return !subscriptionInfo().isEmpty(); }
    QVariantList tiles() const;
    bool unavailable() const { return unavailable_; }
    bool simpleMode() const { return simpleMode_; }
    const std::optional<ConfigCounts> &counts() const { return counts_; }

    // Reads the counts again (the first read, or after a failure).
    QCoro::Task<void> reload();

signals:
    void profileChanged();
    void statsChanged();
    // After a reload ended (its result shown or dropped).
    void reloaded();

private:
    void groupsChanged();

    std::unique_ptr<Lifetime> lifetime_;
    std::optional<Profile> profile_;
    QList<ExternalProvider> providers_;
    std::optional<ConfigCounts> counts_;
    bool unavailable_ = false;
    bool simpleMode_ = false;
    quint64 generation_ = 0;
    bind::Watch<std::optional<Profile>> profileWatch_;
    bind::Watch<QList<ExternalProvider>> providersWatch_;
    bind::Watch<bool> simpleWatch_;
    std::unique_ptr<bind::Watch<QList<Group>>> groupsWatch_;
};

} // namespace veltrin::views
