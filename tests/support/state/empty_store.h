#pragma once

// Tests that share the process's one store start each case from empty.
#include "tests/support/async.h"
#include "veltrin/database/database.h"
#include "veltrin/database/table_ops.h"

namespace veltrin::test {

// Deletes every row of the process's store, children before parents.
inline void emptyStore() {
    await(database().transaction([](DbConnection &c) {
        const QList<const TableInfo *> tables = schema::allTables();
        for (auto it = tables.rbegin(); it != tables.rend(); ++it)
            c.execute(QStringLiteral("DELETE FROM \"%1\"").arg((*it)->name()));
    }));
}

} // namespace veltrin::test
