/*
 * Defines the cells that hold what the running core reports, and the notifier methods that change
 * them. The methods share one pattern: copy the current value, change the copy, and hand it to
 * setValue, in most cases only after finding that something differs, so listeners are not told of
 * empty changes. Some notifiers also keep private counts or tokens beside the published value;
 * these persist between calls and decide what is published next. The methods that suspend copy
 * their input before the first co_await or check mounted() after it. Two free functions act on
 * many cells at once: one seeds them at start-up, the other empties the delays, buffers and
 * counters for a full setup.
 */
#include "veltrin/state/runtime_cells.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/workers/worker_tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace veltrin {

namespace {
const CellOptions kKept{.keepAlive = true};

// The saver is shared by the whole process and stays empty until setSaveFile runs. As a
// function-local static it is built on first use, so it does not depend on the initialization
// order of other source files.
Logs::SaveFile &installedSaveFile() {
    static Logs::SaveFile save;
    return save;
}

// The export holds every log line; nobody else on the machine may read it
// while it waits for the picker.
void writePrivateFile(const QString &path, const QString &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // NewOnly makes the open fail when the path already exists, so the owner-only permissions
    // apply from creation and a file with wider access is never reused.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("Cannot create the log export file: " + file.errorString().toStdString());
    const QByteArray bytes = text.toUtf8();
    // Writes are buffered, so a full disk may show only on flush; checking both catches it here,
    // where it can still be reported.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // The message is read first because close() and remove() reset the file's error state.
        const std::string error = file.errorString().toStdString();
        file.close();
        file.remove();
        throw std::runtime_error("Cannot write the log export file: " + error);
    }
}

// Erases an entry that would reach zero instead of storing 0, so a key is present only while its
// count is positive: 2 becomes 1, and 1 removes the key. A missing key is ignored.
void lowerCount(QHash<QString, int> &counts, const QString &key) {
    auto found = counts.find(key);
    if (found == counts.end())
        return;
    if (found.value() <= 1)
        counts.erase(found);
    else
        --found.value();
}
} // namespace

// These constants are visible to other source files only because the header declares them extern;
// a namespace-scope const is otherwise local to its file.
const NotifierCell<ValueNotifier<CoreStatus>> coreStatusProvider =
    stateCell<CoreStatus>(QStringLiteral("coreStatus"), CoreStatus::disconnected, kKept);
const NotifierCell<ValueNotifier<std::optional<qint64>>> runTimeProvider =
    stateCell<std::optional<qint64>>(QStringLiteral("runTime"), std::nullopt, kKept);
const NotifierCell<Traffics> trafficsProvider = notifierCell<Traffics>(QStringLiteral("traffics"), kKept);
const NotifierCell<ValueNotifier<Traffic>> totalTrafficProvider =
    stateCell<Traffic>(QStringLiteral("totalTraffic"), Traffic(), kKept);
const NotifierCell<Logs> logsProvider = notifierCell<Logs>(QStringLiteral("logs"), kKept);
const NotifierCell<Requests> requestsProvider = notifierCell<Requests>(QStringLiteral("requests"), kKept);
const NotifierCell<ValueNotifier<qint64>> requestCountProvider =
    stateCell<qint64>(QStringLiteral("requestCount"), 0, kKept);
const NotifierCell<DnsQueries> dnsQueriesProvider = notifierCell<DnsQueries>(QStringLiteral("dnsQueries"), kKept);
const NotifierCell<ValueNotifier<qint64>> dnsQueryCountProvider =
    stateCell<qint64>(QStringLiteral("dnsQueryCount"), 0, kKept);
const NotifierCell<ValueNotifier<QList<Group>>> groupsProvider =
    stateCell<QList<Group>>(QStringLiteral("groups"), {}, kKept);
const NotifierCell<Providers> providersProvider = notifierCell<Providers>(QStringLiteral("providers"), kKept);
const NotifierCell<DelayDataSource> delayDataSourceProvider =
    notifierCell<DelayDataSource>(QStringLiteral("delayDataSource"), kKept);
