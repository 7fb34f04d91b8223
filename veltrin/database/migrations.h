#pragma once

// Creating a new store and bringing an older file (versions 1 to 22) up to
// the current schema. Both run on the worker inside the open's transaction;
// a failing step throws and the whole upgrade is rolled back.

#include <QHash>
#include <QString>

namespace veltrin {

class DbConnection;
class TableInfo;

// Every table and index, in creation order.
void createDatabaseSchema(DbConnection &connection);

// The upgrade steps whose threshold exceeds `fromVersion`, in order.
void upgradeDatabaseSchema(DbConnection &connection, int fromVersion);

// Rebuilds `table` to its current definition: a new table under a temporary
// name, every row copied (a transformer expression gives a column's value; a
// column the old table lacks takes its default), the old table dropped, the
// new one renamed and the table's indexes created again. Old columns the
// definition lacks are dropped. Foreign keys are off during upgrades, so
// dropping the old table removes no rows elsewhere.
void rebuildTable(DbConnection &connection, const TableInfo &table, const QHash<QString, QString> &transformers = {});

} // namespace veltrin
