/*
 * Asks the platform about the Wi-Fi name permission and keeps the answer as the cell's value.
 * refresh() checks first and goes on to request() only on a plain denial with exclusions set. Both
 * coroutines take a CellRef before their first wait and test mounted() before touching members
 * again, since the cell may be gone by then.
 */
#include "veltrin/state/location_permissions.h"

#include "veltrin/common/logger.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin {

QCoro::Task<std::optional<WifiSsidPermission>> LocationPermissions::request() {
    if (requesting_)
        co_return std::nullopt;
    const CellRef self = ref();
    requesting_ = true;
    WifiSsidPermission answer;
    try {
        QCoro::Task<WifiSsidPermission> asking = wifiSsidManager().requestPermission();
        answer = co_await asking;
    } catch (...) {
        if (self.mounted())
            requesting_ = false;
        throw;
    }
    if (!self.mounted())
        co_return answer;
    setValue(answer);
    requesting_ = false;
    co_return answer;
}

QCoro::Task<void> LocationPermissions::refresh() {
    const CellRef self = ref();
    if (self.read(safeModeProvider))
        co_return;
    WifiSsidPermission answer;
    try {
        QCoro::Task<WifiSsidPermission> checking = wifiSsidManager().checkPermission();
        answer = co_await checking;
    } catch (...) {
        commonPrint().log(QStringLiteral("checkPermission error ") + compactError(std::current_exception()),
                          LogLevel::warning);
        co_return;
    }
    if (!self.mounted())
        co_return;
    // A stored permanentlyDenied survives a check that says denied. The test for asking below
    // looks at the new answer, not at the stored value.
    if (answer == WifiSsidPermission::granted || value() != WifiSsidPermission::permanentlyDenied)
        setValue(answer);
    // Without exclusions the mark is cleared, so setting some later permits one new request.
    if (self.read(excludeSSIDsProvider).isEmpty()) {
        asked_ = false;
        co_return;
    }
    if (answer != WifiSsidPermission::denied || asked_)
        co_return;
    try {
        auto pendingRequest = request();
        const std::optional<WifiSsidPermission> requested = co_await pendingRequest;
        // An empty result means another request was in flight and this call asked nothing, so
        // asked_ stays false and a later refresh may ask.
        if (self.mounted())
            asked_ = requested.has_value();
    } catch (const PlatformException &error) {
        commonPrint().log(QStringLiteral("requestPermission error ") + compactError(error), LogLevel::warning);
    }
}

const NotifierCell<LocationPermissions> locationPermissionsProvider =
    notifierCell<LocationPermissions>("locationPermissions", {.keepAlive = true});

} // namespace veltrin
