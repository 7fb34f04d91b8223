// The frame's cells and commands (families.h).
#include "veltrin/actions/system_action.h"
#include "veltrin/actions/theme_action.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/bind/shell_calls.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/shell_cells.h"

namespace veltrin::bind {

namespace shell {

// The text is matched against the `PageLabel` values first; one that matches none leaves the
// current page as it was, with no error returned to the caller.
void toPage(QString label, StateContainer *in) {
    StateContainer &container = callTarget(in);
    if (const std::optional<PageLabel> page = enumFromWire<PageLabel>(label))
        container.controller(currentPageLabelProvider)->setValue(*page);
}

// Width and height travel as one `ViewSize`, so the theme controller gets both in a single call
// and never one without the other.
void updateSize(double width, double height, StateContainer *in) {
    callTarget(in).controller(themeActionProvider)->updateViewSize(ViewSize({.width = width, .height = height}));
}

// The width is stored as given: no range is enforced here.
void setSideWidth(double width, StateContainer *in) { callTarget(in).controller(sideWidthProvider)->setState(width); }

// Not a coroutine itself: it returns the controller's task, so whoever holds that task can wait
// for the closing to finish.
QCoro::Task<void> close(StateContainer *in) {
    return callTarget(in).controller(systemActionProvider)->handleClose(true);
}

QCoro::Task<void> exit(StateContainer *in) { return callTarget(in).controller(systemActionProvider)->handleExit(true); }

// The container goes unused, but the parameter stays so that the signature ends like the other
// commands'.
void openUrl(QString url, StateContainer *) { dialogs().openUrl(url); }

QCoro::Task<void> copyText(QString text, StateContainer *in) {
    return callTarget(in).controller(systemActionProvider)->copyText(text);
}

} // namespace shell

void bindShell(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // Navigation, layout, safe mode, where the message cards start, the
    // provider's page backdrop, the view mode (card spacing), the window's
    // settings.
    cells.addValue(shellNavigationProvider);
    cells.addValue(isMobileViewProvider);
    cells.addValue(safeModeProvider);
    cells.addValue(overlayTopOffsetProvider);
    cells.addValue(panelBackgroundProvider);
    cells.addValue(viewModeProvider);

    // Commands are kept by name, and a later entry replaces an earlier one of the same name, so
    // each name here must stay distinct.
    CommandTable &commands = tables.commands;
    // The template arguments list what the caller passes, in the function's order, without the
    // trailing container: `updateSize` has two doubles, `close` none.
    commands.call<QString>(QStringLiteral("navigation.toPage"), &shell::toPage);
    commands.call<double, double>(QStringLiteral("view.updateSize"), &shell::updateSize);
    commands.call<double>(QStringLiteral("view.sideWidth"), &shell::setSideWidth);
    commands.call<>(QStringLiteral("system.close"), &shell::close);
    commands.call<>(QStringLiteral("system.exit"), &shell::exit);
    commands.call<QString>(QStringLiteral("dialogs.openUrl"), &shell::openUrl);
    commands.call<QString>(QStringLiteral("system.copyText"), &shell::copyText);
}

} // namespace veltrin::bind