const NotifierCell<PendingDelayTests> pendingDelayTestsProvider =
    notifierCell<PendingDelayTests>(QStringLiteral("pendingDelayTests"), kKept);
const NotifierCell<DelayTestingGroups> delayTestingGroupsProvider =
    notifierCell<DelayTestingGroups>(QStringLiteral("delayTestingGroups"), kKept);
const NotifierCell<SortNum> sortNumProvider = notifierCell<SortNum>(QStringLiteral("sortNum"), kKept);
const NotifierCell<UpdatingKeys> updatingKeysProvider =
    notifierCell<UpdatingKeys>(QStringLiteral("updatingKeys"), kKept);

void Traffics::clear() {
    if (!mounted())
        return;
    // The limit comes from the current value, not from capacity_, so a buffer seeded with another
    // limit keeps it.
    setValue(FixedList<Traffic>(value().maxLength()));
}

void Logs::setSaveFile(SaveFile save) { installedSaveFile() = std::move(save); }

void Logs::add(const Log &log) {
    fileLogger().write(log);
    // The qualified call is needed: this method hides the base one, and a plain add(log) would
    // call itself forever.
    BufferCell<Log>::add(log);
}

QCoro::Task<bool> Logs::exportLogs() {
    // Taken before the first suspension, so lines logged while the worker encodes are not part of
    // the export.
    const QList<Log> snapshot = value().list();
    auto pendingEncodeLogsTask = encodeLogsTask(snapshot);
    const QString text = co_await pendingEncodeLogsTask;
    const QString path = appPath().tempFilePath();
    writePrivateFile(path, text);
    const SaveFile &save = installedSaveFile();
    if (!save) {
        // Deleting the temporary file is the saver's job; without one it has to be removed here,
        // before the throw.
        QFile::remove(path);
        throw std::runtime_error("No file saver is installed");
    }
    auto pendingSave = save(logFileName(), path);
    const std::optional<QString> saved = co_await pendingSave;
    co_return saved.has_value();
}

void Requests::updateTraffic(const QHash<QString, std::pair<qint64, qint64>> &updates) {
    if (!mounted() || updates.isEmpty())
        return;
    // A working copy that shrinks as ids are matched. The walk runs from newest to oldest, so the
    // first hit is the newest entry and older ones with that id no longer match. With ids [a, b,
    // a] and an update for a, index 2 is replaced, pending is empty and the loop ends with index 0
    // untouched.
    QHash<QString, std::pair<qint64, qint64>> pending = updates;
    std::vector<std::pair<qsizetype, TrackerInfo>> replacements;
    FixedList<TrackerInfo> buffer = value();
    for (qsizetype i = buffer.size() - 1; i >= 0 && !pending.isEmpty(); --i) {
        const TrackerInfo &entry = buffer[i];
        auto found = pending.find(entry.id());
        if (found == pending.end())
            continue;
        // The pair holds download first. It is copied out here because the erase below invalidates
        // the iterator.
        const auto [download, upload] = found.value();
        pending.erase(found);
        replacements.emplace_back(i, entry.copyWith({.upload = upload, .download = download}));
    }
    if (replacements.empty())
        return;
    setValue(buffer.replace(replacements));
}

QCoro::Task<void> Providers::syncProviders(std::function<QCoro::Task<QList<ExternalProvider>>()> fetch) {
    auto pendingFetch = fetch();
    QList<ExternalProvider> answer = co_await pendingFetch;
    // The cell may have been torn down while the fetch was suspended; the answer is then dropped.
    if (mounted())
        setValue(std::move(answer));
}

void Providers::setProvider(const std::optional<ExternalProvider> &provider) {
    if (!provider)
        return;
    // Looping by non-const reference detaches this copy, so the list already published stays
    // unchanged. The loop must end right after the move, since entry refers into the moved list.
    QList<ExternalProvider> next = value();
    for (ExternalProvider &entry : next) {
        if (entry.name() == provider->name()) {
            entry = *provider;
            setValue(std::move(next));
            return;
        }
    }
}

