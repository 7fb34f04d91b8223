/*
 * Overrides app settings with the values a profile's panel headers carry, and later gives the
 * user's values back from a backup map kept in the app settings. A changed headers marker
 * schedules one microtask, which compares it with the last applied marker and runs either the full
 * pass or only the adoption of flags already in force. The full pass edits one local copy of the
 * backup from step to step and writes it with the app settings at the end. Ownership is read once,
 * at the start of that pass.
 */
#include "veltrin/actions/profile_headers_action.h"

#include "veltrin/actions/setup_action.h"
#include "veltrin/cells/microtask.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin {

namespace {

using Backup = OrderedMap<Json>;
using Owned = OrderedSet<QString>;

// The value a setting takes: the header's while it has one (the user's put
// aside once), the user's back when it stops, the current one when owned.
template <typename T>
T pickHeaderValue(Backup &b, const Owned &owned, const QString &key, const QString &ownedKey,
                  const std::optional<T> &header, const T &current, const BackupCodec<T> &codec) {
    // Repeated passes must not save twice. With current false and header true, the first pass
    // stores false and returns true; the next sees current true but finds false saved and leaves
    // it; once the header is gone, false is returned and the entry removed.
    const Json *stored = b.find(key);
    // Decoded into a value of its own before b is reassigned, because stored comes from the map
    // being replaced. An entry the codec cannot read counts as nothing saved.
    const std::optional<T> saved = stored ? codec.decode(*stored) : std::nullopt;
    const bool isOwned = owned.contains(ownedKey);
    // Drops an unreadable entry, so a fresh one can be written, and an owned setting's entry, so
    // an old value cannot come back later.
    if (!saved || isOwned)
        b = b.removed(key);
    if (isOwned)
        return current;
    if (!header) {
        if (saved) {
            b = b.removed(key);
            return *saved;
        }
        return current;
    }
    if (!saved)
        b.set(key, codec.encode(current));
    return *header;
}

// A setting a special flag forces to `forced` while the flag is on.
bool forcedFlag(Backup &b, const Owned &owned, Owned &panelSet, const QString &ownedKey, bool forced, bool flagOn,
                bool current) {
    const QString key = backupkeys::specialPrefix + ownedKey;
    if (const Json *stored = b.find(key); stored && !stored->is_boolean())
        b = b.removed(key);
    if (owned.contains(ownedKey)) {
        // An owned flag keeps its current value and loses its backup. The panel mark goes only
        // when the flag is off.
        b = b.removed(key);
        if (!flagOn)
            panelSet = panelSet.removed(ownedKey);
        return current;
    }
    if (flagOn) {
        // The panel mark without a backup means the current value is already the forced one, so
        // the user's is taken to be the opposite: for hideIp, forced to true, false is stored.
        // Without the mark, current itself is stored.
        if (!b.contains(key))
            b.set(key, Json(panelSet.contains(ownedKey) ? !forced : current));
        panelSet = panelSet.inserted(ownedKey);
        return forced;
    }
    // Without mark or backup there is nothing to undo. With the mark alone the result is !forced,
    // so vibration, forced to false, returns as true.
    if (!panelSet.contains(ownedKey) && !b.contains(key))
        return current;
    const Json stored = b.value(key, Json());
    b = b.removed(key);
    panelSet = panelSet.removed(ownedKey);
    return stored.is_boolean() ? stored.get<bool>() : !forced;
}

// The swatch list with the header's colour in it; a colour the header added
// leaves again when the header's colour changes or goes, one the user
// already had stays.
QList<qint64> swatchesFor(Backup &b, const QList<qint64> &current, std::optional<qint64> header, bool colorOwned) {
    // The entry holds the colour the header added, not the user's list. From [1, 2] with header 3
    // the result is [1, 2, 3] and [3] is stored; header 4 then gives [1, 2, 4] and stores [4].
    // Header 2 on [1, 2] adds nothing, so no entry is kept and 2 stays later.
    const QString key = backupkeys::themeSwatches;
    QList<qint64> added;
    if (const Json *stored = b.find(key); stored && stored->is_array()) {
        for (const Json &item : *stored)
            if (item.is_number_integer())
                added.append(item.get<qint64>());
    }
    if (colorOwned) {
        b = b.removed(key);
        return current;
    }
    QList<qint64> out;
    for (qint64 color : current)
        if ((header && color == *header) || !added.contains(color))
            out.append(color);
    // Worked out before the append, after which out would contain the header's colour in every
    // case. The check of added keeps the colour marked as the header's on repeated passes, when
    // the list already holds it.
    const bool headerAdded = header && (added.contains(*header) || !out.contains(*header));
    if (header && !out.contains(*header))
        out.append(*header);
    if (headerAdded)
        b.set(key, Json::array({*header}));
    else
        b = b.removed(key);
    return out;
}

template <typename T> std::optional<T> viewItem(const std::optional<ViewRequest> &view, auto field) {
    if (!view)
        return std::nullopt;
    return field(*view);
}

template <typename Handle, typename Props>
void storeIfChanged(StateContainer &cells, const Handle &handle, Props next) {
    if (!(cells.read(handle) == next))
        cells.controller(handle)->setState(std::move(next));
}

} // namespace

