/*
 * Keeps each profile's proxy chains as one text in the preferences and derives from a profile's
 * configuration the graph those chains refer to. An edit goes through put or remove into change,
 * which queues applyChange: load the list, edit it, save it, then publish it as state. Backup,
 * restore and forget work on the stored text directly, so the latter two invalidate the profile's
 * cell to make it read again. Storage, cell and graph are all keyed by profile id.
 */
#include "veltrin/providers/state/proxy_chain_cells.h"

#include "veltrin/common/collection_ext.h"
#include "veltrin/common/json.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/worker.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/files/script_evaluation.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/providers/state/database_lists.h"
#include "veltrin/providers/state/profile_cells.h"

namespace veltrin {

const CellFamily<qint64, AsyncNotifierCell<ProxyChainsNotifier>> proxyChainsProvider =
    asyncNotifierFamily<ProxyChainsNotifier, qint64>(QStringLiteral("proxyChains"), {.keepAlive = true});

// A profile with no stored text yields an empty list, so a missing key is not an error.
QCoro::Task<QList<ProxyChain>> ProxyChainsNotifier::build() {
    const std::optional<QString> text = co_await preferences().getText(proxyChainsKey(profileId_));
    co_return text ? decodeProxyChains(*text) : QList<ProxyChain>();
}

QCoro::Task<bool> ProxyChainsNotifier::write(QString key, QString text) {
    co_return co_await preferences().setText(key, text);
}

// The edit is handed over as a function, not a finished list, so it applies to the list loaded
// when the queued task runs. The id alone decides whether an existing entry is the same chain; a
// changed name or other member does not matter. The chain is captured by value because the
// function outlives this call.
QCoro::Task<void> ProxyChainsNotifier::put(ProxyChain chain) {
    return change([chain](const QList<ProxyChain> &chains) {
        return copyAndPutLast(chains, chain,
                              [&chain](const ProxyChain &existing) { return existing.id() == chain.id(); });
    });
}

// An unknown id leaves the list as it was, yet the list is still saved and published.
QCoro::Task<void> ProxyChainsNotifier::remove(QString id) {
    return change([id](const QList<ProxyChain> &chains) {
        QList<ProxyChain> next;
        for (const ProxyChain &chain : chains) {
            if (chain.id() != id)
                next.push_back(chain);
        }
        return next;
    });
}

// The queued task gets a weak pointer and its own copy of the profile id, so waiting in the queue
// neither keeps the notifier alive nor reads a member of one already destroyed.
QCoro::Task<void> ProxyChainsNotifier::change(Change change) {
    std::weak_ptr<ProxyChainsNotifier> weak = weak_from_this();
    const qint64 profileId = profileId_;
    return queue_.run([weak, profileId, change] { return applyChange(weak, profileId, change); });
}

QCoro::Task<void> ProxyChainsNotifier::applyChange(std::weak_ptr<ProxyChainsNotifier> weak, qint64 profileId,
                                                   Change change) {
    QList<ProxyChain> current;
    {
        // The strong pointer lives only in this block: it holds the notifier while its list loads
        // and is released before the save. A notifier gone before the load fails the edit, since
        // there is no list to start from.
        std::shared_ptr<ProxyChainsNotifier> self = weak.lock();
        if (!self || !self->mounted())
            throw ProxyChainsSaveException();
        auto loaded = self->future();
        current = co_await std::move(loaded);
    }
    const QList<ProxyChain> next = change(current);
    // A thrown error and a false result both end in the same exception below, so callers handle
    // one kind of save failure.
    bool stored = false;
    try {
        stored = co_await write(proxyChainsKey(profileId), encodeProxyChains(next));
    } catch (...) {
        stored = false;
    }
    if (!stored)
        throw ProxyChainsSaveException();
    // State changes only after the save succeeded, so a failed edit leaves the old list showing.
    // If the notifier went away during the save, the edit still counts as done, because the text
    // is stored.
    std::shared_ptr<ProxyChainsNotifier> self = weak.lock();
    if (self && self->mounted())
        self->setState(AsyncValue<QList<ProxyChain>>::data(next));
}

QCoro::Task<QList<Json>> watchEnabledProxyChains(CellRef ref, qint64 profileId) {
    const AsyncNotifierCell<ProxyChainsNotifier> cell = proxyChainsProvider(profileId);
    const QList<ProxyChain> chains = co_await ref.watchFuture(cell);
    QList<Json> enabled;
    for (const ProxyChain &chain : chains) {
        if (chain.enabled())
            enabled.push_back(chain.toJson());
    }
    co_return enabled;
}

// Copies the stored texts undecoded, under the id in decimal. For ids 3 and 7 where only 7 has
// text, the result has the single key "7".
QCoro::Task<Json> proxyChainsBackup(QList<qint64> profileIds) {
    Json entry = Json::object();
    for (const qint64 id : profileIds) {
        const std::optional<QString> text = co_await preferences().getText(proxyChainsKey(id));
        if (text)
            entry[QString::number(id).toStdString()] = text->toStdString();
    }
    co_return entry;
}

// A value that is not an object changes nothing. Otherwise each listed profile ends up as the
// backup says: for ids 3 and 7 and a value holding a valid text only under "3", that text is
// written for 3 and the key of 7 is removed.
QCoro::Task<void> restoreProxyChains(StateContainer &container, Json value, QList<qint64> profileIds) {
    if (!value.is_object())
        co_return;
    // One profile's failure is remembered instead of thrown at once, so the remaining profiles are
    // still restored; the exception comes after the loop.
    bool failed = false;
    for (const qint64 id : profileIds) {
        const QString key = proxyChainsKey(id);
        try {
            const auto found = value.find(QString::number(id).toStdString());
            bool stored = false;
            if (found != value.end() && found->is_string() &&
                isProxyChainArrayText(QString::fromStdString(found->get<std::string>())))
                stored = co_await ProxyChainsNotifier::write(key, QString::fromStdString(found->get<std::string>()));
            else
                stored = co_await preferences().removeKey(key);
            failed = failed || !stored;
        } catch (...) {
            failed = true;
        }
        // Runs after a failure too, so the cell reads whatever storage now holds.
        container.invalidate(proxyChainsProvider(id));
    }
    if (failed)
        throw ProxyChainsSaveException();
}

// A failed removal is swallowed, so the caller never sees it, and the cell is invalidated either
// way.
QCoro::Task<void> forgetProxyChains(StateContainer &container, qint64 profileId) {
    try {
        co_await preferences().removeKey(proxyChainsKey(profileId));
    } catch (...) {
    }
    container.invalidate(proxyChainsProvider(profileId));
}

namespace {

// What of a profile the graph depends on.
struct GraphInputs {
    bool exists = false;
    ProfileType type = ProfileType::file;
    ExtendType mode = ExtendType::standard;
    std::optional<qint64> scriptId;
    // Not read by the computation; it takes part in the comparison so that a profile updated with
    // otherwise equal inputs still counts as changed.
    std::optional<qint64> lastUpdate;
    bool operator==(const GraphInputs &) const = default;
};

// Gives a null pointer for a missing or custom profile. Both watches come before the first
// suspension.
QCoro::Task<ProxyChainGraphPtr> computeGraph(CellRef ref, qint64 profileId) {
    const GraphInputs in = ref.watch(profileProvider(profileId).select([](const std::optional<Profile> &profile) {
        if (!profile)
            return GraphInputs();
        return GraphInputs{.exists = true,
                           .type = profile->type(),
                           .mode = profile->extendType(),
                           .scriptId = profile->scriptId(),
                           .lastUpdate = profile->lastUpdateDate()
                                             ? std::optional(profile->lastUpdateDate()->millisecondsSinceEpoch())
                                             : std::nullopt};
    }));
    if (!in.exists || in.type == ProfileType::custom)
        co_return ProxyChainGraphPtr();
    std::optional<Script> script;
    if (in.mode == ExtendType::script && in.scriptId) {
        const qint64 scriptId = *in.scriptId;
        script = ref.watch(scriptsProvider.select([scriptId](const AsyncValue<QList<Script>> &scripts) {
            std::optional<Script> found;
            // While the scripts have no value the list counts as empty, so no script is found and
            // the configuration is used as the core returns it.
            for (const Script &candidate : scripts.valueOrNull().value_or(QList<Script>())) {
                if (candidate.id() == scriptId)
                    found = candidate;
            }
            return found;
        }));
    }
    Json config = co_await coreController().getConfig(profileId);
    if (script) {
        const std::optional<QString> content = co_await script->content();
        // An empty or absent script body leaves the configuration unchanged.
        if (content && !content->isEmpty())
            config = co_await handleEvaluate(*content, config);
    }
    auto build = [config] { return std::make_shared<const ProxyChainGraph>(ProxyChainGraph::fromRaw(config)); };
    co_return co_await runInWorker(std::move(build));
}

} // namespace

const CellFamily<qint64, AsyncCell<ProxyChainGraphPtr>> proxyChainGraphProvider =
    asyncCellFamily<ProxyChainGraphPtr, qint64>(QStringLiteral("proxyChainGraph"),
                                                [](CellRef ref, const qint64 &id) { return computeGraph(ref, id); },
                                                {.retry = noRetry()});

// A repeated hop is reported without the name. A kind outside the listed cases gives an empty
// text.
QString proxyChainIssueText(const ProxyChainIssue &issue) {
    const AppLocalizations &l10n = currentAppLocalizations();
    const QString name = QString::fromStdString(issue.name);
    switch (issue.kind) {
    case ProxyChainIssueKind::missingHop:
        return l10n.proxyChainMissingHop(name);
    case ProxyChainIssueKind::providerHop:
        return l10n.proxyChainProviderHop(name);
    case ProxyChainIssueKind::unchainableHop:
        return l10n.proxyChainUnchainableHop(name);
    case ProxyChainIssueKind::unreadableFilter:
        return l10n.proxyChainUnreadableFilter(name);
    case ProxyChainIssueKind::repeatedHop:
        return l10n.proxyChainRepeatedHop();
    case ProxyChainIssueKind::nameTaken:
        return l10n.proxyChainNameTaken(name);
    }
    return {};
}

} // namespace veltrin
