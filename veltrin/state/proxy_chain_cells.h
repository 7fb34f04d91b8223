#pragma once

// The proxy chains of each profile, as cells over the preferences store
// (one compact JSON array per profile under "proxy_chains_<id>").
//
//     QCoro::Task<void> putting = container.controller(proxyChainsProvider(id))->put(chain);
//     co_await putting;
//
// Changes to one profile's list run one after another, each on the list the
// previous successful change left; the cell takes a new list only once the
// store accepted it, so a refused write leaves nothing to roll back.

#include "veltrin/cells/cells.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/profiles/proxy_chain.h"
#include "veltrin/profiles/proxy_chain_graph.h"

#include <functional>
#include <memory>
#include <optional>

namespace veltrin {

class ProxyChainsNotifier : public AsyncNotifier<QList<ProxyChain>>,
                            public std::enable_shared_from_this<ProxyChainsNotifier> {
public:
    explicit ProxyChainsNotifier(qint64 profileId) : profileId_(profileId) {}

    QCoro::Task<QList<ProxyChain>> build() override;

    // Adds the chain, or replaces the chain with its id in place. Fails with
    // ProxyChainsSaveException when the store refused the list.
    QCoro::Task<void> put(ProxyChain chain);
    // Removes every chain with that id; fails like put.
    QCoro::Task<void> remove(QString id);

    // Stores `text` under `key`: whether the store accepted it. Shared with
    // the restore step.
    static QCoro::Task<bool> write(QString key, QString text);

private:
    using Change = std::function<QList<ProxyChain>(const QList<ProxyChain> &)>;
    QCoro::Task<void> change(Change change);
    static QCoro::Task<void> applyChange(std::weak_ptr<ProxyChainsNotifier> weak, qint64 profileId, Change change);

    qint64 profileId_;
    SerialTaskScheduler queue_;
};

// One kept-alive cell per profile id.
extern const CellFamily<qint64, AsyncNotifierCell<ProxyChainsNotifier>> proxyChainsProvider;

// For a derived cell: watches the profile's chains and gives the JSON
// objects of the enabled ones, in list order.
QCoro::Task<QList<Json>> watchEnabledProxyChains(CellRef ref, qint64 profileId);

// Profile id in decimal -> the stored text, exactly as stored, for the
// given profiles that have one.
QCoro::Task<Json> proxyChainsBackup(QList<qint64> profileIds);

// Writes a restored backup's chains for each restored profile: a text that
// decodes to an array is stored as is, anything else removes the profile's
// chains. Every profile is attempted; fails with ProxyChainsSaveException
// at the end when any could not be written. A value that is not an object
// changes nothing.
QCoro::Task<void> restoreProxyChains(StateContainer &container, Json value, QList<qint64> profileIds);

// Removes a deleted profile's chains; never fails.
QCoro::Task<void> forgetProxyChains(StateContainer &container, qint64 profileId);

// The graph of a profile's configuration as the core reads it (with the
// profile's script applied), built on a worker; null for a missing or
// custom profile. Recomputed when the profile's type, extension mode,
// script or update date changes; a failure of the core, the script or the
// build is the cell's error. Dropped when unwatched.
using ProxyChainGraphPtr = std::shared_ptr<const ProxyChainGraph>;
extern const CellFamily<qint64, AsyncCell<ProxyChainGraphPtr>> proxyChainGraphProvider;

// The user's text for an issue.
QString proxyChainIssueText(const ProxyChainIssue &issue);

// Why a chain may not be turned off or deleted: its name is the profile's
// MATCH target, or the target of the profile's own added rules (global
// rules do not count); none when neither holds. The name alone is looked
// at, whether or not the chain is enabled.
QCoro::Task<std::optional<QString>> proxyChainInUseMessage(StateContainer &container, qint64 profileId, QString name);

// Stores `chain`; when it renames `previous`, the profile's added rules and
// MATCH target that named the old name move to the new one in one tracked
// rewrite of the profile list. A failed rewrite puts `previous` back and
// fails with ProxyChainsSaveException; a put-back that fails as well is
// logged (the chain then keeps the new name, its rules the old one).
QCoro::Task<void> putProxyChainRenaming(StateContainer &container, qint64 profileId, ProxyChain chain,
                                        std::optional<ProxyChain> previous);

} // namespace veltrin
