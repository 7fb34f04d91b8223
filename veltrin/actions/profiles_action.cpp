/*
 * Adds, downloads, renews, reorders and deletes profiles, and tells the user about expiring
 * subscriptions and device refusals. An update goes through updateRun, which downloads first and
 * then merges the result into the stored profile, provided no newer run or file change came
 * between. Scheduled updates wrap it in retries, and everything adding a profile ends in
 * putProfile once its file is written. Since nearly each step waits, the profile is looked up
 * again by id afterwards instead of relying on an earlier copy. The map of update runs and the
 * shared automatic pass keep overlapping calls apart.
 */
#include "veltrin/actions/profiles_action.h"

#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/desktop/device_identity.h"
#include "veltrin/desktop/picker.h"
#include "veltrin/http/network_failure.h"
#include "veltrin/http/profile_download.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/provider_headers.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/workers/worker_tasks.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QUrl>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace veltrin {

namespace {

// The core's built-in policies: a proxy read from a share link never takes
// one of these names.
const QStringList &builtInPolicyNames() {
    static const QStringList names = {QStringLiteral("DIRECT"),      QStringLiteral("REJECT"),
                                      QStringLiteral("REJECT-DROP"), QStringLiteral("COMPATIBLE"),
                                      QStringLiteral("PASS"),        QStringLiteral("PASS-RULE"),
                                      QStringLiteral("GLOBAL")};
    return names;
}

// Accepts an optional minus and ASCII digits only: "-12" and "443" match, while "1.5", "+3" and
// the empty text do not.
bool isMinusDigits(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]+$"));
    return pattern.match(text).hasMatch();
}

