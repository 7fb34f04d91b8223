#pragma once

// Proxy and rule providers.
//
// For now the part the profile actions need: whether the current custom
// profile uses a provider (so that a refreshed subscription or rule set is
// applied again) and which profiles use one.

#include "veltrin/enum/enums.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/providers/actions/action.h"

#include <QSet>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class ClashProvidersAction : public Action {
public:
    // Re-applies the current profile (debounced) when it is a custom profile
    // that refers to one of `names` as a provider of `kind`. Not awaited by
    // its callers; failures are logged.
    void applyIfReferenced(ProviderKind kind, QSet<QString> names, bool force = false);
    // Stores the provider, with `content` (when given) as its rule set file.
    QCoro::Task<ClashProvider> putProvider(ClashProvider provider, std::optional<QByteArray> content = std::nullopt);
    // The profiles, in list order, that refer to the provider `name`.
    QCoro::Task<QList<Profile>> profilesReferencing(ProviderKind kind, QString name);

private:
    QCoro::Task<void> applyIf(ProviderKind kind, QSet<QString> names, bool force);
    QCoro::Task<bool> isReferenced(qint64 profileId, ProviderKind kind, QSet<QString> names);
};

extern const NotifierCell<ClashProvidersAction> clashProvidersActionProvider;

} // namespace veltrin
