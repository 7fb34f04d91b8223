#include "veltrin/state/clash_config_cell.h"

#include "veltrin/core/core_controller.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/workers/worker_tasks.h"

namespace veltrin {

namespace {
QCoro::Task<ClashConfig> computeClashConfig(CellRef ref, qint64 id) {
    const std::optional<Profile> profile = ref.read(profileProvider(id));
    if (profile && profile->type() == ProfileType::custom)
        co_return ClashConfig();
    auto pendingGetProfileOutbounds = coreController().getProfileOutbounds(id);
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
