/*
 * Keeps preferences in one JSON file behind two layers of memory. The store loads the file into a
 * map on first use, applies changes there and queues full snapshots for writing; the facade above
 * it holds a second cache, keyed without the prefix and filled once by getInstance. Facade reads
 * touch only that cache, while a change goes to the cache, then to the store's map, then to the
 * file. Futures chain the writes in the order of the changes. Nothing here takes a lock, so all
 * calls belong on one thread, after a store has been installed.
 */
#include "veltrin/common/preferences_store.h"

#include "veltrin/common/file_ext.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/text_ext.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

namespace {

// The settings directory is the data directory, which is owner-only; a
// directory created here for the file is too. An existing directory of
// another owner is left as it is.
void ensureSettingsDir(const QString &dir) {
    const QByteArray native = QFile::encodeName(dir);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        ensurePrivateDir(dir);
        return;
    }
    // The mask 077 picks the group and other bits: 0755 & 077 is 055, so the mode is cut to 0700,
    // while 0700 gives 0 and needs no call.
    if (S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
}

// Separates nothing stored from something unreadable. The first gives an empty object that the
// next change may write over; the second throws, so read() gets no map and no write can replace
// the file.
Json loadFile(const QString &path) {
    QFile file(path);
    if (!file.exists())
        return Json::object();
    // A failed open sets the error just as a failed read does.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (file.error() != QFileDevice::NoError)
        throw PreferencesReadException(QStringLiteral("Cannot read the settings file ") + path + QStringLiteral(": ") +
                                       file.errorString());
    if (bytes.isEmpty())
        return Json::object();
    if (!strictUtf8(bytes))
        throw PreferencesReadException(QStringLiteral("The settings file ") + path +
                                       QStringLiteral(" is not valid UTF-8"));
    Json decoded;
    try {
        decoded = parseBoundedJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const Json::parse_error &error) {
        // The parser's own message quotes the text around the fault, which
        // may be a password: only the position goes out.
        throw PreferencesReadException(QStringLiteral("The settings file ") + path +
                                       QStringLiteral(" is not valid JSON (at byte ") + QString::number(error.byte) +
                                       u')');
    } catch (const Json::exception &) {
        // A number past the double range ("1e999"): the parser's
        // out_of_range, which quotes the number, so only the kind goes out.
        throw PreferencesReadException(QStringLiteral("The settings file ") + path +
                                       QStringLiteral(" is not valid JSON (a number out of range)"));
    }
    if (!decoded.is_object())
        return Json::object();
    // Only top-level members are tested; a null nested inside a member passes.
    for (const auto &member : decoded.items())
        if (member.value().is_null())
            throw PreferencesReadException(QStringLiteral("The settings file ") + path +
                                           QStringLiteral(" holds a null value"));
    return decoded;
}

// One link of the write chain: waits for the previous write (whatever its
// outcome), writes the snapshot and reports through `done`. Runs detached,
// so a caller that drops its result does not stop the write.
QCoro::Task<void> writeAfter(QFuture<bool> previous, std::function<QString()> path, QByteArray snapshot,
                             std::shared_ptr<QPromise<bool>> done) {
    // Only completion counts, so the previous result is ignored. The parameters are held by value
    // because this coroutine can outlive the update call that started it.
    if (!previous.isFinished())
        co_await previous;
    bool ok = false;
    try {
        const QString target = path();
        ensureSettingsDir(QFileInfo(target).absolutePath());
        auto pendingWriteAsBytesAtomically = writeAsBytesAtomically(target, snapshot);
        co_await pendingWriteAsBytesAtomically;
        ok = true;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("Save preferences failed: ") + compactError(error), LogLevel::warning);
    } catch (...) {
        commonPrint().log(QStringLiteral("Save preferences failed: unknown error"), LogLevel::warning);
    }
    // Exceptions from the write have become ok = false by now, so the promise finishes normally.
    // That hands the flag to update and lets the next link of the chain start.
    done->addResult(ok);
    done->finish();
}

} // namespace

// Without an allow-list every name with the prefix is covered; a present but empty list covers
// nothing. Listed names must carry the prefix as well.
bool PreferencesFilter::covers(const QString &name) const {
    return name.startsWith(prefix) && (!allowList || allowList->contains(name));
}

// The ready future acts as predecessor of the first write, so an empty chain needs no special
// case.
AtomicFilePreferencesStore::AtomicFilePreferencesStore(std::function<QString()> path)
    : path_(std::move(path)), writeChain_(QtFuture::makeReadyFuture(true)) {}

