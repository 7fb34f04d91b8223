/*
 * Stores each profile's proxy chains as text in the preferences, serves them through a notifier,
 * and builds the proxy graph of a profile's configuration. An edit goes from put or remove through
 * change into the queue; applyChange then loads the list, saves the new one and only after that
 * publishes it as state. Backup, restore and forgetting work on the stored text directly, and the
 * latter two invalidate the cell so that it reads the text again. A rename spans two stores, the
 * preferences and the database, and undoes the first by hand when the second fails.
 */
#include "veltrin/state/proxy_chain_cells.h"

#include "veltrin/common/collection_ext.h"
#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/worker.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/files/script_evaluation.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/profile_cells.h"

namespace veltrin {

const CellFamily<qint64, AsyncNotifierCell<ProxyChainsNotifier>> proxyChainsProvider =
    asyncNotifierFamily<ProxyChainsNotifier, qint64>(QStringLiteral("proxyChains"), {.keepAlive = true});

// A profile with nothing stored has an empty list, not an error.
QCoro::Task<QList<ProxyChain>> ProxyChainsNotifier::build() {
    auto pendingGetText = preferences().getText(proxyChainsKey(profileId_));
    const std::optional<QString> text = co_await pendingGetText;
    co_return text ? decodeProxyChains(*text) : QList<ProxyChain>();
}

QCoro::Task<bool> ProxyChainsNotifier::write(QString key, QString text) {
    auto pendingSetText = preferences().setText(key, text);
    co_return co_await pendingSetText;
}

// The change runs later from the queue, so it owns a copy of the chain. Entries are matched by id,
// which lets a renamed chain be recognised as the existing one.
QCoro::Task<void> ProxyChainsNotifier::put(ProxyChain chain) {
    return change([chain](const QList<ProxyChain> &chains) {
        return copyAndPutLast(chains, chain,
                              [&chain](const ProxyChain &existing) { return existing.id() == chain.id(); });
    });
}

// An id that is not in the list leaves the list as it was, but it is still saved and published.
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

// Edits go through the queue because each one reads the whole list and writes the whole list back;
// two interleaved edits would lose one. The weak pointer keeps a waiting edit from holding the
// notifier alive, and the profile id is copied so that the write does not need the notifier.
QCoro::Task<void> ProxyChainsNotifier::change(Change change) {
    std::weak_ptr<ProxyChainsNotifier> weak = weak_from_this();
    const qint64 profileId = profileId_;
    return queue_.run([weak, profileId, change] { return applyChange(weak, profileId, change); });
}

QCoro::Task<void> ProxyChainsNotifier::applyChange(std::weak_ptr<ProxyChainsNotifier> weak, qint64 profileId,
                                                   Change change) {
    QList<ProxyChain> current;
    {
        // The strong pointer lives only in this block: it covers the load and is let go before the
        // save. An edit whose notifier is gone by now fails with the save exception.
        std::shared_ptr<ProxyChainsNotifier> self = weak.lock();
        if (!self || !self->mounted())
            throw ProxyChainsSaveException();
        // Waiting for the future makes an edit issued before the first load apply to the stored
        // list instead of an empty one.
        auto loaded = self->future();
        current = co_await loaded;
    }
    const QList<ProxyChain> next = change(current);
    bool stored = false;
    try {
        auto pendingWrite = write(proxyChainsKey(profileId), encodeProxyChains(next));
        stored = co_await pendingWrite;
    } catch (...) {
        // An exception and a false result are treated alike, so callers have one kind of save
        // failure to handle.
        stored = false;
    }
    // Thrown before the state is touched, so after a failed save the notifier still shows the
    // previous list.
    if (!stored)
        throw ProxyChainsSaveException();
    // The notifier may have gone away during the write. The save stands in that case, and a later
    // build reads it from the preferences.
    std::shared_ptr<ProxyChainsNotifier> self = weak.lock();
    if (self && self->mounted())
        self->setState(AsyncValue<QList<ProxyChain>>::data(next));
}

QCoro::Task<QList<Json>> watchEnabledProxyChains(CellRef ref, qint64 profileId) {
    const AsyncNotifierCell<ProxyChainsNotifier> cell = proxyChainsProvider(profileId);
    // The watch is set up before the first suspension, so the calling cell depends on the chains
    // while they are still loading.
    auto pendingWatchFuture = ref.watchFuture(cell);
    const QList<ProxyChain> chains = co_await pendingWatchFuture;
    QList<Json> enabled;
    for (const ProxyChain &chain : chains) {
        if (chain.enabled())
            enabled.push_back(chain.toJson());
    }
    co_return enabled;
}

QCoro::Task<Json> proxyChainsBackup(QList<qint64> profileIds) {
    Json entry = Json::object();
    for (const qint64 id : profileIds) {
        auto pendingGetText = preferences().getText(proxyChainsKey(id));
        const std::optional<QString> text = co_await pendingGetText;
        // The text is copied as stored, without decoding. Profiles with no text are left out, and
        // profile 12 is filed under the key "12".
        if (text)
            entry[QString::number(id).toStdString()] = text->toStdString();
    }
    co_return entry;
}

QCoro::Task<void> restoreProxyChains(StateContainer &container, Json value, QList<qint64> profileIds) {
    // A backup value that is not an object, such as null, changes nothing: the stored chains stay
    // as they are.
    if (!value.is_object())
        co_return;
    bool failed = false;
    for (const qint64 id : profileIds) {
        const QString key = proxyChainsKey(id);
        try {
            const auto found = value.find(QString::number(id).toStdString());
            bool stored = false;
            // Only an entry that is a string and passes the array check is written. A missing or
            // unusable entry removes the stored text instead, so the profile matches the backup by
            // having no chains.
            if (found != value.end() && found->is_string() &&
                isProxyChainArrayText(QString::fromStdString(found->get<std::string>()))) {
                auto pendingWrite = ProxyChainsNotifier::write(key, QString::fromStdString(found->get<std::string>()));
                stored = co_await pendingWrite;
            } else {
                auto pendingRemoveKey = preferences().removeKey(key);
                stored = co_await pendingRemoveKey;
            }
            // A failure is remembered and the loop goes on, so one bad profile does not keep the
            // others from being restored; the exception follows once at the end.
            failed = failed || !stored;
        } catch (...) {
            failed = true;
        }
        // Done after failures as well, so the cell shows what the preferences really hold.
        container.invalidate(proxyChainsProvider(id));
    }
    if (failed)
        throw ProxyChainsSaveException();
}

// A failed removal is swallowed, so the caller's own work is not interrupted by it; the cell is
// invalidated either way.
QCoro::Task<void> forgetProxyChains(StateContainer &container, qint64 profileId) {
    try {
        auto pendingRemoveKey = preferences().removeKey(proxyChainsKey(profileId));
        co_await pendingRemoveKey;
    } catch (...) {
    }
    container.invalidate(proxyChainsProvider(profileId));
}

namespace {

// What of a profile the graph depends on.
struct GraphInputs {
    // False marks a profile that is not in the list, as the other defaults would also fit a real
    // one.
    bool exists = false;
    ProfileType type = ProfileType::file;
    ExtendType mode = ExtendType::standard;
    std::optional<qint64> scriptId;
    // Not used in the computation itself; it is here so that a profile update, which may bring a
    // new configuration, computes the graph again.
    std::optional<qint64> lastUpdate;
    // Lets two selections be compared field by field, so that edits to other parts of the profile,
    // such as its label, make no difference to the graph.
    bool operator==(const GraphInputs &) const = default;
};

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
    // Missing and custom profiles get a null graph, which readers have to check for.
    if (!in.exists || in.type == ProfileType::custom)
        co_return ProxyChainGraphPtr();
    std::optional<Script> script;
    if (in.mode == ExtendType::script && in.scriptId) {
        const qint64 scriptId = *in.scriptId;
        script = ref.watch(scriptsProvider.select([scriptId](const AsyncValue<QList<Script>> &scripts) {
            std::optional<Script> found;
            // While the scripts are loading or have no value the list counts as empty, so the
            // graph is first built without the script; the watch brings a rebuild when the script
            // appears.
            for (const Script &candidate : scripts.valueOrNull().value_or(QList<Script>())) {
                if (candidate.id() == scriptId)
                    found = candidate;
            }
            return found;
        }));
    }
    // The container's core (the one its actions reach), not the process's
    // default one, which a container over another core never started.
    CoreController *core = ref.read(coreHandlerProvider);
    auto pendingGetConfig = core->getConfig(profileId);
    Json config = co_await pendingGetConfig;
    if (script) {
        auto pendingContent = script->content();
        const std::optional<QString> content = co_await pendingContent;
        // A script with missing or empty content leaves the configuration as the core returned it;
        // otherwise the script's result takes its place.
        if (content && !content->isEmpty()) {
            auto pendingHandleEvaluate = handleEvaluate(*content, config);
            config = co_await pendingHandleEvaluate;
        }
    }
    // Building the graph is moved off the calling thread. The worker gets its own copy of the
    // configuration, and the result is shared as const.
    auto pendingRunInWorker =
        runInWorker([config] { return std::make_shared<const ProxyChainGraph>(ProxyChainGraph::fromRaw(config)); });
    co_return co_await pendingRunInWorker;
}

} // namespace

