#include "veltrin/database/connection.h"

#include "veltrin/database/migrations.h"
#include "veltrin/database/schema.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringEncoder>
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

namespace {

// A text or blob past this is refused by SQLite itself: no stored value of
// this store comes near it, and a crafted file cannot make us load more.
constexpr int kMaxValueBytes = 64 * 1024 * 1024;

// How long a statement waits for another process's lock on the file.
constexpr int kBusyTimeoutMs = 5000;

// Tables and indexes that some version of this store had. Anything else in a
// file means it is not ours.
const QStringList &knownLegacyTables() {
    static const QStringList names{QStringLiteral("profile_rule_mapping"), QStringLiteral("sqlite_sequence"),
                                   QStringLiteral("sqlite_stat1"), QStringLiteral("sqlite_stat4")};
    return names;
}

bool isKnownIndex(const QString &name) {
    if (name.startsWith(QLatin1String("sqlite_autoindex_")))
        return true;
    for (const SchemaEntity &e : schema::allSchemaEntities())
        if (e.index && e.index->name == name)
            return true;
    return name == QLatin1String("idx_custom_proxies_profile_order");
}

bool isKnownTable(const QString &name) { return schema::tableNamed(name) || knownLegacyTables().contains(name); }

// A column default that is a plain literal: no expression, no function.
bool isLiteralDefault(const QString &text) {
    static const QRegularExpression literal(QStringLiteral(R"(^(NULL|-?[0-9]+(\.[0-9]+)?|'([^']|'')*'|"([^"]|"")*")$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return literal.match(text).hasMatch();
}

[[noreturn]] void refuse(const QString &what) {
    throw DatabaseException(QStringLiteral("Unknown database schema: ") + what);
}

// Statements kept per connection, by text. Enough for every statement the
// access objects run over and over (each table's upserts, the transaction
// steps, the lists' selects); the rest are prepared again when used again.
constexpr qsizetype kCachedStatements = 96;
// A statement with more bound values than this is a chunk of ids whose
// text differs from chunk to chunk: not worth keeping.
constexpr int kMaxCachedParameters = 64;

struct CachedStatement {
    sqlite3_stmt *statement = nullptr;
    // The tables it writes, as the authorizer told them when it was
    // prepared.
    QSet<QString> writes;
    quint64 lastUse = 0;

    CachedStatement() = default;
    CachedStatement(const CachedStatement &) = delete;
    CachedStatement &operator=(const CachedStatement &) = delete;
    ~CachedStatement() { sqlite3_finalize(statement); }
};

[[noreturn]] void fail(sqlite3 *db) { throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(db))); }

SqlValue columnValue(sqlite3_stmt *statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, index));
    }
    case SQLITE_BLOB: {
        const void *blob = sqlite3_column_blob(statement, index);
        return QByteArray(static_cast<const char *>(blob), sqlite3_column_bytes(statement, index));
    }
    default:
        return SqlValue();
    }
}

} // namespace

struct DbConnection::Handle {
    std::unique_ptr<SQLite::Database> db;
    int rollbacks = 0;
    // Declared after `db`: destroyed (finalized) before the connection
    // closes. Emptied by close(), so a reopened file never runs a statement
    // prepared on the handle before.
    QHash<QString, std::shared_ptr<CachedStatement>> statements;
    quint64 clock = 0;
    // UTF-8 of the text being bound; SQLite copies it.
    QByteArray scratch;
    QStringEncoder utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};

    std::shared_ptr<CachedStatement> prepare(const QString &sql, QSet<QString> &preparedWrites);
    void bind(sqlite3_stmt *statement, const QList<SqlValue> &args);
};

std::shared_ptr<CachedStatement> DbConnection::Handle::prepare(const QString &sql, QSet<QString> &preparedWrites) {
    if (const auto found = statements.constFind(sql); found != statements.constEnd()) {
        found.value()->lastUse = ++clock;
        return found.value();
    }
    sqlite3 *handle = db->getHandle();
    auto entry = std::make_shared<CachedStatement>();
    preparedWrites.clear();
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &entry->statement, nullptr) != SQLITE_OK)
        fail(handle);
    entry->writes = preparedWrites;
    entry->lastUse = ++clock;
    if (!entry->statement || sqlite3_bind_parameter_count(entry->statement) > kMaxCachedParameters)
        return entry;
    if (statements.size() >= kCachedStatements) {
        auto oldest = statements.begin();
        for (auto it = statements.begin(); it != statements.end(); ++it)
            if (it.value()->lastUse < oldest.value()->lastUse)
                oldest = it;
        statements.erase(oldest);
    }
    statements.insert(sql, entry);
    return entry;
}

