#pragma once

// Whether the application may read the Wi-Fi name (which the Wi-Fi
// exclusions need): refreshed at start-up and on every resume, asked for
// once while exclusions are configured, and never asked in safe mode. A
// permanent denial is replaced only by a grant.
#include "plugins/wifi_ssid/wifi_ssid.h"
#include "veltrin/cells/cells.h"

#include <optional>

namespace veltrin {

class LocationPermissions : public Notifier<WifiSsidPermission> {
public:
    WifiSsidPermission build() override { return WifiSsidPermission::denied; }

    // Checks the platform's answer; asks once when Wi-Fi exclusions are set
    // and the answer is a plain denial.
    QCoro::Task<void> refresh();
    // Asks the platform; none while a request is already in flight.
    QCoro::Task<std::optional<WifiSsidPermission>> request();

    bool asked() const { return asked_; }

private:
    bool requesting_ = false;
    bool asked_ = false;
};

// Kept alive.
extern const NotifierCell<LocationPermissions> locationPermissionsProvider;

} // namespace veltrin
