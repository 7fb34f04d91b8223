#pragma once

// Geodata files: asking the core to download a fresh copy of one, changing
// the URL it is downloaded from, and turning the core's progress events for
// these downloads into status messages and updating keys.

#include "veltrin/actions/action.h"
#include "veltrin/enum/enums.h"

#include <QHash>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class GeoResourceAction : public Action {
public:
    // Completes once the core has taken the request; the outcome arrives as
    // a progress event. A refusal fails with MessageException carrying the
    // core's text. With `announceSuccess` false only a failure is shown.
    QCoro::Task<void> updateGeoResource(GeoResource resource, bool announceSuccess = true);
    // Sets the resource's download URL in the user's core patch; fails with
    // ArgumentError (name "newUrl") for a text that is not a URL.
    void updateGeoResourceUrl(GeoResource resource, const QString &url);
    // One progress event of the core. An unknown name fails before anything
    // changes. Only updates the application asked for show messages.
    void handleCoreUpdate(const QString &name, bool updating, bool skipped, const std::optional<QString> &error);

protected:
    void setUp() override;

private:
    qint64 startUpdating(GeoResource resource);
    void stopUpdating(GeoResource resource, std::optional<qint64> token = std::nullopt);
    bool isRunning(GeoResource resource);

    // Per requested resource whose outcome is still to come: whether its
    // success is announced.
    QHash<GeoResource, bool> announce_;
    // The token under which each running resource holds its updating key.
    QHash<GeoResource, qint64> running_;
};

extern const NotifierCell<GeoResourceAction> geoResourceActionProvider;

} // namespace veltrin
