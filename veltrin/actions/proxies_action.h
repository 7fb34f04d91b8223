#pragma once

// Proxy selection, delay tests and the refresh of proxy groups.
//
// Selection: a tap selects at once in the profile (optimistic) and the change
// reaches the core after a quiet period per (profile, group). Every tap and
// every send starts a new intent for its key; only the newest intent may roll
// the stored selection back, to the last selection the core confirmed (or the
// one before the taps). Changes for a profile that stopped being current are
// not sent.
//
// Delay tests: all batches share one pool of 32 concurrent tests; results and
// the queued/running marks reach the cells in batches, at most every 300 ms
// and once at the end of each batch. A transport failure or a long silence
// cancels the rest of its batch; a core that stops being connected cancels
// everything.

#include "veltrin/actions/action.h"
#include "veltrin/common/task_pool.h"
#include "veltrin/config/clash_config.h"
#include "veltrin/payloads/core_payloads.h"
#include "veltrin/payloads/group.h"
#include "veltrin/profiles/external_provider.h"
#include "veltrin/records/values.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace veltrin {

// The waits of the proxies action; tests shorten them.
struct ProxiesTimings {
    // Quiet period of a debounced selection change and of a group refresh.
    std::chrono::milliseconds pickQuiet{600};
    std::chrono::milliseconds groupsQuiet{600};
    // Pause between the attempts of a group fetch that found no groups.
    std::chrono::milliseconds groupRetryPause{200};
    // Results and marks of delay tests are written at most this often.
    std::chrono::milliseconds delayFlush{300};
    // A delay test that got no result after this long cancels its batch.
    std::chrono::microseconds delaySilence{30'000'000};
};

class ProxiesAction : public Action {
public:
    static constexpr int kDelayTestPoolSize = 32;

    ProxiesAction();
    ~ProxiesAction() override;

    void setTimingsForTesting(const ProxiesTimings &timings) { timings_ = timings; }

    // ---- selection --------------------------------------------------------
    // Records the tap, selects `proxy` at once in the current profile and
    // sends the change after the quiet period (restarted by further taps of
    // the same group). An empty `proxy` clears the pin of a URL-test or
    // fallback group.
    void changeProxyDebounce(const QString &group, const QString &proxy);
    // Sends one change at once; a refused change rolls the selection back
    // (newest intent only) and shows a message. Never fails.
    QCoro::Task<void> changeProxy(QString group, QString proxy);
    // Re-sends the current profile's selections that differ from `sent`
    // (the ones the last configuration carried) and that the core does not
    // already use; all at once.
    QCoro::Task<void> resendPicksSince(OrderedMap<QString> sent);
    // Reloads the Groups cell from the core (up to 3 tries while the core has
    // no groups); only the latest run publishes, and only while the same
    // profile is current. Unfolds a first group when asked and clears pins
    // the core lost. Never fails: failures are logged.
    QCoro::Task<void> updateGroups();
    void updateGroupsDebounce();
    // Stores the current group / the unfolded groups of the current profile.
    void updateCurrentGroupName(const QString &name);
    void updateCurrentUnfoldSet(const OrderedSet<QString> &unfoldSet);
    // Unfolds (or folds) every group the proxies list shows.
    void setShownGroupsUnfolded(bool unfolded);
    // The profile's first visible group is unfolded at the next refresh
    // that finds one.
    void unfoldFirstGroupOnce(qint64 profileId);
    // Copies the running core's definition of `proxyName` into the custom
    // proxies (nothing when an equal one is kept already); fails with a
    // user-visible message when the core has no such proxy.
    QCoro::Task<void> addToLocalProxies(QString proxyName);
    // Feeds `content` to a provider of the running core; the core's error
    // text, empty on success.
    QCoro::Task<QString> sideLoadExternalProvider(ExternalProvider provider, QString content);
    // Asks the core to update one provider; the error text, empty on
    // success.
    QCoro::Task<QString> updateProvider(ExternalProvider provider, bool showLoading = false);

