/*
 * Implements the two setup records, the state used when no profile is chosen and the choice
 * between two match targets.
 */
#include "veltrin/profiles/setup_state.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(SetupState, VELTRIN_SETUP_STATE_FIELDS)
VELTRIN_RECORD_IMPL(MakeRealProfileState, VELTRIN_MAKE_REAL_PROFILE_STATE_FIELDS)

SetupState SetupState::none(const ProfileOverrides &overrides) {
    // Everything but `overrides` is fixed, so two such states differ only when their overrides do.
    return SetupState({.profileId = std::nullopt,
                       .profileLastUpdateDate = std::nullopt,
                       .profileType = ProfileType::file,
                       .extendType = ExtendType::standard,
                       .rules = {},
                       .proxyGroups = {},
                       .addedRules = {},
                       .script = std::nullopt,
                       .overrides = overrides,
                       .clashProviders = {},
                       .profileProviders = {},
                       .appProxies = {},
                       .proxyDialers = {},
                       .matchTarget = std::nullopt,
                       .proxyChains = {}});
}

std::optional<QString> effectiveMatchTarget(const std::optional<QString> &profileTarget,
                                            const std::optional<QString> &baseTarget) {
    if (profileTarget) {
        const QString trimmed = profileTarget->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    // The base's target is passed on untrimmed. A profile target of " Proxy " gives "Proxy", while
    // a blank one lands here just like a missing one.
    return baseTarget;
}

} // namespace veltrin
