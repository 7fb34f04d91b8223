/*
 * Keeps rule set files, their stored rows and the running configuration in step. The core compiles
 * a source and reports its kind, the kind is folded into the provider value, the row is written,
 * and the current custom profile is then reloaded or re-applied if it refers to the provider.
 * Files belong to a provider by file name while references go by label, so a change of either is
 * handled on its own. The coroutines take their arguments by value because some run detached and
 * outlive the call that started them.
 */
#include "veltrin/actions/clash_providers_action.h"

#include "veltrin/actions/setup_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/profiles/header_values.h"
#include "veltrin/profiles/references.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veltrin {

namespace {

// The outcome of the removal is ignored, so a file that is absent or cannot be deleted raises
// nothing here. A caller that needs the name free learns of it in its next step, as moveOver does
// when the rename fails.
void discardFile(const QString &path) {
    if (QFile::exists(path))
        QFile::remove(path);
}

// Replaces `target` with `source` (a rename within one directory).
void moveOver(const QString &source, const QString &target) {
    // QFile::rename refuses to overwrite an existing file, so the target has to go first.
    discardFile(target);
    if (!QFile::rename(source, target))
        throw FileSystemException(QStringLiteral("Rename"), source, QStringLiteral("cannot move to ") + target);
}

ClashProvider withKind(const ClashProvider &provider, const RuleSetKind &kind) {
    return provider.copyWith({.behavior = kind.first, .format = kind.second});
}

} // namespace

// Looks the provider up in the loaded list, or in the database while that list has no value yet,
// so a provider is not taken for absent merely because the list is still loading. Yields nothing
// for an unknown id.
QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::stored(qint64 id) {
    const std::optional<QList<ClashProvider>> loaded = container().read(clashProvidersProvider).valueOrNull();
    QList<ClashProvider> providers;
    if (loaded) {
        providers = *loaded;
    } else {
        QCoro::Task<QList<ClashProvider>> reading = database().clashProvidersDao().query().get();
        providers = co_await reading;
    }
    for (const ClashProvider &p : providers)
        if (p.id() == id)
            co_return std::optional<ClashProvider>(p);
    co_return std::nullopt;
}

// Has the core build the provider's file and returns the provider with the kind the core found. It
// writes no row: callers compare the result with what they passed in and store it themselves. A
// failure of the core passes through to them.
QCoro::Task<ClashProvider> ClashProvidersAction::compile(ClashProvider provider, bool download) {
    // A rule set is fetched only from the web; the core is never pointed at
    // another scheme.
    if (download && !headervalues::isOpenableLink(provider.url()))
        throw MessageException(QStringLiteral("Only http and https rule sets can be downloaded: ") + provider.url());
    // The core is handed a file name rather than a path, so the folder is prepared before the
    // call.
    ensurePrivateDir(QFileInfo(provider.path()).absolutePath());
    const bool skipVerify = !container().read(appSettingProvider).checkCertificate();
    QCoro::Task<RuleSetKind> compiling =
        coreFacade().compileRuleSet(provider.fileName(), download ? provider.url() : QString(), skipVerify);
    const RuleSetKind kind = co_await compiling;
    const ClashProvider result = withKind(provider, kind);
    // A set that was compiled before and now is not would otherwise leave its old compiled copy
    // lying beside the new source.
    if (!result.isCompiled())
        discardFile(result.compiledPath());
    co_return result;
}

// Builds the given bytes under a staging name and moves the files into place only once the core
// has accepted them, so content that does not compile leaves the existing files untouched. With
// the file name "abc" the staging files are "abc.new" and "abc.new.mrs".
QCoro::Task<ClashProvider> ClashProvidersAction::compileContent(ClashProvider provider, QByteArray bytes) {
    const QString stagingName = provider.fileName() + QStringLiteral(".new");
    // The staging file sits in the same folder as the final one, which keeps moveOver a plain
    // rename.
    const QString staging = QFileInfo(provider.path()).absolutePath() + u'/' + stagingName;
    const QString stagingCompiled = staging + QStringLiteral(".mrs");
    std::exception_ptr failure;
    std::optional<ClashProvider> result;
    try {
        QCoro::Task<void> writing = writeAsBytesAtomically(staging, bytes);
        co_await writing;
        // Without a URL the core works on the file just written, so the certificate setting plays
        // no part and is passed as false.
        QCoro::Task<RuleSetKind> compiling = coreFacade().compileRuleSet(stagingName, QString(), false);
        const RuleSetKind kind = co_await compiling;
        result = withKind(provider, kind);
        if (result->isCompiled())
            moveOver(stagingCompiled, result->compiledPath());
        else
            discardFile(result->compiledPath());
        // The source moves last: if placing the compiled copy fails, the existing source is still
        // there.
        moveOver(staging, result->path());
    } catch (...) {
        // The exception is kept rather than rethrown at once, so that success and failure share
        // the one cleanup below.
        failure = std::current_exception();
    }
    // Nothing of the given content stays behind, whatever happened.
    discardFile(staging);
    discardFile(stagingCompiled);
    if (failure)
        std::rethrow_exception(failure);
    co_return *result;
}

