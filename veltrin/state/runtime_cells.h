#pragma once

// What the running core reports and what the actions learn about it: the
// core's status, the run time, traffic, the log / request / DNS-query
// buffers with their counters, groups, external providers, delays, pending
// delay tests, groups under test, the sort counter and the running updates.
// Every cell here is kept alive and starts from its initial value (or its
// seed from buildAppStateOverrides) at each start; nothing is persisted.
//
// The buffers are FixedList values: an addition appends to storage shared
// by successive values and publishes a new handle (the next version), so no
// entry is copied and the oldest entries beyond the capacity are dropped.

#include "veltrin/cells/cells.h"
#include "veltrin/payloads/core_payloads.h"
#include "veltrin/payloads/dns_query.h"
#include "veltrin/viewdata/app_state.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

inline constexpr int kDnsQueriesCapacity = 3000;

// Buffer additions are ignored once the cell is no longer live (its
// container torn down).
template <typename T> class BufferCell : public Notifier<FixedList<T>> {
public:
    explicit BufferCell(int capacity) : capacity_(capacity) {}
    FixedList<T> build() override { return FixedList<T>(capacity_); }

    void add(T entry) {
        if (!this->mounted())
            return;
        FixedList<T> current = this->value();
        this->setValue(current.append(std::move(entry)));
    }

private:
    int capacity_;
};

// `_CoreStatus`: disconnected until seeded (connecting at start).
extern const NotifierCell<ValueNotifier<CoreStatus>> coreStatusProvider;
// Milliseconds since the current run started; nothing while not running.
extern const NotifierCell<ValueNotifier<std::optional<qint64>>> runTimeProvider;

class Traffics : public BufferCell<Traffic> {
public:
    Traffics() : BufferCell<Traffic>(kTrafficsCapacity) {}
    // An empty buffer of the same capacity on fresh storage.
    void clear();
};
extern const NotifierCell<Traffics> trafficsProvider;
extern const NotifierCell<ValueNotifier<Traffic>> totalTrafficProvider;

class Logs : public BufferCell<Log> {
public:
    // Where the exported text is offered for saving: the proposed file name
    // and the temporary file (which the saver deletes); the chosen location,
    // or nothing when cancelled. The shell installs the picker's save.
    using SaveFile = std::function<QCoro::Task<std::optional<QString>>(QString fileName, QString path)>;
    static void setSaveFile(SaveFile save);

    Logs() : BufferCell<Log>(kLogsCapacity) {}
    // The log file receives every line, live or not; the buffer only while
    // the cell is live.
    void add(const Log &log);
    // Encodes the current snapshot in a worker, writes it to a private
    // (0600) temporary file and offers it for saving: true when saved,
    // false when cancelled. Failures reach the caller.
    QCoro::Task<bool> exportLogs();
};
extern const NotifierCell<Logs> logsProvider;

class Requests : public BufferCell<TrackerInfo> {
public:
    Requests() : BufferCell<TrackerInfo>(kRequestsCapacity) {}
    void addRequest(TrackerInfo info) { add(std::move(info)); }
    // Connection id -> (download, upload) totals; only the newest entry of
    // an id is updated, unknown ids are dropped, one publish at most.
    void updateTraffic(const QHash<QString, std::pair<qint64, qint64>> &updates);
};
extern const NotifierCell<Requests> requestsProvider;
extern const NotifierCell<ValueNotifier<qint64>> requestCountProvider;

class DnsQueries : public BufferCell<DnsQuery> {
public:
    DnsQueries() : BufferCell<DnsQuery>(kDnsQueriesCapacity) {}
};
extern const NotifierCell<DnsQueries> dnsQueriesProvider;
extern const NotifierCell<ValueNotifier<qint64>> dnsQueryCountProvider;

extern const NotifierCell<ValueNotifier<QList<Group>>> groupsProvider;

class Providers : public Notifier<QList<ExternalProvider>> {
public:
    QList<ExternalProvider> build() override { return {}; }
    // Sets the value to `fetch`'s answer (the core's external providers); a
    // failure reaches the caller and leaves the value. The last answer wins.
    QCoro::Task<void> syncProviders(std::function<QCoro::Task<QList<ExternalProvider>>()> fetch);
    // Replaces the first entry of the same name; never adds one.
    void setProvider(const std::optional<ExternalProvider> &provider);
};
extern const NotifierCell<Providers> providersProvider;

// Test URL -> proxy name -> delay (nothing: no delay). Values are
// implicitly shared snapshots: a batch copies the map's spine only when it
// changes something.
class DelayDataSource : public Notifier<DelayMap> {
public:
    DelayMap build() override { return {}; }
    void setDelays(const QList<Delay> &delays);
};
extern const NotifierCell<DelayDataSource> delayDataSourceProvider;

// Delay-test key ("<test URL>\u0000<proxy name>") -> phase.
class PendingDelayTests : public Notifier<QHash<QString, DelayTestPhase>> {
public:
    QHash<QString, DelayTestPhase> build() override { return {}; }
    struct Changes {
        QStringList acquired;
        QStringList started;
        QStringList finished;
        QStringList released;
    };
    void apply(const Changes &changes);
    // Forgets everything, when anything is acquired.
    void clear();

private:
    QHash<QString, int> acquired_;
    QHash<QString, int> started_;
};
extern const NotifierCell<PendingDelayTests> pendingDelayTestsProvider;

class DelayTestingGroups : public Notifier<QSet<QString>> {
public:
    QSet<QString> build() override { return {}; }
    // False when the group is already under test.
    bool start(const QString &groupName);
    void stop(const QString &groupName);
};
extern const NotifierCell<DelayTestingGroups> delayTestingGroupsProvider;

class SortNum : public Notifier<qint64> {
public:
    qint64 build() override { return 0; }
    // Raises the counter; the old value.
    qint64 add();
};
extern const NotifierCell<SortNum> sortNumProvider;

// Keys whose update is running. Several updates of one key may run, each
// with its own token; updates of scope core are dropped whenever the core
// leaves the connected status.
class UpdatingKeys : public Notifier<QSet<QString>> {
public:
    QSet<QString> build() override;
    qint64 start(const QString &key, UpdatingScope scope = UpdatingScope::local);
    void stop(const QString &key, qint64 token);
    void stopKeys(const QStringList &keys);
    std::optional<UpdatingScope> scopeOf(const QString &key) const;

private:
    QHash<QString, QSet<qint64>> tokens_;
    QHash<QString, UpdatingScope> scopes_;
    qint64 lastToken_ = 0;
};
extern const NotifierCell<UpdatingKeys> updatingKeysProvider;

// The 20 seeds start-up hands to the container, from the start-up record.
std::vector<CellOverride> buildAppStateOverrides(const AppState &state);

// What a full setup resets: empty delays, fresh log / request / DNS-query
// buffers of the same capacities, zero counters.
void resetRuntimeForFullSetup(StateContainer &container);

} // namespace veltrin
