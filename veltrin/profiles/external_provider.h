#pragma once

// One proxy or rule provider as the running core reports it (answers of
// getExternalProvider and getExternalProviders).

#include "veltrin/common/json_fwd.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_EXTERNAL_PROVIDER_FIELDS(F, R)                                                                         \
    R(QString, name)                                                                                                   \
    R(QString, type)                                                                                                   \
    F(std::optional<QString>, path, std::nullopt)                                                                      \
    R(qint64, count)                                                                                                   \
    F(std::optional<SubscriptionInfo>, subscriptionInfo, std::nullopt, field::key("subscription-info"))                \
    R(QString, vehicleType, field::key("vehicle-type"))                                                                \
    R(DateTime, updateAt, field::key("update-at"))

// `type` is "Proxy" or "Rule"; "subscription-info" is read from the core's
// keys ("Upload", "Download", "Total", "Expire") and written in the
// subscription record's own form.
class ExternalProvider {
    VELTRIN_RECORD(ExternalProvider, VELTRIN_EXTERNAL_PROVIDER_FIELDS)
public:
    static ExternalProvider fromJson(const Json &json);
    Json toJson() const;

    // "provider_" and the name: the key of a running update of it.
    QString updatingKey() const { return QStringLiteral("provider_") + name(); }
};

} // namespace veltrin