void ProfileHeadersAction::setUp() {
    ref().listen(currentProfileProvider.select(
                     [](const std::optional<Profile> &profile) { return profileHeadersUpdateOf(profile); }),
                 [this](const auto &, const auto &) { applyLater(); });
    applyLater();
}

void ProfileHeadersAction::applyLater() {
    // Several calls within one task leave one effective run: after three calls numbered 1, 2 and
    // 3, the first two callbacks find a newer generation and return.
    const qint64 generation = ++applyGeneration_;
    MicrotaskQueue::current().schedule([this, alive = alive(), generation] {
        // alive is tested first, since applyGeneration_ is a member and must not be read once the
        // object is gone.
        if (!alive || applyGeneration_ != generation)
            return;
        StateContainer &cells = container();
        const std::optional<Profile> profile = cells.read(currentProfileProvider);
        const std::optional<QString> marker = profileHeadersUpdateOf(profile);
        if (marker == cells.read(appSettingProvider).appliedHeadersUpdate()) {
            adoptPanelSet(profileHeaderSettingsOf(profile));
            return;
        }
        apply(profileHeaderSettingsOf(profile));
        // Written after apply, so an exception there leaves the old marker in place and the next
        // run tries again.
        cells.controller(appSettingProvider)->update([&](const AppSettingProps &props) {
            return props.copyWith({.appliedHeadersUpdate = marker});
        });
    });
}

