#pragma once

// Commands several screens share: traffic reads, the running toggle, the
// outbound mode and update checks.

#include "veltrin/enum/enums.h"
#include "veltrin/providers/actions/action.h"

#include <QList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class CommonAction : public Action {
public:
    // Reads the core's current rate and totals together; the rate goes to
    // the Traffics buffer, the totals to TotalTraffic. A tick that finds the
    // previous read unfinished is dropped.
    QCoro::Task<void> updateTraffic();
    // Starts or stops the proxy (the opposite of isStart); returns at once,
    // failures are shown as a notification.
    void toggleRunning();
    // Switches to the outbound mode after the current one among the
    // available modes (the first after the last, or when the current one is
    // not available).
    void updateMode();

    // Whether a traffic read is in flight.
    bool trafficReading = false;
};

// The mode after `current` in `modes`: the first after the last or when
// `current` is not among them; `current` when there are none.
Mode nextMode(Mode current, const QList<Mode> &modes);

extern const NotifierCell<CommonAction> commonActionProvider;

} // namespace veltrin