    // ---- delay tests ------------------------------------------------------
    QCoro::Task<void> proxyDelayTest(Proxy proxy, std::optional<QString> testUrl = std::nullopt);
    // One batch, then the sort counter moves once.
    QCoro::Task<void> delayTest(QList<Proxy> proxies, std::optional<QString> testUrl = std::nullopt);
    // The group's members matching the proxies search; the group is marked
    // as being tested meanwhile (a second call while marked does nothing).
    QCoro::Task<void> delayTestPageGroup(QString groupName);
    // Every visible group not already being tested, as one batch.
    QCoro::Task<void> delayTestAllGroups();
    // All members of the groups, each under its group's test URL.
    QCoro::Task<void> delayTestGroups(QList<Group> groups);
    // Queues one result for the next flush.
    void setDelay(const Delay &delay);
    // Cancels every batch and drops all queued results and marks.
    void cancelDelayTests();
    // Updates HTTP rule providers last updated at least 300 s ago. Never
    // fails: failures are logged.
    QCoro::Task<void> refreshRuleProviders();

protected:
    void setUp() override;

private:
    // "<profile id or empty>\n<group name>".
    using SelectionKey = QString;
    struct PendingPicks {
        QString target;
        qint64 appliedIntent = 0;
        qint64 rolledBackIntent = 0;
        int inFlight = 0;
    };
    struct DelayTestTarget {
        QString name;
        QString testUrl;
        QString key;
    };
    struct DelayTestJob {
        QSet<QString> acquired;
        std::chrono::milliseconds timeout{0};
        QSet<QString> started;
        bool cancelled = false;
    };
    using DelayTestPair = std::pair<QList<Proxy>, std::optional<QString>>;

    std::optional<qint64> currentProfileId() const;
    QString currentSelectedName(const QString &group) const;
    qint64 newSelectionIntent(const SelectionKey &key);
    void selectOptimistically(const QString &group, const QString &proxy);
    void storeSelection(std::optional<qint64> profileId, const QString &group, const QString &proxy);
    QCoro::Task<ChangeProxyResult> switchProxy(QString group, QString proxy);
    QCoro::Task<void> resendPick(std::optional<qint64> profileId, QString group, QString proxy);
    void unfoldFirstGroupOf(std::optional<qint64> profileId);
    QCoro::Task<void> dropLostPins(QList<Group> groups, OrderedMap<QString> kept, std::optional<qint64> profileId,
                                   qint64 applications, qint64 pickEpoch);
    void putFreshProvider(const QString &name, const std::optional<ExternalProvider> &fresh);

    QList<DelayTestTarget> resolveDelayTestTargets(const QList<DelayTestPair> &pairs) const;
    QCoro::Task<void> runDelayTests(QList<DelayTestPair> pairs);
    QCoro::Task<void> runDelayTest(std::shared_ptr<DelayTestJob> job, DelayTestTarget target);
    void scheduleDelayFlush();
    void flushDelayResults();
    QCoro::Task<void> refreshRuleProvider(ExternalProvider provider);

    ProxiesTimings timings_;

    QHash<SelectionKey, qint64> selectionIntents_;
    QHash<SelectionKey, QString> selectionBaselines_;
    QHash<SelectionKey, PendingPicks> pendingPicks_;
    QHash<QString, int> inFlightByGroup_;
    qint64 finishedChanges_ = 0;
    qint64 groupsRequests_ = 0;
    QSet<qint64> unfoldFirstGroupIds_;

    TaskPool delayTestPool_{kDelayTestPoolSize};
    QList<std::shared_ptr<DelayTestJob>> delayTestJobs_;
    QList<Delay> pendingDelayResults_;
    QStringList startedDelayKeys_;
    QStringList finishedDelayKeys_;
    QTimer *delayFlushTimer_ = nullptr;
};

extern const NotifierCell<ProxiesAction> proxiesActionProvider;

} // namespace veltrin
