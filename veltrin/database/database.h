#pragma once

// The application's one SQLite store. One worker thread owns the
// connection; every statement, from any caller, runs there in the order it
// was issued, and its result comes back to the awaiting coroutine on the
// event loop. Nothing touches the disk until the first statement: that one
// opens the file (created 0600), checks its schema, creates or upgrades it
// to version 23 in one transaction, and turns foreign keys on.
//
//     Database &db = database();                     // the process's store
//     QCoro::Task<qint64> t = db.run([](DbConnection &c) { return c.execute(...); });
//     qint64 changed = co_await t;
//
// Watchers: after every committed transaction that changed rows (foreign-key
// cascades included), the changed tables are told to the listeners on the
// event loop; a rolled-back transaction tells nothing. `watch` builds on it:
// a query that runs once at subscription and again after each such commit
// touching one of its tables.

#include "veltrin/common/worker.h"
#include "veltrin/database/connection.h"
#include "veltrin/database/schema.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

namespace veltrin {

// The data-access objects (profile_daos.h, custom_profile_daos.h,
// cache_daos.h) and the restore input (restore.h).
class ProfilesDao;
class ScriptsDao;
class RulesDao;
class ProxyGroupsDao;
class IconRecordsDao;
class IconSetsDao;
class ClashProvidersDao;
class CustomProxiesDao;
class ProxyDialersDao;
class IpQualitiesDao;
struct RestoreInput;

// Closes what it was given for when destroyed (or on close()).
class DatabaseSubscription {
public:
    DatabaseSubscription() = default;
    explicit DatabaseSubscription(std::shared_ptr<bool> active) : active_(std::move(active)) {}
    DatabaseSubscription(DatabaseSubscription &&) noexcept = default;
    DatabaseSubscription &operator=(DatabaseSubscription &&other) noexcept {
        close();
        active_ = std::move(other.active_);
        return *this;
    }
    ~DatabaseSubscription() { close(); }
    void close() {
        if (active_)
            *active_ = false;
        active_.reset();
    }
    bool isActive() const { return active_ && *active_; }

private:
    std::shared_ptr<bool> active_;
};

class Database {
public:
    static constexpr int schemaVersion = kDatabaseSchemaVersion;

    // An empty path is the application's `database.sqlite`, resolved at the
    // first statement.
    explicit Database(QString path = {}, DatabaseOpenOptions options = {});
    // Waits for the statements already issued. Jobs refer to the shared
    // state by plain pointer: none outlives this wait.
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Table and index accessors (the schema, fixed for the process).
    const TableInfo &profiles() const { return schema::profiles(); }
    const TableInfo &scripts() const { return schema::scripts(); }
    const TableInfo &rules() const { return schema::rules(); }
    const TableInfo &disabledRules() const { return schema::disabledRules(); }
    const TableInfo &proxyGroups() const { return schema::proxyGroups(); }
    const TableInfo &iconRecords() const { return schema::iconRecords(); }
    const TableInfo &iconSets() const { return schema::iconSets(); }
    const TableInfo &clashProviders() const { return schema::clashProviders(); }
    const TableInfo &customProxies() const { return schema::customProxies(); }
    const TableInfo &proxyDialers() const { return schema::proxyDialers(); }
    const TableInfo &ipQualities() const { return schema::ipQualities(); }
    const IndexInfo &idxRuleTarget() const { return schema::idxRuleTarget(); }
    const IndexInfo &idxRulesProfileOrder() const { return schema::idxRulesProfileOrder(); }
    const IndexInfo &idxProxyGroupsProfileOrder() const { return schema::idxProxyGroupsProfileOrder(); }
    const IndexInfo &lastAccessedUrl() const { return schema::lastAccessedUrl(); }
    const QList<SchemaEntity> &allSchemaEntities() const { return schema::allSchemaEntities(); }

    // Data-access objects bound to this store (include their headers to
    // use them).
    ProfilesDao profilesDao();
    ScriptsDao scriptsDao();
    RulesDao rulesDao();
    ProxyGroupsDao proxyGroupsDao();
    IconRecordsDao iconRecordsDao();
    IconSetsDao iconSetsDao();
    ClashProvidersDao clashProvidersDao();
    CustomProxiesDao customProxiesDao();
    ProxyDialersDao proxyDialersDao();
    IpQualitiesDao ipQualitiesDao();

    // Writes a backup's tables in one transaction, replacing (override) or
    // merging; see restore.h. Any failure leaves the store as it was.
    QCoro::Task<void> restore(RestoreInput input);
    // Deletes the profile and, by cascade, its rules, disabled marks, groups
    // and dialer links; gives the profiles deleted (0 or 1).
    QCoro::Task<qint64> deleteProfile(qint64 id);

