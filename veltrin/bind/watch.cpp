/*
 * Ties a typed watch to a named registry cell through type-erased pointers. The constructor
 * resolves container and cell, checks the value type and then subscribes; a failed check leaves an
 * error text and no subscription. Afterwards one callback replaces the value and another the
 * loading flag and error, which the accessors read.
 */
#include "veltrin/bind/watch.h"

#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/cell_scope.h"
#include "veltrin/common/logger.h"

namespace veltrin::bind {

// The subscription and the last value; the container goes after the
// subscription to it.
class WatchState {
public:
    ContainerRef container;
    std::shared_ptr<const void> value;
    bool loading = false;
    QString error;
    CellSubscription subscription;
};

WatchBase::WatchBase(QObject *context, const QString &cell, const QVariant &argument, const std::type_info &type,
                     std::function<void(const void *)> onValue)
    : state_(std::make_unique<WatchState>()) {
    WatchState &state = *state_;
    state.container = CellScope::containerFor(context);
    const CellEntry *entry = cellRegistry().find(cell);
    if (!state.container)
        state.error = QStringLiteral("no state container installed");
    else if (!entry || !entry->watchTyped)
        state.error = QStringLiteral("no cell named ") + cell;
    else if (*entry->valueType != type)
        state.error = QStringLiteral("cell ") + cell + QStringLiteral(" holds no value of this type");
    if (!state.error.isEmpty()) {
        commonPrint().log(QStringLiteral("watch: ") + state.error, LogLevel::warning);
        return;
    }
    // The callbacks keep the address of the heap state, which stays the same for the watch's life.
    WatchState *raw = &state;
    state.subscription = entry->watchTyped(
        *state.container, argument,
        [raw, onValue = std::move(onValue)](std::shared_ptr<const void> next) {
            // Stored before the call, so `current()` already gives the new value inside `onValue`.
            raw->value = std::move(next);
            onValue(raw->value.get());
        },
        [raw](const CellReading &reading) {
            raw->loading = reading.loading;
            raw->error = reading.error;
        });
}

// Defined here because destroying the `unique_ptr` needs the complete `WatchState`.
WatchBase::~WatchBase() = default;

bool WatchBase::ready() const { return state_->value != nullptr; }
bool WatchBase::loading() const { return state_->loading; }
QString WatchBase::error() const { return state_->error; }
// The pointer is borrowed: the next value may free what it points to.
const void *WatchBase::current() const { return state_->value.get(); }

} // namespace veltrin::bind