void ClashProvidersAction::clearCache(const ClashProvider &provider) {
    discardFile(provider.path());
    discardFile(provider.compiledPath());
}

// Compiles first and stores afterwards. `previous` is the caller's idea of the provider before the
// edit, while the row itself is read here and read again after the compile, because other changes
// can land during the wait.
QCoro::Task<ClashProvider> ClashProvidersAction::putProvider(ClashProvider provider, std::optional<QByteArray> content,
                                                             std::optional<ClashProvider> previous, bool refresh) {
    QCoro::Task<std::optional<ClashProvider>> readingStored = stored(provider.id());
    const std::optional<ClashProvider> before = co_await readingStored;
    // The file name decides whether the source is another one. A remote provider that was only
    // renamed keeps its file name and is not downloaded again unless `refresh` is set.
    bool download = provider.isRemote() && (refresh || !previous || previous->fileName() != provider.fileName());

    ClashProvider result = provider;
    // Given content wins over a download, even for a remote provider.
    if (content) {
        QCoro::Task<ClashProvider> compiling = compileContent(provider, *content);
        result = co_await compiling;
    } else if (download) {
        QCoro::Task<ClashProvider> compiling = compile(provider, true);
        result = co_await compiling;
    }

    if (before) {
        // The compile may have taken long: the row may have changed meanwhile.
        QCoro::Task<std::optional<ClashProvider>> readingLatest = stored(provider.id());
        const std::optional<ClashProvider> latest = co_await readingLatest;
        // The row was deleted, or now points to another file, while the compile ran. That later
        // change wins: nothing is stored and the caller gets the row as it stands, or the compiled
        // provider if the row is gone.
        if (!latest || latest->fileName() != before->fileName()) {
            // The files just built are dropped, unless the newer row uses the same file name and
            // so owns them.
            if (!latest || latest->fileName() != result.fileName())
                clearCache(result);
            const ClashProvider kept = latest ? *latest : result;
            co_return kept;
        }
        // A label this edit did not touch yields to a rename made meanwhile. If the row was "A",
        // the edit also says "A" and the row is now "B", then "B" is kept; had the edit said "C",
        // "C" would win.
        const QString label = result.label() == before->label() ? latest->label() : result.label();
        // The url and kind come from this edit, while the position is taken from the latest row so
        // that a reordering during the compile is not undone.
        result = ClashProvider({.id = latest->id(),
                                .label = label,
                                .url = result.url(),
                                .behavior = result.behavior(),
                                .format = result.format(),
                                .order = latest->order()});
    }

    container().controller(clashProvidersProvider)->put(result);
    // The old files go only after the new row is in place, and only if the new row does not use
    // them.
    if (previous && previous->fileName() != result.fileName())
        clearCache(*previous);
    // From here on the flag means that the file has new content, whatever its origin, and it
    // becomes the force argument below.
    if (content)
        download = true;
    // Comparing with the row as it was before the edit tells whether the configuration text could
    // differ. If it could not, a reload of this one rule set is enough.
    if (download && before && result == *before) {
        // Same definition, new file content: the core reloads it by name.
        reloadIfReferenced(result);
        co_return result;
    }
    // Rules may still use the old label after a rename, so a profile that refers to either name
    // counts as affected.
    QSet<QString> names{result.label()};
    if (previous)
        names.insert(previous->label());
    applyIfReferenced(ProviderKind::rule, names, download);
    co_return result;
}