void DelayDataSource::setDelays(const QList<Delay> &delays) {
    DelayMap next = value();
    bool changed = false;
    for (const Delay &delay : delays) {
        // Looked up in the working copy, so a later delay in the batch sees the earlier ones.
        const OrderedMap<std::optional<qint64>> *inner = next.find(delay.url());
        const std::optional<qint64> *stored = inner ? inner->find(delay.name()) : nullptr;
        // A missing entry and a stored empty delay both count as no delay, so an empty delay for
        // an unknown name adds nothing.
        const std::optional<qint64> old = stored ? *stored : std::nullopt;
        if (old == delay.value())
            continue;
        OrderedMap<std::optional<qint64>> updated = inner ? *inner : OrderedMap<std::optional<qint64>>();
        updated.set(delay.name(), delay.value());
        next.set(delay.url(), updated);
        changed = true;
    }
    if (changed)
        setValue(std::move(next));
}

// Counts first, phases second: the four lists adjust the counters in a fixed order, then each
// touched key gets its phase from the totals. A key acquired twice and started once is running;
// after one finish it has one acquisition and no start, so it is queued; after a release it
// disappears.
void PendingDelayTests::apply(const Changes &changes) {
    QSet<QString> touched;
    for (const QString &key : changes.acquired) {
        ++acquired_[key];
        touched.insert(key);
    }
    for (const QString &key : changes.started) {
        // A start without a live acquisition is ignored, for example one that arrives after
        // clear().
        if (acquired_.value(key) <= 0)
            continue;
        ++started_[key];
        touched.insert(key);
    }
    for (const QString &key : changes.finished) {
        // Finishing gives up the acquisition as well, so listing the same test under released too
        // would lower the count twice.
        lowerCount(started_, key);
        lowerCount(acquired_, key);
        touched.insert(key);
    }
    for (const QString &key : changes.released) {
        lowerCount(acquired_, key);
        touched.insert(key);
    }
    QHash<QString, DelayTestPhase> next = value();
    bool changed = false;
    for (const QString &key : touched) {
        std::optional<DelayTestPhase> phase;
        if (acquired_.value(key) > 0)
            phase = started_.value(key) > 0 ? DelayTestPhase::running : DelayTestPhase::queued;
        auto found = next.find(key);
        if (!phase) {
            if (found != next.end()) {
                next.erase(found);
                changed = true;
            }
        } else if (found == next.end() || found.value() != *phase) {
            next.insert(key, *phase);
            changed = true;
        }
    }
    if (changed)
        setValue(std::move(next));
}

void PendingDelayTests::clear() {
    if (acquired_.isEmpty())
        return;
    acquired_.clear();
    started_.clear();
    setValue({});
}

// A true result claims the group, which stays marked until stop() is called with the same name.
bool DelayTestingGroups::start(const QString &groupName) {
    if (value().contains(groupName))
        return false;
    QSet<QString> next = value();
    next.insert(groupName);
    setValue(std::move(next));
    return true;
}

void DelayTestingGroups::stop(const QString &groupName) {
    if (!value().contains(groupName))
        return;
    QSet<QString> next = value();
    next.remove(groupName);
    setValue(std::move(next));
}

qint64 SortNum::add() {
    const qint64 old = value();
    setValue(old + 1);
    return old;
}

QSet<QString> UpdatingKeys::build() {
    ref().listen(coreStatusProvider, [this](const std::optional<CoreStatus> &previous, const CoreStatus &next) {
        // Acts on a change to any status other than connected; a missing previous status counts as
        // a change.
        if (next == CoreStatus::connected || (previous && *previous == next))
            return;
        // Keys are gathered first because stopKeys() removes entries from scopes_, which must not
        // happen during this iteration.
        QStringList coreKeys;
        for (auto it = scopes_.cbegin(); it != scopes_.cend(); ++it) {
            if (it.value() == UpdatingScope::core)
                coreKeys.append(it.key());
        }
        stopKeys(coreKeys);
    });
    return {};
}

