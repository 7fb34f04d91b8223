#pragma once

// Keeps the settings in line with the panel headers of the current profile:
// a header's value overrides the matching setting after the user's own
// value is put aside in the header backup; the user's value comes back when
// the header stops overriding; a setting the user has taken over is never
// touched; features the provider forbids (the global mode, the system
// proxy) are taken away and given back when allowed again. Sends no
// messages.

#include "veltrin/actions/action.h"
#include "veltrin/profiles/header_settings.h"

namespace veltrin {

class ProfileHeadersAction : public Action {
public:
    // Applies `settings` to every setting it concerns at once.
    void apply(const ProfileHeaderSettings &settings);
    // The user picked a mode: a mode taken away earlier is not given back.
    void forgetTakenMode();

protected:
    void setUp() override;

private:
    // Runs once after the current task, with the latest current profile.
    void applyLater();
    void adoptPanelSet(const ProfileHeaderSettings &settings);
    void applyTakenAway(const ProfileHeaderSettings &settings, OrderedMap<Json> &backup);

    qint64 applyGeneration_ = 0;
};

extern const NotifierCell<ProfileHeadersAction> profileHeadersActionProvider;

} // namespace veltrin
