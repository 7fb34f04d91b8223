#pragma once

// The dashboard cards' calls (calls.h), the bodies of "setup.pickMode",
// "takeover.setTun", "core.restart" and "core.toggleRunning".

#include "veltrin/bind/calls.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/workers/config_counts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace veltrin::bind::dashboard {

// The outbound mode by its wire name ("rule", "global", "direct"); asks
// first while the provider manages "clash.mode"; an unknown or unoffered
// mode does nothing.
QCoro::Task<void> pickMode(QString mode, StateContainer *in = nullptr);
// The TUN switch: a locked key is offered first, a refusal writes nothing.
QCoro::Task<void> setTun(bool enable, StateContainer *in = nullptr);
// Asks `question`, then restarts the core; a failure is shown.
QCoro::Task<void> restartCore(QString question, StateContainer *in = nullptr);
// The start toggle ("core.toggleRunning"): starts the proxy when it is
// stopped, stops it when it runs; returns at once, a failure is shown.
void toggleRunning(StateContainer *in = nullptr);

// The list to store when the dashboard editor shows `shown`: the shown
// cards, with every stored kind the editor could not show (`hidden`) put
// back behind the stored card that preceded it; a stored kind that is
// neither hidden nor shown (the user removed it) is dropped.
QList<DashboardWidget> keepingHiddenCards(const QList<DashboardWidget> &stored, const QList<DashboardWidget> &shown,
                                          const std::function<bool(DashboardWidget)> &hidden);
// The editor's one write after each change, by kind names: the shown list
// kept with the hidden kinds (those this platform does not offer and those
// in `unseen`), the list marked as chosen and owned by the user (the
// subscription's backup of the user's list dropped unless it forces its
// cards); every other setting unchanged.
void saveCards(QStringList shown, QStringList unseen, StateContainer *in = nullptr);

// The traffic cards' polls: nothing (and no call) while the core is not
// connected; a failed call throws as the core facade's do.
QCoro::Task<std::optional<QList<TrackerInfo>>> connectionsWhileConnected(StateContainer *in = nullptr);
QCoro::Task<std::optional<qint64>> connectionCountWhileConnected(StateContainer *in = nullptr);

// The configuration the core last accepted: its digest and its counts,
// each absent when not known.
struct AppliedConfig {
    std::optional<QString> digest;
    std::optional<ConfigCounts> counts;
};
AppliedConfig appliedConfig();

} // namespace veltrin::bind::dashboard
