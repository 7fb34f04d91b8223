#pragma once

// The database-backed list cells: profiles, scripts, rule providers, icon
// sets, global rules and, per profile, its rules and its disabled global
// rules. Each holds the result of its database query, follows the query's
// watch, and changes optimistically (optimistic_writes.h): the operations
// change the list at once and return; the write follows.
//
//     container.controller(scriptsProvider)->put(script);
//     container.controller(profileRulesProvider(profileId))->order(0, 3);
//
// The profile list holds a plain list (not loading / data / error) and
// writes through its own serial queue: each write stores the newest state
// of the profiles it names. A rename of a rule provider or of a profile's
// label reaches the custom profiles in one serial, transactional write of
// the profile list (rewriteCustom).

#include "veltrin/config/custom_proxy.h"
#include "veltrin/config/proxy_group.h"
#include "veltrin/config/rule.h"
#include "veltrin/database/connection.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/icon_set.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/script.h"
#include "veltrin/state/optimistic_writes.h"

#include <QMap>
#include <QSet>

namespace veltrin {

// A cell that shows the latest result of a database watch as loading /
// data / error. Dropped when unwatched (the watch closes with it).
template <typename T>
class DatabaseStream : public Notifier<AsyncValue<T>>, public std::enable_shared_from_this<DatabaseStream<T>> {
public:
    AsyncValue<T> build() override {
        std::weak_ptr<DatabaseStream> weak = this->weak_from_this();
        // A result handed back before the watch call returns becomes the
        // first state instead of being overwritten by it.
        building_ = true;
        early_.reset();
        auto subscription = std::make_shared<DatabaseSubscription>(watch(
            [weak](T value) { deliver(weak, AsyncValue<T>::data(std::move(value))); },
            [weak](std::exception_ptr error) {
                auto self = weak.lock();
                if (self && self->mounted())
                    deliver(weak,
                            AsyncValue<T>::error(error, self->building_ ? std::nullopt : self->state().valueOrNull()));
            }));
        building_ = false;
        this->ref().onDispose([subscription] { subscription->close(); });
        std::optional<AsyncValue<T>> first = std::move(early_);
        early_.reset();
        return first ? *first : AsyncValue<T>::loading();
    }

protected:
    virtual DatabaseSubscription watch(std::function<void(T)> onData,
                                       std::function<void(std::exception_ptr)> onError) = 0;

private:
    static void deliver(const std::weak_ptr<DatabaseStream> &weak, AsyncValue<T> value) {
        auto self = weak.lock();
        if (!self || !self->mounted())
            return;
        if (self->building_)
            self->early_ = std::move(value);
        else
            self->setState(std::move(value));
    }

    bool building_ = false;
    std::optional<AsyncValue<T>> early_;
};

// All profiles as the database orders them.
class ProfilesStream : public DatabaseStream<QList<Profile>> {
protected:
    DatabaseSubscription watch(std::function<void(QList<Profile>)> onData,
                               std::function<void(std::exception_ptr)> onError) override;
};
extern const NotifierCell<ProfilesStream> profilesStreamProvider;

// ---------------------------------------------------------------- profiles

using ProfileTransform = std::function<Profile(const Profile &)>;
// Profile id -> how that profile changes.
using ProfileEdits = QMap<qint64, ProfileTransform>;
// Worker-side database changes that run inside the profile list's
// transaction and give the profile changes that go with them.
using CustomRewrite = std::function<ProfileEdits(DbConnection &)>;

class Profiles : public Notifier<QList<Profile>>, public std::enable_shared_from_this<Profiles> {
public:
    QList<Profile> build() override;

    // The profile with a label no other profile of the list bears.
    Profile labeled(const Profile &profile) const;
    // Adds or replaces a profile (label made unique). A changed label of a
    // subscription or file profile is renamed in the custom profiles that
    // use it as a proxy provider, in one transaction.
    void put(Profile profile);
    // Replaces one profile by transform's result; nothing when the id is
    // unknown or the result equals the profile.
    void updateProfile(qint64 id, ProfileTransform transform);
    // Makes `list` the list; every profile whose order is not its position
    // is stored with order = position.
    void reorder(QList<Profile> list);
    // Removes the profile with its rows; fails (after the roll-back) with
    // the write's error.
    QCoro::Task<void> del(qint64 id);
    // Runs `rewrite` and the profile changes it gives as one tracked, serial
    // transaction; the list takes the changes once they are committed.
    // Fails with the first error, changing nothing.
    QCoro::Task<void> rewriteCustom(CustomRewrite rewrite);

