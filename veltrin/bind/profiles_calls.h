#pragma once

// The profiles screens' calls (calls.h), the bodies of "profiles.*".

#include "veltrin/bind/calls.h"
#include "veltrin/profiles/profile.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin::bind::profiles {

// Makes the profile with that id current.
void select(qint64 id, StateContainer *in = nullptr);
// A link from the add dialog: added in the background, the user stays
// where the dialog was.
QCoro::Task<void> addFromLink(QString link, StateContainer *in = nullptr);
QCoro::Task<void> addFromFile(StateContainer *in = nullptr);
QCoro::Task<void> addFromQrCode(StateContainer *in = nullptr);
// A user-started update of one subscription: the profiles' loading flag and
// the profile's updating key meanwhile; a failure in the "Tip" alert.
QCoro::Task<void> sync(qint64 id, StateContainer *in = nullptr);
// Updates every subscription of the list at once, then reports the failures
// together ("{label}: {message}" per failed profile).
QCoro::Task<void> updateAll(StateContainer *in = nullptr);
// Asks first, naming the custom profiles that use this one as a proxy
// provider; deletes only on confirmation.
QCoro::Task<void> deleteAsking(qint64 id, StateContainer *in = nullptr);
QCoro::Task<void> copyLink(qint64 id, StateContainer *in = nullptr);
QCoro::Task<void> qrCode(qint64 id, StateContainer *in = nullptr);
// The profile's configuration file through the save dialog; "Export
// successful" once a place was picked. A failure is an error message.
QCoro::Task<void> exportFile(qint64 id, StateContainer *in = nullptr);
// The stored profile with that id, if any.
std::optional<Profile> stored(qint64 id, StateContainer *in = nullptr);
// The edit page's save: `edited` stored at once, or, when a subscription's
// link, key or device headers changed from `stored`, downloaded again with
// them 300 ms later (the page has closed by then; a failure is an error
// message).
void saveEdited(Profile stored, Profile edited, StateContainer *in = nullptr);
// Replaces the profile's overrides by a function of the stored ones (an
// override screen's write); nothing for an unknown id or no change.
void updateOverrides(qint64 id, std::function<ProfileOverrides(const ProfileOverrides &)> change,
                     StateContainer *in = nullptr);
// The sort sheet's order (ids), merged with the list as it is now.
void reorder(QVariant ids, StateContainer *in = nullptr);

} // namespace veltrin::bind::profiles
