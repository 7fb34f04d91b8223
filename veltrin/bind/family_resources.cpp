// The stored resources' screens (rule providers, scripts): their cells and
// calls (families.h, resources_calls.h).
#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/scripts_action.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/bind/resources_calls.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/http/request.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/resource_labels.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/loading_cells.h"

#include <QFile>

namespace veltrin::bind {

namespace resources {

// Stores one provider and tells whether that worked. The content is optional, so no content and
// empty content remain two different inputs to the action.
QCoro::Task<bool> putProvider(ClashProvider provider, std::optional<QByteArray> content,
                              std::optional<ClashProvider> previous, bool refresh, StateContainer *in) {
    const std::shared_ptr<ClashProvidersAction> action = callTarget(in).controller(clashProvidersActionProvider);
    // The captures are copies because the work may outlast the caller's arguments, and the closure
    // stays a local until the run has been awaited.
    auto storing = [action, provider, content, previous, refresh]() -> QCoro::Task<ClashProvider> {
        QCoro::Task<ClashProvider> putting = action->putProvider(provider, content, previous, refresh);
        co_return co_await putting;
    };
    // The loading tag marks the rule providers as busy during the run, and the provider's label
    // serves as the title of what is reported.
    QCoro::Task<std::optional<ClashProvider>> running =
        globalState().loadingRun(storing, LoadingTag::ruleProviders, {.silence = false, .title = provider.label()});
    const std::optional<ClashProvider> stored = co_await running;
    // The run gives back the stored provider, or no value if it did not complete; the caller needs
    // only which of the two it was.
    co_return stored.has_value();
}

QCoro::Task<void> putProviders(QList<ClashProvider> providers, StateContainer *in) {
    const std::shared_ptr<ClashProvidersAction> action = callTarget(in).controller(clashProvidersActionProvider);
    // The provider arrives by reference from the batch. It is used before this body first
    // suspends, so any use added after the await would need a copy. The put's remaining arguments
    // are left at their defaults.
    auto storing = [action](const ClashProvider &provider) -> QCoro::Task<void> {
        QCoro::Task<ClashProvider> putting = action->putProvider(provider);
        co_await putting;
    };
    QCoro::Task<void> running = globalState().batchRun(
        providers, storing, [](const ClashProvider &provider) { return provider.label(); }, LoadingTag::ruleProviders);
    co_await running;
}

QCoro::Task<void> deleteProviderAsking(ClashProvider provider, StateContainer *in) {
    const std::shared_ptr<ClashProvidersAction> action = callTarget(in).controller(clashProvidersActionProvider);
    // The profiles are looked up before the question is asked, because its wording depends on
    // them.
    QCoro::Task<QList<Profile>> finding = action->profilesUsing(provider);
    const QList<Profile> users = co_await finding;
    const AppLocalizations &texts = currentAppLocalizations();
    QStringList names;
    for (const Profile &user : users)
        names.append(user.realLabel());
    // Use by a profile changes the question but does not forbid deletion, unlike with proxy
    // chains. With profiles "Home" and "Work" the text names "Home, Work"; with none it is the
    // plain delete question.
    const QString question = names.isEmpty() ? texts.deleteTip(provider.label())
                                             : texts.providerInUse(provider.label(), names.join(QStringLiteral(", ")));
    QCoro::Task<bool> asking = dialogs().showMessage(question, texts.tip(), texts.delete_(), texts.cancel());
    if (co_await asking)
        action->delProvider(provider);
}

// Writes the script under safeRun, so the caller receives a plain yes or no and can keep the
// editor open after a failure.
QCoro::Task<bool> saveScript(Script script, QString text, StateContainer *in) {
    const std::shared_ptr<ScriptsAction> action = callTarget(in).controller(scriptsActionProvider);
    auto saving = [action, script, text]() -> QCoro::Task<void> {
        QCoro::Task<void> writing = action->saveScript(script, text);
        co_await writing;
    };
    QCoro::Task<bool> running = globalState().safeRun(saving, {.title = script.label()});
    co_return co_await running;
}

QCoro::Task<void> importScript(QString url, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const std::shared_ptr<ScriptsAction> action = container.controller(scriptsActionProvider);
    // The container is captured by reference and used again after the download, so it has to
    // outlive the whole import.
    auto importing = [&container, action, url]() -> QCoro::Task<void> {
        // A bad address is raised as an exception before any request is made, and so is reported
        // the same way as a failed download.
        if (const std::optional<QString> problem = scriptUrlProblem(url))
            throw MessageException(*problem);
        // The trimmed form is used from here on: it is fetched, gives the label and is stored with
        // the script, so stray spaces around a pasted address do not survive.
        const QString address = url.trimmed();
        QCoro::Task<http::HttpResponse> fetching = http::request().getTextResponseForUrl(address);
        const http::HttpResponse response = co_await fetching;
        // The existing scripts are listed only after the download, so one added while it ran still
        // counts when the new label is made unique. The localized word for a script is passed
        // along for the naming.
        const QString label = uniqueScriptLabel(container.controller(scriptsProvider)->list(),
                                                fileStem(urlFileName(address)), currentAppLocalizations().script());
        // Only stored: a script runs when a configuration is built with it,
        // in the evaluator, never here.
        QCoro::Task<void> saving = action->saveScript(Script::create(label, address), response.text());
        co_await saving;
    };
    // The title is a general one because the script has no label until the download is done.
    const QString title = currentAppLocalizations().importUrl();
    QCoro::Task<bool> running = globalState().loadingRun(importing, LoadingTag::scripts, {.title = title});
    co_await running;
}

QCoro::Task<void> syncScript(Script script, StateContainer *in) {
    const std::shared_ptr<ScriptsAction> action = callTarget(in).controller(scriptsActionProvider);
    // Runs the download inside safeRun with the script's label as title; the result is not passed
    // on, so callers cannot tell success from failure.
    auto updating = [action, script]() -> QCoro::Task<void> {
        QCoro::Task<void> downloading = action->updateScript(script);
        co_await downloading;
    };
    QCoro::Task<bool> running = globalState().safeRun(updating, {.title = script.label()});
    co_await running;
}

QCoro::Task<void> deleteScriptAsking(Script script, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking =
        dialogs().showMessage(texts.deleteTip(texts.script()), texts.tip(), texts.delete_(), texts.cancel());
    if (!co_await asking)
        co_return;
    // The record is dropped before its file. QFile::remove returns false for a file that is not
    // there, and that result is not looked at, so a script without a file can be deleted too.
    container.controller(scriptsProvider)->del(script.id());
    QFile::remove(script.path());
}

QCoro::Task<std::optional<QString>> askName(QString hint) {
    QCoro::Task<std::optional<QString>> asking = dialogs().showTextInput(currentAppLocalizations().save(), hint);
    const std::optional<QString> name = co_await asking;
    // A cancelled dialog and a blank entry count as the same: "   " gives no value, while "  Work
    // " gives "Work". Callers therefore never receive an empty name.
    if (!name || name->trimmed().isEmpty())
        co_return std::nullopt;
    co_return name->trimmed();
}

QCoro::Task<void> showNameTaken() {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<void> showing = dialogs().showAlert(texts.existsTip(texts.name()), texts.tip());
    co_await showing;
}

// Only asks; saving or discarding is left to the caller, which gets the answer as true or false.
QCoro::Task<bool> askSaveChanges() {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking = dialogs().showMessage(texts.saveChanges(), texts.tip(), texts.confirm(), texts.cancel());
    co_return co_await asking;
}

} // namespace resources

// Registers a single cell and no commands: the calls of the resources namespace are not entered in
// the command table here.
void bindResources(BindTables tables) {
    // The rule providers screen's list (the scripts' list is the profiles
    // family's, which the Extend page reads too).
    tables.cells.addValue<AsyncValue<QList<ClashProvider>>>(clashProvidersProvider);
}

} // namespace veltrin::bind