    // Runs fn(connection) on the worker after everything issued before it
    // (opening the file first when needed); its result or failure comes
    // back to the awaiting coroutine.
    template <typename Fn> auto run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn, DbConnection &>> {
        using T = std::invoke_result_t<Fn, DbConnection &>;
        QFuture<T> future = QtConcurrent::run(&shared_->pool, [shared = shared_.get(), fn = std::move(fn)]() -> T {
            Publisher publisher(*shared);
            shared->openConnection();
            return fn(*shared->connection);
        });
        return awaitWorker<T>(std::move(future));
    }

    // fn inside one transaction: a failure rolls all of it back.
    template <typename Fn> auto transaction(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn, DbConnection &>> {
        using T = std::invoke_result_t<Fn, DbConnection &>;
        return run([fn = std::move(fn)](DbConnection &c) -> T {
            if constexpr (std::is_void_v<T>) {
                c.transaction([&] { fn(c); });
            } else {
                std::optional<T> result;
                c.transaction([&] { result.emplace(fn(c)); });
                return std::move(*result);
            }
        });
    }

    // Runs fn(connection) on the worker and hands its result, or failure,
    // to the callbacks on the event loop, unless `active` was cleared
    // meanwhile.
    template <typename T>
    void post(std::function<T(DbConnection &)> fn, std::function<void(T)> onData,
              std::function<void(std::exception_ptr)> onError, std::shared_ptr<bool> active) {
        postOn<T>(shared_, std::move(fn), std::move(onData), std::move(onError), std::move(active));
    }

    // Tells `listener` on the event loop which tables each committed
    // transaction changed.
    [[nodiscard]] DatabaseSubscription onTablesChanged(std::function<void(const QSet<QString> &)> listener);

    // Runs `query` once now and again after every commit that changed one of
    // `tables`; each result goes to onData, in the order the queries ran.
    template <typename T>
    [[nodiscard]] DatabaseSubscription watch(QSet<QString> tables, std::function<T(DbConnection &)> query,
                                             std::function<void(T)> onData,
                                             std::function<void(std::exception_ptr)> onError = {}) {
        auto active = std::make_shared<bool>(true);
        std::weak_ptr<Shared> weak = shared_;
        auto rerun = [weak, query, onData, onError, active] {
            if (std::shared_ptr<Shared> shared = weak.lock())
                postOn<T>(shared, query, onData, onError, active);
        };
        shared_->listeners.push_back(Listener{[rerun, tables](const QSet<QString> &changed) {
                                                  if (changed.intersects(tables))
                                                      rerun();
                                              },
                                              active});
        rerun();
        return DatabaseSubscription(active);
    }

    // Closes the connection after everything issued (the start-up error
    // screen's clear-data action); a later statement opens it again.
    QCoro::Task<void> close();

    // For tests: the next statement, the open's own included, whose text
    // contains `marker` fails.
    QCoro::Task<void> failNextStatementContaining(QString marker);

    // The path in use (resolved at the first statement when empty).
    QString path() const;
    // Blocks until the worker has run everything given to it so far.
    void waitForWork();

private:
    struct Listener {
        std::function<void(const QSet<QString> &)> fn;
        std::shared_ptr<bool> active;
    };
    struct Shared {
        QString path;
        DatabaseOpenOptions options;
        QThreadPool pool;
        std::unique_ptr<DbConnection> connection;
        // Lives on the event loop's thread; receives the change reports.
        std::unique_ptr<QObject> context;
        std::vector<Listener> listeners; // event loop only
        void openConnection();
        void makeConnection();
        void deliver(const QSet<QString> &tables);
    };
    // Hands the tables a job committed to the listeners, posted before the
    // job's own result.
    struct Publisher {
        explicit Publisher(Shared &s) : shared(s) {}
        ~Publisher();
        Shared &shared;
    };

    template <typename T>
    static void postOn(const std::shared_ptr<Shared> &shared, std::function<T(DbConnection &)> fn,
                       std::function<void(T)> onData, std::function<void(std::exception_ptr)> onError,
                       std::shared_ptr<bool> active) {
        using Outcome = std::variant<T, std::exception_ptr>;
        QFuture<Outcome> future = QtConcurrent::run(&shared->pool, [shared = shared.get(), fn]() -> Outcome {
            Publisher publisher(*shared);
            try {
                shared->openConnection();
                return Outcome(std::in_place_index<0>, fn(*shared->connection));
            } catch (...) {
                return Outcome(std::in_place_index<1>, std::current_exception());
            }
        });
        future.then(shared->context.get(), [onData, onError, active](const Outcome &outcome) {
            if (!*active)
                return;
            if (outcome.index() == 0)
                onData(std::get<0>(outcome));
            else if (onError)
                onError(std::get<1>(outcome));
        });
    }

    std::shared_ptr<Shared> shared_;
};

// The process's store (`database.sqlite` in the home directory), made on
// first use and kept for the whole run.
Database &database();

} // namespace veltrin