// Returns an empty text for a value that is no object, a missing key and a value that is no
// string. A name given as a JSON number therefore counts as missing, and shareLinkProxyName moves
// on to the server.
QString jsonText(const Json &map, const char *key) {
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// The name a proxy read from a share link goes by: its trimmed name, or,
// when that is empty or only a number, its server, else its type.
QString shareLinkProxyName(const Json &proxy) {
    const QString name = jsonText(proxy, "name").trimmed();
    if (!name.isEmpty() && !isMinusDigits(name))
        return name;
    const QString server = jsonText(proxy, "server").trimmed();
    if (!server.isEmpty())
        return server;
    return jsonText(proxy, "type").trimmed();
}

// `name` itself when free, else "<name>-01", "<name>-02", ...; the name
// found is taken.
QString takeFreeName(const QString &name, QSet<QString> &taken) {
    QString candidate = name;
    // Two digits is a minimum width, not a limit. With "Tokyo" and "Tokyo-01" taken, n = 1 fails
    // and n = 2 gives "Tokyo-02"; after 99 the suffix simply grows to "-100".
    for (int n = 1; taken.contains(candidate); ++n)
        candidate = name + u'-' + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    taken.insert(candidate);
    return candidate;
}

bool isWebLink(const QString &text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Has the signature the download and save options expect of a validator. It captures nothing and
// reads the core handler when called, so the handler in place at that moment does the check.
QCoro::Task<QString> validateWithCore(QString path, QString ageSecretKey) {
    QCoro::Task<QString> checking =
        globalState().container().read(coreHandlerProvider)->validateProfile(std::move(path), std::move(ageSecretKey));
    const QString message = co_await checking;
    co_return message;
}

QCoro::Task<http::HttpHeaders> machineDeviceHeaders() {
    QCoro::Task<DeviceHeaders> reading = deviceIdentity().headers();
    const DeviceHeaders pairs = co_await reading;
    http::HttpHeaders headers;
    for (const auto &pair : pairs)
        headers.add(pair.first, pair.second);
    co_return headers;
}

// 24 × 60 × 60 × 1,000,000, to turn a microsecond difference into whole days.
constexpr qint64 kMicrosPerDay = 86400000000LL;

} // namespace

// ---------------------------------------------------------------- lookups

std::optional<Profile> ProfilesAction::stored(qint64 id) const {
    // Gives a copy from the current list, or nothing once the profile is deleted. Call it again
    // after a wait instead of keeping the earlier result.
    return getProfile(container().read(profilesProvider), id);
}

// A snapshot of ids for loops that wait between profiles: the list may change meanwhile, so those
// loops look each id up again and skip the ones that have gone.
QList<qint64> ProfilesAction::profileIds() const {
    QList<qint64> ids;
    for (const Profile &p : container().read(profilesProvider))
        ids.append(p.id());
    return ids;
}

// ---------------------------------------------------------------- updating

QCoro::Task<Profile> ProfilesAction::download(Profile profile, std::function<bool()> isCurrent) {
    // Subscription URLs also come from imported files: only http and https
    // are ever fetched.
    if (!isWebLink(profile.url()))
        throw MessageException(currentAppLocalizations().invalidLinkTip());
    http::ProfileUpdateOptions options;
    options.validate = validateWithCore;
    options.isCurrent = std::move(isCurrent);
    // Device headers are sent only if the profile asks for them. A deviceHeaders function that has
    // been set takes the place of the machine's own headers.
    if (profile.sendDeviceHeaders()) {
        QCoro::Task<http::HttpHeaders> reading = deviceHeaders ? deviceHeaders() : machineDeviceHeaders();
        options.deviceHeaders = co_await reading;
    }
    QCoro::Task<Profile> updating = http::updateProfile(profile, std::move(options));
    Profile updated = co_await updating;
    co_return updated;
}

// True while this run is the newest for the profile, the profile still exists, and its file
// revision is the one the run began with. If any of these fails, storing the download could
// overwrite newer content or bring back a deleted profile.
bool ProfilesAction::isCurrentUpdate(const Profile &profile, const Alive &run) const {
    if (!run)
        return false;
    const std::optional<Profile> now = stored(profile.id());
    return now && now->fileRevision() == profile.fileRevision();
}

QCoro::Task<void> ProfilesAction::updateProfile(Profile profile, bool showLoading) {
    QCoro::Task<void> running = updateRun(std::move(profile), true, showLoading);
    co_await running;
}

// Does the work behind all updates. Failures are carried in an exception pointer to the end
// instead of leaving at once, so the run entry and the loading key are released first. A run that
// was overtaken drops both its result and its error.
QCoro::Task<void> ProfilesAction::updateRun(Profile profile, bool apply, bool showLoading) {
    const qint64 id = profile.id();
    std::optional<qint64> keyToken;
    if (showLoading)
        keyToken = container().controller(updatingKeysProvider)->start(profile.updatingKey());
    const Alive alive = this->alive();
    // The reference is used only before the first wait, because the run that finishes erases the
    // entry. The handle taken from it below is what stays usable for the whole run.
    Lifetime &runs = updateRuns_[id];
    runs.renew(); // an older run of this profile no longer stores its download
    const Alive run = runs.alive();
    std::exception_ptr failure;
    try {
        const std::optional<Profile> before = stored(id);
        // The caller may pass an edited or new profile, so it is stored before the download;
        // isCurrentUpdate compares against the stored file revision and would otherwise reject the
        // run from the start. An unchanged profile causes no write.
        if (!before || !(*before == profile))
            container().controller(profilesProvider)->put(profile);
        std::optional<Profile> downloaded;
        try {
            // The check is handed to the download as well, so it can ask during its work whether
            // the result is still wanted.
            QCoro::Task<Profile> fetching =
                download(profile, [this, profile, alive, run] { return alive && isCurrentUpdate(profile, run); });
            downloaded = co_await fetching;
        } catch (const http::ProfileUpdateSupersededException &) {
        } catch (...) {
            if (!alive)
                co_return;
            // An error from an overtaken run says nothing about the profile as it is now, so only
            // a current run reports it.
            if (isCurrentUpdate(profile, run))
                failure = std::current_exception();
        }
        co_await alive;
        if (downloaded && !failure) {
            const std::optional<Profile> current = stored(id);
            if (!current) {
                // Deleted while it downloaded: the new file goes again.
                QCoro::Task<void> clearing = clearEffect(id);
                co_await clearing;
            } else if (isCurrentUpdate(profile, run)) {
                // The result is merged into the profile as stored now, not into the one the run
                // began with, so changes made during the download, such as a new proxy selection,
                // are kept. A label already stored wins, and the downloaded one only fills a
                // blank.
                const QString storedLabel = current->label().trimmed();
                // An interval sent by the server replaces the stored one; without it the stored
                // one stays.
                const Duration interval =
                    downloaded->headers().updateInterval().value_or(current->autoUpdateDuration());
                const Profile updated =
                    current->copyWith({.label = storedLabel.isEmpty() ? downloaded->label().trimmed() : storedLabel,
                                       .url = downloaded->url(),
                                       .lastUpdateDate = downloaded->lastUpdateDate(),
                                       .autoUpdateDuration = interval,
                                       .subscriptionInfo = downloaded->subscriptionInfo(),
                                       .providerHeaders = downloaded->providerHeaders()});
                container().controller(profilesProvider)->put(updated);
                // Passes the profile as it was before this update, so a background run can tell a
                // new refusal from one that was already known.
                noticeDeviceHeaders(updated, showLoading, current);
                // Detached: the update does not wait for the notice.
                noticeSubscriptionExpiry(updated);
                if (apply)
                    requestReapply(updated);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await alive;
    // Only the newest run removes the entry. An older run doing so would end the handle of the one
    // that replaced it, and that download would then be thrown away.
    if (run)
        updateRuns_.erase(id);
    // The token belongs to this run's start, so it is given back together with the key.
    if (keyToken)
        container().controller(updatingKeysProvider)->stop(profile.updatingKey(), *keyToken);
    if (failure)
        std::rethrow_exception(failure);
}

// The current profile is set up again directly. Another profile matters only if its proxies are
// used through its label, so the providers are applied just when something refers to it.
void ProfilesAction::requestReapply(const Profile &updated) {
    if (container().read(currentProfileIdProvider) == std::optional<qint64>(updated.id())) {
        container().controller(setupActionProvider)->applyProfileRefreshingRules();
        return;
    }
    const Profile labelled = container().controller(profilesProvider)->labeled(updated);
    QSet<QString> labels{labelled.realLabel()};
    container().controller(clashProvidersActionProvider)->applyIfReferenced(ProviderKind::proxy, labels, true);
}

// Updates without applying and without the loading mark; the caller decides what happens with the
// fetched file. A profile that no longer exists is passed over silently.
QCoro::Task<void> ProfilesAction::fetchMissingFile(qint64 profileId) {
    const std::optional<Profile> profile = stored(profileId);
    if (!profile)
        co_return;
    QCoro::Task<void> running = updateRun(*profile, false, false);
    co_await running;
}

// Goes through the profiles one at a time and reads each again just before its turn. An error ends
// the loop and reaches the caller; updateEach is the variant that collects errors and continues.
QCoro::Task<void> ProfilesAction::updateProfiles() {
    const QList<qint64> ids = profileIds();
    for (qint64 id : ids) {
        const std::optional<Profile> profile = stored(id);
        if (!profile || profile->type() != ProfileType::url)
            continue;
        QCoro::Task<void> running = updateRun(*profile, true, true);
        co_await running;
    }
}

QCoro::Task<QList<FailedItem>> ProfilesAction::updateEach(QList<Profile> profiles) {
    // Started together (a task runs up to its first wait when made), then
    // awaited in list order; one failure stops no other.
    struct Running {
        QString label;
        QCoro::Task<void> task;
    };
    // Takes everything as parameters and captures nothing, because a coroutine keeps its
    // parameters alive but not the captures of its lambda. An exception stays in the task until it
    // is awaited below.
    auto guarded = [](ProfilesAction *self, Profile profile) -> QCoro::Task<void> {
        QCoro::Task<void> running = self->updateRun(std::move(profile), true, true);
        co_await running;
    };
    // Profiles that are not downloaded from a URL are skipped and do not appear among the
    // failures.
    std::vector<Running> runs;
    for (const Profile &profile : profiles)
        if (profile.type() == ProfileType::url)
            runs.push_back({profile.realLabel(), guarded(this, profile)});
    QList<FailedItem> failures;
    for (Running &run : runs) {
        try {
            co_await run.task;
        } catch (...) {
            failures.append({run.label, GlobalState::failureMessage(std::current_exception())});
        }
    }
    co_return failures;
}

// Callers that arrive while a pass is running share its future instead of starting a second one,
// and all receive the same set of updated ids.
QCoro::Task<QSet<qint64>> ProfilesAction::autoUpdateProfiles() {
    QFuture<QSet<qint64>> pending;
    if (autoUpdateRun_) {
        pending = *autoUpdateRun_;
    } else {
        auto promise = std::make_shared<QPromise<QSet<qint64>>>();
        promise->start();
        autoUpdateRun_ = promise->future();
        // Taken before the pass starts: a pass with nothing to do ends (and
        // empties the field) before the runner returns.
        pending = *autoUpdateRun_;
        // Runs detached from the caller, so it holds its own copies of the liveness handle and the
        // promise. The field is reset before the promise finishes, so a caller resumed by the
        // result that asks again starts a new pass.
        auto runner = [](ProfilesAction *self, Alive alive,
                         std::shared_ptr<QPromise<QSet<qint64>>> p) -> QCoro::Task<void> {
            try {
                QCoro::Task<QSet<qint64>> pass = self->runAutoUpdates();
                QSet<qint64> updated = co_await pass;
                p->addResult(std::move(updated));
            } catch (...) {
                p->setException(std::current_exception());
            }
            // Every caller waiting for the pass hears of its end, even once
            // the action has gone.
            if (alive)
                self->autoUpdateRun_.reset();
            p->finish();
        };
        runner(this, alive(), promise);
    }
    QSet<qint64> result = co_await pending;
    co_return result;
}

// Updates the due profiles one after another and returns the ids that succeeded. Each is read
// again at its turn, so switching off automatic updates during the pass takes effect for those
// still to come.
QCoro::Task<QSet<qint64>> ProfilesAction::runAutoUpdates() {
    QSet<qint64> updated;
    const QList<qint64> ids = profileIds();
    for (qint64 id : ids) {
        const std::optional<Profile> profile = stored(id);
        if (!profile || !profile->autoUpdate() || profile->type() != ProfileType::url)
            continue;
        // An unknown due state counts as due. refreshCurrentProfileAfterStart takes the opposite
        // case, a definite "not due", so the two do not overlap.
        if (!profile->isAutoUpdateDue(now()).value_or(true))
            continue;
        QCoro::Task<bool> attempt = updateWithRetry(id);
        if (co_await attempt)
            updated.insert(id);
    }
    co_return updated;
}

// Returns true once the profile is renewed, by this call or by another update in the meantime, and
// false when it is gone, no longer automatic or out of retries. Errors are logged here and not
// passed on.
QCoro::Task<bool> ProfilesAction::updateWithRetry(qint64 profileId) {
    const std::optional<Profile> first = stored(profileId);
    const std::optional<DateTime> remembered = first ? first->lastUpdateDate() : std::nullopt;
    for (int attempt = 0;; ++attempt) {
        const std::optional<Profile> profile = stored(profileId);
        if (!profile || !profile->autoUpdate())
            co_return false;
        // Cannot hold on the first attempt, since nothing waited in between. After a pause, a
        // changed date means someone else has renewed the profile and another download would be
        // wasted.
        if (profile->lastUpdateDate() != remembered)
            co_return true;
        std::exception_ptr failure;
        try {
            QCoro::Task<void> running = updateRun(*profile, true, false);
            co_await running;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            co_return true;
        commonPrint().log(compactError(failure), LogLevel::warning);
        // Only network errors likely to pass are retried, once per entry in retryDelays. With two
        // delays there are at most three attempts: the failure at attempt 2 finds no delay left
        // and gives up.
        if (attempt >= int(retryDelays.size()) || !http::isTransientNetworkError(failure))
            co_return false;
        auto pendingSleepFor = QCoro::sleepFor(retryDelays[size_t(attempt)]);
        co_await pendingSleepFor;
    }
}

// Renews the current profile after a start even though its interval has not run out. Ids the
// automatic pass has already updated are passed in, so they are not downloaded twice.
QCoro::Task<void> ProfilesAction::refreshCurrentProfileAfterStart(QSet<qint64> updatedIds) {
    const std::optional<Profile> current = container().read(currentProfileProvider);
    if (!current || !current->autoUpdate() || current->type() != ProfileType::url || updatedIds.contains(current->id()))
        co_return;
    // The comparison demands a definite "not due"; both a due profile and an unknown state belong
    // to the automatic pass.
    if (current->isAutoUpdateDue(now()) != std::optional<bool>(false))
        co_return;
    QCoro::Task<bool> attempt = updateWithRetry(current->id());
    co_await attempt;
}

// Removes the profile's path, whether it is a file or a directory, and then has the core clear
// what it holds for the id. Core errors are only logged, so a deletion goes on while the core is
// down.
QCoro::Task<void> ProfilesAction::clearEffect(qint64 profileId) {
    const QString path = appPath().getProfilePath(profileId);
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else if (QFileInfo::exists(path))
        QFile::remove(path);
    try {
        QCoro::Task<QString> clearing = coreFacade().clearEffect(profileId);
        const QString message = co_await clearing;
        if (!message.isEmpty())
            commonPrint().log(message, LogLevel::warning);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        commonPrint().log(QStringLiteral("clearEffect(%1) failed: ").arg(profileId) + compactError(failure),
                          coreFailureLogLevel(failure));
    }
}

void ProfilesAction::touchProfile(qint64 profileId) {
    const std::optional<Profile> profile = stored(profileId);
    if (!profile)
        return;
    // Only the date changes. updateWithRetry compares this date, so a touch during its pause makes
    // it stop and report the profile as renewed.
    container().controller(profilesProvider)->put(profile->copyWith({.lastUpdateDate = now()}));
}

void ProfilesAction::updateCurrentSelectedMap(const QString &groupName, const QString &proxyName) {
    const std::optional<Profile> current = container().read(currentProfileProvider);
    if (!current)
        return;
    // Choosing the proxy that is already selected writes nothing, which spares everything watching
    // the profiles a needless change.
    const QString *selected = current->selectedMap().find(groupName);
    if (selected && *selected == proxyName)
        return;
    OrderedMap<QString> selections = current->selectedMap();
    selections.set(groupName, proxyName);
    container().controller(profilesProvider)->put(current->copyWith({.selectedMap = selections}));
}

// ---------------------------------------------------------------- notices

void ProfilesAction::noticeDeviceHeaders(const Profile &profile, bool interactive,
                                         const std::optional<Profile> &before) {
    // A reached device limit is looked at first and hides the other notice. An interactive update
    // shows the refusal each time; a background one only when the earlier headers did not have it,
    // so a scheduled update does not repeat the same dialog.
    const ProviderHeaders headers = profile.headers();
    const std::optional<ProviderHeaders> old =
        before ? std::optional<ProviderHeaders>(before->headers()) : std::nullopt;
    const AppLocalizations &texts = currentAppLocalizations();
    if (headers.deviceLimitReached()) {
        if (interactive || !old || !old->deviceLimitReached())
            showPanelRefusal(headers.raw(), headers.fullAnnouncement().value_or(texts.deviceLimitReached()),
                             texts.deviceLimitReached());
        return;
    }
    if (!headers.deviceIdUnsupported())
        return;
    if (!interactive && old && old->deviceIdUnsupported())
        return;
    showPanelRefusal(headers.raw(), profile.sendDeviceHeaders() ? texts.deviceIdUnsupported() : texts.deviceIdNotSent(),
                     texts.deviceIdUnsupportedTitle());
}

// Arguments are taken by value because callers do not await this and may end while the dialog is
// open. With a support link the main button opens it and a second one just closes; without a link
// there is a single confirm button.
QCoro::Task<void> ProfilesAction::showPanelRefusal(OrderedMap<QString> headers, QString message, QString title) {
    const std::optional<QString> support = ProviderHeaders(headers).supportUrl();
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking = dialogs().showMessage(message, title, support ? texts.support() : texts.confirm(),
                                                     support ? std::optional<QString>(texts.confirm()) : std::nullopt);
    const bool confirmed = co_await asking;
    if (confirmed && support)
        dialogs().openUrl(*support);
}

// Gives notice from three days before the end and once after it, at most once for each number of
// days left and each expiry time. An expiry of 0 means there is none to report.
QCoro::Task<void> ProfilesAction::noticeSubscriptionExpiry(Profile profile) {
    const qint64 expire = profile.subscriptionInfo() ? profile.subscriptionInfo()->expire() : 0;
    if (expire == 0)
        co_return;
    const qint64 nowMicros = now().microsecondsSinceEpoch();
    const qint64 expireMicros = expire * 1000000;
    // Past expiries get -1 explicitly because integer division rounds towards zero: one hour ago
    // would become 0 and read as "expires today". For the future, 36 hours give 1 and 5 hours give
    // 0.
    const int daysLeft = expireMicros < nowMicros ? -1 : int((expireMicros - nowMicros) / kMicrosPerDay);
    if (daysLeft > 3)
        co_return;
    // Profile 7 with two days left has the key "7:2", whose value is the expiry time. After a
    // renewal the stored time no longer matches, so the same count of days is announced again.
    const QString key = QString::number(profile.id()) + u':' + QString::number(daysLeft);
    const AppSettingProps settings = container().read(appSettingProvider);
    const qint64 *shown = settings.subscriptionNotices().find(key);
    if (shown && *shown == expire)
        co_return;
    // The colon belongs to the prefix, or profile 7 would also match the entries of profile 71.
    const QString prefix = QString::number(profile.id()) + u':';
    // Entries of this profile for an earlier expiry time are dropped, which keeps the map from
    // growing with each renewal; other profiles' entries stay. This is written before anything is
    // shown, so a second call made while the dialog is open finds the notice recorded.
    container().controller(appSettingProvider)->update([&](const AppSettingProps &props) {
        OrderedMap<qint64> notices;
        for (const auto &[k, v] : props.subscriptionNotices())
            if (!k.startsWith(prefix) || v == expire)
                notices.set(k, v);
        notices.set(key, expire);
        return props.copyWith({.subscriptionNotices = notices});
    });
    QCoro::Task<void> showing = showExpiry(profile, daysLeft);
    co_await showing;
}

QCoro::Task<void> ProfilesAction::showExpiry(Profile profile, int daysLeft) {
    const ProviderHeaders headers = profile.headers();
    std::optional<QString> link;
    // A purchase link is preferred, and the support link is used only when no plan is offered.
    if (const std::optional<LinkOffer> plan = headers.buyPlan())
        link = plan->url();
    else
        link = headers.supportUrl();
    // Without a web link the dialog falls back to a plain confirm button, so other schemes are
    // never opened from here.
    if (link && !isWebLink(*link))
        link.reset();
    const AppLocalizations &texts = currentAppLocalizations();
    const QString text = daysLeft < 0    ? texts.subscriptionExpired()
                         : daysLeft == 0 ? texts.subscriptionExpiresToday()
                                         : texts.subscriptionExpiresInDays(daysLeft);
    QString title = headers.serviceName().value_or(profile.label());
    if (title.trimmed().isEmpty())
        title = texts.subscriptionExpiresSoon();
    // The system notification comes first. The dialog is the fallback when no notifier is set,
    // when it throws, or when it reports that nothing was shown.
    if (showNotification) {
        bool shown = false;
        try {
            QCoro::Task<bool> notifying = showNotification(text, title, link);
            shown = co_await notifying;
        } catch (...) {
            commonPrint().log(QStringLiteral("notification failed: ") + compactError(std::current_exception()),
                              LogLevel::warning);
        }
        if (shown)
            co_return;
    }
    QCoro::Task<bool> asking = dialogs().showMessage(text, title, link ? texts.renew() : texts.confirm(),
                                                     link ? std::optional<QString>(texts.confirm()) : std::nullopt);
    const bool confirmed = co_await asking;
    if (confirmed && link)
        dialogs().openUrl(*link);
}

QCoro::Task<void> ProfilesAction::noticeSubscriptionExpiries() {
    const QList<qint64> ids = profileIds();
    for (qint64 id : ids) {
        const std::optional<Profile> profile = stored(id);
        if (!profile)
            continue;
        // Awaited one by one, so the notice for one profile is finished before the next begins and
        // dialogs do not pile up.
        QCoro::Task<void> notice = noticeSubscriptionExpiry(*profile);
        co_await notice;
    }
}

// ------------------------------------------------------- adding, deleting

QCoro::Task<Profile> ProfilesAction::withAgeSecretKey(Profile profile,
                                                      std::function<QCoro::Task<Profile>(Profile)> load) {
    std::exception_ptr first;
    try {
        QCoro::Task<Profile> loading = load(profile);
        Profile loaded = co_await loading;
        co_return loaded;
    } catch (const AgeSecretKeyRequiredException &) {
        first = std::current_exception();
    }
    const AppLocalizations &texts = currentAppLocalizations();
    // Asked after the try block because C++ does not allow co_await inside a catch handler.
    QCoro::Task<std::optional<QString>> asking = dialogs().showAgeSecretKeyInput();
    const std::optional<QString> key = co_await asking;
    if (!key || key->trimmed().isEmpty())
        throw MessageException(texts.ageSecretKeyRequiredTip());
    QCoro::Task<Profile> again = load(profile.copyWith({.ageSecretKey = key->trimmed()}));
    Profile loaded = co_await again;
    co_return loaded;
}

// Turns share links into a profile file with a "proxies" list. One unreadable link fails the whole
// import and nothing is written, so the user does not end up with only part of what was pasted.
QCoro::Task<Profile> ProfilesAction::fromShareLinks(Profile profile, QStringList links) {
    QCoro::Task<QList<QList<Json>>> decoding = coreFacade().decodeShareLinks(links);
    const QList<QList<Json>> decoded = co_await decoding;
    const AppLocalizations &texts = currentAppLocalizations();
    // Seeding the set with the built-in names means a proxy called "DIRECT" becomes "DIRECT-01".
    // The set is shared by all links, so names are unique across the whole file.
    QSet<QString> taken(builtInPolicyNames().begin(), builtInPolicyNames().end());
    Json kept = Json::array();
    QString firstName;
    for (qsizetype i = 0; i < links.size(); ++i) {
        // Results are matched to links by position; if the core returns fewer lists than links,
        // the rest count as unreadable.
        const QList<Json> proxies = i < decoded.size() ? decoded[i] : QList<Json>();
        if (proxies.isEmpty())
            throw MessageException(links.size() == 1 ? texts.shareLinksInvalid() : texts.shareLinkUnreadable(links[i]));
        for (const Json &proxy : proxies) {
            if (!proxy.is_object())
                continue;
            const QString name = takeFreeName(shareLinkProxyName(proxy), taken);
            if (kept.empty())
                firstName = name;
            Json copy = proxy;
            copy["name"] = name.toStdString();
            kept.push_back(std::move(copy));
        }
    }
    if (kept.empty())
        throw MessageException(texts.shareLinksInvalid());
    // A single proxy gives the profile its own name; several give a label made from the first name
    // and the count. Either is used only if the profile arrived without a label.
    const QString label = kept.size() == 1 ? firstName : texts.proxiesProfileLabel(firstName, int(kept.size()));
    Json document = Json::object();
    document["proxies"] = std::move(kept);
    QCoro::Task<std::string> encoding = encodeYamlTask(std::move(document));
    const std::string yaml = co_await encoding;
    const Profile named = profile.label().trimmed().isEmpty() ? profile.copyWith({.label = label}) : profile;
    auto validate = [](QString path, QString) -> QCoro::Task<QString> {
        // No captures: the facade is read when the check runs.
        QCoro::Task<QString> checking =
            globalState().container().read(coreHandlerProvider)->validateConfig(std::move(path));
        const QString message = co_await checking;
        co_return message;
    };
    QCoro::Task<Profile> saving = http::saveProfileFile(named, QByteArray::fromStdString(yaml), validate);
    Profile saved = co_await saving;
    co_return saved;
}

void ProfilesAction::showProfilesPage() { container().controller(currentPageLabelProvider)->toProfiles(); }

// Decides by the text: a share link is converted locally, anything else must be a web address and
// is downloaded. The profile enters the list only after its file has been written, so a failed
// addition leaves no entry behind.
QCoro::Task<std::optional<Profile>> ProfilesAction::addProfileFromLink(QString link, bool showProfiles) {
    if (showProfiles)
        showProfilesPage();
    const QString text = link.trimmed();
    // The lambda is a named local because its captures live in the lambda object, not in the
    // coroutine it starts; it has to outlast the wait below. The same holds for the step inside
    // it.
    auto loading = [this, text]() -> QCoro::Task<Profile> {
        if (isShareLink(text)) {
            QCoro::Task<Profile> converting = fromShareLinks(Profile::normal(), QStringList{text});
            Profile made = co_await converting;
            co_return made;
        }
        // A subscription is only ever fetched over http or https.
        if (!isWebLink(text))
            throw MessageException(currentAppLocalizations().invalidLinkTip());
        auto step = [this](Profile p) -> QCoro::Task<Profile> {
            QCoro::Task<Profile> fetching = download(std::move(p));
            Profile fetched = co_await fetching;
            co_return fetched;
        };
        QCoro::Task<Profile> keyed = withAgeSecretKey(Profile::normal(std::nullopt, text), step);
        Profile made = co_await keyed;
        co_return made;
    };
    QCoro::Task<std::optional<Profile>> running =
        globalState().loadingRun(loading, LoadingTag::profiles, {.title = currentAppLocalizations().addProfile()});
    const std::optional<Profile> added = co_await running;
    if (added) {
        putProfile(*added);
        noticeDeviceHeaders(*added, true);
    }
    co_return added;
}

QCoro::Task<std::optional<Profile>> ProfilesAction::addProfileFromBytes(QString fileName, QByteArray bytes) {
    showProfilesPage();
    auto loading = [this, fileName, bytes]() -> QCoro::Task<Profile> {
        // Holds its own copy of the bytes, so a second attempt with a key saves the same content
        // again.
        auto step = [bytes](Profile p) -> QCoro::Task<Profile> {
            QCoro::Task<Profile> saving = http::saveProfileFile(std::move(p), bytes, validateWithCore);
            Profile saved = co_await saving;
            co_return saved;
        };
        QCoro::Task<Profile> keyed = withAgeSecretKey(Profile::normal(fileName), step);
        Profile made = co_await keyed;
        co_return made;
    };
    QCoro::Task<std::optional<Profile>> running =
        globalState().loadingRun(loading, LoadingTag::profiles, {.title = currentAppLocalizations().addProfile()});
    const std::optional<Profile> added = co_await running;
    if (added)
        putProfile(*added);
    co_return added;
}

// Writes and checks the file but leaves the profile list alone; the caller has to store the
// returned profile.
QCoro::Task<Profile> ProfilesAction::writeProfileFile(Profile profile, QByteArray bytes) {
    QCoro::Task<Profile> saving = http::saveProfileFile(std::move(profile), std::move(bytes), validateWithCore);
    Profile saved = co_await saving;
    co_return saved;
}

QCoro::Task<void> ProfilesAction::addProfileFormFile() {
    auto picking = []() -> QCoro::Task<std::optional<std::pair<QString, QByteArray>>> {
        QCoro::Task<std::optional<PickedFile>> choosing = picker().pickerFile();
        const std::optional<PickedFile> file = co_await choosing;
        if (!file)
            co_return std::nullopt;
        QCoro::Task<QByteArray> reading = file->readBytes();
        QByteArray bytes = co_await reading;
        co_return std::make_pair(QFileInfo(file->path).fileName(), std::move(bytes));
    };
    QCoro::Task<std::optional<std::optional<std::pair<QString, QByteArray>>>> running = globalState().safeRun(picking);
    // The outer optional is empty when safeRun produced no result, the inner one when no file was
    // chosen. Both end the addition quietly.
    const auto picked = co_await running;
    if (!picked || !*picked)
        co_return;
    QCoro::Task<std::optional<Profile>> adding = addProfileFromBytes((*picked)->first, (*picked)->second);
    co_await adding;
}

QCoro::Task<void> ProfilesAction::addProfileFormQrCode() {
    auto reading = []() -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<std::optional<QString>> scanning = picker().pickerConfigQRCode();
        std::optional<QString> link = co_await scanning;
        co_return link;
    };
    QCoro::Task<std::optional<std::optional<QString>>> running = globalState().safeRun(reading);
    const auto link = co_await running;
    if (!link || !*link)
        co_return;
    // Not awaited: the addition shows its own outcome.
    addProfileFromLink(**link, true);
}

qint64 ProfilesAction::addCustomProfile(const QString &label) {
    const Profile profile = Profile::custom(label);
    putProfile(profile);
    return profile.id();
}

// Tolerates an order made from an older list. With A, B, C, D stored and C, A, X given, X is
// skipped and the result is C, A, B, D, so a profile added meanwhile is not lost. Ids must not
// repeat, or their profile would be listed twice.
void ProfilesAction::reorderAs(const QList<qint64> &sorted) {
    const QList<Profile> current = container().read(profilesProvider);
    const QSet<qint64> inSheet(sorted.cbegin(), sorted.cend());
    QList<Profile> ordered;
    ordered.reserve(current.size());
    for (const qint64 id : sorted)
        if (const std::optional<Profile> profile = getProfile(current, id))
            ordered.append(*profile);
    for (const Profile &profile : current)
        if (!inSheet.contains(profile.id()))
            ordered.append(profile);
    container().controller(profilesProvider)->reorder(ordered);
}

void ProfilesAction::putProfile(Profile profile) {
    // Has to be asked before the put below; afterwards each profile would look as if it had been
    // stored already.
    if (!stored(profile.id()))
        container().controller(proxiesActionProvider)->unfoldFirstGroupOnce(profile.id());
    container().controller(profilesProvider)->put(profile);
    auto current = container().controller(currentProfileIdProvider);
    // The first profile added becomes the current one; later ones leave the choice alone.
    if (!current->value())
        current->setValue(profile.id());
}

QCoro::Task<QString> ProfilesAction::validateConfigWithData(QByteArray bytes) {
    QCoro::Task<QString> checking = coreFacade().validateConfigWithData(std::move(bytes));
    const QString message = co_await checking;
    co_return message;
}

// The list entry goes before the file. An update still downloading then finds the profile missing
// and clears the file it has just written, which it would not do in the opposite order.
QCoro::Task<void> ProfilesAction::deleteProfile(qint64 profileId) {
    QCoro::Task<void> deleting = container().controller(profilesProvider)->del(profileId);
    co_await deleting;
    QCoro::Task<void> clearing = clearEffect(profileId);
    co_await clearing;
    QCoro::Task<SharedPreferences *> opening = SharedPreferences::getInstance();
    SharedPreferences *preferencesStore = co_await opening;
    if (preferencesStore) {
        QCoro::Task<bool> forgetting = preferencesStore->remove(proxyChainsKey(profileId));
        co_await forgetting;
    }
    auto current = container().controller(currentProfileIdProvider);
    // Only deleting the current profile needs a successor. The first remaining one takes over; if
    // none is left, the selection is emptied before running is switched off.
    if (current->value() != std::optional<qint64>(profileId))
        co_return;
    const QList<Profile> left = container().read(profilesProvider);
    if (!left.isEmpty()) {
        current->setValue(left.first().id());
        co_return;
    }
    current->setValue(std::nullopt);
    QCoro::Task<bool> stopping = container().controller(setupActionProvider)->setRunning(false);
    co_await stopping;
}

} // namespace veltrin
