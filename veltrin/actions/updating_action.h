#pragma once

// The sweep of updating keys: a key tied to the core that stays in the
// UpdatingKeys set for 180 seconds (six sweeps 30 s apart) is dropped with a
// warning, so that a lost core answer cannot leave an item marked as
// updating for ever. Local keys never age. The sweep timer runs only while
// some key is updating.

#include "veltrin/actions/action.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <memory>

class QTimer;

namespace veltrin {

class UpdatingAction : public Action {
public:
    static constexpr std::chrono::seconds kSweepPeriod{30};
    static constexpr std::chrono::seconds kStaleAge{180};

    ~UpdatingAction() override;

    bool sweepRunning() const { return sweepTimer_ != nullptr; }
    // Tests: a shorter timer period; the ages still advance by kSweepPeriod
    // per sweep.
    void setSweepIntervalForTesting(std::chrono::milliseconds interval) { interval_ = interval; }

protected:
    void setUp() override;

private:
    void onKeys(const QSet<QString> &keys);
    void sweep();
    void cancelSweep();

    QTimer *sweepTimer_ = nullptr;
    QHash<QString, std::chrono::seconds> ages_;
    std::chrono::milliseconds interval_ = kSweepPeriod;
};

extern const NotifierCell<UpdatingAction> updatingActionProvider;

} // namespace veltrin
