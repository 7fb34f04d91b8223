#pragma once

// The frame's calls (calls.h), the bodies of "navigation.toPage",
// "view.updateSize", "view.sideWidth", "system.close", "system.exit",
// "dialogs.openUrl" and "system.copyText".

#include "veltrin/bind/calls.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace veltrin::bind::shell {

// Shows the page of a label ("dashboard", "profiles", …); an unknown label
// does nothing.
void toPage(QString label, StateContainer *in = nullptr);
// The frame's size, after each layout of the window's content.
void updateSize(double width, double height, StateContainer *in = nullptr);
// The width the sidebar takes beside the pages (0 without one).
void setSideWidth(double width, StateContainer *in = nullptr);
// The window's close (hides or exits as the user chose), the exit sequence.
QCoro::Task<void> close(StateContainer *in = nullptr);
QCoro::Task<void> exit(StateContainer *in = nullptr);
// A web link from outside: asks before opening, http and https only.
void openUrl(QString url, StateContainer *in = nullptr);
// A text on the clipboard, then "copied".
QCoro::Task<void> copyText(QString text, StateContainer *in = nullptr);

} // namespace veltrin::bind::shell
