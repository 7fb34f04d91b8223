#pragma once

// The boot guard and the edition test. The guard would detect a start-up
// that keeps failing and skip the automatic setup; on this platform it is
// disabled: every start gets the decision "nothing to recover" and its two
// other steps (start-up confirmed, clean exit) do nothing.

#include "veltrin/common/enum_support.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The first value means nothing to recover; the crash-recovery tip tells
// the others apart only by position (1: one interrupted start, 2 and later:
// repeated failures).
VELTRIN_ENUM(BootRecovery, none, interrupted, crashLoop)

struct BootDecision {
    BootRecovery recovery = BootRecovery::none;
    qint64 failures = 0;
    // The profile a recovery deselected.
    std::optional<QString> profile;
    bool confirmed = false;

    bool operator==(const BootDecision &) const = default;
};

class BootGuard {
public:
    bool enabled() const { return false; }
    // The stored decision, whatever the profile.
    BootDecision evaluate(std::optional<qint64> currentProfileId) const;
    // Start-up finished; nothing to record here.
    QCoro::Task<void> confirmStarted();
    // The exit sequence's clean-exit mark; nothing to record here.
    QCoro::Task<void> markCleanExit();

private:
    BootDecision decision_;
};

BootGuard &bootGuard();

// The preview edition: the file name without extension (Windows rules when
// the path holds a backslash) is exactly "OrbelithPre".
bool isPreExecutable(const QString &path);

} // namespace veltrin