// Loading is synchronous: the file is small, and a load that completes
// before the first operation returns keeps every change in call order,
// also for operations that arrive while the first one is writing.
Json &AtomicFilePreferencesStore::read() {
    if (!cache_)
        cache_ = loadFile(path_()); // a failure leaves the cache absent: the next call retries
    return *cache_;
}

QCoro::Task<Json> AtomicFilePreferencesStore::getAllWithParameters(PreferencesFilter filter) {
    const Json &all = read();
    Json out = Json::object();
    for (const auto &member : all.items())
        if (filter.covers(QString::fromStdString(member.key())))
            out[member.key()] = member.value();
    co_return out;
}

// Nothing suspends between the read and the queueing, so snapshots line up in call order. After
// changes A and B the first snapshot holds A and the second holds both; if A's write fails, B's
// still brings A to the file.
QCoro::Task<bool> AtomicFilePreferencesStore::update(std::function<void(Json &)> change) {
    Json &map = read();
    change(map);
    const QByteArray snapshot = QByteArray::fromStdString(map.dump());
    auto done = std::make_shared<QPromise<bool>>();
    done->start();
    // The old future must be taken before the chain is replaced, or this write would wait for
    // itself. Replacing it before the write starts makes the next change queue behind this one.
    QFuture<bool> previous = writeChain_;
    writeChain_ = done->future();
    writeAfter(previous, path_, snapshot, done);
    // Waits on this write's own future, as writeChain_ may belong to a later change by the time
    // the task resumes.
    QFuture<bool> outcome = done->future();
    co_return co_await outcome;
}

// The type name is ignored because the JSON value carries its own kind. The value must not be
// null: loadFile refuses a file with a null member, so the next start could not read it.
QCoro::Task<bool> AtomicFilePreferencesStore::setValue(QString, QString name, Json value) {
    std::function<void(Json &)> change = [name, value](Json &map) { map[name.toStdString()] = value; };
    return update(std::move(change));
}

QCoro::Task<bool> AtomicFilePreferencesStore::remove(QString name) {
    std::function<void(Json &)> change = [name](Json &map) { map.erase(name.toStdString()); };
    return update(std::move(change));
}

// Builds a new object from the members to keep, as erasing while iterating would disturb the
// iteration.
QCoro::Task<bool> AtomicFilePreferencesStore::clearWithParameters(PreferencesFilter filter) {
    std::function<void(Json &)> change = [filter](Json &map) {
        Json kept = Json::object();
        for (const auto &member : map.items())
            if (!filter.covers(QString::fromStdString(member.key())))
                kept[member.key()] = member.value();
        map = std::move(kept);
    };
    return update(std::move(change));
}

// ------------------------------------------------------------------ facade

namespace {

// pending is set when a first read starts and cleared when it fails. After a success it stays, but
// getInstance looks at instance first.
struct FacadeState {
    std::shared_ptr<PreferencesStore> store;
    std::unique_ptr<SharedPreferences> instance;
    std::optional<QFuture<bool>> pending;
};

FacadeState &facade() {
    static FacadeState state;
    return state;
}

QString prefixed(const QString &key) { return QString(kPreferencesPrefix) + key; }

// The cached value of `key`, nullptr when absent; a value for which `isKind`
// is false throws PreferenceTypeException naming both kinds.
const Json *findOfKind(const std::map<QString, Json> &cache, const QString &key, bool (Json::*isKind)() const noexcept,
                       const char *kindName) {
    // The result points into the cache and is good only until that entry changes. With a string
    // under "version", getInt's message reads: Preference version holds a string, not an integer.
    const auto found = cache.find(key);
    if (found == cache.end())
        return nullptr;
    const Json &value = found->second;
    if (!(value.*isKind)())
        throw PreferenceTypeException(QStringLiteral("Preference ") + key + QStringLiteral(" holds a ") +
                                      QString::fromLatin1(value.type_name()) + QStringLiteral(", not ") +
                                      QString::fromLatin1(kindName));
    return &value;
}

} // namespace

// An existing facade instance keeps the store it was built with; the new one serves the next
// instance.
void installPreferencesStore(std::shared_ptr<PreferencesStore> store) { facade().store = std::move(store); }

std::shared_ptr<PreferencesStore> installedPreferencesStore() { return facade().store; }

void resetSharedPreferencesForTesting() {
    facade().instance.reset();
    facade().pending.reset();
    facade().store.reset();
}

