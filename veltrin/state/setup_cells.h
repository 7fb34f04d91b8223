#pragma once

// setupState(profileId): everything one profile's running configuration
// depends on besides the user's settings. Asynchronous: it watches the
// profile, the override sections of the user's patch and the labels of
// provider profiles, then reads the database once per computation (only
// what the profile's type and mode need, one read after another). A newer
// computation supersedes an older one still running; a failed read fails
// the computation and reaches the reader (the setup action). Database row
// changes do not recompute it: the actions that change rows ask for an
// apply themselves.

#include "veltrin/cells/cells.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/setup_state.h"

namespace veltrin {

extern const CellFamily<std::optional<qint64>, AsyncCell<SetupState>> setupStateProvider;

// The overrides a profile of `type` (with its own `overrides`, when it
// exists) is built with, from the user's patch: a custom profile's own
// sections with the application's TUN override laid under them; any other
// profile's made from the patch (DNS keys cut to the application DNS keys).
ProfileOverrides setupOverridesOf(ProfileType type, const std::optional<ProfileOverrides> &own,
                                  const PatchClashConfig &patch);

} // namespace veltrin
