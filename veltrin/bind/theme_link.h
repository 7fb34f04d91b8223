#pragma once

// The theme object on the state: the theme settings cell and the platform's
// appearance reach `Theme` (veltrin/ui) through here, so that the design
// system itself knows nothing of cells or storage.

#include "veltrin/cells/cells.h"
#include "veltrin/ui/desktop_appearance.h"
#include "veltrin/ui/theme.h"

#include <QObject>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Keeps `theme` on the settings cell of `container` and on the platform's
// appearance (the portal's colour-scheme preference, else the palette's
// lightness; the palette's accent; visibility). Lives as long as the returned object.
class ThemeSettingsLink : public QObject {
    Q_OBJECT
public:
    ThemeSettingsLink(StateContainer &container, Theme *theme, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readPlatform();

    Theme *theme_;
    DesktopAppearance appearance_;
    CellSubscription subscription_;
};

// Reads the theme part of the stored settings record into the theme cell
// (a missing or unreadable record leaves the cell as it is).
QCoro::Task<void> restoreThemeSetting(StateContainer &container);

} // namespace veltrin