void ProfileHeadersAction::apply(const ProfileHeaderSettings &settings) {
    StateContainer &cells = container();
    const AppSettingProps app = cells.read(appSettingProvider);
    const Owned owned = app.ownedSettings();
    Backup b = app.headerBackup();
    const std::optional<ViewRequest> &view = settings.view;
    using namespace backupkeys;

    // Proxies screen.
    ProxiesStyleProps style = cells.read(proxiesStyleSettingProvider);
    style = style.copyWith({.type = pickHeaderValue<ProxiesType>(
                                b, owned, proxiesType, viewkeys::proxiesType,
                                viewItem<ProxiesType>(view, [](const ViewRequest &v) { return v.proxiesType(); }),
                                style.type(), enumBackupCodec<ProxiesType>())});
    style = style.copyWith({.sortType = pickHeaderValue<ProxiesSortType>(
                                b, owned, proxiesSort, viewkeys::proxiesSort,
                                viewItem<ProxiesSortType>(view, [](const ViewRequest &v) { return v.sortType(); }),
                                style.sortType(), enumBackupCodec<ProxiesSortType>())});
    style = style.copyWith({.layout = pickHeaderValue<ProxiesLayout>(
                                b, owned, proxiesLayout, viewkeys::proxiesLayout,
                                viewItem<ProxiesLayout>(view, [](const ViewRequest &v) { return v.layout(); }),
                                style.layout(), enumBackupCodec<ProxiesLayout>())});
    style = style.copyWith({.iconStyle = pickHeaderValue<ProxiesIconStyle>(
                                b, owned, proxiesIcon, viewkeys::proxiesIcon,
                                viewItem<ProxiesIconStyle>(view, [](const ViewRequest &v) { return v.iconStyle(); }),
                                style.iconStyle(), enumBackupCodec<ProxiesIconStyle>())});
    style = style.copyWith({.cardType = pickHeaderValue<ProxyCardType>(
                                b, owned, proxiesCard, viewkeys::proxiesCard,
                                viewItem<ProxyCardType>(view, [](const ViewRequest &v) { return v.cardType(); }),
                                style.cardType(), enumBackupCodec<ProxyCardType>())});
    style = style.copyWith({.hideTimeoutProxies = pickHeaderValue<bool>(
                                b, owned, proxiesHideTimeout, viewkeys::proxiesHideTimeout,
                                viewItem<bool>(view, [](const ViewRequest &v) { return v.hideTimeout(); }),
                                style.hideTimeoutProxies(), boolBackupCodec())});
    storeIfChanged(cells, proxiesStyleSettingProvider, style);

    // Theme.
    const bool colorOwned = owned.contains(viewkeys::appColor);
    ThemeProps theme = cells.read(themeSettingProvider);
    theme = theme.copyWith({.themeMode = pickHeaderValue<ThemeMode>(
                                b, owned, themeMode, viewkeys::appTheme,
                                viewItem<ThemeMode>(view, [](const ViewRequest &v) { return v.themeMode(); }),
                                theme.themeMode(), enumBackupCodec<ThemeMode>())});
    theme = theme.copyWith({.liquidGlass = pickHeaderValue<LiquidGlassMode>(
                                b, owned, themeGlass, viewkeys::appGlass,
                                viewItem<LiquidGlassMode>(view, [](const ViewRequest &v) { return v.liquidGlass(); }),
                                theme.liquidGlass(), enumBackupCodec<LiquidGlassMode>())});
    const std::optional<qint64> headerColor = view ? view->primaryColor() : std::nullopt;
    // Two optionals are nested: the outer says whether the header has a colour, the inner is the
    // setting, which may itself be empty. An empty outer one means no header, not a header that
    // clears the colour.
    theme = theme.copyWith({.primaryColor = pickHeaderValue<std::optional<qint64>>(
                                b, owned, themeColor, viewkeys::appColor,
                                headerColor ? std::optional<std::optional<qint64>>(headerColor) : std::nullopt,
                                theme.primaryColor(), colorBackupCodec())});
    theme = theme.copyWith(
        {.primaryColors = swatchesFor(b, theme.primaryColors(), colorOwned ? std::nullopt : headerColor, colorOwned)});
    theme = theme.copyWith({.colorStyle = pickHeaderValue<ColorStyle>(
                                b, owned, themeStyle, viewkeys::appColor,
                                viewItem<ColorStyle>(view, [](const ViewRequest &v) { return v.colorStyle(); }),
                                theme.colorStyle(), enumBackupCodec<ColorStyle>())});
    theme = theme.copyWith(
        {.pureBlack = pickHeaderValue<bool>(b, owned, themeBlack, viewkeys::appBlack,
                                            viewItem<bool>(view, [](const ViewRequest &v) { return v.pureBlack(); }),
                                            theme.pureBlack(), boolBackupCodec())});
    storeIfChanged(cells, themeSettingProvider, theme);

    // Shares b with the steps around it. At the end headerBackup is replaced with b, so a change
    // made to the stored backup in between does not survive.
    applyTakenAway(settings, b);

    // Application settings, read again: taking a feature away may have
    // written them.
    AppSettingProps next = cells.read(appSettingProvider);
    Owned panelSet = next.panelSetSettings();
    const BackupCodec<DashboardCards> cardsCodec = cardsBackupCodec();
    DashboardCards cards{.cards = next.dashboardWidgets(), .chosen = next.dashboardWidgetsChosen()};
    // A header list with denied widgets takes the other branch, which ignores ownership. Here an
    // earlier forced list is undone first: the saved cards become the current ones, and
    // pickHeaderValue then leaves them or puts them aside again for a header list.
    if (!settings.widgetsDenied || !settings.widgets) {
        const Json forced = b.value(appWidgetsForced, Json());
        b = b.removed(appWidgetsForced);
        if (forced.is_boolean() && forced.get<bool>()) {
            const Json saved = b.value(appWidgets, Json());
            b = b.removed(appWidgets);
            if (const auto restored = cardsCodec.decode(saved))
                cards = *restored;
        }
        const std::optional<DashboardCards> header =
            settings.widgets ? std::optional<DashboardCards>(DashboardCards{*settings.widgets, true}) : std::nullopt;
        cards =
            pickHeaderValue<DashboardCards>(b, owned, appWidgets, appkeys::dashboardWidgets, header, cards, cardsCodec);
    } else {
        // Saved only when no readable backup exists, since on a repeated pass cards already holds
        // the header's list and would overwrite the user's.
        if (!cardsCodec.decode(b.value(appWidgets, Json())))
            b.set(appWidgets, cardsCodec.encode(cards));
        // Tells a later pass to restore the saved list even when the setting is owned;
        // pickHeaderValue alone would drop the backup in that case.
        b.set(appWidgetsForced, Json(true));
        cards = DashboardCards{*settings.widgets, true};
    }
    next = next.copyWith({.dashboardWidgets = cards.cards});
    next = next.copyWith({.dashboardWidgetsChosen = cards.chosen});
    next = next.copyWith({.tabAnimation = pickHeaderValue<TabAnimation>(
                              b, owned, appTabs, viewkeys::appTabs,
                              viewItem<TabAnimation>(view, [](const ViewRequest &v) { return v.tabAnimation(); }),
                              next.tabAnimation(), enumBackupCodec<TabAnimation>())});
    next = next.copyWith({.floatingNavigationBar = pickHeaderValue<bool>(
                              b, owned, appNavbar, viewkeys::appNavbar,
                              viewItem<bool>(view, [](const ViewRequest &v) { return v.floatingNavigationBar(); }),
                              next.floatingNavigationBar(), boolBackupCodec())});

    // A switch list speaks for every word, so a missing word means off, not absent. A list with
    // just minimize turns minimizeOnExit on and the other six off, unless owned; with no list at
    // all the saved values return.
    auto flag = [&](const QString &word, const QString &ownedKey, bool current) {
        const std::optional<bool> header =
            settings.switches ? std::optional<bool>(settings.switches->contains(word)) : std::nullopt;
        return pickHeaderValue<bool>(b, owned, switchPrefix + word, ownedKey, header, current, boolBackupCodec());
    };
    next = next.copyWith(
        {.minimizeOnExit = flag(QStringLiteral("minimize"), appkeys::minimizeOnExit, next.minimizeOnExit())});
    next = next.copyWith({.autoLaunch = flag(QStringLiteral("autorun"), appkeys::autoLaunch, next.autoLaunch())});
    next = next.copyWith(
        {.silentLaunch = flag(QStringLiteral("shadowstart"), appkeys::silentLaunch, next.silentLaunch())});
    next = next.copyWith({.autoRun = flag(QStringLiteral("autostart"), appkeys::autoRun, next.autoRun())});
    next = next.copyWith(
        {.autoCheckUpdate = flag(QStringLiteral("autoupdate"), appkeys::autoCheckUpdate, next.autoCheckUpdate())});
    next = next.copyWith({.openLogs = flag(QStringLiteral("openlogs"), appkeys::openLogs, next.openLogs())});
    next = next.copyWith({.closeConnections = flag(QStringLiteral("closeconnections"), appkeys::closeConnections,
                                                   next.closeConnections())});
    next = next.copyWith(
        {.hideIp = forcedFlag(b, owned, panelSet, appkeys::hideIp, true, settings.hideIp, next.hideIp())});
    next = next.copyWith({.vibration = forcedFlag(b, owned, panelSet, appkeys::vibration, false, settings.noVibration,
                                                  next.vibration())});
    // Both forcedFlag calls must come first, because they add to and remove from panelSet.
    next = next.copyWith({.panelSetSettings = panelSet});
    next = next.copyWith({.headerBackup = b});
    storeIfChanged(cells, appSettingProvider, next);
}

