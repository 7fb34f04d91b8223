#pragma once

// Backup and restore.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class BackupAction : public Action {};

inline const auto backupActionProvider = actionCell<BackupAction>(QStringLiteral("backupAction"));

} // namespace veltrin
