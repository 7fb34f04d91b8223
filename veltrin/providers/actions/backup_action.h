#pragma once

// Backup and restore.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class BackupAction : public Action {};

extern const NotifierCell<BackupAction> backupActionProvider;

} // namespace veltrin
