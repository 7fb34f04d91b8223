#pragma once

// The managers over real parts (see StandInStateTest), with recorded
// notifications.
#include "tests/support/async.h"
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/database/database.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/optimistic_writes.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

// The fixture's container is made by makeContainer; the core starts when
// a test (or a manager) asks.
using ManagersTest = StandInStateTest<RecordingPresenter>;

} // namespace veltrin::test
