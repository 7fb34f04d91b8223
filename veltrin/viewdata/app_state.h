#pragma once

// The initial runtime values with which start-up seeds the runtime cells of
// the state container, one field per cell. Built once after the settings
// are migrated, handed to the container as initial-value overrides, then
// dropped; never stored or sent.

#include "veltrin/common/fixed_list.h"
#include "veltrin/common/logger.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/payloads/group.h"
#include "veltrin/payloads/package.h"
#include "veltrin/payloads/traffic.h"
#include "veltrin/profiles/external_provider.h"
#include "veltrin/records/record.h"
#include "veltrin/viewdata/compute_groups_state.h"

namespace veltrin {

VELTRIN_ENUM(Brightness, light, dark)
// The style of the platform's system bars; desktops keep the default.
VELTRIN_ENUM(SystemUiOverlayStyle, platformDefault, light, dark)

// A bounded list as a record field: the bounded list's own equality (the
// same storage at the same version), with a hash and text form to match.
template <typename T> class BoundedList : public FixedList<T> {
public:
    explicit BoundedList(int maxLength) : FixedList<T>(maxLength) {}
    BoundedList(const FixedList<T> &list) : FixedList<T>(list) {}

    size_t hashCode() const { return qHash(static_cast<const FixedList<T> &>(*this)); }
    // "FixedList(maxLength: n, size: m)": the entries may be thousands.
    QString toString() const {
        return QStringLiteral("FixedList(maxLength: ") + QString::number(this->maxLength()) +
               QStringLiteral(", size: ") + QString::number(this->size()) + u')';
    }
};

inline constexpr int kRequestsCapacity = 2000;
inline constexpr int kLogsCapacity = 5000;
inline constexpr int kTrafficsCapacity = 30;

#define VELTRIN_VIEW_SIZE_FIELDS(F, R)                                                                                 \
    F(double, width, 0)                                                                                                \
    F(double, height, 0)

class ViewSize {
    VELTRIN_RECORD(ViewSize, VELTRIN_VIEW_SIZE_FIELDS)
};

#define VELTRIN_APP_STATE_FIELDS(F, R)                                                                                 \
    F(bool, isInit, false)                                                                                             \
    F(PageLabel, pageLabel, PageLabel::dashboard)                                                                      \
    F(QList<Package>, packages, {})                                                                                    \
    F(qint64, sortNum, 0)                                                                                              \
    F(ViewSize, viewSize, {})                                                                                          \
    F(double, sideWidth, 0)                                                                                            \
    F(DelayMap, delayMap, {})                                                                                          \
    F(QList<Group>, groups, {})                                                                                        \
    R(Brightness, brightness)                                                                                          \
    F(std::optional<qint64>, runTime, std::nullopt)                                                                    \
    F(QList<ExternalProvider>, providers, {})                                                                          \
    F(std::optional<QString>, localIp, std::nullopt)                                                                   \
    F(BoundedList<TrackerInfo>, requests, BoundedList<TrackerInfo>(kRequestsCapacity))                                 \
    R(qint64, version)                                                                                                 \
    F(BoundedList<Log>, logs, BoundedList<Log>(kLogsCapacity))                                                         \
    F(BoundedList<Traffic>, traffics, BoundedList<Traffic>(kTrafficsCapacity))                                         \
    F(Traffic, totalTraffic, {})                                                                                       \
    F(TunAuthorizationState, tunAuthorization, TunAuthorizationState::none)                                            \
    F(SystemUiOverlayStyle, systemUiOverlayStyle, SystemUiOverlayStyle::platformDefault)                               \
    F(CoreStatus, coreStatus, CoreStatus::connecting)

// `version` is the operating system's version number (0 when unreadable).
class AppState {
    VELTRIN_RECORD(AppState, VELTRIN_APP_STATE_FIELDS)
public:
    // The start values, with fresh bounded lists (2,000 requests, 5,000 log
    // lines, 30 traffic samples) and what start-up read of the platform.
    static AppState initial(Brightness brightness, qint64 version);
};

// The operating system's version number: the major part of the kernel
// release on Linux; 0 when it cannot be read.
qint64 operatingSystemVersion();

} // namespace veltrin