    // Runs `action` after every earlier queued action of this cell ended
    // (failed ones included).
    QCoro::Task<void> serial(DatabaseWrite action);
    Writes &writes();
    void reread();
    // The list cells' shared optimistic write reaches these two.
    void setList(QList<Profile> next);
    quint64 listStamp() const { return stamp_; }

private:
    void optimistic(QList<Profile> next, DatabaseWrite write);
    QCoro::Task<void> optimisticAsync(QList<Profile> next, DatabaseWrite write);
    // Upserts the newest state of the named profiles present in the list
    // (in one transaction when asked).
    QCoro::Task<void> putLatest(QList<qint64> ids, bool transaction);

    static QCoro::Task<void> serialRun(QFuture<void> previous, DatabaseWrite action,
                                       std::shared_ptr<QPromise<void>> done);
    static QCoro::Task<void> rewriteRun(std::weak_ptr<Profiles> weak, CustomRewrite rewrite);

    std::shared_ptr<Writes> writes_;
    QFuture<void> tail_;
    quint64 stamp_ = 0;
};
extern const NotifierCell<Profiles> profilesProvider;

// ------------------------------------------- scripts, rule providers, icons

class Scripts : public OptimisticMixin<QList<Script>> {
public:
    void put(Script script);
    void del(qint64 id);
    void order(qsizetype oldIndex, qsizetype newIndex);

protected:
    DatabaseSubscription watchList(std::function<void(QList<Script>)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    QCoro::Task<QList<Script>> readList() override;
};
extern const NotifierCell<Scripts> scriptsProvider;

class ClashProviders : public OptimisticMixin<QList<ClashProvider>> {
public:
    // A changed label is renamed in the rules and overrides of every custom
    // profile, in the same transaction as the provider's row.
    void put(ClashProvider provider);
    void del(qint64 id);
    void order(qsizetype oldIndex, qsizetype newIndex);

protected:
    DatabaseSubscription watchList(std::function<void(QList<ClashProvider>)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    QCoro::Task<QList<ClashProvider>> readList() override;
};
extern const NotifierCell<ClashProviders> clashProvidersProvider;

class IconSets : public OptimisticMixin<QList<IconSet>> {
public:
    void put(IconSet set);
    // Issues the delete also for an id the list does not hold.
    void del(qint64 id);
    void order(qsizetype oldIndex, qsizetype newIndex);

protected:
    DatabaseSubscription watchList(std::function<void(QList<IconSet>)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    QCoro::Task<QList<IconSet>> readList() override;
};
extern const NotifierCell<IconSets> iconSetsProvider;

// ------------------------------------------------------------------- rules

// The operations shared by the global rules and a profile's rules; rules
// are ordered by their text order key.
class RuleListMixin : public OptimisticMixin<QList<Rule>> {
public:
    // A rule without a key gets one before every other rule; a new rule goes
    // to the front, an existing one stays in place.
    void put(Rule rule);
    // The rules go before the whole list, with fresh keys, in one
    // transaction.
    void putAll(QList<Rule> rules);
    void delAll(QList<qint64> ids);
    // Moves one rule; only its key changes. Key failures reach the caller.
    void order(qsizetype oldIndex, qsizetype newIndex);

protected:
    virtual std::optional<qint64> ownerId() const = 0;
};

class GlobalRules : public RuleListMixin {
protected:
    std::optional<qint64> ownerId() const override { return std::nullopt; }
    DatabaseSubscription watchList(std::function<void(QList<Rule>)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    QCoro::Task<QList<Rule>> readList() override;
};
extern const NotifierCell<GlobalRules> globalRulesProvider;

class ProfileRules : public RuleListMixin {
public:
    // Out of line, like the other list cells' constructors: an inline one
    // would build the list base's whole class in every includer.
    explicit ProfileRules(qint64 profileId);
    // Each copy goes right after the rule whose id it is keyed by; one
    // transaction. Nothing when no copy lands.
    void insertAfterEach(QMap<qint64, Rule> copies);
    // Replaces every rule of the profile.
    void setAll(QList<Rule> rules);

protected:
    std::optional<qint64> ownerId() const override { return profileId_; }
    DatabaseSubscription watchList(std::function<void(QList<Rule>)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    QCoro::Task<QList<Rule>> readList() override;

private:
    qint64 profileId_;
};
extern const CellFamily<qint64, NotifierCell<ProfileRules>> profileRulesProvider;

class ProfileDisabledRuleIds : public OptimisticMixin<QList<qint64>> {
public:
    explicit ProfileDisabledRuleIds(qint64 profileId);
    // Switches the global rule off for this profile (the row is written
    // again when already off).
    void put(qint64 ruleId);
    void del(qint64 ruleId);

protected:
    DatabaseSubscription watchList(std::function<void(QList<qint64>)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    QCoro::Task<QList<qint64>> readList() override;

private:
    qint64 profileId_;
};
extern const CellFamily<qint64, NotifierCell<ProfileDisabledRuleIds>> profileDisabledRuleIdsProvider;

// ---------------------------------------------------------- custom profiles

// Custom proxy id -> the group or proxy it dials through.
using DialerLinks = KeyedMap<qint64, QString>;

// A custom profile's proxy groups, by order key.
class ProxyGroups : public OptimisticMixin<QList<ProxyGroup>> {
public:
    explicit ProxyGroups(qint64 profileId);
    // False (nothing changes) when another group of the list bears the
    // name. A new group goes to the end. A renamed group is renamed in the
    // profile's groups, rules, dialer links, overrides and selections, in
    // one serial transaction of the profile list.
    bool put(ProxyGroup group);
    void delAll(QList<qint64> ids);
    // Moves one group; only its key changes. Key failures reach the caller.
    void order(qsizetype oldIndex, qsizetype newIndex);
    // Each copy goes right after the group whose id it is keyed by; one
    // transaction. Nothing when no copy lands.
    void insertAfterEach(QMap<qint64, ProxyGroup> copies);
    // Replaces every group of the profile.
    void setAll(QList<ProxyGroup> groups);

protected:
    DatabaseSubscription watchList(std::function<void(QList<ProxyGroup>)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    QCoro::Task<QList<ProxyGroup>> readList() override;

private:
    qint64 profileId_;
};
extern const CellFamily<qint64, NotifierCell<ProxyGroups>> proxyGroupsProvider;

// The custom proxies all custom profiles share, by order key.
class CustomProxies : public OptimisticMixin<QList<CustomProxy>> {
public:
    // A new proxy goes to the end. A changed name is renamed in every
    // custom profile that has no group of the old or new name, in one
    // serial transaction of the profile list.
    void put(CustomProxy proxy);
    // Appends the proxies with fresh keys.
    void putAll(QList<CustomProxy> proxies);
    void delAll(QList<qint64> ids);
    void order(qsizetype oldIndex, qsizetype newIndex);
    // Upserts these and deletes the proxies the list held that are not
    // among them, in one transaction.
    void setAll(QList<CustomProxy> proxies);

protected:
    DatabaseSubscription watchList(std::function<void(QList<CustomProxy>)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    QCoro::Task<QList<CustomProxy>> readList() override;
};
extern const NotifierCell<CustomProxies> customProxiesProvider;

// A custom profile's dialer links.
class ProxyDialers : public OptimisticMixin<DialerLinks> {
public:
    explicit ProxyDialers(qint64 profileId);
    // Without a target the link goes.
    void set(qint64 proxyId, std::optional<QString> target);
    void setAll(DialerLinks links);

protected:
    DatabaseSubscription watchList(std::function<void(DialerLinks)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    QCoro::Task<DialerLinks> readList() override;

private:
    qint64 profileId_;
};
extern const CellFamily<qint64, NotifierCell<ProxyDialers>> proxyDialersProvider;

// The names of all proxy groups of all profiles.
class CustomGroupNames : public DatabaseStream<QSet<QString>> {
protected:
    DatabaseSubscription watch(std::function<void(QSet<QString>)> onData,
                               std::function<void(std::exception_ptr)> onError) override;
};
extern const NotifierCell<CustomGroupNames> customGroupNamesProvider;

// The number of a profile's groups.
class ProfileGroupsCount : public DatabaseStream<qint64> {
public:
    explicit ProfileGroupsCount(qint64 profileId);

protected:
    DatabaseSubscription watch(std::function<void(qint64)> onData,
                               std::function<void(std::exception_ptr)> onError) override;

private:
    qint64 profileId_;
};
extern const CellFamily<qint64, NotifierCell<ProfileGroupsCount>> profileGroupsCountProvider;

} // namespace veltrin
