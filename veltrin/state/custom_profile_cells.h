#pragma once

// The names a custom profile can refer to, gathered from the database lists
// into one CustomProfileData per profile, and the editor's questions on
// single names (a usable rule target, an existing proxy or rule provider).
// Also the core's verdicts on the custom proxies' definitions, asked once
// per definition and kept while anything watches them. All cells are
// dropped when unwatched. The proxy list the configuration build hands to
// the core is `appProxiesPayload` (veltrin/profiles/custom_checks.h).

#include "veltrin/cells/cells.h"
#include "veltrin/common/json_fwd.h"
#include "veltrin/config/custom_proxy.h"
#include "veltrin/enum/enums.h"
#include "veltrin/profiles/custom_profile.h"

#include <QHash>
#include <memory>
#include <optional>

namespace veltrin {

// The argument of the validity cells: a profile and a name (or none).
struct ProfileNameKey {
    qint64 profileId = 0;
    std::optional<QString> name;

    bool operator==(const ProfileNameKey &) const = default;
    // "3, HK" (the member's name in the family)
    QString toString() const;
};
size_t qHash(const ProfileNameKey &key, size_t seed = 0) noexcept;

// Nothing until the profile's groups, the custom proxies and the profile's
// dialer links have loaded and the rule providers have loaded once.
extern const CellFamily<qint64, Cell<std::optional<CustomProfileData>>> customProfileDataProvider;
// Rule providers: the labels of the stored rule providers. Proxy providers:
// the labels of the profiles that are not custom.
extern const CellFamily<ProviderKind, Cell<OrderedSet<QString>>> appProviderNamesProvider;

// True while the profile's data is not loaded. A target is valid when it is
// a rule target without a comma (a missing name is not).
extern const CellFamily<ProfileNameKey, Cell<bool>> customProfileTargetIsValidProvider;
extern const CellFamily<ProfileNameKey, Cell<bool>> customProfileProxyProviderIsValidProvider;
extern const CellFamily<ProfileNameKey, Cell<bool>> customProfileRuleProviderIsValidProvider;

// The core's verdict on proxy definitions: the empty text for an accepted
// definition, else the core's reason. Definitions are compared by content
// (map keys in any order). Entries are only added.
class ProxyVerdicts {
public:
    ProxyVerdicts();
    ~ProxyVerdicts();
    ProxyVerdicts(const ProxyVerdicts &) = delete;
    ProxyVerdicts &operator=(const ProxyVerdicts &) = delete;

    const QString *find(const Json &definition) const;
    void add(const Json &definition, const QString &verdict);
    qsizetype size() const;

private:
    struct Table;
    std::unique_ptr<Table> table_;
};

// One cache while watched (in practice while customProxyCoreErrors lives).
extern const Cell<std::shared_ptr<ProxyVerdicts>> customProxyVerdictsProvider;

// Custom proxy id -> the core's reason for rejecting its definition. Only
// definitions without a verdict are sent, in one validateProxies call per
// run; a failed call is not retried (the cell keeps its last map).
using ProxyCoreErrors = QHash<qint64, QString>;
extern const AsyncCell<ProxyCoreErrors> customProxyCoreErrorsProvider;

// The record customProfileData builds from the loaded lists.
CustomProfileData customProfileDataOf(const QList<ProxyGroup> &groups, const QList<CustomProxy> &proxies,
                                      const KeyedMap<qint64, QString> &dialerLinks,
                                      const OrderedSet<QString> &proxyProviders,
                                      const OrderedSet<QString> &ruleProviders);

} // namespace veltrin
