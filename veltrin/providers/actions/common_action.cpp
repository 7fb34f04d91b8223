/*
 * Moves traffic figures from the core into their cells, flips the running state and steps the
 * outbound mode. updateTraffic starts two guarded reads under the trafficReading flag, while
 * toggleRunning hands its work to the setup action through safeRun and updateMode takes its choice
 * from nextMode.
 */
#include "veltrin/providers/actions/common_action.h"

#include "veltrin/common/logger.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/providers/actions/setup_action.h"
#include "veltrin/providers/state/global_state.h"
#include "veltrin/providers/state/interface_cells.h"
#include "veltrin/providers/state/profile_cells.h"
#include "veltrin/providers/state/runtime_cells.h"
#include "veltrin/providers/state/settings_cells.h"
#include "veltrin/providers/state/system_cells.h"

namespace veltrin {

namespace {

// One guarded traffic read: a failure is logged and yields nothing.
QCoro::Task<std::optional<Traffic>> readTrafficLogged(QCoro::Task<Traffic> read) {
    // Awaiting inside the try turns a failed read into an empty result, so the other read of the
    // pair still counts.
    try {
        Traffic traffic = co_await std::move(read);
        co_return traffic;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("updateTraffic error: ") + compactError(error), coreFailureLogLevel(error));
    }
    co_return std::nullopt;
}

// Clears the in-flight flag however the read ends.
struct ReadingFlag {
    // A reference to the caller's flag, which must therefore outlive this guard.
    bool &flag;
    explicit ReadingFlag(bool &f) : flag(f) { flag = true; }
    ~ReadingFlag() { flag = false; }
};

} // namespace

Mode nextMode(Mode current, const QList<Mode> &modes) {
    if (modes.isEmpty())
        return current;
    // indexOf gives -1 for a mode not in the list. With three modes, index 2 leads to (2 + 1) % 3
    // = 0, the first again.
    const qsizetype at = modes.indexOf(current);
    return at < 0 ? modes.first() : modes.at((at + 1) % modes.size());
}

QCoro::Task<void> CommonAction::updateTraffic() {
    if (trafficReading)
        co_return;
    // No co_await lies between the check above and this line, so a second call on the same thread
    // cannot slip in between.
    const ReadingFlag reading(trafficReading);
    StateContainer &cells = container();
    CoreController &core = coreFacade();
    const bool onlyProxy = cells.read(appSettingProvider).onlyStatisticsProxy();
    // Both reads start before either is awaited.
    auto rate = readTrafficLogged(core.getTraffic(onlyProxy));
    auto totals = readTrafficLogged(core.getTotalTraffic(onlyProxy));
    const std::optional<Traffic> sample = co_await std::move(rate);
    const std::optional<Traffic> total = co_await std::move(totals);
    if (sample)
        cells.controller(trafficsProvider)->add(*sample);
    if (total)
        cells.controller(totalTrafficProvider)->setValue(*total);
}

void CommonAction::toggleRunning() {
    StateContainer &cells = container();
    const bool wish = !cells.read(isStartProvider);
    // Asked for only when starting while initProvider still reads false; stopping passes false.
    const bool initialize = wish && !cells.read(initProvider);
    std::shared_ptr<SetupAction> setup = cells.controller(setupActionProvider);
    globalState().safeRun([setup, wish, initialize] { return setup->setRunning(wish, initialize); });
}

void CommonAction::updateMode() {
    StateContainer &cells = container();
    const QList<Mode> modes = cells.read(availableModesProvider);
    // The next mode is worked out from the patch handed to the update, not from an earlier read.
    cells.controller(patchClashConfigProvider)->update([modes](PatchClashConfig patch) {
        return patch.copyWith({.mode = nextMode(patch.mode(), modes)});
    });
}

} // namespace veltrin
