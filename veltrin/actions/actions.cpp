// The action handles, defined once.

#include "veltrin/actions/actions.h"

namespace veltrin {

// The extern declaration in the included header gives this const external linkage; without it the
// object would be local to this source and code using the handle would fail to link.
const NotifierCell<BackupAction> backupActionProvider = actionCell<BackupAction>(QStringLiteral("backupAction"));
const NotifierCell<ClashProvidersAction> clashProvidersActionProvider =
    actionCell<ClashProvidersAction>(QStringLiteral("clashProvidersAction"));
const NotifierCell<CommonAction> commonActionProvider = actionCell<CommonAction>(QStringLiteral("commonAction"));
const NotifierCell<CoreAction> coreActionProvider = actionCell<CoreAction>(QStringLiteral("coreAction"));
const NotifierCell<GeoResourceAction> geoResourceActionProvider =
    actionCell<GeoResourceAction>(QStringLiteral("geoResourceAction"));
// The compiler checks that the action type matches on both sides, but not the name string, so a
// wrong name still compiles.
const NotifierCell<IconSetsAction> iconSetsActionProvider =
    actionCell<IconSetsAction>(QStringLiteral("iconSetsAction"));
const NotifierCell<ManagedSettingsAction> managedSettingsActionProvider =
    actionCell<ManagedSettingsAction>(QStringLiteral("managedSettingsAction"));
const NotifierCell<ProfileHeadersAction> profileHeadersActionProvider =
    actionCell<ProfileHeadersAction>(QStringLiteral("profileHeadersAction"));
const NotifierCell<ProfileSettingsAction> profileSettingsActionProvider =
    actionCell<ProfileSettingsAction>(QStringLiteral("profileSettingsAction"));
const NotifierCell<ProfilesAction> profilesActionProvider =
    actionCell<ProfilesAction>(QStringLiteral("profilesAction"));
// The order of these lines does not decide the order of set-up: an action is created only when a
// container first reads its handle.
const NotifierCell<ProxiesAction> proxiesActionProvider = actionCell<ProxiesAction>(QStringLiteral("proxiesAction"));
const NotifierCell<ResourcesAction> resourcesActionProvider =
    actionCell<ResourcesAction>(QStringLiteral("resourcesAction"));
const NotifierCell<ScriptsAction> scriptsActionProvider = actionCell<ScriptsAction>(QStringLiteral("scriptsAction"));
const NotifierCell<SetupAction> setupActionProvider = actionCell<SetupAction>(QStringLiteral("setupAction"));
const NotifierCell<StoreAction> storeActionProvider = actionCell<StoreAction>(QStringLiteral("storeAction"));
const NotifierCell<SystemAction> systemActionProvider = actionCell<SystemAction>(QStringLiteral("systemAction"));
const NotifierCell<ThemeAction> themeActionProvider = actionCell<ThemeAction>(QStringLiteral("themeAction"));
// The handles are built during static initialisation, in line order. The order between sources is
// unspecified, so a static initialiser elsewhere must not read one.
const NotifierCell<UpdatingAction> updatingActionProvider =
    actionCell<UpdatingAction>(QStringLiteral("updatingAction"));

} // namespace veltrin
