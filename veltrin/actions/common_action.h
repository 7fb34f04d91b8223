#pragma once

// Commands several screens share: traffic reads, the running toggle, the
// outbound mode and update checks.

#include "veltrin/actions/action.h"
#include "veltrin/common/json.h"
#include "veltrin/enum/enums.h"
#include "veltrin/update/update_errors.h"

#include <QList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class UpdateController;

// One run of the release notes' rich text.
struct ReleaseNoteSpan {
    enum class Colour { plain, error, primary };
    QString text;
    bool emphasised = false;
    Colour colour = Colour::plain;
    bool operator==(const ReleaseNoteSpan &) const = default;
};

// The notes of a release body: the structured change log's visible groups
// (a heading per group, a bullet per entry), else a line break followed by
// the body's bullet lines.
QList<ReleaseNoteSpan> releaseNotesOf(const std::optional<QString> &body);

// What the update dialog shows and can do. The self-update's dialog
// presents it (installed with CommonAction::setUpdateOfferPresenter) and
// completes when closed.
struct UpdateOffer {
    QString tag;
    QList<ReleaseNoteSpan> notes;
    bool required = false;
    // Whether the dialog may be dismissed (only when not required).
    bool dismissible = true;
    std::function<std::unique_ptr<UpdateController>()> makeController;
    // Hides this release from automatic checks; empty when not offered.
    std::function<void()> hide;
    // The release's web page, for the system's link opener.
    QString releasePage;
};
using UpdateOfferPresenter = std::function<QCoro::Task<void>(UpdateOffer)>;

// Where releases come from: the application's release check and the
// signed manifest of a subscription provider. Both yield the release
// record of a newer version, or null.
struct ReleaseSources {
    std::function<QCoro::Task<Json>(QString runningVersion)> latest;
    std::function<QCoro::Task<Json>(QUrl manifest, QString runningVersion)> manifest;
};

class CommonAction : public Action {
public:
    // Reads the core's current rate and totals together; the rate goes to
    // the Traffics buffer, the totals to TotalTraffic. A tick that finds the
    // previous read unfinished is dropped.
    QCoro::Task<void> updateTraffic();
    // Starts or stops the proxy (the opposite of isStart); returns at once,
    // failures are shown as a notification.
    void toggleRunning();
    // Switches to the outbound mode after the current one among the
    // available modes (the first after the last, or when the current one is
    // not available).
    void updateMode();

    // The release record of a newer version, or null. With the current
    // profile's update manifest link the manifest alone is asked (a failure
    // is logged and yields null); else the application's release check,
    // whose failures reach the caller.
    QCoro::Task<Json> checkForUpdate();
    // At start: true when an update dialog was shown (a required release,
    // or one the user did not hide). Never fails.
    QCoro::Task<bool> autoCheckUpdate();
    // Shows the update dialog for `release`, or, for the user's own check
    // without a release, that the application is up to date.
    QCoro::Task<void> checkUpdateResultHandle(Json release, bool isUser = false);
    // Removes downloaded update files the running version no longer needs.
    QCoro::Task<void> removeInstalledUpdates();

    // "<cache dir>/update", not created here.
    static QString updateCacheRoot();
    // Safe mode, else busy while the running state changes, else nothing.
    std::optional<UpdateErrorKind> updateInstallBlocker();

    static void setUpdateOfferPresenter(UpdateOfferPresenter presenter);
    static void setReleaseSources(ReleaseSources sources);

    // Whether a traffic read is in flight.
    bool trafficReading = false;
};

// The mode after `current` in `modes`: the first after the last or when
// `current` is not among them; `current` when there are none.
Mode nextMode(Mode current, const QList<Mode> &modes);

extern const NotifierCell<CommonAction> commonActionProvider;

} // namespace veltrin
