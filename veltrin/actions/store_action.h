#pragma once

// Saving the settings, clearing or resetting the application's data, and
// removing files no database row refers to any more.

#include "veltrin/actions/action.h"

#include <QDateTime>
#include <functional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class StoreAction : public Action {
public:
    // Ends the application without saving the settings (the system
    // action's exit sequence).
    using ExitStep = std::function<QCoro::Task<void>()>;
    using Clock = std::function<QDateTime()>;

    // Saves the joined settings 600 ms after the last request (debouncer
    // tag "savePreferences"); a failed save is logged by the debouncer.
    void savePreferencesDebounce();
    // Saves the joined settings now; fails when the settings file could not
    // be written, so the failure reaches the caller.
    QCoro::Task<void> savePreferences();
    // Cancels a pending save, asks the core to clear every known profile's
    // effects (failures logged), clears (or, with `everything`, resets) the
    // application's data and exits. A failure while removing the data
    // passes to the caller before the exit.
    QCoro::Task<void> handleClear(bool everything = false);
    // Deletes profile, provider, rule-provider and script files no row
    // refers to; fails after all deletions when one could not be made.
    QCoro::Task<void> shakingStore();

    void setExitForTesting(ExitStep exit) { exit_ = std::move(exit); }
    void setClockForTesting(Clock clock) { clock_ = std::move(clock); }

private:
    QCoro::Task<void> clearEffects();
    QDateTime currentTime() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

    ExitStep exit_;
    Clock clock_;
};

extern const NotifierCell<StoreAction> storeActionProvider;

} // namespace veltrin
