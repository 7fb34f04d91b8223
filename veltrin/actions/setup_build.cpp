// The configuration build of the setup action: the effective patch, the
// choice between the core's prepared base with an overlay and a full merge,
// the providers injected into custom profiles and the preview text.

#include "veltrin/actions/setup_action.h"
#include "veltrin/actions/setup_neighbours.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/files/script_evaluation.h"
#include "veltrin/profiles/references.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/setup_cells.h"
#include "veltrin/state/system_cells.h"
#include "veltrin/workers/real_profile.h"
#include "veltrin/workers/worker_tasks.h"

namespace veltrin {

namespace {

// The proxy-provider and rule-set names the groups and rules to merge use.
struct UsedProviderNames {
    OrderedSet<QString> proxyProviders;
    OrderedSet<QString> ruleSets;
};

// A name that matches no provider is kept here and simply finds no definition later.
UsedProviderNames usedProviderNames(const SetupState &state, const QList<ProxyGroup> &groups,
                                    const QList<Rule> &rules) {
    UsedProviderNames used;
    for (const ProxyGroup &group : groups)
        for (const QString &name : group.use().value_or(QStringList()))
            used.proxyProviders = used.proxyProviders.inserted(name);
    for (const Rule &rule : rules)
        for (const QString &name : ruleSets(rule))
            used.ruleSets = used.ruleSets.inserted(name);
    // Overrides count only for a custom profile. getProfile passes empty groups and rules for the
    // other kinds, so their result is empty and nothing is injected.
    if (state.isCustom())
        for (const QString &name : ruleSets(state.overrides()))
            used.ruleSets = used.ruleSets.inserted(name);
    return used;
}

ConfigCounts operator+(const ConfigCounts &a, const ConfigCounts &b) {
    return ConfigCounts{a.groups + b.groups, a.proxies + b.proxies, a.rules + b.rules};
}

} // namespace

// Narrows a copy of the settings for the core, so the given patch keeps the user's choice. With
// TUN enabled but its authorization at any state other than authorized, the result has TUN off.
PatchClashConfig SetupAction::effectivePatchConfig(const PatchClashConfig &patch) {
    StateContainer &cells = container();
    // Safe mode returns before the other rules: TUN is off whatever its authorization, and the
    // ports stay as the patch has them.
    if (cells.read(safeModeProvider))
        return patch.copyWith({.tun = patch.tun().copyWith({.enable = false}), .externalController = QString()});
    const bool tun =
        patch.tun().enable() && cells.read(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
    PatchClashConfig effective = patch.copyWith({.tun = patch.tun().copyWith({.enable = tun})});
    if (cells.read(androidSecureProvider))
        effective = effective.copyWith({.mixedPort = 0, .socksPort = 0, .port = 0, .redirPort = 0, .tproxyPort = 0});
    return effective;
}

// Works in a fixed order: pick the source, evaluate the script, restore number texts, resolve
// providers, merge. The arguments are taken by value because the coroutine still needs them after
// suspending, when a caller's reference could be gone. Without a profile id the build is empty and
// the core is not asked.
QCoro::Task<SetupBuild> SetupAction::getProfile(PatchClashConfig patch, SetupState state) {
    if (!state.profileId())
        co_return SetupBuild{};
    const qint64 profileId = *state.profileId();
    StateContainer &cells = container();
    const QString userAgent = globalState().ua();
    const NetworkProps network = cells.read(networkSettingProvider);
    const bool custom = state.isCustom();

    // Stays unset when the file gives no content or an empty text; the profile then counts as
    // having no script and may still use the prepared base.
    std::optional<QString> script;
    if (!custom && state.extendType() == ExtendType::script && state.script()) {
        auto reading = readTextFileTask(state.script()->path());
        const std::optional<QString> content = co_await std::move(reading);
        if (content && !content->isEmpty())
            script = content;
    }

    // Custom profiles, scripts and proxy chains rule out the prepared base. Without them the core
    // may still return none, and the build then falls back to the core's configuration and a full
    // merge.
    const bool full = custom || script || !state.proxyChains().isEmpty();
    std::optional<ProfileBaseAt> base;
    if (!full) {
        auto preparing = coreFacade().getProfileBase(profileId);
        base = co_await std::move(preparing);
    }

    Json rawConfig;
    if (custom) {
        rawConfig = customProxiesConfig(state);
    } else if (base) {
        rawConfig = base->base.config();
    } else {
        auto reading = coreFacade().getConfig(profileId);
        rawConfig = co_await std::move(reading);
    }
    const QList<ProxyGroup> groups = custom ? state.proxyGroups() : QList<ProxyGroup>{};
    const QList<Rule> rules = custom ? state.rules() : QList<Rule>{};

    if (script) {
        auto evaluating = handleEvaluate(*script, rawConfig);
        rawConfig = co_await std::move(evaluating);
    }
    // A custom profile's raw configuration comes from the setup's own proxies, not from the
    // profile file, so it has no number texts to take from that file.
    if (!custom) {
        // After the script: what it changed is the program's value and keeps it.
        auto restoring = profileNumberTextsTask(std::move(rawConfig), appPath().getProfilePath(profileId));
        rawConfig = co_await std::move(restoring);
    }

    auto resolving = resolveInjectedProviders(state, groups, rules);
    const InjectedProviders injected = co_await std::move(resolving);

    // A target that is empty after trimming counts as none, so the base's own target can take its
    // place in the merge.
    std::optional<QString> ownTarget;
    if (state.matchTarget()) {
        const QString trimmed = trimBlanks(*state.matchTarget());
        if (!trimmed.isEmpty())
            ownTarget = trimmed;
    }
    // The merge falls back to the base's last match target, but ownTarget stays unset: the
    // SetupBase and the digest carry only a target the setup itself names.
    std::optional<QString> mergeTarget = ownTarget;
    if (!mergeTarget && base)
        mergeTarget = lastMatchTarget(base->base.matchRules());

    const QStringList credentials = network.authentication().credentials();
    MakeRealProfileState request({.profilesPath = appPath().profilesPath(),
                                  .profileId = profileId,
                                  .rawConfig = rawConfig,
                                  .realPatchConfig = patch,
                                  .overrides = state.overrides(),
                                  .bypassPrivateRoute = network.bypassPrivateRoute(),
                                  .keepEmptyDnsOverrides = !custom,
                                  .appendSystemDns = network.appendSystemDns(),
                                  .proxyGroups = groups,
                                  .rules = rules,
                                  .addedRules = state.addedRules(),
                                  .defaultUA = userAgent,
                                  .authentication = credentials,
                                  .injectedProxyProviders = injected.proxies,
                                  .injectedRuleProviders = injected.rules,
                                  .matchTarget = mergeTarget,
                                  .safeMode = cells.read(safeModeProvider),
                                  .proxyChains = state.proxyChains()});
    auto merging = makeRealProfileTask(std::move(request));
    const RealProfile merged = co_await std::move(merging);
    const QString yaml = QString::fromStdString(merged.yaml);
    if (!base)
        co_return SetupBuild{.base = std::nullopt, .counts = merged.counts, .md5 = merged.md5, .yaml = yaml};

    const ProfileBase &prepared = base->base;
    // The overlay's counts are added to those of the base: 3 groups, 40 proxies and 100 rules in
    // the base with 1, 0 and 5 in the overlay give 4, 40 and 105.
    const ConfigCounts baseCounts{prepared.proxyGroups(), prepared.proxies(), prepared.rules()};
    SetupBuild build;
    build.base = SetupBase({.path = base->path, .overlay = yaml, .matchTarget = ownTarget});
    build.counts = baseCounts + merged.counts;
    // Covers the overlay, the base and the own target, so a change in one of them gives another
    // digest and the run is not skipped as already applied. The base's path is left out: the same
    // content at another path keeps its digest.
    build.md5 = toMd5(merged.md5 + prepared.digest() + ownTarget.value_or(QString()));
    build.yaml = yaml;
    co_return build;
}

// Defines only names in use: profiles become file providers, then rule providers are prepared one
// after another. With no names in use it returns before looking at either.
QCoro::Task<InjectedProviders> SetupAction::resolveInjectedProviders(SetupState state, QList<ProxyGroup> groups,
                                                                     QList<Rule> rules) {
    const UsedProviderNames used = usedProviderNames(state, groups, rules);
    InjectedProviders injected;
    if (used.proxyProviders.isEmpty() && used.ruleSets.isEmpty())
        co_return injected;

    const ProxyProviderOptionsMap &options = state.overrides().proxyProviders();
    const OrderedMap<qint64> &profileProviders = state.profileProviders();
    for (const QString &name : profileProviders.keys()) {
        if (!used.proxyProviders.contains(name))
            continue;
        Json definition = Json::object();
        definition["type"] = "file";
        definition["path"] = appPath().getProfilePath(profileProviders.value(name)).toStdString();
        // Copied after type and path, so an option with one of those keys replaces the value set
        // above.
        if (options.contains(name)) {
            const Json extra = options.value(name).definition();
            for (auto it = extra.begin(); it != extra.end(); ++it)
                definition[it.key()] = it.value();
        }
        injected.proxies = injected.proxies.inserted(name, definition);
    }
    for (const ClashProvider &provider : state.clashProviders()) {
        if (!used.ruleSets.contains(provider.label()))
            continue;
        auto preparing = prepareRuleProvider(provider);
        const ClashProvider prepared = co_await std::move(preparing);
        injected.rules = injected.rules.inserted(prepared.label(), prepared.definition(prepared.corePath()));
    }
    co_return injected;
}

// Loads the setup by id, so the profile need not be the current one. An exception from loading,
// building or joining becomes a notification and the empty text.
QCoro::Task<QString> SetupAction::getProfileWithId(qint64 profileId) {
    StateContainer &cells = container();
    try {
        auto reading = cells.future(setupStateProvider(profileId));
        const SetupState state = co_await std::move(reading);
        auto building = getProfile(cells.read(patchClashConfigProvider), state);
        const SetupBuild build = co_await std::move(building);
        // With a base, build.yaml is only the overlay, so the core has to join the two; a full
        // merge already has the complete text.
        if (!build.base)
            co_return build.yaml;
        auto joining = coreFacade().buildProfile(*build.base);
        const QString text = co_await std::move(joining);
        co_return text;
    } catch (...) {
        dialogs().showNotifier(GlobalState::failureMessage(std::current_exception()), MessageLevel::error);
    }
    co_return QString();
}

} // namespace veltrin
