#pragma once

// Proxy selection, delay tests and the refresh of proxy groups.
//
// For now the calls the setup and core actions make after applying a
// configuration: the group refresh, the re-sending of the stored
// selections, cancelling delay tests, the rule-provider refresh and the
// current group name.

#include "veltrin/providers/actions/action.h"
#include "veltrin/records/values.h"

#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

namespace veltrin {

class ProxiesAction : public Action {
public:
    // Reloads the Groups cell from the core (up to 3 tries, 200 ms apart,
    // while the core has no groups); only the latest run publishes, and only
    // while the same profile is current. Never fails: failures are logged.
    QCoro::Task<void> updateGroups();
    // Re-sends the current profile's selections that differ from `sent`
    // (the ones the last configuration carried) and that the core does not
    // already use; all at once.
    QCoro::Task<void> resendPicksSince(OrderedMap<QString> sent);
    // Drops the pending delay-test marks.
    void cancelDelayTests();
    // Refreshes stale rule providers (not built yet: logs the request).
    QCoro::Task<void> refreshRuleProviders();
    // Stores the current group of the current profile.
    void updateCurrentGroupName(const QString &name);
    // The next refresh of the profile's groups unfolds its first visible
    // group, once.
    void unfoldFirstGroupOnce(qint64 profileId) { unfoldFirstGroup_.insert(profileId); }
    // Whether that was asked for the profile; the mark goes with the answer.
    bool takeUnfoldFirstGroup(qint64 profileId) { return unfoldFirstGroup_.remove(profileId); }

private:
    QCoro::Task<void> resendPick(qint64 profileId, QString group, QString proxy);

    qint64 groupsRequests_ = 0;
    QSet<qint64> unfoldFirstGroup_;
};

extern const NotifierCell<ProxiesAction> proxiesActionProvider;

} // namespace veltrin