const CellFamily<qint64, AsyncCell<ProxyChainGraphPtr>> proxyChainGraphProvider =
    asyncCellFamily<ProxyChainGraphPtr, qint64>(QStringLiteral("proxyChainGraph"),
                                                [](CellRef ref, const qint64 &id) { return computeGraph(ref, id); },
                                                {.retry = noRetry()});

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
        // The only text that does not mention the name.
        return l10n.proxyChainRepeatedHop();
    case ProxyChainIssueKind::nameTaken:
        return l10n.proxyChainNameTaken(name);
    }
    // Reached only for a value outside the enum. With no default label, compilers can warn when a
    // new kind is not handled.
    return {};
}

QCoro::Task<std::optional<QString>> proxyChainInUseMessage(StateContainer &container, qint64 profileId, QString name) {
    const AppLocalizations &l10n = currentAppLocalizations();
    // The match target is checked first because the profile list is already in memory; the
    // database is asked only when it does not settle the matter.
    for (const Profile &profile : container.read(profilesProvider)) {
        if (profile.id() == profileId && profile.matchTarget() == name)
            co_return l10n.proxyChainIsMatchTarget(name);
    }
    QCoro::Task<NamesByProfile> reading = database().rulesDao().targetsNaming({name}).get();
    const NamesByProfile targets = co_await reading;
    // The result covers all profiles that use the name, but only this profile's rules count. A
    // profile without an entry gives an empty value and so no message.
    if (targets.value(profileId).contains(name))
        co_return l10n.proxyChainIsRuleTarget(name);
    co_return std::nullopt;
}