QCoro::Task<SharedPreferences *> SharedPreferences::getInstance() {
    FacadeState &state = facade();
    if (state.instance)
        co_return state.instance.get();
    // The read may finish (and, failing, forget itself) before the loader
    // returns, so this request holds its own copy of the future.
    QFuture<bool> pending;
    if (state.pending) {
        pending = *state.pending;
    } else {
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        pending = promise->future();
        // Stored before the loader starts: a read that fails without suspending clears s.pending
        // inside the call, and storing the future afterwards would leave the failed one in place
        // for later requests.
        state.pending = pending;
        // The lambda captures nothing, because the closure is gone once this statement ends while
        // its coroutine may still be suspended. The promise is a parameter, which the coroutine
        // frame keeps.
        [](std::shared_ptr<QPromise<bool>> p) -> QCoro::Task<void> {
            FacadeState &s = facade();
            try {
                std::shared_ptr<PreferencesStore> store = s.store;
                if (!store)
                    throw std::logic_error("No preferences store is installed");
                auto pendingGetAll = store->getAll();
                const Json all = co_await pendingGetAll;
                std::map<QString, Json> cache;
                // The default filter lets only prefixed names through, so cutting a fixed length
                // fits each of them. The prefix has 9 characters, so mid(9) leaves a bare key such
                // as "version".
                const qsizetype cut = QString(kPreferencesPrefix).size();
                for (const auto &member : all.items())
                    cache.emplace(QString::fromStdString(member.key()).mid(cut), member.value());
                // The constructor is private, so std::make_unique could not call it. The instance
                // is in place before the promise finishes, so the requests resumed by that find
                // it.
                s.instance.reset(new SharedPreferences(store, std::move(cache)));
                p->addResult(true);
            } catch (...) {
                // Cleared before the waiting requests resume, so one that tries again starts a new
                // read.
                s.pending.reset();
                p->setException(std::current_exception());
            }
            p->finish();
        }(promise);
    }
    // Rethrows the loader's exception, so the return below is reached only after a successful
    // read.
    co_await pending;
    co_return facade().instance.get();
}

std::optional<Json> SharedPreferences::get(const QString &key) const {
    const auto found = cache_.find(key);
    if (found == cache_.end())
        return std::nullopt;
    return found->second;
}

// Keys come in the map's sorted order, not in that of the file.
QStringList SharedPreferences::getKeys() const {
    QStringList keys;
    for (const auto &[key, value] : cache_)
        keys.append(key);
    return keys;
}

std::optional<QString> SharedPreferences::getString(const QString &key) const {
    const Json *value = findOfKind(cache_, key, &Json::is_string, "a string");
    return value ? std::optional(QString::fromStdString(value->get<std::string>())) : std::nullopt;
}

std::optional<qint64> SharedPreferences::getInt(const QString &key) const {
    const Json *value = findOfKind(cache_, key, &Json::is_number_integer, "an integer");
    if (!value)
        return std::nullopt;
    // The parser keeps a non-negative number as unsigned while setInt stores a signed one, so the
    // same 4 can have either form. A stored 4.0 is a float and was already refused above.
    return value->is_number_unsigned() ? qint64(value->get<quint64>()) : value->get<qint64>();
}

std::optional<bool> SharedPreferences::getBool(const QString &key) const {
    const Json *value = findOfKind(cache_, key, &Json::is_boolean, "a boolean");
    return value ? std::optional(value->get<bool>()) : std::nullopt;
}

// The cache is not rolled back when the write fails. The store's map keeps the change too, so both
// stay alike and a later write can still carry it to the file.
QCoro::Task<bool> SharedPreferences::set(QString type, QString key, Json value) {
    cache_[key] = value;
    const QString name = prefixed(key);
    auto pendingSetValue = store_->setValue(type, name, value);
    co_return co_await pendingSetValue;
}

QCoro::Task<bool> SharedPreferences::setString(QString key, QString value) {
    return set(QStringLiteral("String"), std::move(key), Json(value.toStdString()));
}

QCoro::Task<bool> SharedPreferences::setInt(QString key, qint64 value) {
    return set(QStringLiteral("Int"), std::move(key), Json(value));
}

QCoro::Task<bool> SharedPreferences::setBool(QString key, bool value) {
    return set(QStringLiteral("Bool"), std::move(key), Json(value));
}

QCoro::Task<bool> SharedPreferences::remove(QString key) {
    cache_.erase(key);
    const QString name = prefixed(key);
    auto pendingRemove = store_->remove(name);
    co_return co_await pendingRemove;
}

// The cache holds only entries whose stored names have the prefix, so it can be emptied whole; the
// default filter removes the same set from the file and leaves other names there.
QCoro::Task<bool> SharedPreferences::clear() {
    cache_.clear();
    PreferencesFilter filter;
    auto pendingClearWithParameters = store_->clearWithParameters(filter);
    co_return co_await pendingClearWithParameters;
}

} // namespace veltrin