void DbConnection::Handle::bind(sqlite3_stmt *statement, const QList<SqlValue> &args) {
    sqlite3 *handle = db->getHandle();
    for (int i = 0; i < args.size(); ++i) {
        const SqlValue &v = args.at(i);
        const int at = i + 1;
        int rc = SQLITE_OK;
        switch (v.index()) {
        case 0:
            rc = sqlite3_bind_null(statement, at);
            break;
        case 1:
            rc = sqlite3_bind_int64(statement, at, std::get<qint64>(v));
            break;
        case 2:
            rc = sqlite3_bind_double(statement, at, std::get<double>(v));
            break;
        case 3: {
            const QString &text = std::get<QString>(v);
            const qsizetype room = utf8.requiredSpace(text.size());
            if (scratch.size() < room)
                scratch.resize(room);
            const char *end = utf8.appendToBuffer(scratch.data(), text);
            rc =
                sqlite3_bind_text(statement, at, scratch.constData(), int(end - scratch.constData()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray &bytes = std::get<QByteArray>(v);
            rc = sqlite3_bind_blob(statement, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            fail(handle);
    }
}

// The SQLite callbacks; they run inside statements on the worker thread.
struct DbConnectionHooks {
    static void onUpdate(void *self, int, const char *, const char *table, sqlite3_int64) {
        static_cast<DbConnection *>(self)->notePending(table);
    }
    static void onRollback(void *self) {
        auto *c = static_cast<DbConnection *>(self);
        c->pending_.clear();
        ++c->handle_->rollbacks;
    }
    // Records the tables a statement writes (the update hook misses rows
    // removed by the truncate optimisation); allows everything.
    static int onAuthorize(void *self, int action, const char *arg1, const char *, const char *, const char *) {
        if ((action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) && arg1 &&
            std::strncmp(arg1, "sqlite_", 7) != 0)
            static_cast<DbConnection *>(self)->preparedWrites_.insert(QString::fromUtf8(arg1));
        return SQLITE_OK;
    }
};

DbConnection::DbConnection(QString path, DatabaseOpenOptions options)
    : path_(std::move(path)), options_(options), handle_(std::make_unique<Handle>()) {}

DbConnection::~DbConnection() = default;

bool DbConnection::isOpen() const { return handle_->db != nullptr; }

void DbConnection::close() {
    handle_->statements.clear();
    handle_->db.reset();
    pending_.clear();
    committed_.clear();
    savepointDepth_ = 0;
}

void DbConnection::open() {
    if (handle_->db)
        return;
    // The file is ours alone: created 0600 without following a link, and
    // narrowed to 0600 when it already exists.
    const QByteArray native = path_.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DatabaseException(QStringLiteral("Cannot open the database file %1: %2")
                                    .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
    const int chmodResult = ::fchmod(fd, 0600);
    const int chmodError = errno;
    ::close(fd);
    if (chmodResult != 0)
        throw DatabaseException(QStringLiteral("Cannot restrict the database file %1: %2")
                                    .arg(path_, QString::fromLocal8Bit(std::strerror(chmodError))));
    try {
        // No mutex: the connection is only ever used from the worker thread,
        // and every call would otherwise take and release one.
        handle_->db =
            std::make_unique<SQLite::Database>(native.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE |
                                                                         SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX);
        configure();
        checkSchema();
        createOrUpgrade();
        execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    } catch (const SQLite::Exception &e) {
        close();
        throw DatabaseException(QString::fromUtf8(e.what()));
    } catch (...) {
        close();
        throw;
    }
    // What the open itself wrote is no change anyone watches.
    pending_.clear();
    committed_.clear();
}

void DbConnection::configure() {
    sqlite3 *db = handle_->db->getHandle();
    int on = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &on);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &on);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &on);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_update_hook(db, &DbConnectionHooks::onUpdate, this);
    sqlite3_rollback_hook(db, &DbConnectionHooks::onRollback, this);
    sqlite3_set_authorizer(db, &DbConnectionHooks::onAuthorize, this);
    handle_->db->exec("PRAGMA trusted_schema = OFF");
    // Another process reading the file (a backup tool, a browser of the
    // file) holds a shared lock for a moment; a write waits for it on this
    // worker rather than failing and losing what it carried.
    handle_->db->setBusyTimeout(kBusyTimeoutMs);
}

void DbConnection::checkSchema() {
    const SqlRows entries = query(QStringLiteral("SELECT type, name, tbl_name FROM sqlite_schema"));
    QStringList tables;
    for (qsizetype i = 0; i < entries.rows.size(); ++i) {
        const SqlRow row(entries, i);
        const QString type = row.text("type");
        const QString name = row.text("name");
        if (type == QLatin1String("table")) {
            if (!isKnownTable(name))
                refuse(QStringLiteral("table ") + name);
            tables.append(name);
        } else if (type == QLatin1String("index")) {
            if (!isKnownIndex(name) || !isKnownTable(row.text("tbl_name")))
                refuse(QStringLiteral("index ") + name);
        } else {
            refuse(type + u' ' + name);
        }
    }
    for (const QString &table : tables) {
        const SqlRows info = query(QStringLiteral("SELECT name, dflt_value FROM pragma_table_info(?)"), {table});
        for (qsizetype i = 0; i < info.rows.size(); ++i) {
            const SqlRow row(info, i);
            const std::optional<QString> fallback = row.optionalText("dflt_value");
            if (fallback && !isLiteralDefault(*fallback))
                refuse(QStringLiteral("default of %1.%2").arg(table, row.text("name")));
        }
    }
    if (options_.untrusted && userVersion() > kDatabaseSchemaVersion)
        refuse(QStringLiteral("version %1").arg(userVersion()));
}

void DbConnection::createOrUpgrade() {
    const int version = userVersion();
    if (version >= kDatabaseSchemaVersion)
        return;
    transaction([&] {
        if (version == 0)
            createDatabaseSchema(*this);
        else
            upgradeDatabaseSchema(*this, version);
        execute(QStringLiteral("PRAGMA user_version = %1").arg(kDatabaseSchemaVersion));
    });
}

int DbConnection::userVersion() {
    const SqlRows rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.rows.isEmpty() ? 0 : int(SqlRow(rows, 0).integer("user_version"));
}

QSet<QString> DbConnection::columnsOf(const QString &table) {
    const SqlRows rows = query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    QSet<QString> out;
    for (qsizetype i = 0; i < rows.rows.size(); ++i)
        out.insert(SqlRow(rows, i).text("name"));
    return out;
}

void DbConnection::notePending(const char *table) {
    // Called for every changed row: only a new name costs a conversion, and
    // a table already pending is not inserted again (an insert would copy
    // the set while the running statement's snapshot shares it).
    if (lastUpdated_ != table) {
        lastUpdated_ = table;
        lastUpdatedName_ = QString::fromUtf8(table);
    }
    if (!pending_.contains(lastUpdatedName_))
        pending_.insert(lastUpdatedName_);
}

void DbConnection::runStatement(const QString &sql, const QList<SqlValue> &args, void (*onRow)(void *, sqlite3_stmt *),
                                void *context, QStringList *columns) {
    if (!handle_->db)
        throw DatabaseException(QStringLiteral("The database is not open"));
    if (!failMarker_.isEmpty() && sql.contains(failMarker_)) {
        failMarker_.clear();
        throw DatabaseException(QStringLiteral("Injected failure: ") + sql);
    }
    sqlite3 *db = handle_->db->getHandle();
    const QSet<QString> before = pending_;
    const int rollbacksBefore = handle_->rollbacks;
    try {
        const std::shared_ptr<CachedStatement> prepared = handle_->prepare(sql, preparedWrites_);
        sqlite3_stmt *statement = prepared->statement;
        if (!statement) // only white space or a comment
            return;
        // Reset whatever happens, with no value left bound, so that the
        // next run starts as on a freshly prepared statement and no failed
        // or unfinished statement holds the file.
        struct Reset {
            sqlite3_stmt *statement;
            ~Reset() {
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
            }
        } reset{statement};
        handle_->bind(statement, args);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            onRow(context, statement);
        if (rc != SQLITE_DONE)
            fail(db);
        // Read after stepping: a schema change since the statement was
        // prepared makes SQLite prepare it again, columns included.
        if (columns) {
            const int count = sqlite3_column_count(statement);
            columns->clear();
            columns->reserve(count);
            for (int c = 0; c < count; ++c)
                columns->append(QString::fromUtf8(sqlite3_column_name(statement, c)));
        }
        if (!prepared->writes.isEmpty() && sqlite3_changes64(db) > 0) {
            for (const QString &table : prepared->writes)
                if (!pending_.contains(table))
                    pending_.insert(table);
        }
    } catch (...) {
        pending_ = handle_->rollbacks == rollbacksBefore ? before : QSet<QString>();
        settle();
        throw;
    }
    settle();
}

SqlRows DbConnection::query(const QString &sql, const QList<SqlValue> &args) {
    SqlRows out;
    runStatement(
        sql, args,
        [](void *context, sqlite3_stmt *statement) {
            auto &rows = static_cast<SqlRows *>(context)->rows;
            const int columns = sqlite3_data_count(statement);
            QList<SqlValue> row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row.append(columnValue(statement, c));
            rows.append(std::move(row));
        },
        &out, &out.columns);
    return out;
}

void DbConnection::forEachRow(const QString &sql, const QList<SqlValue> &args,
                              const std::function<void(const SqlRows &)> &onRow) {
    struct Reader {
        const std::function<void(const SqlRows &)> *onRow;
        SqlRows current;
    } reader{&onRow, {}};
    reader.current.rows.resize(1);
    runStatement(
        sql, args,
        [](void *context, sqlite3_stmt *statement) {
            auto *r = static_cast<Reader *>(context);
            const int columns = sqlite3_data_count(statement);
            if (r->current.columns.isEmpty()) {
                r->current.columns.reserve(columns);
                for (int c = 0; c < columns; ++c)
                    r->current.columns.append(QString::fromUtf8(sqlite3_column_name(statement, c)));
            }
            QList<SqlValue> &row = r->current.rows.first();
            row.clear();
            for (int c = 0; c < columns; ++c)
                row.append(columnValue(statement, c));
            (*r->onRow)(r->current);
        },
        &reader, nullptr);
}

std::optional<qint64> DbConnection::queryInteger(const QString &sql, const QList<SqlValue> &args) {
    struct First {
        bool seen = false;
        std::optional<qint64> value;
    } first;
    runStatement(
        sql, args,
        [](void *context, sqlite3_stmt *statement) {
            auto *f = static_cast<First *>(context);
            if (std::exchange(f->seen, true))
                return;
            if (sqlite3_data_count(statement) > 0 && sqlite3_column_type(statement, 0) == SQLITE_INTEGER)
                f->value = qint64(sqlite3_column_int64(statement, 0));
        },
        &first, nullptr);
    return first.value;
}

qint64 DbConnection::execute(const QString &sql, const QList<SqlValue> &args) {
    runStatement(
        sql, args, [](void *, sqlite3_stmt *) {}, nullptr, nullptr);
    return handle_->db ? qint64(sqlite3_changes64(handle_->db->getHandle())) : 0;
}

qint64 DbConnection::lastInsertRowId() const { return handle_->db ? handle_->db->getLastInsertRowid() : 0; }

bool DbConnection::inTransaction() const {
    return handle_->db && sqlite3_get_autocommit(handle_->db->getHandle()) == 0;
}

void DbConnection::settle() {
    if (!inTransaction()) {
        committed_ += pending_;
        pending_.clear();
    }
}

void DbConnection::transaction(const std::function<void()> &fn) {
    if (inTransaction()) {
        const QString name = QStringLiteral("nested_%1").arg(++savepointDepth_);
        execute(QStringLiteral("SAVEPOINT ") + name);
        try {
            fn();
            execute(QStringLiteral("RELEASE ") + name);
        } catch (...) {
            --savepointDepth_;
            if (inTransaction()) {
                handle_->db->tryExec(("ROLLBACK TO " + name + "; RELEASE " + name).toStdString().c_str());
            }
            throw;
        }
        --savepointDepth_;
        return;
    }
    execute(QStringLiteral("BEGIN"));
    try {
        fn();
        execute(QStringLiteral("COMMIT"));
    } catch (...) {
        if (inTransaction())
            handle_->db->tryExec("ROLLBACK");
        pending_.clear();
        throw;
    }
}

QSet<QString> DbConnection::takeCommittedTables() {
    settle();
    return std::exchange(committed_, {});
}

void DbConnection::failNextStatementContaining(const QString &marker) { failMarker_ = marker; }

} // namespace veltrin
