#pragma once

// Rule providers and the references to providers of both kinds. A rule
// provider is stored in the database and turned into a file the core can
// load ("<home>/providers/rules/<fileName>", plus a compiled ".mrs" copy for
// domain and IP-range sets); this action keeps those files current and
// tidy, tells which profiles use a provider, and asks for the running
// configuration to be rebuilt when a change touches the current custom
// profile. No working state of its own.

#include "veltrin/actions/action.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/external_provider.h"
#include "veltrin/profiles/profile.h"

#include <QSet>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class ClashProvidersAction : public Action {
public:
    // Stores the provider, compiling `content` (when given) as its rule set
    // or downloading it when it is remote and new, re-pointed to another URL
    // or `refresh` is set. A download or compile failure is passed on and
    // nothing is stored. Returns the provider as stored.
    QCoro::Task<ClashProvider> putProvider(ClashProvider provider, std::optional<QByteArray> content = std::nullopt,
                                           std::optional<ClashProvider> previous = std::nullopt, bool refresh = false);
    // Removes the provider and its files; returns at once.
    void delProvider(const ClashProvider &provider);
    // Before a configuration build: makes sure the file the core is given
    // exists. Never fails; logs and hands back the provider.
    QCoro::Task<ClashProvider> prepare(ClashProvider provider);
    // Downloads afresh; true when the provider came back unchanged.
    QCoro::Task<bool> syncRemote(ClashProvider provider);
    // Re-applies the current profile (debounced) when it is a custom profile
    // that refers to one of `names` as a provider of `kind`. Not awaited by
    // its callers; failures are logged.
    void applyIfReferenced(ProviderKind kind, QSet<QString> names, bool force = false);
    // The same when a group of the current custom profile lists one of the
    // proxies.
    void applyIfProxiesNamed(QSet<QString> names);
    QCoro::Task<QList<Profile>> profilesUsing(ClashProvider provider);
    // The profiles, in list order, that refer to the provider `name`.
    QCoro::Task<QList<Profile>> profilesReferencing(ProviderKind kind, QString name);
    // The stored remote rule provider whose core file the core reports.
    QCoro::Task<std::optional<ClashProvider>> remoteProviderOf(ExternalProvider provider);

private:
    QCoro::Task<std::optional<ClashProvider>> stored(qint64 id);
    QCoro::Task<ClashProvider> compile(ClashProvider provider, bool download);
    QCoro::Task<ClashProvider> compileContent(ClashProvider provider, QByteArray bytes);
    void clearCache(const ClashProvider &provider);
    QCoro::Task<void> reloadIfReferenced(ClashProvider provider);
    QCoro::Task<void> applyIf(std::function<QCoro::Task<bool>(qint64)> test, bool force);
    QCoro::Task<bool> currentUses(std::function<QCoro::Task<bool>(qint64)> test);
    QCoro::Task<bool> isReferenced(qint64 profileId, ProviderKind kind, QSet<QString> names);
};

extern const NotifierCell<ClashProvidersAction> clashProvidersActionProvider;

} // namespace veltrin
