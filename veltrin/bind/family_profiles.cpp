// The profiles screens' cells and commands (families.h).
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/bind/profiles_calls.h"
#include "veltrin/bind/shell_calls.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/desktop/picker.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/clash_config_cell.h"
#include "veltrin/state/custom_profile_cells.h"
#include "veltrin/state/custom_profile_issues.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/loading_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace veltrin::bind {

namespace {

// The stored profile with that id, or a failure the user can read.
Profile storedProfile(StateContainer &container, qint64 id) {
    const std::optional<Profile> profile = getProfile(container.read(profilesProvider), id);
    // The functions that call this cannot go on without a profile, so an id that has left the list
    // ends them here, before a dialog opens or a task starts.
    if (!profile)
        throw ArgumentError(QStringLiteral("no profile with the id ") + QString::number(id), QString::number(id));
    return *profile;
}

} // namespace

namespace profiles {

void select(qint64 id, StateContainer *in) { callTarget(in).controller(currentProfileIdProvider)->setValue(id); }

// Only completion and failure reach the caller; whether a profile came back is dropped.
QCoro::Task<void> addFromLink(QString link, StateContainer *in) {
    QCoro::Task<std::optional<Profile>> adding =
        callTarget(in).controller(profilesActionProvider)->addProfileFromLink(link, false);
    co_await adding;
}

QCoro::Task<void> addFromFile(StateContainer *in) {
    return callTarget(in).controller(profilesActionProvider)->addProfileFormFile();
}

QCoro::Task<void> addFromQrCode(StateContainer *in) {
    return callTarget(in).controller(profilesActionProvider)->addProfileFormQrCode();
}

// Takes the profile as it is stored now and runs its update under the profiles loading tag. In
// this coroutine an unknown id is thrown when the returned task is awaited, not by the call
// itself.
QCoro::Task<void> sync(qint64 id, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const Profile profile = storedProfile(container, id);
    const std::shared_ptr<ProfilesAction> action = container.controller(profilesActionProvider);
    // Kept in a local of this coroutine so that the captures live while the run is awaited: a
    // coroutine lambda reads them from the lambda object, not from its own frame.
    auto updating = [action, profile]() -> QCoro::Task<void> {
        QCoro::Task<void> running = action->updateProfile(profile, true);
        co_await running;
    };
    QCoro::Task<bool> running = globalState().loadingRun(updating, LoadingTag::profiles);
    co_await running;
}

// Failures of single profiles come back as a list, not as an exception, and go to the dialog
// together once the whole run has ended. The list is passed on even when it is empty.
QCoro::Task<void> updateAll(StateContainer *in) {
    StateContainer &container = callTarget(in);
    QCoro::Task<QList<FailedItem>> running =
        container.controller(profilesActionProvider)->updateEach(container.read(profilesProvider));
    const QList<FailedItem> failures = co_await running;
    dialogs().showFailures(failures);
}

// Looks up which profiles use this one as a provider, words the question accordingly, and deletes
// only after a yes. The lookup has to finish before the dialog opens, because its result chooses
// the text.
QCoro::Task<void> deleteAsking(qint64 id, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const Profile profile = storedProfile(container, id);
    const std::shared_ptr<ProfilesAction> action = container.controller(profilesActionProvider);
    QCoro::Task<QList<Profile>> finding = action->providerUsers(profile);
    const QList<Profile> users = co_await finding;
    const AppLocalizations &texts = currentAppLocalizations();
    QString question;
    if (users.isEmpty()) {
        question = texts.deleteTip(texts.profile());
    } else {
        // The user sees whom the deletion affects: two users labelled "Home" and "Work" appear as
        // "Home, Work".
        QStringList labels;
        for (const Profile &user : users)
            labels.append(user.realLabel());
        question = texts.providerInUse(profile.realLabel(), labels.join(QStringLiteral(", ")));
    }
    QCoro::Task<bool> asking = dialogs().showMessage(question, texts.tip(), texts.delete_(), texts.cancel());
    const bool confirmed = co_await asking;
    if (!confirmed)
        co_return;
    // Deletes by id and not by the copy read at the start: the stored profile may have changed
    // while the question was open.
    QCoro::Task<void> deleting = action->deleteProfile(id);
    co_await deleting;
}

// Hands on the container it has already resolved, so the lookup and the copy work on the same one.
QCoro::Task<void> copyLink(qint64 id, StateContainer *in) {
    StateContainer &container = callTarget(in);
    return shell::copyText(storedProfile(container, id).url(), &container);
}

// Not a coroutine, so an unknown id throws out of the call itself and no task is returned. The
// profile is a local copy, and only values taken from it go to the dialog.
QCoro::Task<void> qrCode(qint64 id, StateContainer *in) {
    const Profile profile = storedProfile(callTarget(in), id);
    return dialogs().showQrCode(profile.url(), currentAppLocalizations().shareQrcodeTip(), profile.realLabel());
}

// Reads the profile's file, offers it to the save dialog under the export name, and reports
// success only when a file was really saved. The steps sit in one lambda so that safeRun covers
// locating, reading and saving alike.
QCoro::Task<void> exportFile(qint64 id, StateContainer *in) {
    const Profile profile = storedProfile(callTarget(in), id);
    auto exporting = [profile]() -> QCoro::Task<bool> {
        QCoro::Task<QString> locating = profile.file();
        const QString path = co_await locating;
        // Built before it is awaited (GCC 12 mishandles a temporary there).
        QFuture<std::pair<std::optional<QByteArray>, QString>> reading =
            QtConcurrent::run([path]() -> std::pair<std::optional<QByteArray>, QString> {
                // Runs on a pool thread, so reading a large file does not hold up the event loop.
                // The file object is created, used and closed there; only the bytes or the error
                // text travel back.
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    return {std::nullopt, file.errorString()};
                return {file.readAll(), QString()};
            });
        std::pair<std::optional<QByteArray>, QString> read = co_await reading;
        std::optional<QByteArray> &bytes = read.first;
        // Tests for a failed open, not for missing content: an empty file gives a byte array of
        // size 0, which has a value and is exported. The exception is thrown here, back in the
        // coroutine, so that safeRun sees it.
        if (!bytes)
            throw FileSystemException(QStringLiteral("read"), path, read.second);
        QCoro::Task<std::optional<QString>> saving = picker().saveFile(profile.exportFileName(), std::move(*bytes));
        const std::optional<QString> saved = co_await saving;
        // No saved path gives false, which is a normal end and not a failure.
        co_return saved.has_value();
    };
    QCoro::Task<std::optional<bool>> running = globalState().safeRun(exporting);
    const std::optional<bool> saved = co_await running;
    // Two layers are checked: the outer optional is empty when the run gave no result, and the
    // inner bool is false when nothing was saved. Neither case shows the success notice.
    if (saved && *saved)
        dialogs().showNotifier(currentAppLocalizations().exportSuccess(), MessageLevel::success);
}

// The lenient counterpart of storedProfile: an unknown id gives nothing instead of throwing.
std::optional<Profile> stored(qint64 id, StateContainer *in) {
    return getProfile(callTarget(in).read(profilesProvider), id);
}

// Chooses between storing the edit at once and fetching the profile again. `stored` is the profile
// before the edit and serves only for the comparison; `edited` is what gets stored or updated.
void saveEdited(Profile stored, Profile edited, StateContainer *in) {
    const std::shared_ptr<ProfilesAction> action = callTarget(in).controller(profilesActionProvider);
    // Only a URL profile can need a new download, and only when one of these three fields changed.
    // With a new label alone this is false and the edit is just stored; with a new URL it is true.
    // A field that affects what is fetched has to be added here.
    const bool download = edited.type() == ProfileType::url &&
                          (edited.url() != stored.url() || edited.ageSecretKey() != stored.ageSecretKey() ||
                           edited.sendDeviceHeaders() != stored.sendDeviceHeaders());
    if (!download) {
        action->putProfile(std::move(edited));
        // Must leave here: `edited` has been moved from, and the code below would capture an
        // emptied profile.
        return;
    }
    // After the page has gone: the update stores the new values first.
    auto later = [action, edited]() -> QCoro::Task<void> {
        // Nothing has been stored during these 300 ms, so whoever reads the list in that time
        // still gets the old values.
        QCoro::Task<void> waiting = QCoro::sleepFor(std::chrono::milliseconds(300));
        co_await waiting;
        QCoro::Task<void> updating = action->updateProfile(edited);
        co_await updating;
    };
    // The returned task is not awaited, so the caller goes on before the update begins and does
    // not learn its outcome.
    globalState().safeRun(later);
}

QCoro::Task<QString> builtConfig(qint64 id, StateContainer *in) {
    return callTarget(in).controller(setupActionProvider)->getProfileWithId(id);
}

// Describes the profile's file on disk, or gives nothing when there is none. An existing file has
// its size filled in at least; the date is optional.
QCoro::Task<std::optional<ProfileFileInfo>> fileInfo(Profile profile) {
    QCoro::Task<QString> locating = profile.file();
    const QString path = co_await locating;
    const QFileInfo info(path);
    if (!info.exists())
        co_return std::nullopt;
    ProfileFileInfo shown{.size = info.size()};
    const QDateTime modified = info.lastModified();
    // A time before 1971 is treated as no date: a file stamped 1 January 1970 yields its size with
    // `modified` left empty, so the page does not show that date as real.
    if (modified.isValid() && modified.date().year() >= 1971)
        shown.modified = modified;
    co_return shown;
}

QCoro::Task<QString> filePath(Profile profile) { return profile.file(); }

// Lets the user pick a file and returns its content. The container argument is unused, as the
// picker and the global state are reached directly.
QCoro::Task<std::optional<QByteArray>> pickFileBytes(StateContainer *) {
    auto reading = []() -> QCoro::Task<std::optional<QByteArray>> {
        QCoro::Task<std::optional<PickedFile>> picking = picker().pickerFile();
        const std::optional<PickedFile> picked = co_await picking;
        if (!picked)
            co_return std::nullopt;
        QCoro::Task<QByteArray> bytes = picked->readBytes();
        co_return co_await bytes;
    };
    QCoro::Task<std::optional<std::optional<QByteArray>>> running = globalState().safeRun(reading);
    const std::optional<std::optional<QByteArray>> read = co_await running;
    // Flattens the two optionals: the outer one is empty when the run gave no result, the inner
    // one when no file was picked. The caller cannot tell these apart, but an empty file still
    // arrives as a byte array of size 0.
    co_return read ? *read : std::nullopt;
}

// Has the action validate the bytes and shows its complaint, if there is one. Nothing is stored;
// saveWithFile does that separately.
QCoro::Task<bool> checkEdited(QByteArray bytes, StateContainer *in) {
    const std::shared_ptr<ProfilesAction> action = callTarget(in).controller(profilesActionProvider);
    auto checking = [action, bytes]() -> QCoro::Task<QString> {
        QCoro::Task<QString> validating = action->validateConfigWithData(bytes);
        co_return co_await validating;
    };
    QCoro::Task<std::optional<QString>> running = globalState().safeRun(checking, {.silence = false});
    const std::optional<QString> error = co_await running;
    // An empty text means no complaint. A run that gave no text at all also returns true, so true
    // says that no problem was reported, not that the check was completed.
    if (!error || error->isEmpty())
        co_return true;
    QCoro::Task<void> showing = dialogs().showAlert(*error, currentAppLocalizations().tip());
    // Awaited so that false reaches the caller only after the alert's task has finished.
    co_await showing;
    co_return false;
}

// An empty title falls back to the general tip title, so callers need not look up that text
// themselves.
QCoro::Task<bool> ask(QString message, QString title) {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking =
        dialogs().showMessage(message, title.isEmpty() ? texts.tip() : title, texts.confirm(), texts.cancel());
    co_return co_await asking;
}

// Writes the file first and puts the profile in the list second. An empty result means that the
// list was left as it was.
QCoro::Task<std::optional<Profile>> saveWithFile(Profile edited, QByteArray bytes, StateContainer *in) {
    const std::shared_ptr<ProfilesAction> action = callTarget(in).controller(profilesActionProvider);
    auto writing = [action, edited, bytes]() -> QCoro::Task<Profile> {
        QCoro::Task<Profile> saving = action->writeProfileFile(edited, bytes);
        co_return co_await saving;
    };
    QCoro::Task<std::optional<Profile>> running = globalState().safeRun(writing);
    const std::optional<Profile> saved = co_await running;
    // Stores the profile that the write returned, not `edited`, so changes made to it while
    // writing are kept. Putting it earlier would list a profile whose file might not have been
    // written.
    if (saved)
        action->putProfile(*saved);
    co_return saved;
}

// Adding returns only the id, so the list is read again afterwards; a copy taken before the call
// would not contain the new profile.
std::optional<Profile> addCustom(QString label, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const qint64 id = container.controller(profilesActionProvider)->addCustomProfile(label);
    return getProfile(container.read(profilesProvider), id);
}

void rename(qint64 id, QString label, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const std::optional<Profile> profile = getProfile(container.read(profilesProvider), id);
    // An id that is gone, or a label equal to the stored one, writes nothing. Only the label is
    // replaced; the other fields come from the profile just read.
    if (profile && profile->label() != label)
        container.controller(profilesActionProvider)->putProfile(profile->copyWith({.label = label}));
}

void autoApply(StateContainer *in) { callTarget(in).controller(setupActionProvider)->autoApplyProfile(); }

// Deletes without a question and without looking the profile up first, unlike deleteAsking. The
// action is fetched before the run starts, so a missing container throws to the caller directly.
void discard(qint64 id, StateContainer *in) {
    const std::shared_ptr<ProfilesAction> action = callTarget(in).controller(profilesActionProvider);
    // Nothing waits; a failure is logged and shown.
    globalState().safeRun([action, id]() { return action->deleteProfile(id); });
}

void touch(qint64 id, StateContainer *in) { callTarget(in).controller(profilesActionProvider)->touchProfile(id); }

void updateProfile(qint64 id, std::function<Profile(Profile)> transform, StateContainer *in) {
    callTarget(in).controller(profilesProvider)->updateProfile(id, std::move(transform));
}

QCoro::Task<bool> inputsApplied(StateContainer *in) {
    return callTarget(in).controller(setupActionProvider)->inputsApplied();
}

// Applies through safeRun and reduces the outcome to one bool: false stands both for an apply that
// answered false and for a run that gave no result.
QCoro::Task<bool> applyCurrent(StateContainer *in) {
    const std::shared_ptr<SetupAction> action = callTarget(in).controller(setupActionProvider);
    auto applying = [action]() -> QCoro::Task<bool> {
        QCoro::Task<bool> running = action->applyProfile();
        co_return co_await running;
    };
    QCoro::Task<std::optional<bool>> running = globalState().safeRun(applying);
    const std::optional<bool> applied = co_await running;
    co_return applied.value_or(false);
}

void showApplied() { dialogs().showNotifier(currentAppLocalizations().applied(), MessageLevel::success); }

// Narrows updateProfile to the overrides: `change` receives the overrides of the profile being
// updated and returns the new ones, and the other fields are copied over. It is captured by value
// because the transform holds on to it.
void updateOverrides(qint64 id, std::function<ProfileOverrides(const ProfileOverrides &)> change, StateContainer *in) {
    callTarget(in).controller(profilesProvider)->updateProfile(id, [change](const Profile &profile) {
        return profile.copyWith({.overrides = change(profile.overrides())});
    });
}

// Turns the list from the screen into ids, keeping its order: ["12", "7"] becomes {12, 7}. An
// entry that is not a number becomes 0 and still takes its place, and a value that is not a list
// gives an empty order.
void reorder(QVariant ids, StateContainer *in) {
    QList<qint64> sheet;
    for (const QVariant &id : ids.toList())
        sheet.append(id.toLongLong());
    callTarget(in).controller(profilesActionProvider)->reorderAs(sheet);
}

} // namespace profiles

