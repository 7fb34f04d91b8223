#pragma once

// What view states keep or say that no cell shows them as a value: the
// record tables' column widths (in the settings, per table id) and a
// passing message to the user. Without an installed container the widths
// are empty, saving does nothing and no message shows.
#include "veltrin/viewdata/table_layout.h"

#include <QString>
#include <exception>

namespace veltrin::bind {

// The widths saved for the table `tableId` (column id to width), or none.
ui::SavedColumnWidths savedTableColumnWidths(const QString &tableId);

// Stores `widths` as the table's entry of the settings' column widths;
// every table left without widths loses its entry. The settings cell
// ignores a result equal to what it holds.
void saveTableColumnWidths(const QString &tableId, const ui::SavedColumnWidths &widths);

// A notification at the info level in the shell's message queue.
void showInfoMessage(const QString &text);

// A failure of a view's own work: logged and shown as a user-started
// action's failure is (a "Tip" alert with its text in the user's language).
void reportFailure(std::exception_ptr failure);

} // namespace veltrin::bind