void ProfileHeadersAction::applyTakenAway(const ProfileHeaderSettings &settings, Backup &b) {
    StateContainer &cells = container();
    // Only a feature that was on when forbidden is recorded. With the system proxy on, the first
    // pass stores true and turns it off; the next finds it off and keeps the record; once allowed,
    // the record is removed and the proxy turned on. One that was off leaves no record and stays
    // off.
    auto takeAway = [&](const QString &key, const std::function<void()> &giveBack, bool on, bool takenAway,
                        const std::function<void()> &take) {
        if (!takenAway) {
            const Json removed = b.value(key, Json());
            b = b.removed(key);
            if (removed.is_boolean() && removed.get<bool>())
                giveBack();
        } else if (on) {
            b.set(key, Json(true));
            take();
        }
    };
    auto setMode = [this](Mode mode) { container().controller(setupActionProvider)->changeMode(mode); };
    auto mode = [&] { return cells.read(patchClashConfigProvider).mode(); };
    takeAway(
        backupkeys::noGlobal,
        [&] {
            // Global returns only if the mode is still rule, the one set when it was taken away;
            // another mode chosen meanwhile is kept, and the record is gone either way.
            if (mode() == Mode::rule)
                setMode(Mode::global);
        },
        mode() == Mode::global, !settings.globalModeAllowed, [&] { setMode(Mode::rule); });

    auto setNetwork = [&](bool on) {
        storeIfChanged(cells, networkSettingProvider, cells.read(networkSettingProvider).copyWith({.systemProxy = on}));
    };
    // The network and VPN proxies follow the same permission but have separate records, so one
    // that was on returns without switching on the other.
    takeAway(
        backupkeys::onlyTunSystem, [&] { setNetwork(true); }, cells.read(networkSettingProvider).systemProxy(),
        !settings.systemProxyAllowed, [&] { setNetwork(false); });

    auto setVpn = [&](bool on) {
        storeIfChanged(cells, vpnSettingProvider, cells.read(vpnSettingProvider).copyWith({.systemProxy = on}));
    };
    takeAway(
        backupkeys::onlyTunVpn, [&] { setVpn(true); }, cells.read(vpnSettingProvider).systemProxy(),
        !settings.systemProxyAllowed, [&] { setVpn(false); });
}

