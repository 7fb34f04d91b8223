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

// Keeps `theme` on the settings cell of `container`, on the language
// setting (the locales that pick the CJK fallbacks and that text is
// measured in) and on the platform's appearance (the portal's colour-scheme
// preference, else the palette's lightness; the palette's accent; the
// desktop's text scale; visibility). Lives as long as the returned object.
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
    CellSubscription localeSubscription_;
};

// The locales in order of preference: the language setting's locale (when
// it names one) before the platform's.
QStringList themeLocales(const std::optional<QString> &localeSetting, const QStringList &platformLocales);

// Reads the theme part of the stored settings record into the theme cell
// (a missing or unreadable record leaves the cell as it is).
QCoro::Task<void> restoreThemeSetting(StateContainer &container);

} // namespace veltrin
