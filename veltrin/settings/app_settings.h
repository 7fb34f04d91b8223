#pragma once

// The general application settings: language, dashboard cards, launch and
// tray behaviour, delay tests, update reminders, the configuration editor,
// the member-picker presets, and the bookkeeping of settings a subscription
// provider manages. Reads settings written by earlier versions: earlier
// card names and default lists, earlier default presets, earlier keys.

#include "veltrin/common/json.h"
#include "veltrin/config/config_defaults.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_FILTER_FIELDS(F, R)                                                                                    \
    R(QString, label)                                                                                                  \
    R(QString, regex)

// A named regular expression over proxy names (a member-picker preset).
class Filter {
    VELTRIN_RECORD(Filter, VELTRIN_FILTER_FIELDS)
    VELTRIN_RECORD_JSON(Filter)
};

// The eleven presets of a new settings record.
const QList<Filter> &defaultFilters();

// Reads stored presets in order; an earlier default preset under its own
// label becomes the current preset of that label. Fails on an item that is
// not an object or not a valid preset (the error names the item's index).
QList<Filter> filtersFromJson(const Json &list);

// The default cards, and what every unreadable card list falls back to.
const QList<DashboardWidget> &platformDefaultDashboardWidgets();

// Reads a stored card list of the current or an earlier format; never
// fails (unknown names are dropped, unreadable lists give the default).
QList<DashboardWidget> dashboardWidgetsFromJson(const Json &value);

// Cards named by a provider: trimmed, case-insensitive current names only,
// unknown names and repeats dropped. May be empty.
QList<DashboardWidget> dashboardWidgetsNamed(const QStringList &names);

using ColumnWidths = OrderedMap<OrderedMap<double>>;

#define VELTRIN_APP_SETTING_PROPS_FIELDS(F, R)                                                                         \
    F(std::optional<QString>, locale, std::nullopt)                                                                    \
    F(QList<DashboardWidget>, dashboardWidgets, platformDefaultDashboardWidgets())                                     \
    F(bool, dashboardWidgetsChosen, false)                                                                             \
    F(bool, onlyStatisticsProxy, false)                                                                                \
    F(bool, showNotificationStopAction, true)                                                                          \
    F(bool, showNotificationStats, false)                                                                              \
    F(bool, autoLaunch, false)                                                                                         \
    F(bool, silentLaunch, false)                                                                                       \
    F(bool, autoRun, false)                                                                                            \
    F(bool, openLogs, false)                                                                                           \
    F(bool, closeConnections, true)                                                                                    \
    F(RequestFeed, requestFeed, RequestFeed::live)                                                                     \
    F(QString, testUrl, QString::fromLatin1(configDefaults::kDefaultTestUrl))                                          \
    F(qint64, delayTestTimeout, 8000)                                                                                  \
    F(TabAnimation, tabAnimation, TabAnimation::fade)                                                                  \
    F(bool, floatingNavigationBar, true)                                                                               \
    F(bool, autoCheckUpdate, false)                                                                                    \
    F(std::optional<QString>, hiddenUpdate, std::nullopt)                                                              \
    F(bool, sidebarExpanded, true)                                                                                     \
    F(qint64, acceptedDisclaimerVersion, 0)                                                                            \
    F(bool, minimizeOnExit, false)                                                                                     \
    F(bool, menuBarMode, false)                                                                                        \
    F(bool, hidden, false)                                                                                             \
    F(bool, developerMode, false)                                                                                      \
    F(RestoreStrategy, restoreStrategy, RestoreStrategy::compatible)                                                   \
    F(bool, showTrayTitle, true)                                                                                       \
    F(bool, monochromeTrayIcon, true)                                                                                  \
    F(bool, checkCertificate, true, field::notWritten)                                                                 \
    F(QList<Filter>, filters, defaultFilters())                                                                        \
    F(bool, hideIp, false)                                                                                             \
    F(bool, vibration, true)                                                                                           \
    F(bool, editorLineWrap, false)                                                                                     \
    F(EditorFontSize, editorFontSize, EditorFontSize::standard)                                                        \
    F(QStringList, serviceOrder, {})                                                                                   \
    F(QStringList, disabledServices, {})                                                                               \
    F(ColumnWidths, tableColumnWidths, {})                                                                             \
    F(OrderedMap<qint64>, subscriptionNotices, {})                                                                     \
    F(OrderedSet<QString>, ownedSettings, {})                                                                          \
    F(OrderedSet<QString>, panelSetSettings, {})                                                                       \
    F(std::optional<QString>, appliedHeadersUpdate, std::nullopt)                                                      \
    F(OrderedMap<Json>, headerBackup, {})

// `checkCertificate` is never stored: every record read from JSON has the
// certificate check on.
class AppSettingProps {
    VELTRIN_RECORD(AppSettingProps, VELTRIN_APP_SETTING_PROPS_FIELDS)
public:
    // Strict: fails on a value of the wrong kind or an unknown name.
    static AppSettingProps fromJson(const Json &json);
    // Null gives the defaults; an object is salvaged with the label "app
    // settings" (a damaged value takes its default). A non-object fails.
    static AppSettingProps safeFromJson(const Json &json);
    Json toJson() const;
};

} // namespace veltrin
