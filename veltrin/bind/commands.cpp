// The command table (command_table.h): every action views may run, by
// name. A screen that needs an action not listed here adds one line.
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/settings_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/actions/theme_action.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/desktop/picker.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace veltrin::bind {

void CommandTable::add(CommandEntry entry) {
    const QString name = entry.name;
    entries_.insert(name, std::move(entry));
}

const CommandEntry *CommandTable::find(QStringView name) const {
    const auto found = entries_.constFind(name.toString());
    return found == entries_.cend() ? nullptr : &*found;
}

QStringList CommandTable::names() const {
    QStringList names = entries_.keys();
    names.sort();
    return names;
}

namespace {

QCoro::Task<void> pickMode(StateContainer &container, QString wire) {
    const std::optional<Mode> mode = enumFromWire<Mode>(wire);
    if (!mode)
        co_return;
    QCoro::Task<void> picking = container.controller(setupActionProvider)->pickMode(*mode);
    co_await picking;
}

// TUN from a switch: while the subscription manages the key the user is
// asked first, and a refusal writes nothing.
QCoro::Task<void> setTun(StateContainer &container, bool enable) {
    const QString key = QStringLiteral("clash.tun.enable");
    QCoro::Task<bool> confirming = container.controller(managedSettingsActionProvider)->confirmTakeOver(key);
    const bool confirmed = co_await confirming;
    if (!confirmed)
        co_return;
    container.controller(settingsActionProvider)
        ->write(QStringLiteral("patchClashConfig"), QStringLiteral("tun.enable"), enable, key);
}

// Restarts the core once the user said yes to `question`; a failed restart
// is shown as an error message with its text.
QCoro::Task<void> restartCoreAsking(StateContainer &container, QString question) {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking = dialogs().showMessage(question, texts.tip(), texts.confirm(), texts.cancel());
    const bool confirmed = co_await asking;
    if (!confirmed)
        co_return;
    try {
        QCoro::Task<bool> restarting = container.controller(coreActionProvider)->restartCore();
        co_await restarting;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        commonPrint().log(QStringLiteral("core restart failed: ") + compactError(failure), LogLevel::warning);
        dialogs().showNotifier(GlobalState::failureMessage(failure), MessageLevel::error);
    }
}

// Puts the text on the clipboard, then says so.
QCoro::Task<void> copyText(QString text) {
    const auto copy = SystemAction::desktop().copyText;
    if (!copy)
        throw std::runtime_error("no clipboard is available");
    QCoro::Task<void> copying = copy(text);
    co_await copying;
    dialogs().showNotifier(currentAppLocalizations().copySuccess(), MessageLevel::success);
}

void registerDashboardCommands(CommandTable &table) {
    // The outbound mode a card picked (asks first while the subscription
    // manages "clash.mode"; an unknown or unoffered mode does nothing).
    table.add<QString>(QStringLiteral("setup.pickMode"),
                       [](StateContainer &container, QString mode) { return pickMode(container, mode); });
    table.add<bool>(QStringLiteral("takeover.setTun"),
                    [](StateContainer &container, bool enable) { return setTun(container, enable); });
    // The core status button: asks `question`, then restarts the core.
    table.add<QString>(QStringLiteral("core.restart"), [](StateContainer &container, QString question) {
        return restartCoreAsking(container, question);
    });
    // A web link from outside: asks before opening, http and https only.
    table.add<QString>(QStringLiteral("dialogs.openUrl"),
                       [](StateContainer &, QString url) { dialogs().openUrl(url); });
    table.add<QString>(QStringLiteral("system.copyText"),
                       [](StateContainer &, QString text) { return copyText(text); });
}

void registerActionCommands(CommandTable &table) {
    // settings.write(cell, field path, value, managed key or ""): the one
    // write of the settings rows.
    table.add<QString, QString, QVariant, QString>(
        QStringLiteral("settings.write"),
        [](StateContainer &container, QString cell, QString path, QVariant value, QString managedKey) {
            container.controller(settingsActionProvider)->write(cell, path, value, managedKey);
        });
    // draft.write(cell, field path, value): a draft's field in the
    // editor's scope (DraftScope), never a saved item.
    table.add<QString, QString, QVariant>(
        QStringLiteral("draft.write"), [](StateContainer &container, QString cell, QString path, QVariant value) {
            const CellEntry *entry = cellRegistry().find(cell);
            if (!entry || !entry->write)
                throw ArgumentError(QStringLiteral("no scoped cell named ") + cell, cell);
            entry->write(container, path, value);
        });
    // The managed-setting lock of a row: take over (asks the user; true
    // when the row may change now), hand back one key, hand back all.
    table.add<QString>(QStringLiteral("managedSettings.confirmTakeOver"), [](StateContainer &container, QString key) {
        return container.controller(managedSettingsActionProvider)->confirmTakeOver(key);
    });
    table.add<QString>(QStringLiteral("managedSettings.release"), [](StateContainer &container, QString key) {
        container.controller(managedSettingsActionProvider)->release(key);
    });
    table.add<>(QStringLiteral("managedSettings.releaseAll"),
                [](StateContainer &container) { container.controller(managedSettingsActionProvider)->releaseAll(); });
}

void registerShellCommands(CommandTable &table) {
    // The home shell: show the page of a label ("dashboard", "profiles", …).
    table.add<QString>(QStringLiteral("navigation.toPage"), [](StateContainer &container, QString label) {
        if (const std::optional<PageLabel> page = enumFromWire<PageLabel>(label))
            container.controller(currentPageLabelProvider)->setValue(*page);
    });
    // The frame's size, after each layout of the window's content.
    table.add<double, double>(
        QStringLiteral("view.updateSize"), [](StateContainer &container, double width, double height) {
            container.controller(themeActionProvider)->updateViewSize(ViewSize({.width = width, .height = height}));
        });
    // The width the sidebar takes beside the pages (0 without one).
    table.add<double>(QStringLiteral("view.sideWidth"), [](StateContainer &container, double width) {
        container.controller(sideWidthProvider)->setState(width);
    });
    // The window's close (hides or exits as the user chose) and the
    // application's exit sequence.
    table.add<>(QStringLiteral("system.close"), [](StateContainer &container) {
        return container.controller(systemActionProvider)->handleClose(true);
    });
    table.add<>(QStringLiteral("system.exit"),
                [](StateContainer &container) { return container.controller(systemActionProvider)->handleExit(true); });
}

// The stored profile with that id, or a failure the user can read.
Profile storedProfile(StateContainer &container, qint64 id) {
    const std::optional<Profile> profile = getProfile(container.read(profilesProvider), id);
    if (!profile)
        throw ArgumentError(QStringLiteral("no profile with the id ") + QString::number(id), QString::number(id));
    return *profile;
}

// A user-started update of one subscription: the profiles' loading flag
// and the profile's updating key meanwhile; a failure in the "Tip" alert.
QCoro::Task<bool> syncProfile(StateContainer &container, qint64 id) {
    const Profile profile = storedProfile(container, id);
    const std::shared_ptr<ProfilesAction> action = container.controller(profilesActionProvider);
    auto updating = [action, profile]() -> QCoro::Task<void> {
        QCoro::Task<void> running = action->updateProfile(profile, true);
        co_await running;
    };
    QCoro::Task<bool> running = globalState().loadingRun(updating, LoadingTag::profiles);
    const bool done = co_await running;
    co_return done;
}

// Updates every subscription of the list at once, then reports the
// failures together.
QCoro::Task<void> updateAllProfiles(StateContainer &container) {
    QCoro::Task<QList<FailedItem>> running =
        container.controller(profilesActionProvider)->updateEach(container.read(profilesProvider));
    const QList<FailedItem> failures = co_await running;
    dialogs().showFailures(failures);
}

// Asks first, naming the custom profiles that use this one as a proxy
// provider; deletes only on confirmation.
QCoro::Task<void> deleteProfileAsking(StateContainer &container, qint64 id) {
    const Profile profile = storedProfile(container, id);
    const std::shared_ptr<ProfilesAction> action = container.controller(profilesActionProvider);
    QCoro::Task<QList<Profile>> finding = action->providerUsers(profile);
    const QList<Profile> users = co_await finding;
    const AppLocalizations &texts = currentAppLocalizations();
    QString question;
    if (users.isEmpty()) {
        question = texts.deleteTip(texts.profile());
    } else {
        QStringList labels;
        for (const Profile &user : users)
            labels.append(user.realLabel());
        question = texts.providerInUse(profile.realLabel(), labels.join(QStringLiteral(", ")));
    }
    QCoro::Task<bool> asking = dialogs().showMessage(question, texts.tip(), texts.delete_(), texts.cancel());
    const bool confirmed = co_await asking;
    if (!confirmed)
        co_return;
    QCoro::Task<void> deleting = action->deleteProfile(id);
    co_await deleting;
}

// The profile's configuration file through the save dialog; "Export
// successful" once a place was picked. A failure is an error message.
QCoro::Task<void> exportProfile(StateContainer &container, qint64 id) {
    const Profile profile = storedProfile(container, id);
    auto exporting = [profile]() -> QCoro::Task<bool> {
        QCoro::Task<QString> locating = profile.file();
        const QString path = co_await locating;
        // Built before it is awaited (GCC 12 mishandles a temporary there).
        QFuture<std::pair<std::optional<QByteArray>, QString>> reading =
            QtConcurrent::run([path]() -> std::pair<std::optional<QByteArray>, QString> {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    return {std::nullopt, file.errorString()};
                return {file.readAll(), QString()};
            });
        std::pair<std::optional<QByteArray>, QString> read = co_await reading;
        std::optional<QByteArray> &bytes = read.first;
        if (!bytes)
            throw FileSystemException(QStringLiteral("read"), path, read.second);
        QCoro::Task<std::optional<QString>> saving = picker().saveFile(profile.exportFileName(), std::move(*bytes));
        const std::optional<QString> saved = co_await saving;
        co_return saved.has_value();
    };
    QCoro::Task<std::optional<bool>> running = globalState().safeRun(exporting);
    const std::optional<bool> saved = co_await running;
    if (saved && *saved)
        dialogs().showNotifier(currentAppLocalizations().exportSuccess(), MessageLevel::success);
}

void registerProfileCommands(CommandTable &table) {
    // Ids travel as numbers from C++ page models (QML numbers cannot hold
    // them exactly).
    table.add<qint64>(QStringLiteral("profiles.select"), [](StateContainer &container, qint64 id) {
        container.controller(currentProfileIdProvider)->setValue(id);
    });
    // A link from the add dialog: added in the background, the user stays
    // where the dialog was.
    table.add<QString>(QStringLiteral("profiles.addFromLink"), [](StateContainer &container, QString link) {
        container.controller(profilesActionProvider)->addProfileFromLink(link, false);
    });
    table.add<>(QStringLiteral("profiles.addFromFile"), [](StateContainer &container) {
        return container.controller(profilesActionProvider)->addProfileFormFile();
    });
    table.add<>(QStringLiteral("profiles.addFromQrCode"), [](StateContainer &container) {
        return container.controller(profilesActionProvider)->addProfileFormQrCode();
    });
    table.add<qint64>(QStringLiteral("profiles.sync"),
                      [](StateContainer &container, qint64 id) { return syncProfile(container, id); });
    table.add<>(QStringLiteral("profiles.updateAll"),
                [](StateContainer &container) { return updateAllProfiles(container); });
    table.add<qint64>(QStringLiteral("profiles.delete"),
                      [](StateContainer &container, qint64 id) { return deleteProfileAsking(container, id); });
    table.add<qint64>(QStringLiteral("profiles.copyLink"), [](StateContainer &container, qint64 id) {
        return copyText(storedProfile(container, id).url());
    });
    table.add<qint64>(QStringLiteral("profiles.qrCode"), [](StateContainer &container, qint64 id) {
        const Profile profile = storedProfile(container, id);
        return dialogs().showQrCode(profile.url(), currentAppLocalizations().shareQrcodeTip(), profile.realLabel());
    });
    table.add<qint64>(QStringLiteral("profiles.export"),
                      [](StateContainer &container, qint64 id) { return exportProfile(container, id); });
    // The sort sheet's order (ids), merged with the list as it is now.
    table.add<QVariant>(QStringLiteral("profiles.reorder"), [](StateContainer &container, QVariant ids) {
        QList<qint64> sheet;
        for (const QVariant &id : ids.toList())
            sheet.append(id.toLongLong());
        container.controller(profilesActionProvider)->reorderAs(sheet);
    });
}

} // namespace

CommandTable &commandTable() {
    static CommandTable *table = [] {
        auto *filled = new CommandTable();
        registerActionCommands(*filled);
        registerShellCommands(*filled);
        registerDashboardCommands(*filled);
        registerProfileCommands(*filled);
        return filled;
    }();
    return *table;
}

} // namespace veltrin::bind
