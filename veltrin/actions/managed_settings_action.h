#pragma once

// The one place where the ownership of managed settings changes. A setting
// the current profile's provider manages is locked for the user until the
// user takes it over (its key enters AppSettingProps.ownedSettings); an
// owned setting is left alone by later subscription updates until the user
// hands it back, when the provider's values are applied again. Ownership
// lives in the settings; the action keeps no state.

#include "veltrin/actions/action.h"
#include "veltrin/profiles/profile.h"

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class ManagedSettingsAction : public Action {
public:
    // Applies the provider's values again for the current profile (none:
    // a profile without headers): the profile-headers action's apply, then
    // the profile-settings action's apply, started and not awaited.
    using Reapply = std::function<void(StateContainer &, const std::optional<Profile> &)>;

    // True at once when the key is not locked; otherwise asks the user and,
    // when confirmed while the action still lives, takes the key over.
    QCoro::Task<bool> confirmTakeOver(QString key);
    // Owns the key (added at the end when new) and drops the header backup
    // of its setting.
    void takeOver(const QString &key);
    void takeOverIfLocked(const QString &key);
    // Stops owning the key; re-applies nothing.
    void disown(const QString &key);
    // disown, then re-apply the provider's values.
    void release(const QString &key);
    // No key owned any more, then re-apply; the header backup stays.
    void releaseAll();

    void setReapplyForTesting(Reapply reapply) { reapply_ = std::move(reapply); }

private:
    void reapply();

    Reapply reapply_;
};

extern const NotifierCell<ManagedSettingsAction> managedSettingsActionProvider;

} // namespace veltrin
