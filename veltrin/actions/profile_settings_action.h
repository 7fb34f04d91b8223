#pragma once

// Per-profile settings taken from the profile's configuration.
//
// Whenever the current profile changes or its file is renewed, the core
// says which of the profile-manageable options the file sets; those become
// managed keys, the profile's values go into the user's settings patch,
// keys the previous profile managed and this one does not return to their
// defaults, and keys the user took over stay untouched. Only the latest
// run has effects; a run that could not read the profile (the core was
// down) is retried once the core connects.

#include "veltrin/actions/action.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

#include <QSet>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class Profile;

// What an apply depends on: the current profile's extension mode, id,
// type and last update; all empty without a current profile.
struct ProfileSettingsSource {
    std::optional<ExtendType> extendType;
    std::optional<qint64> id;
    std::optional<ProfileType> type;
    std::optional<DateTime> lastUpdateDate;

    bool operator==(const ProfileSettingsSource &) const = default;
};
ProfileSettingsSource profileSettingsSourceOf(const std::optional<Profile> &profile);

class ProfileSettingsAction : public Action {
public:
    // Reads the profile's settings from the core and updates the managed
    // keys, the global-override flag, the settings patch and the network
    // authentication. Never fails.
    QCoro::Task<void> apply(ProfileSettingsSource source);

protected:
    // Watches the current profile and the core status, and applies once.
    void setUp() override;

private:
    void scheduleApply(ProfileSettingsSource source);

    qint64 applySerial_ = 0;
    QSet<QString> presentKeys_;
    bool retryPending_ = false;
};

extern const NotifierCell<ProfileSettingsAction> profileSettingsActionProvider;

} // namespace veltrin
