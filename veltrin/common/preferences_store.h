#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace veltrin {

using Json = nlohmann::ordered_json;

// The prefix every key written through the preferences facade carries in
// the settings file. The same in every edition: the Pre edition copies the
// stable edition's file.
inline constexpr QLatin1String kPreferencesPrefix{"orbelith."};

// Which members an operation covers: names starting with `prefix`, and,
// when an allow-list is given, only the names in it.
struct PreferencesFilter {
    QString prefix = QString(kPreferencesPrefix);
    std::optional<QSet<QString>> allowList;

    bool covers(const QString &name) const;
};

// The settings file cannot be read: unreadable, invalid UTF-8 or JSON, or a
// null member. The text names the file and the position of the fault, never
// its contents (the file holds credentials).
class PreferencesReadException : public std::runtime_error {
public:
    explicit PreferencesReadException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A stored preference holds another kind of value than the one asked for.
class PreferenceTypeException : public std::runtime_error {
public:
    explicit PreferenceTypeException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Storage backend under the preferences facade. Member names always carry
// the prefix. A changing operation yields whether the rewrite of the file
// that carries the change succeeded; it fails (throws) only when the file
// cannot be read.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual QCoro::Task<Json> getAllWithParameters(PreferencesFilter filter) = 0;
    virtual QCoro::Task<bool> setValue(QString valueType, QString name, Json value) = 0;
    virtual QCoro::Task<bool> remove(QString name) = 0;
    virtual QCoro::Task<bool> clearWithParameters(PreferencesFilter filter) = 0;

    QCoro::Task<Json> getAll() { return getAllWithParameters(PreferencesFilter{}); }
    QCoro::Task<bool> clear() { return clearWithParameters(PreferencesFilter{}); }
};

// All preferences in one JSON object file ("shared_preferences.json"), kept
// in memory after the first use. Every change is applied to the in-memory
// map at once, in call order, and then the whole map is written: atomically
// (a temporary file renamed over the target), one write after another in
// the order of the changes, so the file always ends with the latest state
// and a crash leaves the old or the new file, never a torn one. The file is
// owner-only (0600) in an owner-only directory (0700).
//
// A missing or empty file, or JSON that is not an object, reads as empty. A
// damaged file makes every operation fail with the read error and is never
// overwritten. A failed write is logged ("Save preferences failed: ...",
// never the contents) and yields false; the change stays in memory and goes
// out with the next successful write. Event-loop only.
class AtomicFilePreferencesStore : public PreferencesStore {
public:
    // `path` is resolved on first use, not here: the data directory may not
    // be known yet, and a file placed there early in start-up must be the
    // one that is loaded.
    explicit AtomicFilePreferencesStore(std::function<QString()> path);

    QCoro::Task<Json> getAllWithParameters(PreferencesFilter filter) override;
    QCoro::Task<bool> setValue(QString valueType, QString name, Json value) override;
    QCoro::Task<bool> remove(QString name) override;
    QCoro::Task<bool> clearWithParameters(PreferencesFilter filter) override;

private:
    Json &read();
    QCoro::Task<bool> update(std::function<void(Json &)> change);

    std::function<QString()> path_;
    std::optional<Json> cache_;
    QFuture<bool> writeChain_;
};

// The key-value facade the application reads and writes its preferences
// through: one shared instance whose typed cache is filled from the store on
// the first request. Keys here are given without the prefix.
class SharedPreferences {
public:
    // The shared instance. Concurrent first requests share one read; a
    // failed read fails the request and the next request starts over.
    static QCoro::Task<SharedPreferences *> getInstance();

    // Typed reads from the cache; nothing when absent. A value of another
    // kind throws PreferenceTypeException.
    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<Json> get(const QString &key) const;
    bool containsKey(const QString &key) const { return cache_.count(key) != 0; }
    QStringList getKeys() const;

    // Update the cache at once, then the store; the store's result.
    QCoro::Task<bool> setString(QString key, QString value);
    QCoro::Task<bool> setInt(QString key, qint64 value);
    QCoro::Task<bool> setBool(QString key, bool value);
    QCoro::Task<bool> remove(QString key);
    QCoro::Task<bool> clear();

private:
    SharedPreferences(std::shared_ptr<PreferencesStore> store, std::map<QString, Json> cache)
        : store_(std::move(store)), cache_(std::move(cache)) {}
    QCoro::Task<bool> set(QString type, QString key, Json value);

    std::shared_ptr<PreferencesStore> store_;
    std::map<QString, Json> cache_;
};

// Program entry installs the one store right after enabling the file
// logger; nothing reads preferences before.
void installPreferencesStore(std::shared_ptr<PreferencesStore> store);
std::shared_ptr<PreferencesStore> installedPreferencesStore();

// Tests: forget the facade's instance and the installed store.
void resetSharedPreferencesForTesting();

} // namespace veltrin
