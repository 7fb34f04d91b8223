#pragma once

// The command objects of the application, one per area. The state container
// owns them: each action is the controller of one kept-alive cell whose
// value carries nothing, so an action is created at the first read of its
// handle, sets up its working state and runs its set-up (setUp) then,
// and lives until the container ends. Obtain one through its handle:
//
//   auto system = container.controller(systemActionProvider);
//   auto system = globalState().container().controller(systemActionProvider);
//
// An action reads cells through container() (or ref()), writes them through
// their controllers and may call other actions; it reaches the core through
// coreFacade(). Listeners it registers in
// setUp with ref().listen(...) and hooks registered with ref().onDispose(...)
// end with the container.
//
// An action's coroutines may outlast it (the container ends while they
// wait). Each takes the action's guard before its first wait and awaits it
// after every wait, before it touches the action again:
//
//   const Alive alive = this->alive();
//   ...
//   co_await loading;
//   co_await alive;   // the action has ended: the coroutine ends here
//
// (see veltrin/common/lifetime.h). The guard ends when the action's cell is
// disposed, which is before the action object goes.

#include "veltrin/cells/cells.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/state/core_handler_cell.h"

#include <QObject>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The value of an action's cell: nothing.
struct ActionToken {
    bool operator==(const ActionToken &) const = default;
};

class Action : public QObject, public Notifier<ActionToken> {
public:
    ~Action() override;

    ActionToken build() final {
        ref().onDispose([this] { lifetime_.end(); });
        setUp();
        return {};
    }

    StateContainer &container() const { return ref().container(); }
    // The core facade the container hands out (`coreHandlerProvider`).
    CoreController &coreFacade() const { return *container().read(coreHandlerProvider); }

    // A finished task, for a call that has nothing to do.
    static QCoro::Task<void> noWork();

    // A guard that holds while the action lives (see the top of this file).
    Alive alive() { return lifetime_.alive(); }

protected:
    // The set-up: runs once, at the first read of the handle.
    virtual void setUp() {}

    // Work handed to the process-wide debouncer or throttler, which may fire
    // after the container (and so this action) has ended: then it does
    // nothing. `member` is a member coroutine without arguments; the
    // returned function holds no state the work needs once it has started.
    template <typename A> static auto whileAlive(A *action, QCoro::Task<void> (A::*member)()) {
        return [alive = action->alive(), action, member]() -> QCoro::Task<void> {
            return alive ? (action->*member)() : noWork();
        };
    }

private:
    Lifetime lifetime_;
};

// The handle of an action: a cell "<name>Provider" kept for the container's
// life.
template <typename A> NotifierCell<A> actionCell(const QString &name) {
    return notifierCell<A>(name, {.keepAlive = true});
}

} // namespace veltrin
