#pragma once

// Deleting the application's data: `clearAppData` (the init-failure
// screen's "Clear data": preferences, the database with its -wal, -shm and
// -journal files, the profiles) and `resetAppData` (the settings' full
// reset: that, then everything in the home directory but the
// single-instance lock).
//
// Every deletion goes through `removeInsideDataDir`: it deletes only below
// the application's own home directory, never that directory itself, never
// the user's $HOME or the file-system root even when the home directory
// resolves there, and never through a symbolic link: a link is removed
// itself, its target stays, and a path whose parent leads out of the home
// directory through a link is refused.

#include <QString>
#include <qcoro/qcorotask.h>

namespace veltrin {

// True when something was deleted, false when `path` did not exist.
// Throws FileSystemException when the path lies outside `root` (or `root`
// is $HOME or "/"), or when deleting fails.
bool removeInsideDataDir(const QString &root, const QString &path);

QCoro::Task<void> clearAppData();
QCoro::Task<void> resetAppData();

} // namespace veltrin
