#include "veltrin/database/connection.h"

#include "veltrin/database/migrations.h"
#include "veltrin/database/schema.h"

#include <QRegularExpression>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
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

void bindAll(SQLite::Statement &statement, const QList<SqlValue> &args) {
    for (int i = 0; i < args.size(); ++i) {
        const SqlValue &v = args.at(i);
        const int at = i + 1;
        switch (v.index()) {
        case 0:
            statement.bind(at);
            break;
        case 1:
            statement.bind(at, int64_t(std::get<qint64>(v)));
            break;
        case 2:
            statement.bind(at, std::get<double>(v));
            break;
        case 3:
            statement.bind(at, std::get<QString>(v).toStdString());
            break;
        default: {
            const QByteArray &bytes = std::get<QByteArray>(v);
            statement.bind(at, bytes.constData(), int(bytes.size()));
        }
        }
    }
}

SqlValue columnValue(const SQLite::Statement &statement, int index) {
    const SQLite::Column column = statement.getColumn(index);
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return qint64(column.getInt64());
    case SQLITE_FLOAT:
        return column.getDouble();
    case SQLITE_TEXT:
        return QString::fromUtf8(column.getText(), column.getBytes());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(column.getBlob()), column.getBytes());
    default:
        return SqlValue();
    }
}

} // namespace

struct DbConnection::Handle {
    std::unique_ptr<SQLite::Database> db;
    int rollbacks = 0;
};

// The SQLite callbacks; they run inside statements on the worker thread.
struct DbConnectionHooks {
    static void onUpdate(void *self, int, const char *, const char *table, sqlite3_int64) {
        static_cast<DbConnection *>(self)->pending_.insert(QString::fromUtf8(table));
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
        handle_->db = std::make_unique<SQLite::Database>(
            native.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLITE_OPEN_NOFOLLOW);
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

SqlRows DbConnection::query(const QString &sql, const QList<SqlValue> &args) {
    if (!handle_->db)
        throw DatabaseException(QStringLiteral("The database is not open"));
    if (!failMarker_.isEmpty() && sql.contains(failMarker_)) {
        failMarker_.clear();
        throw DatabaseException(QStringLiteral("Injected failure: ") + sql);
    }
    sqlite3 *db = handle_->db->getHandle();
    const QSet<QString> before = pending_;
    const int rollbacksBefore = handle_->rollbacks;
    SqlRows out;
    try {
        preparedWrites_.clear();
        SQLite::Statement statement(*handle_->db, sql.toStdString());
        const QSet<QString> writes = preparedWrites_;
        bindAll(statement, args);
        const int columns = statement.getColumnCount();
        for (int c = 0; c < columns; ++c)
            out.columns.append(QString::fromUtf8(statement.getColumnName(c)));
        while (statement.executeStep()) {
            QList<SqlValue> row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row.append(columnValue(statement, c));
            out.rows.append(std::move(row));
        }
        if (!writes.isEmpty() && sqlite3_changes64(db) > 0)
            pending_ += writes;
    } catch (const SQLite::Exception &e) {
        pending_ = handle_->rollbacks == rollbacksBefore ? before : QSet<QString>();
        settle();
        throw DatabaseException(QString::fromUtf8(e.what()));
    }
    settle();
    return out;
}

qint64 DbConnection::execute(const QString &sql, const QList<SqlValue> &args) {
    (void)query(sql, args);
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
