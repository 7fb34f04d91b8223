#pragma once

// The one place the schema is fixed: the eleven tables with every column,
// their keys and references, the four indexes, and the order in which a new
// database creates them. Existing files and backups carry exactly these
// statements, so names, types, defaults and constraints must not drift.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace veltrin {

inline constexpr int kDatabaseSchemaVersion = 23;

struct ColumnInfo {
    QString name;
    QString type; // "INTEGER" or "TEXT"
    bool nullable = false;
    std::optional<QString> defaultValue; // the literal: 1, 0, '{}'
    QString constraint;                  // CHECK / REFERENCES text, or empty
    bool required = false;               // an insert must give it

    // "\"src\" INTEGER NOT NULL DEFAULT 0 CHECK (\"src\" IN (0, 1))"
    QString definition() const;
};

class TableInfo {
public:
    TableInfo(QString name, QList<ColumnInfo> columns, QStringList primaryKey);

    const QString &name() const { return name_; }
    const QList<ColumnInfo> &columns() const { return columns_; }
    const QStringList &primaryKey() const { return primaryKey_; }
    QStringList columnNames() const;
    // Throws std::out_of_range for a name the table lacks.
    const ColumnInfo &column(const QString &name) const;
    bool hasColumn(const QString &name) const;

    // CREATE TABLE IF NOT EXISTS "t" (...), PRIMARY KEY (...));
    QString createStatement() const;
    // The same definition under another name (table rebuilds).
    QString createStatementAs(const QString &tableName) const;
    // ALTER TABLE "t" ADD COLUMN <definition>;
    QString addColumnStatement(const QString &column) const;

private:
    QString name_;
    QList<ColumnInfo> columns_;
    QStringList primaryKey_;
};

struct IndexInfo {
    QString name;
    QString table;
    QString createStatement;
};

// A table or an index, in creation order.
struct SchemaEntity {
    const TableInfo *table = nullptr;
    const IndexInfo *index = nullptr;
    QString name() const { return table ? table->name() : index->name; }
};

namespace schema {

const TableInfo &profiles();
const TableInfo &scripts();
const TableInfo &rules();
const TableInfo &disabledRules();
const TableInfo &proxyGroups();
const TableInfo &iconRecords();
const TableInfo &iconSets();
const TableInfo &clashProviders();
const TableInfo &customProxies();
const TableInfo &proxyDialers();
const TableInfo &ipQualities();

const IndexInfo &idxRuleTarget();
const IndexInfo &idxRulesProfileOrder();
const IndexInfo &idxProxyGroupsProfileOrder();
const IndexInfo &lastAccessedUrl();

// The eleven tables.
const QList<const TableInfo *> &allTables();
// The fifteen entities: tables (each after the tables it references), then
// the indexes.
const QList<SchemaEntity> &allSchemaEntities();
// The table of that name, or nullptr.
const TableInfo *tableNamed(const QString &name);

} // namespace schema

// Quotes an identifier for SQL text: "order" -> "\"order\"". Only names of
// the schema above are ever quoted; data is always bound.
QString quoteIdentifier(const QString &name);

} // namespace veltrin