// Marks flags that already hold the forced value, as the full pass is skipped for an unchanged
// marker. With the mark in place, forcedFlag can return the opposite value when the flag ends.
void ProfileHeadersAction::adoptPanelSet(const ProfileHeaderSettings &settings) {
    StateContainer &cells = container();
    const AppSettingProps app = cells.read(appSettingProvider);
    QStringList adopt;
    if (settings.hideIp && app.hideIp())
        adopt.append(appkeys::hideIp);
    if (settings.noVibration && !app.vibration())
        adopt.append(appkeys::vibration);
    adopt.removeIf([&](const QString &key) { return app.ownedSettings().contains(key); });
    const bool cardsMatch =
        !app.dashboardWidgetsChosen() && settings.widgets && app.dashboardWidgets() == *settings.widgets;
    // An empty adopt list gives true, so with no flag to adopt and no matching cards the settings
    // are not written.
    const bool allHeld = std::all_of(adopt.cbegin(), adopt.cend(),
                                     [&](const QString &key) { return app.panelSetSettings().contains(key); });
    if (allHeld && !cardsMatch)
        return;
    Owned panelSet = app.panelSetSettings();
    for (const QString &key : adopt)
        panelSet = panelSet.inserted(key);
    storeIfChanged(cells, appSettingProvider,
                   app.copyWith({.dashboardWidgetsChosen = app.dashboardWidgetsChosen() || cardsMatch})
                       .copyWith({.panelSetSettings = panelSet}));
}

void ProfileHeadersAction::forgetTakenMode() {
    const AppSettingProps app = container().read(appSettingProvider);
    // Without the noGlobal record takeAway has nothing to give back, so allowing the global mode
    // again leaves the mode alone.
    if (!app.headerBackup().contains(backupkeys::noGlobal))
        return;
    container()
        .controller(appSettingProvider)
        ->setState(app.copyWith({.headerBackup = app.headerBackup().removed(backupkeys::noGlobal)}));
}

} // namespace veltrin
