#include "veltrin/database/database.h"

#include "veltrin/common/app_path.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace veltrin {

Database::Database(QString path, DatabaseOpenOptions options) : shared_(std::make_shared<Shared>()) {
    shared_->path = std::move(path);
    shared_->options = options;
    // One thread that never expires: the connection is used from it alone.
    shared_->pool.setMaxThreadCount(1);
    shared_->pool.setExpiryTimeout(-1);
    shared_->context = std::make_unique<QObject>();
}

Database::~Database() {
    shared_->pool.waitForDone();
    shared_->connection.reset();
}

QString Database::path() const { return shared_->path; }

void Database::Shared::makeConnection() {
    if (connection)
        return;
    if (path.isEmpty())
        path = appPath().databasePath();
    connection = std::make_unique<DbConnection>(path, options);
}

void Database::Shared::openConnection() {
    makeConnection();
    connection->open();
}

QCoro::Task<void> Database::failNextStatementContaining(QString marker) {
    Shared *shared = shared_.get();
    QFuture<void> future = QtConcurrent::run(&shared_->pool, [shared, marker] {
        shared->makeConnection();
        shared->connection->failNextStatementContaining(marker);
    });
    return awaitWorker<void>(std::move(future));
}

Database::Publisher::~Publisher() {
    if (!shared.connection)
        return;
    const QSet<QString> tables = shared.connection->takeCommittedTables();
    if (tables.isEmpty())
        return;
    Shared *target = &shared;
    // Queued before the job's result is handed back, so listeners hear of a
    // commit no later than its writer resumes.
    QMetaObject::invokeMethod(
        shared.context.get(), [target, tables] { target->deliver(tables); }, Qt::QueuedConnection);
}

void Database::Shared::deliver(const QSet<QString> &tables) {
    std::erase_if(listeners, [](const Listener &l) { return !*l.active; });
    // A listener may add or close listeners: call a snapshot.
    const std::vector<Listener> snapshot = listeners;
    for (const Listener &l : snapshot)
        if (*l.active)
            l.fn(tables);
}

DatabaseSubscription Database::onTablesChanged(std::function<void(const QSet<QString> &)> listener) {
    auto active = std::make_shared<bool>(true);
    shared_->listeners.push_back(Listener{std::move(listener), active});
    return DatabaseSubscription(active);
}

QCoro::Task<void> Database::close() {
    Shared *shared = shared_.get();
    QFuture<void> future = QtConcurrent::run(&shared_->pool, [shared] {
        if (shared->connection)
            shared->connection->close();
    });
    return awaitWorker<void>(std::move(future));
}

namespace {

// The process-wide store's worker finishes what it was given before the
// application object goes: after that the process runs its static
// destructors, and a statement or row decoding still running on the worker
// would use tables they have already destroyed (a crash on exit). Nothing
// queued is dropped.
void finishProcessStoreWork() { database().waitForWork(); }

} // namespace

void Database::waitForWork() { shared_->pool.waitForDone(); }

Database &database() {
    // Never destroyed: the store lives until the process ends.
    static Database *instance = [] {
        auto *db = new Database();
        if (QCoreApplication::instance())
            qAddPostRoutine(finishProcessStoreWork);
        return db;
    }();
    return *instance;
}

} // namespace veltrin
