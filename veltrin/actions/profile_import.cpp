// Importing a configuration file into a custom profile: reading it against
// what exists (in a worker, changing nothing), then writing the result in
// a fixed order and loading the profiles and rule providers it created.

#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/resources_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/http/profile_download.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/global_state.h"

namespace veltrin {

namespace {

// One profile or rule provider to load once the import is written.
struct ImportLoad {
    QString label;
    std::function<QCoro::Task<void>()> run;
};

QCoro::Task<QString> validateImported(QString path, QString ageSecretKey) {
    QCoro::Task<QString> checking =
        globalState().container().read(coreHandlerProvider)->validateProfile(std::move(path), std::move(ageSecretKey));
    const QString message = co_await checking;
    co_return message;
}

} // namespace

QCoro::Task<CustomProfileImport> ProfilesAction::readCustomImport(qint64 profileId, QByteArray bytes) {
    // All three queries are started before the first wait, as a QCoro task begins running when it
    // is created.
    QCoro::Task<QList<ClashProvider>> readingProviders = database().clashProvidersDao().query().get();
    QCoro::Task<QList<CustomProxy>> readingProxies = database().customProxiesDao().query().get();
    QCoro::Task<QStringList> readingNames = database().proxyGroupsDao().names(profileId).get();
    const QList<ClashProvider> providers = co_await readingProviders;
    const QList<CustomProxy> proxies = co_await readingProxies;
    const QStringList groupNames = co_await readingNames;

    CustomImportInput input;
    input.bytes = std::move(bytes);
    // app refers into input, so the snapshot must be complete before input is moved into the
    // reading task.
    CustomImportSnapshot &app = input.app;
    app.groupNames = QSet<QString>(groupNames.begin(), groupNames.end());
    for (const Profile &p : container().read(profilesProvider)) {
        app.profileLabels.insert(p.label());
        app.profileLabels.insert(p.realLabel());
        // Sources are listed for URL profiles only, with the age key beside the address, while
        // every profile enters both of its labels.
        if (p.type() == ProfileType::url)
            app.profileSources.append({p.ageSecretKey(), p.url(), p.realLabel()});
    }
    for (const CustomProxy &proxy : proxies)
        app.proxies.append(proxy.definition());
    for (const ClashProvider &provider : providers) {
        app.ruleProviderLabels.insert(provider.label());
        if (!provider.url().isEmpty())
            app.ruleProviderSources.append({QString(), provider.url(), provider.label()});
    }
    // The wait sits inside the try because the task's exception is thrown at co_await, not at the
    // call.
    try {
        QCoro::Task<CustomProfileImport> reading = readCustomProfileImportTask(std::move(input));
        CustomProfileImport result = co_await reading;
        co_return result;
    } catch (const CustomImportException &e) {
        const AppLocalizations &texts = currentAppLocalizations();
        switch (e.issue()) {
        case CustomImportIssue::unreadable:
            throw MessageException(texts.importConfigInvalid());
        case CustomImportIssue::ruleType:
            throw MessageException(texts.failedItem(e.key(), texts.ruleTextInvalid()));
        case CustomImportIssue::entry:
            throw MessageException(texts.failedItem(e.key(), e.detail()));
        }
        // Reached only for an issue without a case above; the original exception then goes on
        // unchanged. Other exception types are not caught here at all.
        throw;
    }
}

QCoro::Task<void> ProfilesAction::importCustomProfile(qint64 profileId, CustomProfileImport import) {
    // Read before the writes below: the name -> id map covers the proxies
    // that exist and the ones this import adds.
    QCoro::Task<QList<CustomProxy>> readingProxies = database().customProxiesDao().query().get();
    const QList<CustomProxy> existing = co_await readingProxies;

    // From here to the wait at the end this coroutine does not suspend, so profiles, providers,
    // proxies, groups, rules, dialers and overrides are handed to their controllers before any
    // load starts. The lambdas only hold work for later.
    QList<ImportLoad> loads;
    auto profiles = container().controller(profilesProvider);
    for (const ImportedProvider &provider : import.proxyProviders()) {
        const Profile created =
            Profile::normal(provider.label(), provider.url()).copyWith({.ageSecretKey = provider.ageSecretKey()});
        // Put before its content is loaded; nothing in this function removes the entry if that
        // load fails.
        profiles->put(created);
        const QByteArray content = provider.content().toUtf8();
        // Copies are captured, since the lambda runs after this loop has ended. A URL profile goes
        // through the normal update; for any other, the content carried by the import is saved
        // with validateImported as the check, and the profile that comes back is put in the list.
        loads.append({provider.label(), [this, created, content]() -> QCoro::Task<void> {
                          if (created.type() == ProfileType::url) {
                              QCoro::Task<void> updating = updateProfile(created, true);
                              co_await updating;
                              co_return;
                          }
                          QCoro::Task<Profile> saving = http::saveProfileFile(created, content, validateImported);
                          const Profile saved = co_await saving;
                          container().controller(profilesProvider)->put(saved);
                      }});
    }
    for (const ImportedProvider &provider : import.ruleProviders()) {
        const ClashProvider created = ClashProvider::create(provider.label(), provider.url());
        container().controller(clashProvidersProvider)->put(created);
        const QByteArray content = provider.content().toUtf8();
        loads.append({provider.label(), [this, created, content]() -> QCoro::Task<void> {
                          // The same split as for profiles: a remote provider is updated from its
                          // source, any other is stored from the content the import carries.
                          if (created.isRemote()) {
                              QCoro::Task<void> updating =
                                  container().controller(resourcesActionProvider)->updateRuleProvider(created);
                              co_await updating;
                              co_return;
                          }
                          QCoro::Task<ClashProvider> putting =
                              container().controller(clashProvidersActionProvider)->putProvider(created, content);
                          co_await putting;
                      }});
    }

    QList<CustomProxy> added;
    for (const Json &definition : import.proxies())
        added.append(CustomProxy::fromDefinition(definition, snowflake().id()));
    if (!added.isEmpty())
        container().controller(customProxiesProvider)->putAll(added);
    // The order of the two lists matters, because a later insert replaces an equal name. An
    // existing A with id 1 and an imported A with id 2 give A the id 2, so a dialer for A is
    // linked to the imported proxy.
    QHash<QString, qint64> proxyIds;
    for (const QList<CustomProxy> &list : {existing, added})
        for (const CustomProxy &proxy : list)
            proxyIds.insert(proxy.name(), proxy.id());

    QList<ProxyGroup> groups;
    // Groups carry the profile id as a field besides going to that profile's controller; rules
    // below get only a new id.
    for (const ProxyGroup &group : import.groups())
        groups.append(group.copyWith({.profileId = profileId, .id = snowflake().id()}));
    container().controller(proxyGroupsProvider(profileId))->setAll(groups);
    QList<Rule> rules;
    for (const Rule &rule : import.rules())
        rules.append(rule.copyWith({.id = snowflake().id()}));
    container().controller(profileRulesProvider(profileId))->setAll(rules);
    // Links are keyed by id while the import names its proxies. A name missing from the map has no
    // id to link and is skipped.
    DialerLinks links;
    for (const auto &[proxyName, target] : import.dialers())
        if (proxyIds.contains(proxyName))
            links.set(proxyIds.value(proxyName), target);
    container().controller(proxyDialersProvider(profileId))->setAll(links);
    const ProfileOverrides overrides = import.overrides();
    // The function receives the stored profile, so only its overrides are replaced and the other
    // fields stay.
    profiles->updateProfile(profileId, [overrides](const Profile &p) { return p.copyWith({.overrides = overrides}); });

    // Taking load by value places it in this coroutine's frame, which keeps the closure and its
    // captured profile or provider alive until running has finished. A lambda coroutine's captures
    // live in the closure, not in its own frame.
    auto run = [](ImportLoad load) -> QCoro::Task<void> {
        QCoro::Task<void> running = load.run();
        co_await running;
    };
    QCoro::Task<void> loading = globalState().batchRun(loads, run, [](const ImportLoad &load) { return load.label; });
    co_await loading;
}

} // namespace veltrin