// Saves the chain first and then moves the rules and the match target from the old name to the new
// one. The two stores share no transaction, so if the second step fails the previous chain is put
// back and the save exception is thrown.
QCoro::Task<void> putProxyChainRenaming(StateContainer &container, qint64 profileId, ProxyChain chain,
                                        std::optional<ProxyChain> previous) {
    const std::shared_ptr<ProxyChainsNotifier> chains = container.controller(proxyChainsProvider(profileId));
    QCoro::Task<void> putting = chains->put(chain);
    co_await putting;
    // A new chain, or an edit that keeps the name, has no references to move.
    if (!previous || previous->name() == chain.name())
        co_return;
    const QString from = previous->name();
    const QString to = chain.name();
    bool rewritten = false;
    try {
        QCoro::Task<void> rewriting =
            container.controller(profilesProvider)->rewriteCustom([profileId, from, to](DbConnection &c) {
                // Takes the new name before the old one, unlike the order in the capture list.
                RulesDao::renameRuleTargetOn(c, profileId, to, from);
                ProfileEdits edits;
                edits.insert(profileId, [from, to](const Profile &profile) {
                    // A match target that names something else is left alone.
                    return profile.matchTarget() == from ? profile.copyWith({.matchTarget = to}) : profile;
                });
                return edits;
            });
        co_await rewriting;
        // The outcome is kept in a flag because co_await is not allowed inside a catch handler;
        // the restore therefore happens after it.
        rewritten = true;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("proxy chain rename: ") + compactError(error), LogLevel::warning);
    }
    if (rewritten)
        co_return;
    try {
        QCoro::Task<void> restoring = chains->put(*previous);
        co_await restoring;
    } catch (const std::exception &error) {
        // If the restore fails as well, the chain stays stored under its new name, hence an error
        // rather than the warning above.
        commonPrint().log(QStringLiteral("proxy chain rename not rolled back: ") + compactError(error),
                          LogLevel::error);
    }
    // Reached whether or not the restore worked, so the caller learns in both cases that the
    // rename did not go through.
    throw ProxyChainsSaveException();
}

} // namespace veltrin
