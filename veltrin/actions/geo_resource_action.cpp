/*
 * Follows geodata downloads from request to outcome, which arrive separately. A request records in
 * announce_ whether to report success and takes an updating key, whose token sits in running_; the
 * core's later events then show the message and give the key back. Both tables are keyed by
 * resource, so repeated requests for one resource share a single key. Losing the connection
 * empties them, since the awaited events will not come.
 */
#include "veltrin/actions/geo_resource_action.h"

#include "veltrin/common/enum_support.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin {

void GeoResourceAction::setUp() {
    // Updating keys of the core scope go with the connection; so do the
    // requests whose outcome would have come from it.
    ref().listen(coreStatusProvider, [this](const std::optional<CoreStatus> &, const CoreStatus &status) {
        if (status == CoreStatus::connected)
            return;
        announce_.clear();
        running_.clear();
    });
}

// Not a plain query: a token whose key has already gone from updatingKeysProvider is dropped
// first, so a stale entry does not pass for a running download.
bool GeoResourceAction::isRunning(GeoResource resource) {
    if (running_.contains(resource) && !container().read(updatingKeysProvider).contains(updatingKey(resource)))
        running_.remove(resource);
    return running_.contains(resource);
}

qint64 GeoResourceAction::startUpdating(GeoResource resource) {
    // Called for its cleanup; without it a stale token would be returned below and no new key
    // taken.
    isRunning(resource);
    if (!running_.contains(resource))
        running_.insert(
            resource, container().controller(updatingKeysProvider)->start(updatingKey(resource), UpdatingScope::core));
    return running_.value(resource);
}

// With a token, the key is released only if that same token is still held, so a late failure
// cannot end a newer download. Without one, whatever is held is released.
void GeoResourceAction::stopUpdating(GeoResource resource, std::optional<qint64> token) {
    const auto held = running_.constFind(resource);
    if (held == running_.cend() || (token && *token != *held))
        return;
    const qint64 stored = *held;
    running_.remove(resource);
    container().controller(updatingKeysProvider)->stop(updatingKey(resource), stored);
}

QCoro::Task<void> GeoResourceAction::updateGeoResource(GeoResource resource, bool announceSuccess) {
    const bool wasRunning = isRunning(resource);
    const std::optional<bool> previous =
        announce_.contains(resource) ? std::optional<bool>(announce_.value(resource)) : std::nullopt;
    // Recorded before the request goes out, so an event that arrives ahead of the core's reply
    // already finds it.
    announce_.insert(resource, announceSuccess);
    const qint64 token = startUpdating(resource);
    std::exception_ptr failure;
    try {
        auto asking = coreFacade().updateGeoData(enumName(resource));
        const QString refusal = co_await asking;
        if (!refusal.isEmpty())
            throw MessageException(refusal);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // An earlier request may still be waiting for its outcome, so its announce choice is put back.
    // For the same reason the key is released only if this call took it.
    if (previous)
        announce_.insert(resource, *previous);
    else
        announce_.remove(resource);
    if (!wasRunning)
        stopUpdating(resource, token);
    std::rethrow_exception(failure);
}

void GeoResourceAction::handleCoreUpdate(const QString &name, bool updating, bool skipped,
                                         const std::optional<QString> &error) {
    // The conversion comes first because it fails for an unknown name, before either table is
    // touched.
    const GeoResource resource = geoResourceFromJson(name.toLower());
    std::optional<bool> requested;
    // Taken out with the final event, so one request yields at most one message. An entry of false
    // still lets an error through, but stays silent on success; a download nobody here asked for
    // has no entry and shows nothing.
    if (!updating && announce_.contains(resource))
        requested = announce_.take(resource);
    if (requested && error && !error->isEmpty()) {
        dialogs().showNotifier(*error, MessageLevel::error);
    } else if (requested.value_or(false)) {
        const AppLocalizations &texts = currentAppLocalizations();
        const QString label = enumName(resource);
        dialogs().showNotifier(skipped ? texts.geoSkipped(label) : texts.geoUpdated(label), MessageLevel::info);
    }
    if (updating)
        startUpdating(resource);
    else
        stopUpdating(resource);
}

void GeoResourceAction::updateGeoResourceUrl(GeoResource resource, const QString &url) {
    if (!isUrl(url))
        throw ArgumentError(QStringLiteral("Not a valid URL"), QStringLiteral("newUrl"));
    // Replaces the URL of this one resource and keeps the others.
    container().controller(patchClashConfigProvider)->update([&](const PatchClashConfig &config) {
        return config.copyWith({.geoXUrl = config.geoXUrl().inserted(resource, url)});
    });
}

} // namespace veltrin
