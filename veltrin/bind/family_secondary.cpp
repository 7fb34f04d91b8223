// The secondary screens' cells and commands (families.h): the about and
// developer pages.
#include "veltrin/actions/common_action.h"
#include "veltrin/actions/store_action.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/bind/secondary_calls.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/core_version_cell.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/loading_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::bind {

namespace secondary {

namespace {

// The surprise dialog's fixed words and the site it points to: a greeting
// from the project, not a message of the interface (so not translated).
constexpr QLatin1String kSurpriseTitle{"Orbelith"};
constexpr QLatin1String kSurpriseText{"\u2764\ufe0f Thank you for being here \u2764\ufe0f"};
constexpr QLatin1String kSurpriseConfirm{"Orbelith docs"};
constexpr QLatin1String kSurpriseSite{"https://orbelith.github.io/docs"};

} // namespace

// The container goes unused because the version comes from the global state; the parameter is
// there to fit the form that `call` binds.
QString displayVersion(StateContainer *) { return globalState().packageInfo().displayVersion(); }

QCoro::Task<void> checkUpdate(StateContainer *in) {
    StateContainer &container = callTarget(in);
    // Guards against a second check while one is running. The same tag is given to loadingRun
    // below, and nothing suspends between this test and that call, so a repeated tap cannot slip
    // in between.
    if (container.read(loadingProvider(LoadingTag::checkUpdate)))
        co_return;
    std::shared_ptr<CommonAction> common = container.controller(commonActionProvider);
    // The lambda only starts the action's task. The shared pointer is also held by this function,
    // so the action is still there for the result.
    auto task = [common] { return common->checkForUpdate(); };
    auto running =
        globalState().loadingRun(task, LoadingTag::checkUpdate, {.title = currentAppLocalizations().checkUpdate()});
    // An empty result ends the command without a further message from here.
    const std::optional<Json> release = co_await running;
    if (!release)
        co_return;
    // Handled after loadingRun has finished, so whatever this step shows or waits for is not part
    // of the run that the loading tag covers.
    auto handling = common->checkUpdateResultHandle(*release, true);
    co_await handling;
}

void enableDeveloperMode(StateContainer *in) {
    // The update receives the current settings and returns the new ones. Working from them, rather
    // than from a copy read earlier, keeps changes to other fields from being overwritten.
    callTarget(in).controller(appSettingProvider)->update([](AppSettingProps settings) {
        return settings.copyWith({.developerMode = true});
    });
    dialogs().showNotifier(currentAppLocalizations().developerModeEnableTip(), MessageLevel::success);
}

void unlockFullSettings(StateContainer *in) {
    // Sets the cell that bindSecondary registers, so a screen bound to it follows. Calling this
    // again sets the same value and shows the notice again.
    callTarget(in).controller(fullSettingsUnlockedProvider)->setValue(true);
    dialogs().showNotifier(currentAppLocalizations().fullSettingsUnlocked(), MessageLevel::success);
}

QCoro::Task<void> surprise(StateContainer *) {
    QCoro::Task<bool> asking =
        dialogs().showMessage(kSurpriseText, kSurpriseTitle, kSurpriseConfirm, currentAppLocalizations().cancel());
    // The site is opened only on a confirming answer; cancelling does nothing.
    if (co_await asking)
        dialogs().openUrl(kSurpriseSite);
}

void messageTest(StateContainer *) {
    const QString tip = currentAppLocalizations().messageTestTip();
    // Shows one notice per level in turn without waiting between them, each prefixed with its
    // level's name so that the styles can be told apart.
    for (MessageLevel level : {MessageLevel::info, MessageLevel::success, MessageLevel::warning, MessageLevel::error})
        dialogs().showNotifier(wireName(level) + QStringLiteral(": ") + tip, level);
}

void logsTest(StateContainer *in) {
    const std::shared_ptr<Logs> logs = callTarget(in).controller(logsProvider);
    // Adds 1000 entries in one go, numbered "[0]" to "[999]" with random text directly after the
    // bracket. The numbers show the order and any gaps, and the random part makes the lines
    // differ.
    for (int i = 0; i < 1000; ++i)
        logs->add(Log{.logLevel = LogLevel::info,
                      .payload = QLatin1Char('[') + QString::number(i) + QLatin1Char(']') + generateRandomString(),
                      .dateTime = logDateTimeNow()});
}

QCoro::Task<void> clearDataAsking(StateContainer *in) {
    StateContainer &container = callTarget(in);
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking =
        dialogs().showMessage(texts.confirmClearAllData(), texts.tip(), texts.clearData(), texts.cancel());
    // Anything but a confirmation returns before the store action is even fetched.
    if (!co_await asking)
        co_return;
    std::shared_ptr<StoreAction> store = container.controller(storeActionProvider);
    // Passes false to handleClear, where settings::resetAppAsking passes true to the same method;
    // the two commands must not be merged without keeping that difference. Here the clearing also
    // runs under safeRun.
    auto clearing = globalState().safeRun([store] { return store->handleClear(false); });
    co_await clearing;
}

// Unlike clearing the data, this starts without a question. The lambda's shared pointer keeps the
// store action alive while it runs.
QCoro::Task<void> pruneCache(StateContainer *in) {
    std::shared_ptr<StoreAction> store = callTarget(in).controller(storeActionProvider);
    auto pruning = globalState().safeRun([store] { return store->shakingStore(); });
    co_await pruning;
}

} // namespace secondary

void bindSecondary(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // The about page's core pill; simple mode lifted by its long press.
    cells.addAsync(coreVersionProvider);
    // A plain value, so it takes addValue, whereas the core version arrives asynchronously and is
    // registered with addAsync.
    cells.addValue(fullSettingsUnlockedProvider);

    CommandTable &commands = tables.commands;
    // The empty template list means that these commands take no arguments from the caller; the
    // container is supplied by the table. The strings are the names callers use, so changing one
    // breaks its callers without a compile error.
    commands.call<>(QStringLiteral("about.displayVersion"), &secondary::displayVersion);
    commands.call<>(QStringLiteral("about.checkUpdate"), &secondary::checkUpdate);
    commands.call<>(QStringLiteral("about.enableDeveloperMode"), &secondary::enableDeveloperMode);
    commands.call<>(QStringLiteral("about.unlockFullSettings"), &secondary::unlockFullSettings);
    commands.call<>(QStringLiteral("about.surprise"), &secondary::surprise);
    // These commands share the namespace and the binding form of those above; only the name's
    // prefix sets the developer page's commands apart.
    commands.call<>(QStringLiteral("developer.messageTest"), &secondary::messageTest);
    commands.call<>(QStringLiteral("developer.logsTest"), &secondary::logsTest);
    commands.call<>(QStringLiteral("developer.clearData"), &secondary::clearDataAsking);
    commands.call<>(QStringLiteral("developer.pruneCache"), &secondary::pruneCache);
}

} // namespace veltrin::bind
