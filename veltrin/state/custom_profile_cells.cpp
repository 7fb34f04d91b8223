/*
 * Joins the separately loaded database lists into one record per profile, from which the validity
 * cells each select a single yes or no. A second path collects the core's verdicts on proxy
 * definitions in a shared cache and derives the map of errors by proxy id from it. Both paths use
 * `select`, so a cell recomputes when the part it needs changes, not at every change of the
 * source. Until the lists are loaded the record is absent, which the validity cells count as
 * valid.
 */
#include "veltrin/state/custom_profile_cells.h"

#include "veltrin/common/json.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/profile_cells.h"

#include <unordered_map>

namespace veltrin {

namespace {

// Keeps "not loaded" (nullopt) apart from "loaded and empty", which `customProfileDataProvider`
// relies on to decide whether it can build a record.
template <typename L> std::optional<L> loadedList(const AsyncValue<L> &state) { return state.valueOrNull(); }

// Keeps the first place of each name: HK, JP, HK gives HK, JP.
OrderedSet<QString> uniqueNames(const QStringList &names) {
    QStringList out;
    QSet<QString> seen;
    for (const QString &name : names) {
        if (!seen.contains(name)) {
            seen.insert(name);
            out.append(name);
        }
    }
    return OrderedSet<QString>(out);
}

// A validity cell: true while the data is not loaded, else `judge`.
CellFamily<ProfileNameKey, Cell<bool>>
validityFamily(const QString &name,
               std::function<bool(const CustomProfileData &, const std::optional<QString> &)> judge) {
    // The lambdas capture `judge` and `target` by value, as they run after this function and its
    // arguments are gone. Selecting the verdict itself means an edit elsewhere in the profile that
    // leaves the answer the same does not disturb the watchers.
    return cellFamily<bool, ProfileNameKey>(name, [judge](CellRef ref, const ProfileNameKey &key) {
        const std::optional<QString> target = key.name;
        return ref.watch(customProfileDataProvider(key.profileId)
                             .select([judge, target](const std::optional<CustomProfileData> &data) {
                                 return !data || judge(*data, target);
                             }));
    });
}

} // namespace

QString ProfileNameKey::toString() const {
    return QString::number(profileId) + QStringLiteral(", ") + (name ? *name : QStringLiteral("null"));
}

size_t qHash(const ProfileNameKey &key, size_t seed) noexcept {
    // Whether a name is present is hashed on its own, because a missing name and an empty one both
    // give an empty string in the last argument, though `==` tells them apart.
    return qHashMulti(seed, key.profileId, key.name.has_value(), key.name.value_or(QString()));
}

CustomProfileData customProfileDataOf(const QList<ProxyGroup> &groups, const QList<CustomProxy> &proxies,
                                      const KeyedMap<qint64, QString> &dialerLinks,
                                      const OrderedSet<QString> &proxyProviders,
                                      const OrderedSet<QString> &ruleProviders) {
    // Links are keyed by proxy id but the record wants them by name, so this index lets the loop
    // below translate them in one pass. A link whose id matches no proxy is dropped.
    QHash<qint64, QString> targetById;
    for (const auto &[id, target] : dialerLinks)
        targetById.insert(id, target);
    QStringList names;
    names.reserve(proxies.size());
    // Name -> target; a later proxy of a name replaces the target in place.
    QList<std::pair<QString, QString>> dialers;
    // Position of each name in `dialers`, so a repeated name is overwritten without a search. With
    // proxies 1 "A", 2 "B", 3 "A" and links 1 to X and 3 to Y, the result is the single pair A, Y,
    // while `names` becomes A, B.
    QHash<QString, qsizetype> dialerAt;
    for (const CustomProxy &proxy : proxies) {
        const QString name = proxy.name();
        names.append(name);
        const auto target = targetById.constFind(proxy.id());
        if (target == targetById.constEnd())
            continue;
        const auto at = dialerAt.constFind(name);
        if (at != dialerAt.constEnd()) {
            dialers[*at].second = *target;
        } else {
            dialerAt.insert(name, dialers.size());
            dialers.append({name, *target});
        }
    }
    return CustomProfileData({.proxyGroups = groups,
                              .proxyProviders = proxyProviders,
                              .ruleProviders = ruleProviders,
                              .ruleTargets = CustomProfileData::ruleTargetsOf(groups),
                              .proxies = uniqueNames(names),
                              .dialers = OrderedMap<QString>(dialers)});
}

const CellFamily<qint64, Cell<std::optional<CustomProfileData>>> customProfileDataProvider =
    cellFamily<std::optional<CustomProfileData>, qint64>(
        QStringLiteral("customProfileData"), [](CellRef ref, const qint64 &profileId) {
            // Each list is watched as its loaded value, so a list equal
            // element by element to the last one recomputes nothing.
            const auto groups = ref.watch(proxyGroupsProvider(profileId).select(&loadedList<QList<ProxyGroup>>));
            // The proxies are one list for all profiles, unlike the groups and links, so a change
            // here reaches the record of each watched profile.
            const auto proxies = ref.watch(customProxiesProvider.select(&loadedList<QList<CustomProxy>>));
            const auto links = ref.watch(proxyDialersProvider(profileId).select(&loadedList<DialerLinks>));
            // Only the fact of loading is watched here. `appProviderNamesProvider` gives an empty
            // set both before loading and when no rule provider is stored, so it can't tell the
            // two apart.
            const bool ruleProvidersLoaded = ref.watch(clashProvidersProvider.select(
                [](const AsyncValue<QList<ClashProvider>> &state) { return state.hasValue(); }));
            const OrderedSet<QString> proxyProviders = ref.watch(appProviderNamesProvider(ProviderKind::proxy));
            const OrderedSet<QString> ruleProviders = ref.watch(appProviderNamesProvider(ProviderKind::rule));
            // Tested after all the watches, so each source is registered as a dependency even
            // while another is missing, and its arrival runs this again.
            if (!groups || !proxies || !links || !ruleProvidersLoaded)
                return std::optional<CustomProfileData>();
            return std::optional<CustomProfileData>(
                customProfileDataOf(*groups, *proxies, *links, proxyProviders, ruleProviders));
        });

const CellFamily<ProviderKind, Cell<OrderedSet<QString>>> appProviderNamesProvider =
    cellFamily<OrderedSet<QString>, ProviderKind>(
        QStringLiteral("appProviderNames"), [](CellRef ref, const ProviderKind &kind) {
            if (kind == ProviderKind::rule) {
                // The names are reduced inside `select`, so a change to a provider that leaves the
                // labels alone does not count as a new value.
                return ref.watch(clashProvidersProvider.select([](const AsyncValue<QList<ClashProvider>> &state) {
                    QStringList labels;
                    if (state.hasValue()) {
                        for (const ClashProvider &provider : state.value())
                            labels.append(provider.label());
                    }
                    return uniqueNames(labels);
                }));
            }
            return ref.watch(profileProvidersProvider.select(
                [](const OrderedMap<qint64> &providers) { return uniqueNames(providers.keys()); }));
        });

const CellFamily<ProfileNameKey, Cell<bool>> customProfileTargetIsValidProvider =
    validityFamily(QStringLiteral("customProfileTargetIsValid"),
                   [](const CustomProfileData &data, const std::optional<QString> &name) {
                       // `name` is tested first because the later parts dereference it. A target
                       // such as "HK,1" fails even when a group has that name.
                       return name && data.isRuleTarget(*name) && !name->contains(u',');
                   });

const CellFamily<ProfileNameKey, Cell<bool>> customProfileProxyProviderIsValidProvider =
    validityFamily(QStringLiteral("customProfileProxyProviderIsValid"),
                   [](const CustomProfileData &data, const std::optional<QString> &name) {
                       return name && data.proxyProviders().contains(*name);
                   });

const CellFamily<ProfileNameKey, Cell<bool>> customProfileRuleProviderIsValidProvider =
    validityFamily(QStringLiteral("customProfileRuleProviderIsValid"),
                   [](const CustomProfileData &data, const std::optional<QString> &name) {
                       return name && data.ruleProviders().contains(*name);
                   });

// ------------------------------------------------------------- verdicts

struct ProxyVerdicts::Table {
    // Hash and equality must agree: two definitions that `jsonEquals` calls equal need the same
    // `jsonHash`, or the lookup would miss a stored verdict.
    struct Hash {
        size_t operator()(const Json &value) const { return jsonHash(value); }
    };
    struct Equal {
        bool operator()(const Json &a, const Json &b) const { return jsonEquals(a, b); }
    };
    std::unordered_map<Json, QString, Hash, Equal> verdicts;
};

ProxyVerdicts::ProxyVerdicts() : table_(std::make_unique<Table>()) {}
// Defined here, where `Table` is complete, because `unique_ptr` needs the full type to delete it.
ProxyVerdicts::~ProxyVerdicts() = default;

// Null means not judged yet, while a pointer to an empty text means accepted. The pointer leads
// into the table: it survives later insertions, but `add` for an equal definition changes the text
// behind it, and it must not outlive this object.
const QString *ProxyVerdicts::find(const Json &definition) const {
    const auto it = table_->verdicts.find(definition);
    return it == table_->verdicts.end() ? nullptr : &it->second;
}

void ProxyVerdicts::add(const Json &definition, const QString &verdict) {
    table_->verdicts.insert_or_assign(definition, verdict);
}

qsizetype ProxyVerdicts::size() const { return qsizetype(table_->verdicts.size()); }

const Cell<std::shared_ptr<ProxyVerdicts>> customProxyVerdictsProvider = cell<std::shared_ptr<ProxyVerdicts>>(
    QStringLiteral("customProxyVerdicts"), [](CellRef) { return std::make_shared<ProxyVerdicts>(); });

namespace {

// Works in two steps: fill the cache with missing verdicts, then build the result from the cache
// alone. With definitions D1, D2, D3 and D1 already accepted, D2 and D3 are sent; the answers ""
// and "bad port" put only the third proxy's id in the result.
QCoro::Task<ProxyCoreErrors> computeProxyCoreErrors(CellRef ref) {
    const QList<CustomProxy> proxies =
        ref.watch(customProxiesProvider.select([](const AsyncValue<QList<CustomProxy>> &state) {
            return state.valueOrNull().value_or(QList<CustomProxy>());
        }));
    // Watched before the early return, so the cache stays in use while the list is empty. The
    // shared pointer also keeps it alive across the `co_await` below.
    const std::shared_ptr<ProxyVerdicts> verdicts = ref.watch(customProxyVerdictsProvider);
    if (proxies.isEmpty())
        co_return ProxyCoreErrors();
    QList<Json> unjudged;
    for (const CustomProxy &proxy : proxies) {
        if (!verdicts->find(proxy.definition()))
            unjudged.append(proxy.definition());
    }
    if (!unjudged.isEmpty()) {
        CoreController *core = ref.read(coreHandlerProvider);
        QCoro::Task<QStringList> call = core->validateProxies(unjudged);
        // Answers belong to definitions by position, so the order of `unjudged` must not change
        // during the call. If the call throws, nothing is stored and the next run asks again.
        const QStringList answers = co_await call;
        // The answers are stored even when this run has been superseded.
        for (qsizetype i = 0; i < unjudged.size() && i < answers.size(); ++i)
            verdicts->add(unjudged[i], answers[i]);
    }
    ProxyCoreErrors errors;
    for (const CustomProxy &proxy : proxies) {
        // A definition that got no answer has no verdict here: it is not reported as an error, and
        // a later run sends it again.
        const QString *verdict = verdicts->find(proxy.definition());
        if (verdict && !verdict->isEmpty())
            errors.insert(proxy.id(), *verdict);
    }
    co_return errors;
}

} // namespace

const AsyncCell<ProxyCoreErrors> customProxyCoreErrorsProvider =
    asyncCell<ProxyCoreErrors>(QStringLiteral("customProxyCoreErrors"),
                               [](CellRef ref) { return computeProxyCoreErrors(ref); }, {.retry = noRetry()});

} // namespace veltrin
