#pragma once

// The two uniform ways to change a synchronous settable cell: replace its
// value, or derive the next value from the current one. Every plain-value
// notifier of the application (settings cells, buffers, runtime flags, the
// form cells) derives from AutoDisposeNotifierMixin<T> instead of Notifier<T>.
//
//   class AppSetting : public AutoDisposeNotifierMixin<AppSettingProps> { ... };
//   container.controller(appSettingProvider)->update([](const AppSettingProps &p) {
//       return p.copyWith({.autoLaunch = true});
//   });
//
// Equality is the cell's CellEquality<T>: records and sizes by value, a
// FixedList by storage identity plus version (so an update that appends in
// place and returns the same value tells nobody, while `append` does).
// Lists, sets and maps are values here and compare by content: an update
// that returns a collection with the same members wakes no watcher.

#include "veltrin/cells/cells.h"

#include <utility>

namespace veltrin {

template <typename T> class AutoDisposeNotifierMixin : public Notifier<T> {
public:
    // The current value.
    const T &value() const { return this->state(); }

    // Makes `next` the state. Assigned even when equal; the container then
    // tells watchers only of a value that differs.
    void setValue(T next) { this->setState(std::move(next)); }

    // Reads the current value once, computes the next one from it and
    // assigns it only when it differs from that value.
    template <typename F> void update(F &&change) {
        const T current = this->state();
        T next = std::forward<F>(change)(current);
        if (CellEquality<T>::equal(next, current))
            return;
        this->setState(std::move(next));
    }
};

} // namespace veltrin
