#include "veltrin/state/clash_config_cell.h"

#include "veltrin/core/core_controller.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/workers/worker_tasks.h"

namespace veltrin {

namespace {
QCoro::Task<ClashConfig> computeClashConfig(CellRef ref, qint64 id) {
    const std::optional<Profile> profile = ref.read(profileProvider(id));
    if (profile && profile->type() == ProfileType::custom)
        co_return ClashConfig();
    // The container's core (the one its actions reach), not the process's
    // default one, which a container over another core never started.
    CoreController *core = ref.read(coreHandlerProvider);
    auto pendingGetProfileOutbounds = core->getProfileOutbounds(id);
    const Json outbounds = co_await pendingGetProfileOutbounds;
    auto pendingClashConfigTask = clashConfigTask(outbounds);
    ClashConfig config = co_await pendingClashConfigTask;
    co_return config;
}
} // namespace

const CellFamily<qint64, AsyncCell<ClashConfig>> clashConfigProvider = asyncCellFamily<ClashConfig, qint64>(
    QStringLiteral("clashConfig"), [](CellRef ref, const qint64 &id) { return computeClashConfig(ref, id); },
    {.retry = noRetry()});

} // namespace veltrin
