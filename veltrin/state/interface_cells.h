#pragma once

// Runtime facts of the interface and the platform shared by screens,
// derived cells and actions: window size and view mode, visibility, the
// current page, search texts and selections, Wi-Fi name and local address,
// the loaded locale, start-up done, shortcut recording and failures, the
// unlocked full settings, the global-override flag, TUN authorisation, the
// VPN options in force, brightness, the frozen backdrop, safe mode and the
// operating system's version. None is persisted. (The loading flags are in
// loading_cells.h.)

#include "veltrin/cells/cells.h"
#include "veltrin/settings/setup_payloads.h"
#include "veltrin/viewdata/app_state.h"

#include <QLocale>
#include <QMap>
#include <QSet>
#include <optional>

namespace veltrin {

extern const NotifierCell<ValueNotifier<ViewSize>> viewSizeProvider;
extern const NotifierCell<ValueNotifier<double>> sideWidthProvider;
extern const NotifierCell<ValueNotifier<bool>> appVisibleProvider;

class CurrentPageLabel : public Notifier<PageLabel> {
public:
    PageLabel build() override { return PageLabel::dashboard; }
    void toProfiles() { setValue(PageLabel::profiles); }
};
extern const NotifierCell<CurrentPageLabel> currentPageLabelProvider;

extern const NotifierCell<ValueNotifier<std::optional<QString>>> currentSSIDProvider;
extern const NotifierCell<ValueNotifier<std::optional<QString>>> localIpProvider;
extern const NotifierCell<ValueNotifier<std::optional<QLocale>>> loadedLocaleProvider;
extern const NotifierCell<ValueNotifier<bool>> initProvider;
extern const NotifierCell<ValueNotifier<bool>> hotKeyRecordingProvider;
extern const NotifierCell<ValueNotifier<QMap<HotAction, QString>>> hotKeyFailuresProvider;
extern const NotifierCell<ValueNotifier<bool>> fullSettingsUnlockedProvider;
extern const NotifierCell<ValueNotifier<bool>> globalOverrideProvider;
extern const NotifierCell<ValueNotifier<TunAuthorizationState>> authorizedTunEnableProvider;
extern const NotifierCell<ValueNotifier<std::optional<VpnOptions>>> runningVpnOptionsProvider;
extern const NotifierCell<ValueNotifier<Brightness>> systemBrightnessProvider;
extern const NotifierCell<ValueNotifier<bool>> backdropFrozenProvider;
extern const NotifierCell<ValueNotifier<qint64>> versionProvider;
extern const NotifierCell<ValueNotifier<QList<Package>>> packagesProvider;
extern const NotifierCell<ValueNotifier<SystemUiOverlayStyle>> systemUiOverlayStyleStateProvider;

extern const Cell<double> viewWidthProvider;
// mobile up to 600, laptop up to 840, desktop above (bounds belong to the
// smaller mode).
extern const Cell<ViewMode> viewModeProvider;
extern const Cell<bool> isMobileViewProvider;
// Start-up never chooses safe mode here.
extern const Cell<bool> safeModeProvider;

ViewMode viewModeOf(double width);

// The search text of one list screen; dropped when unwatched.
class QueryText : public Notifier<QString> {
public:
    explicit QueryText(QueryTag) {}
    QString build() override { return {}; }
};
extern const CellFamily<QueryTag, NotifierCell<QueryText>> queryProvider;

// The selected items of one list screen (item keys as texts); dropped when
// unwatched.
class SelectedItems : public Notifier<QSet<QString>> {
public:
    explicit SelectedItems(const QString &) {}
    QSet<QString> build() override { return {}; }
};
extern const CellFamily<QString, NotifierCell<SelectedItems>> itemsProvider;

// Whether an update of the key is running (UpdatingKeys holds it).
extern const CellFamily<QString, Cell<bool>> isUpdatingProvider;

} // namespace veltrin