void ClashProvidersAction::delProvider(const ClashProvider &provider) {
    container().controller(clashProvidersProvider)->del(provider.id());
    clearCache(provider);
}

// Runs the core only when the file it is to load is missing. A remote provider is downloaded only
// if its source is missing as well, so an existing source is compiled without network access.
QCoro::Task<ClashProvider> ClashProvidersAction::prepare(ClashProvider provider) {
    const ClashProvider given = provider;
    if (QFile::exists(given.corePath()))
        co_return given;
    std::optional<ClashProvider> result;
    std::exception_ptr failure;
    try {
        // A present source with a missing compiled copy is compiled locally.
        QCoro::Task<ClashProvider> compiling = compile(given, given.isRemote() && !QFile::exists(given.path()));
        result = co_await compiling;
        // The row is rewritten only when the core reported another kind than the stored one.
        if (!(*result == given)) {
            const ClashProvidersCompanion row = toCompanion(*result, result->order());
            QList<ClashProvidersCompanion> rows{row};
            QCoro::Task<void> writing = database().clashProvidersDao().putAll(rows);
            co_await writing;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        commonPrint().log(QStringLiteral("prepare rule set ") + given.label() + QStringLiteral(": ") +
                              compactError(failure),
                          LogLevel::warning);
        // The build goes on with the provider as given, even if the compile worked and only the
        // row could not be written.
        co_return given;
    }
    co_return *result;
}

QCoro::Task<bool> ClashProvidersAction::syncRemote(ClashProvider provider) {
    const ClashProvider given = provider;
    QCoro::Task<ClashProvider> compiling = compile(given, true);
    const ClashProvider result = co_await compiling;
    // This compares the definition, not the file: new rules of the same kind still count as
    // unchanged. Only a changed kind is stored and re-applied.
    if (result == given)
        co_return true;
    const ClashProvidersCompanion row = toCompanion(result, result.order());
    QList<ClashProvidersCompanion> rows{row};
    QCoro::Task<void> writing = database().clashProvidersDao().putAll(rows);
    co_await writing;
    applyIfReferenced(ProviderKind::rule, QSet<QString>{result.label()}, true);
    co_return false;
}

// Asks the core to reload one rule set by name and falls back to re-applying the whole profile if
// that does not work. putProvider starts it without awaiting, so no failure may escape.
QCoro::Task<void> ClashProvidersAction::reloadIfReferenced(ClashProvider provider) {
    const QString label = provider.label();
    std::function<QCoro::Task<bool>(qint64)> test = [this, label](qint64 id) {
        return isReferenced(id, ProviderKind::rule, QSet<QString>{label});
    };
    bool reapply = false;
    try {
        QCoro::Task<bool> checking = currentUses(test);
        if (!co_await checking)
            co_return;
        QCoro::Task<QString> reloading = coreFacade().updateExternalProvider(label);
        // A non-empty answer is treated as a refusal by the core and leads to the same fallback as
        // an exception.
        reapply = !(co_await reloading).isEmpty();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        commonPrint().log(QStringLiteral("reload ") + label + QStringLiteral(" failed: ") + compactError(failure),
                          coreFailureLogLevel(failure));
        reapply = true;
    }
    if (reapply)
        container().controller(setupActionProvider)->applyProfileDebounce(true);
}

// Runs the test on the current profile's id. With no current profile, or one that is not custom,
// the answer is false and the test is not called.
QCoro::Task<bool> ClashProvidersAction::currentUses(std::function<QCoro::Task<bool>(qint64)> test) {
    const std::optional<Profile> current = container().read(currentProfileProvider);
    if (!current || current->type() != ProfileType::custom)
        co_return false;
    QCoro::Task<bool> testing = test(current->id());
    co_return co_await testing;
}

// Callers do not await this, so an exception would reach nobody; it is caught and logged, and the
// profile is then not re-applied.
QCoro::Task<void> ClashProvidersAction::applyIf(std::function<QCoro::Task<bool>(qint64)> test, bool force) {
    try {
        QCoro::Task<bool> checking = currentUses(std::move(test));
        if (co_await checking)
            container().controller(setupActionProvider)->applyProfileDebounce(force);
    } catch (...) {
        commonPrint().log(QStringLiteral("provider reference check failed: ") + compactError(std::current_exception()),
                          LogLevel::warning);
    }
}

void ClashProvidersAction::applyIfReferenced(ProviderKind kind, QSet<QString> names, bool force) {
    // Detached; its failure is only logged.
    applyIf([this, kind, names](qint64 id) { return isReferenced(id, kind, names); }, force);
}

void ClashProvidersAction::applyIfProxiesNamed(QSet<QString> names) {
    applyIf(
        [names](qint64 id) -> QCoro::Task<bool> {
            // A coroutine lambda reads its captures from the closure object, not from its own
            // frame, so the names are copied before the first suspension.
            const QSet<QString> wanted = names;
            QCoro::Task<QList<ProxyGroup>> reading = database().proxyGroupsDao().query(id).get();
            const QList<ProxyGroup> groups = co_await reading;
            for (const ProxyGroup &group : groups)
                for (const QString &proxy : group.proxies().value_or(QStringList()))
                    if (wanted.contains(proxy))
                        co_return true;
            co_return false;
        },
        false);
}

// Proxy providers are looked for in the groups' `use` lists. Rule providers can be named in two
// places, the profile's own overrides and its rules in the database, and either is enough.
QCoro::Task<bool> ClashProvidersAction::isReferenced(qint64 profileId, ProviderKind kind, QSet<QString> names) {
    if (kind == ProviderKind::proxy) {
        QCoro::Task<QList<ProxyGroup>> reading = database().proxyGroupsDao().query(profileId).get();
        const QList<ProxyGroup> groups = co_await reading;
        for (const ProxyGroup &group : groups)
            for (const QString &used : group.use().value_or(QStringList()))
                if (names.contains(used))
                    co_return true;
        co_return false;
    }
    // The overrides are already in memory, so a match there saves the database query. An id with
    // no profile in the list still has its stored rules checked.
    const std::optional<Profile> profile = getProfile(container().read(profilesProvider), profileId);
    if (profile)
        for (const QString &name : ruleSets(profile->overrides()))
            if (names.contains(name))
                co_return true;
    QCoro::Task<QList<Rule>> reading = database().rulesDao().queryProfileRules(profileId).get();
    const QList<Rule> rules = co_await reading;
    for (const Rule &rule : rules)
        for (const QString &name : ruleSets(rule))
            if (names.contains(name))
                co_return true;
    co_return false;
}

QCoro::Task<QList<Profile>> ClashProvidersAction::profilesUsing(ClashProvider provider) {
    QCoro::Task<QList<Profile>> finding = profilesReferencing(ProviderKind::rule, provider.label());
    co_return co_await finding;
}

// The database supplies the ids of the profiles that refer to the name, and walking the profile
// list gives the result its order. Ids without a profile in that list drop out.
QCoro::Task<QList<Profile>> ClashProvidersAction::profilesReferencing(ProviderKind kind, QString name) {
    QSet<qint64> ids;
    if (kind == ProviderKind::proxy) {
        QCoro::Task<QSet<qint64>> reading = database().proxyGroupsDao().profileIdsUsing(name).get();
        ids = co_await reading;
    } else {
        QCoro::Task<QSet<qint64>> reading = database().rulesDao().profileIdsUsingRuleProvider(name).get();
        ids = co_await reading;
    }
    QList<Profile> users;
    // Rule references in overrides are not covered by the query, so they are tested here, for
    // custom profiles only.
    for (const Profile &p : container().read(profilesProvider))
        if (ids.contains(p.id()) ||
            (kind == ProviderKind::rule && p.type() == ProfileType::custom && ruleSets(p.overrides()).contains(name)))
            users.append(p);
    co_return users;
}

// The core knows a downloaded rule set as a plain local file, so the way back to its provider is
// the path. Entries that are not file-based rule sets, or have no path, give nothing.
QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::remoteProviderOf(ExternalProvider provider) {
    const ExternalProvider given = provider;
    if (given.type() != QStringLiteral("Rule") || given.vehicleType() != QStringLiteral("File") || !given.path())
        co_return std::nullopt;
    QCoro::Task<QList<ClashProvider>> reading = database().clashProvidersDao().query().get();
    const QList<ClashProvider> providers = co_await reading;
    for (const ClashProvider &p : providers)
        if (p.isRemote() && p.corePath() == *given.path())
            co_return std::optional<ClashProvider>(p);
    co_return std::nullopt;
}

} // namespace veltrin