// Registers the cells these screens read, then the commands they run. The command names are plain
// strings, so renaming one here means changing its callers too; the compiler does not notice a
// mismatch.
void bindProfiles(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // The stored profiles and which one is current; the profiles' loading
    // flag (by tag) and each profile's running update (by its updating key).
    cells.addRecordList(profilesProvider);
    cells.addValue(currentProfileIdProvider);
    cells.addFamily(loadingProvider);
    cells.addFamily(isUpdatingProvider);
    // The dashboard's profile card: the current profile's offers (the
    // profile itself is the proxies family's cell).
    cells.addValue(profileOffersProvider);
    // The Extend page: the stored scripts, a profile's added rules, the
    // global rules it switches off, its configuration's groups and proxies.
    cells.addValue<AsyncValue<QList<Script>>>(scriptsProvider);
    cells.addFamily(profileRulesProvider);
    cells.addFamily(profileDisabledRuleIdsProvider);
    cells.addFamily(clashConfigProvider);
    // The custom profile editor: a profile's groups, the
    // names it can refer to and the problems found in it.
    cells.addFamily(proxyGroupsProvider);
    cells.addTypedFamily(customProfileDataProvider);
    cells.addTypedFamily(customProfileIssuesProvider);

    // Ids travel as numbers from C++ page models (QML numbers cannot hold
    // them exactly).
    CommandTable &commands = tables.commands;
    // The types in angle brackets are the arguments the caller supplies, in order; the trailing
    // container parameter of the functions is not among them. They have to follow the function's
    // own parameters when its signature changes.
    commands.call<qint64>(QStringLiteral("profiles.select"), &profiles::select);
    commands.call<QString>(QStringLiteral("profiles.addFromLink"), &profiles::addFromLink);
    commands.call<>(QStringLiteral("profiles.addFromFile"), &profiles::addFromFile);
    commands.call<>(QStringLiteral("profiles.addFromQrCode"), &profiles::addFromQrCode);
    commands.call<qint64>(QStringLiteral("profiles.sync"), &profiles::sync);
    commands.call<>(QStringLiteral("profiles.updateAll"), &profiles::updateAll);
    // Bound to the variant that asks first; profiles::discard, which does not ask, is not
    // registered as a command here.
    commands.call<qint64>(QStringLiteral("profiles.delete"), &profiles::deleteAsking);
    commands.call<qint64>(QStringLiteral("profiles.copyLink"), &profiles::copyLink);
    commands.call<qint64>(QStringLiteral("profiles.qrCode"), &profiles::qrCode);
    commands.call<qint64>(QStringLiteral("profiles.export"), &profiles::exportFile);
    // Takes the whole list as one QVariant, which profiles::reorder unpacks itself.
    commands.call<QVariant>(QStringLiteral("profiles.reorder"), &profiles::reorder);
    commands.call<qint64, QString>(QStringLiteral("profiles.rename"), &profiles::rename);
}

} // namespace veltrin::bind