qint64 UpdatingKeys::start(const QString &key, UpdatingScope scope) {
    // Tokens begin at 1 and are not reused, so a token left over from a dropped update cannot
    // match a newer one.
    const qint64 token = ++lastToken_;
    tokens_[key].insert(token);
    // The latest start decides the scope for the whole key: started as core and then as local, it
    // survives the core's disconnect.
    scopes_[key] = scope;
    if (!value().contains(key)) {
        QSet<QString> next = value();
        next.insert(key);
        setValue(std::move(next));
    }
    return token;
}

// The key stays published until its last token is gone: with tokens 1 and 2, stopping 1 changes
// nothing visible and stopping 2 removes the key. Unknown keys and stale tokens have no effect.
void UpdatingKeys::stop(const QString &key, qint64 token) {
    auto found = tokens_.find(key);
    if (found == tokens_.end())
        return;
    found.value().remove(token);
    if (found.value().isEmpty())
        stopKeys({key});
}

// Drops the keys whatever tokens they still hold; the later stop() calls of those updates then
// find nothing to remove.
void UpdatingKeys::stopKeys(const QStringList &keys) {
    if (keys.isEmpty())
        return;
    // The private maps are cleared before publishing, so scopeOf() already returns nothing for
    // these keys when the new set appears.
    for (const QString &key : keys) {
        tokens_.remove(key);
        scopes_.remove(key);
    }
    QSet<QString> next = value();
    for (const QString &key : keys)
        next.remove(key);
    // Keys are only removed here, so an equal size proves that nothing changed.
    if (next.size() != value().size())
        setValue(std::move(next));
}

std::optional<UpdatingScope> UpdatingKeys::scopeOf(const QString &key) const {
    auto found = scopes_.find(key);
    if (found == scopes_.end())
        return std::nullopt;
    return found.value();
}

std::vector<CellOverride> buildAppStateOverrides(const AppState &state) {
    // The DNS-query buffer, both counters, the delay-test cells and the running updates get no
    // seed and start from their own initial values.
    return {
        initProvider.overrideWithValue(state.isInit()),
        currentPageLabelProvider.overrideWithValue(state.pageLabel()),
        packagesProvider.overrideWithValue(state.packages()),
        sortNumProvider.overrideWithValue(state.sortNum()),
        viewSizeProvider.overrideWithValue(state.viewSize()),
        sideWidthProvider.overrideWithValue(state.sideWidth()),
        delayDataSourceProvider.overrideWithValue(state.delayMap()),
        groupsProvider.overrideWithValue(state.groups()),
        systemBrightnessProvider.overrideWithValue(state.brightness()),
        runTimeProvider.overrideWithValue(state.runTime()),
        providersProvider.overrideWithValue(state.providers()),
        localIpProvider.overrideWithValue(state.localIp()),
        requestsProvider.overrideWithValue(FixedList<TrackerInfo>(state.requests())),
        versionProvider.overrideWithValue(state.version()),
        logsProvider.overrideWithValue(FixedList<Log>(state.logs())),
        trafficsProvider.overrideWithValue(FixedList<Traffic>(state.traffics())),
        totalTrafficProvider.overrideWithValue(state.totalTraffic()),
        authorizedTunEnableProvider.overrideWithValue(state.tunAuthorization()),
        systemUiOverlayStyleStateProvider.overrideWithValue(state.systemUiOverlayStyle()),
        coreStatusProvider.overrideWithValue(state.coreStatus()),
    };
}

// Groups, providers, traffic, pending delay tests and running updates are left as they are.
void resetRuntimeForFullSetup(StateContainer &container) {
    container.controller(delayDataSourceProvider)->setValue({});
    container.controller(logsProvider)->setValue(FixedList<Log>(kLogsCapacity));
    container.controller(requestsProvider)->setValue(FixedList<TrackerInfo>(kRequestsCapacity));
    container.controller(dnsQueriesProvider)->setValue(FixedList<DnsQuery>(kDnsQueriesCapacity));
    container.controller(dnsQueryCountProvider)->setValue(0);
    container.controller(requestCountProvider)->setValue(0);
}

} // namespace veltrin
