#pragma once

// The profiles screens' calls (calls.h), the bodies of "profiles.*".

#include "veltrin/bind/calls.h"
#include "veltrin/profiles/profile.h"

#include <QByteArray>
#include <QDateTime>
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
// The running configuration the profile builds to, as the core would get
// it (nothing applied); the empty text when the build failed (shown).
QCoro::Task<QString> builtConfig(qint64 id, StateContainer *in = nullptr);
// What the edit page shows of a profile's file (made empty when missing):
// its size and last change, the change absent before 1971 or unreadable.
struct ProfileFileInfo {
    qint64 size = 0;
    std::optional<QDateTime> modified;
};
QCoro::Task<std::optional<ProfileFileInfo>> fileInfo(Profile profile);
// The profile's file as the editor opens it.
QCoro::Task<QString> filePath(Profile profile);
// The bytes of a file the user picks: nothing when cancelled or failed (a
// failure shown as an error message).
QCoro::Task<std::optional<QByteArray>> pickFileBytes(StateContainer *in = nullptr);
// The core's check of edited configuration bytes: false after the core's
// error text was shown in the "Tip" alert; true when valid, or when the
// check itself failed (that failure shown in the alert).
QCoro::Task<bool> checkEdited(QByteArray bytes, StateContainer *in = nullptr);
// A question in a "Tip" dialog (or titled `title`): true on Confirm.
QCoro::Task<bool> ask(QString message, QString title = {});
// The edit page's save with new file content: `edited` with its file
// replaced once the core has checked the bytes, then stored; nothing after
// a failure (shown as an error message), the file and the list unchanged.
QCoro::Task<std::optional<Profile>> saveWithFile(Profile edited, QByteArray bytes, StateContainer *in = nullptr);
// A new empty custom profile with that label, stored (current when none
// is).
std::optional<Profile> addCustom(QString label, StateContainer *in = nullptr);
// Stores the profile with a new label (made unique among the profiles).
void rename(qint64 id, QString label, StateContainer *in = nullptr);
// After an editing page closed: the current profile applied again unless
// what it was built from is still what the core runs.
void autoApply(StateContainer *in = nullptr);
// Deletes the profile in the background (a new custom profile left as it
// was made); the list reports a failed write.
void discard(qint64 id, StateContainer *in = nullptr);
// Sets the profile's last update time to now.
void touch(qint64 id, StateContainer *in = nullptr);
// Stores the transform of the profile with that id (nothing when equal).
void updateProfile(qint64 id, std::function<Profile(Profile)> transform, StateContainer *in = nullptr);
// Whether the core runs what the current profile is built from now.
QCoro::Task<bool> inputsApplied(StateContainer *in = nullptr);
// Applies the current profile (a failure shown as an error message):
// whether it went through.
QCoro::Task<bool> applyCurrent(StateContainer *in = nullptr);
// "Applied".
void showApplied();
// Replaces the profile's overrides by a function of the stored ones (an
// override screen's write); nothing for an unknown id or no change.
void updateOverrides(qint64 id, std::function<ProfileOverrides(const ProfileOverrides &)> change,
                     StateContainer *in = nullptr);
// The sort sheet's order (ids), merged with the list as it is now.
void reorder(QVariant ids, StateContainer *in = nullptr);

} // namespace veltrin::bind::profiles
