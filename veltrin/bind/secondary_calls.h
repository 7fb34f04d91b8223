#pragma once

// The secondary screens' calls (calls.h): the about page's update check,
// its hidden gestures and version text, the developer page's tools; the
// bodies of "about.*" and "developer.*".

#include "veltrin/bind/calls.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace veltrin::bind::secondary {

// The application's own version text ("1.2.3").
QString displayVersion(StateContainer *in = nullptr);
// The update check by hand: nothing while one runs; a failure in an alert
// titled "Check for updates"; the release's dialog, or the up-to-date alert.
QCoro::Task<void> checkUpdate(StateContainer *in = nullptr);
// Developer mode on (also when it is on) and the message saying so.
void enableDeveloperMode(StateContainer *in = nullptr);
// Simple mode lifted until the application ends, and the message saying so.
void unlockFullSettings(StateContainer *in = nullptr);
// The small dialog of ten quick taps; its confirm opens the documentation
// site through the outside-link question.
QCoro::Task<void> surprise(StateContainer *in = nullptr);
// One message per level, in the order info, success, warning, error.
void messageTest(StateContainer *in = nullptr);
// 1,000 numbered log lines of random text.
void logsTest(StateContainer *in = nullptr);
// Asks, then clears the application's data and ends the application.
QCoro::Task<void> clearDataAsking(StateContainer *in = nullptr);
// Deletes the files no profile, script or provider uses; a failure is
// reported as any run's failure.
QCoro::Task<void> pruneCache(StateContainer *in = nullptr);

} // namespace veltrin::bind::secondary
