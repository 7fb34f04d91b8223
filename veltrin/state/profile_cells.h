#pragma once

// The current profile and what the setup and the screens derive from the
// profile list and the settings: the profile of an id, the list with the
// current id, offers and announcement, the labels of provider profiles,
// extension mode, available modes, and the two change signals of a running
// configuration (setupPatch: a rebuild is needed; updateParams: a hot
// update is). All are dropped when unwatched; inputs that are part of a
// larger record are watched as selections.

#include "veltrin/cells/cells.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/config/update_params.h"
#include "veltrin/profiles/panel_offers.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/viewdata/view_states.h"

#include <optional>

namespace veltrin {

#define VELTRIN_SETUP_PATCH_FIELDS(F, R)                                                                               \
    F(bool, appendSystemDns, false)                                                                                    \
    F(bool, bypassPrivateRoute, false)                                                                                 \
    F(PatchClashConfig, patchConfig, {})

// What a change of asks for a rebuild and apply: the setup-only copy of the
// user's patch and two network switches.
class SetupPatch {
    VELTRIN_RECORD(SetupPatch, VELTRIN_SETUP_PATCH_FIELDS)
};

extern const Cell<std::optional<Profile>> currentProfileProvider;
extern const CellFamily<std::optional<qint64>, Cell<std::optional<Profile>>> profileProvider;
extern const Cell<ProfilesState> profilesStateProvider;
// The purchase offers to show now; recomputes itself one second after the
// next time the visible offers change.
extern const Cell<QList<ProfileOffer>> profileOffersProvider;
// Label -> id of every non-custom profile, a later label replacing an
// earlier one.
extern const Cell<OrderedMap<qint64>> profileProvidersProvider;
extern const CellFamily<std::optional<qint64>, Cell<ExtendType>> extendTypeProvider;
// rule, global, direct; global left out when the provider forbids it.
extern const Cell<QList<Mode>> availableModesProvider;
extern const Cell<std::optional<QString>> announcementProvider;
extern const Cell<SetupPatch> setupPatchProvider;
extern const Cell<UpdateParams> updateParamsProvider;

// Label -> id, as profileProviders computes it from a list.
OrderedMap<qint64> profileProvidersOf(const QList<Profile> &profiles);

} // namespace veltrin
