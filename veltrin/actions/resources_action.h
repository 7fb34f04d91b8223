#pragma once

// Resources that come from a URL and age: icon sets, scripts and rule
// providers, plus the four geodata files the core downloads itself.
//
// The automatic pass (after start-up and on the application root's timer)
// runs only while automatic geodata updates are on, one resource at a time,
// and refreshes those whose update interval has passed; a failure there is
// logged and the pass goes on. updateAll refreshes everything at once for
// the resources screen and hands back one message per failure. A resource
// without URL is never updated.

#include "veltrin/actions/action.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/payloads/group.h"
#include "veltrin/profiles/icon_set.h"
#include "veltrin/profiles/script.h"

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class ResourcesAction : public Action {
public:
    // The automatic pass over the due icon sets, scripts and (while the core
    // is connected) rule providers. Returns at once when automatic updates
    // are off or a pass is already running; a database failure clears the
    // running flag and reaches the caller.
    QCoro::Task<void> autoUpdate();
    // Every resource with a source at once, skipping those already being
    // updated; one message per failed resource, empty when all succeeded.
    QCoro::Task<QList<UpdatingMessage>> updateAll();

    // A forced download and compile of the provider under its updating key;
    // the running configuration follows only when the current custom
    // profile refers to it. Failures reach the caller after the key ends.
    QCoro::Task<void> updateRuleProvider(ClashProvider provider);
    // Downloads the set again and stamps its update time, under its key.
    QCoro::Task<void> updateIconSet(IconSet iconSet);
    // Downloads the script again (the scripts action keeps its key).
    QCoro::Task<void> updateScript(Script script);

    bool autoUpdating() const { return autoUpdating_; }

    // Whether a resource last updated at `lastUpdate` (none: unknown) is due
    // with an interval of `intervalHours` at `now`.
    static bool isDue(const std::optional<DateTime> &lastUpdate, qint64 intervalHours, const DateTime &now);

private:
    // A resource the automatic pass may refresh.
    struct DueCandidate {
        QString name;
        // Only while the core is connected: the pass ends at the first such
        // candidate once it is not.
        bool needsCore = false;
        std::function<QCoro::Task<std::optional<DateTime>>()> lastUpdate;
        std::function<QCoro::Task<void>()> update;
    };
    // The automatic pass's one loop: refreshes, one after another, each
    // candidate whose interval has passed.
    QCoro::Task<void> updateDue(QList<DueCandidate> candidates, qint64 interval);
    // Runs the task while `key` is marked as updating.
    QCoro::Task<void> track(QString key, std::function<QCoro::Task<void>()> task);
    // Runs the task; a failure is logged as "auto update <name>: ..." and
    // swallowed.
    QCoro::Task<void> tryUpdate(QString name, std::function<QCoro::Task<void>()> task);
    // One task of updateAll: nothing when `key` is being updated already,
    // else the update, its failure turned into a message.
    QCoro::Task<std::optional<UpdatingMessage>> updateOne(QString key, QString label,
                                                          std::function<QCoro::Task<void>()> task);
    bool coreConnected() const;

    bool autoUpdating_ = false;
};

extern const NotifierCell<ResourcesAction> resourcesActionProvider;

} // namespace veltrin
