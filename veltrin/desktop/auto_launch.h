#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Launch at login through an XDG autostart entry in the user's autostart
// directory, keyed by the application's system name ("Orbelith" or
// "Orbelith Pre", so both editions can start side by side) and starting
// the running executable without arguments.
class AutoLaunch {
public:
    QString autostartDir = {};   // empty: userAutostartDir()
    QString executablePath = {}; // empty: the running executable, resolved

    QString entryPath() const;

    // The entry exists.
    QCoro::Task<bool> isEnable();
    // Writes the entry; true when written.
    QCoro::Task<bool> enable();
    // Removes the entry; true when it is gone.
    QCoro::Task<bool> disable();
    // Brings the entry in line with the wanted state; nothing is written
    // when it already is. The write is not awaited (its failure is logged).
    QCoro::Task<void> updateStatus(bool wanted);
};

AutoLaunch &autoLaunch();

} // namespace veltrin
