#pragma once

// Adding, updating, importing, exporting and ordering profiles.
//
// Updates of one subscription may overlap (the timer, the user, the setup
// action fetching a missing file): each run ends the older runs' guard
// (the profile's run lifetime), and only the newest run whose profile
// still has the same file revision may replace the file and store its
// result; the others end quietly. Automatic updates run one pass at a time and retry transient
// network failures. After an update the user hears of device-limit
// refusals and of subscriptions that expire soon.

#include "veltrin/actions/action.h"
#include "veltrin/http/http_types.h"
#include "veltrin/profiles/custom_import.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/state/dialogs.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class ProfilesAction : public Action {
public:
    // ---- updating

    // One update run that re-applies the running configuration afterwards.
    QCoro::Task<void> updateProfile(Profile profile, bool showLoading = false);
    // The downloaded profile: the subscription fetched with the device
    // headers and validated by the core; `isCurrent` is asked right before
    // the file is replaced.
    QCoro::Task<Profile> download(Profile profile, std::function<bool()> isCurrent = {});
    // Downloads the file of a stored profile again, without re-applying.
    QCoro::Task<void> fetchMissingFile(qint64 profileId);
    // Every subscription in list order, one at a time; the first failure
    // ends the loop and reaches the caller.
    QCoro::Task<void> updateProfiles();
    // Every subscription among `profiles`, all at once, each marking its
    // updating key; once all have ended, the failures (display label and
    // user-facing text) in list order. Other types are skipped.
    QCoro::Task<QList<FailedItem>> updateEach(QList<Profile> profiles);
    // One automatic pass at a time: callers during a pass share its result,
    // the ids of the profiles it updated.
    QCoro::Task<QSet<qint64>> autoUpdateProfiles();
    // At start: downloads the current subscription once even when its
    // interval has not passed (unless the automatic pass just did).
    QCoro::Task<void> refreshCurrentProfileAfterStart(QSet<qint64> updatedIds);
    // Deletes the profile file and lets the core drop what it holds for the
    // profile; never fails.
    QCoro::Task<void> clearEffect(qint64 profileId);
    // Sets the profile's last update time to now.
    void touchProfile(qint64 profileId);
    // Records a selection in the current profile.
    void updateCurrentSelectedMap(const QString &groupName, const QString &proxyName);

    // ---- notices

    // Device-limit and HWID refusals of the provider; shown once when an
    // automatic update first reports them, every time when `interactive`.
    void noticeDeviceHeaders(const Profile &profile, bool interactive, const std::optional<Profile> &before = {});
    // One notice per day left (3, 2, 1, 0 and expired) and expiry date.
    QCoro::Task<void> noticeSubscriptionExpiry(Profile profile);
    QCoro::Task<void> noticeSubscriptionExpiries();

    // ---- adding and deleting

    // A subscription URL (http or https) or a proxy share link; the new
    // profile, or nothing when adding failed (shown to the user).
    QCoro::Task<std::optional<Profile>> addProfileFromLink(QString link, bool showProfiles = true);
    // A profile from configuration bytes the user picked (`fileName` is its
    // label); nothing when adding failed (shown to the user).
    QCoro::Task<std::optional<Profile>> addProfileFromBytes(QString fileName, QByteArray bytes);
    // Lets the user pick a file and adds it.
    QCoro::Task<void> addProfileFormFile();
    // Lets the user pick an image and adds the profile link of its QR code.
    QCoro::Task<void> addProfileFormQrCode();
    // A new empty custom profile; its id.
    qint64 addCustomProfile(const QString &label);
    // The order of a sort made on an earlier copy of the list: its ids still
    // stored, in its order, then the profiles added since in list order.
    void reorderAs(const QList<qint64> &sorted);
    // Stores a new or changed profile; the first profile becomes current.
    void putProfile(Profile profile);
    // Replaces the profile's file by `bytes` once the core has checked
    // them (decrypting them with the profile's key); the profile with its
    // last update now. The core's error text fails it, the file unchanged.
    QCoro::Task<Profile> writeProfileFile(Profile profile, QByteArray bytes);
    // The core's error text for configuration bytes, empty when valid.
    QCoro::Task<QString> validateConfigWithData(QByteArray bytes);
    // Deletes a profile, its rows, its file and its proxy chains; a failed
    // database write reaches the caller.
    QCoro::Task<void> deleteProfile(qint64 profileId);

    // ---- custom-profile import

    // Reads a configuration file for the custom profile `profileId` without
    // changing anything; MessageException for a file that cannot be
    // imported.
    QCoro::Task<CustomProfileImport> readCustomImport(qint64 profileId, QByteArray bytes);
    // Replaces the custom profile's groups, rules, dialer links and
    // overrides and adds what it needs; completes once every created
    // profile and rule provider has loaded or failed (failures are shown).
    QCoro::Task<void> importCustomProfile(qint64 profileId, CustomProfileImport import);

    // ---- usage (read only)

    // Of the groups `groupIds` of the custom profile, the names that the
    // rest of the profile still refers to (groups deleted together do not
    // count).
    QCoro::Task<OrderedSet<QString>> groupsInUse(qint64 profileId, QSet<qint64> groupIds);
    // The custom profiles, in list order, that refer to one of the custom
    // proxies `names` (a group of the same name in a profile shadows it).
    QCoro::Task<QList<Profile>> proxyUsers(QSet<QString> names);
    // The other profiles that use `profile` as a proxy provider.
    QCoro::Task<QList<Profile>> providerUsers(Profile profile);

    // ---- what tests and the shell replace

    // The clock of the update policy.
    std::function<DateTime()> now = [] { return DateTime::now(); };
    // The waits before the second, third and fourth automatic attempt.
    std::array<std::chrono::milliseconds, 3> retryDelays{std::chrono::seconds(2), std::chrono::seconds(5),
                                                         std::chrono::seconds(15)};
    // The desktop notification service (installed by the shell): shows a
    // notification with text, title and link; true when it was shown.
    std::function<QCoro::Task<bool>(QString text, QString title, std::optional<QString> link)> showNotification;
    // The device identity's headers; by default the machine's.
    std::function<QCoro::Task<http::HttpHeaders>()> deviceHeaders;

private:
    QCoro::Task<void> updateRun(Profile profile, bool apply, bool showLoading);
    // Whether the run holding `run` (a guard on the profile's update runs)
    // is still the newest and the profile still has the file it started on.
    bool isCurrentUpdate(const Profile &profile, const Alive &run) const;
    QCoro::Task<QSet<qint64>> runAutoUpdates();
    QCoro::Task<bool> updateWithRetry(qint64 profileId);
    QCoro::Task<void> showPanelRefusal(OrderedMap<QString> headers, QString message, QString title);
    QCoro::Task<void> showExpiry(Profile profile, int daysLeft);
    QCoro::Task<Profile> withAgeSecretKey(Profile profile, std::function<QCoro::Task<Profile>(Profile)> load);
    QCoro::Task<Profile> fromShareLinks(Profile profile, QStringList links);
    void showProfilesPage();
    void requestReapply(const Profile &updated);

    std::optional<Profile> stored(qint64 id) const;
    QList<qint64> profileIds() const;

    // Per profile, the span of its newest update run: a new run renews it,
    // ending the older runs' guards.
    std::map<qint64, Lifetime> updateRuns_;
    std::optional<QFuture<QSet<qint64>>> autoUpdateRun_;
};

extern const NotifierCell<ProfilesAction> profilesActionProvider;

} // namespace veltrin
