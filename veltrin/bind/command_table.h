#pragma once

// The actions views may run, by name: one table of name -> action method
// with typed arguments (each screen family's file fills its part,
// families.h), so that QML never includes an action header. The QML side
// is `Command` (command.h).

#include "veltrin/bind/named_table.h"
#include "veltrin/cells/cells.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <qcoro/qcorotask.h>

namespace veltrin::bind {

struct CommandEntry {
    QString name;
    // The argument types in order, for messages and checks.
    QStringList argumentTypes;
    // Runs the command with exactly argumentTypes.size() arguments; its
    // result in the records' variant form (null for none). A failure is
    // the task's exception.
    std::function<QCoro::Task<QVariant>(StateContainer &, QVariantList)> run;
};

class CommandTable : public NamedTable<CommandEntry> {
public:
    using NamedTable<CommandEntry>::add;

    // A command over `fn(container, Args...)`, which returns nothing, a
    // value, or a task of either; each argument converts from QML as a
    // record field of its type would (command_table_impl.h).
    template <typename... Args, typename F> void add(const QString &name, F fn);
    // A command over a façade function (calls.h) that takes Args... and
    // then the container to act on: a one-line adaptor.
    template <typename... Args, typename F> void call(const QString &name, F fn);
};

// The application's commands (registered at the first call).
CommandTable &commandTable();

} // namespace veltrin::bind
