/*
 * Carries out commands shared by several screens and runs the update check from finding a release
 * to presenting it. An update check picks one release source, receives a JSON record or null,
 * filters out a release the user hid, and turns the rest into an offer whose callbacks build the
 * controller or store the hidden tag. The presenter and the release sources are process-wide
 * values that can be replaced, so the coroutines copy them before they suspend. Traffic reads and
 * the running and mode switches work directly on the state cells.
 */
#include "veltrin/actions/common_action.h"

#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/profile_headers_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/worker.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/desktop/version_text.h"
#include "veltrin/http/request.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/payloads/changelog.h"
#include "veltrin/profiles/provider_headers.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"
#include "veltrin/update/asset.h"
#include "veltrin/update/controller.h"
#include "veltrin/update/download.h"
#include "veltrin/update/manifest.h"
#include "veltrin/update/platform.h"

#include <QDir>
#include <stdexcept>

namespace veltrin {

namespace {

// One guarded traffic read: a failure is logged and yields nothing.
QCoro::Task<std::optional<Traffic>> readTrafficLogged(QCoro::Task<Traffic> read) {
    // Each read is guarded separately, so a failure of one does not cost the tick the value of the
    // other.
    try {
        Traffic traffic = co_await read;
        co_return traffic;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("updateTraffic error: ") + compactError(error), coreFailureLogLevel(error));
    }
    co_return std::nullopt;
}

// Clears the in-flight flag however the read ends.
struct ReadingFlag {
    // Holds a reference, so the flag must outlive this object; here it is a member of the action
    // whose coroutine owns the guard.
    bool &flag;
    explicit ReadingFlag(bool &f) : flag(f) { flag = true; }
    ~ReadingFlag() { flag = false; }
};

} // namespace

Mode nextMode(Mode current, const QList<Mode> &modes) {
    if (modes.isEmpty())
        return current;
    const qsizetype at = modes.indexOf(current);
    // With three modes and the current one at index 2, (2 + 1) % 3 is 0 and the cycle starts over.
    // An index of -1 means the mode is no longer offered and also leads to the first.
    return at < 0 ? modes.first() : modes.at((at + 1) % modes.size());
}

QCoro::Task<void> CommonAction::updateTraffic() {
    // Nothing suspends between this test and the guard below that sets the flag, so two ticks on
    // the same thread cannot both get past it.
    if (trafficReading)
        co_return;
    const ReadingFlag reading(trafficReading);
    StateContainer &cells = container();
    CoreController &core = coreFacade();
    const bool onlyProxy = cells.read(appSettingProvider).onlyStatisticsProxy();
    // Both reads start before either is awaited.
    auto rate = readTrafficLogged(core.getTraffic(onlyProxy));
    auto totals = readTrafficLogged(core.getTotalTraffic(onlyProxy));
    const std::optional<Traffic> sample = co_await rate;
    const std::optional<Traffic> total = co_await totals;
    // A failed read leaves its cell at the previous value instead of setting it to zero.
    if (sample)
        cells.controller(trafficsProvider)->add(*sample);
    if (total)
        cells.controller(totalTrafficProvider)->setValue(*total);
}

void CommonAction::toggleRunning() {
    StateContainer &cells = container();
    const bool wish = !cells.read(isStartProvider);
    // Initialization is asked for only when starting and only if it has not been done; stopping
    // never requests it.
    const bool initialize = wish && !cells.read(initProvider);
    std::shared_ptr<SetupAction> setup = cells.controller(setupActionProvider);
    // The closure shares ownership of the setup action, which keeps it alive until the run has
    // finished.
    globalState().safeRun([setup, wish, initialize] { return setup->setRunning(wish, initialize); });
}

void CommonAction::updateMode() {
    StateContainer &cells = container();
    // This comes before the patch is changed, so a lock on the mode is dealt with by the time the
    // new mode is written.
    cells.controller(managedSettingsActionProvider)->takeOverIfLocked(QStringLiteral("clash.mode"));
    const QList<Mode> modes = cells.read(availableModesProvider);
    // The next mode is worked out inside the update from the patch passed in, so it advances from
    // the value being replaced and not from an earlier reading.
    cells.controller(patchClashConfigProvider)->update([modes](PatchClashConfig patch) {
        return patch.copyWith({.mode = nextMode(patch.mode(), modes)});
    });
    // A mode the user picked is not switched back by the subscription.
    cells.controller(profileHeadersActionProvider)->forgetTakenMode();
}

} // namespace veltrin

// ---- update check ---------------------------------------------------------------

namespace veltrin {

namespace {

// The subscription header that names a signed update manifest.
constexpr QLatin1StringView kUpdateManifestHeader{"orbelith-update"};

// A function-local static exists from its first use, whatever the order of static initialization.
// It is empty until setUpdateOfferPresenter is called, which checkUpdateResultHandle has to allow
// for.
UpdateOfferPresenter &offerPresenter() {
    static UpdateOfferPresenter presenter;
    return presenter;
}

ReleaseSources defaultReleaseSources() {
    ReleaseSources sources;
    sources.latest = [](QString version) { return http::request().checkForUpdate(std::move(version)); };
    sources.manifest = [](QUrl url, QString version) {
        return fetchManifestUpdate(http::request().defaultClient(), std::move(url), std::move(version), false);
    };
    return sources;
}

ReleaseSources &releaseSources() {
    static ReleaseSources sources = defaultReleaseSources();
    return sources;
}

QString displayVersion() { return globalState().packageInfo().displayVersion(); }

QString changelogLabel(ChangelogType type, const AppLocalizations &texts) {
    switch (type) {
    case ChangelogType::breaking:
        return texts.changelogBreaking();
    case ChangelogType::feat:
        return texts.changelogFeatures();
    case ChangelogType::fix:
        return texts.changelogFixes();
    case ChangelogType::perf:
        return texts.changelogPerformance();
    case ChangelogType::revert:
        return texts.changelogReverts();
    // Other types have no heading text and give an empty string.
    default:
        return {};
    }
}

// The platform that installs an update, with the exit sequence as its exit
// hook; one that cannot install when it cannot be resolved.
QCoro::Task<std::shared_ptr<UpdatePlatform>> resolvedUpdatePlatform(StateContainer *cells) {
    try {
        // The hook keeps a bare pointer to the container, so the container must outlive the
        // platform that is returned.
        UpdateExitFunction exit = [cells] { return cells->controller(systemActionProvider)->handleExit(true); };
        auto pendingResolveUpdatePlatform = resolveUpdatePlatform(std::move(exit));
        std::shared_ptr<UpdatePlatform> platform = co_await pendingResolveUpdatePlatform;
        co_return platform;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("Update platform unresolved: ") + compactError(error), LogLevel::warning);
    }
    // Reached only after a failure. Returning a platform in this case too means callers need no
    // null check.
    co_return std::make_shared<ManualUpdatePlatform>(UpdateTarget{});
}

} // namespace

// A new-features group gives a primary-coloured heading between line breaks and then one "• " line
// per entry. Only breaking changes use the error colour. A body without a structured change log
// becomes plain "- " lines.
QList<ReleaseNoteSpan> releaseNotesOf(const std::optional<QString> &body) {
    QList<ReleaseNoteSpan> spans;
    if (const std::optional<ChangelogVersion> version = parseReleaseChangelog(body)) {
        const AppLocalizations &texts = currentAppLocalizations();
        for (const ChangelogGroup &group : version->visibleGroups()) {
            spans.append({.text = QStringLiteral("\n") + changelogLabel(group.type(), texts) + QStringLiteral("\n"),
                          .emphasised = true,
                          .colour = group.type() == ChangelogType::breaking ? ReleaseNoteSpan::Colour::error
                                                                            : ReleaseNoteSpan::Colour::primary});
            for (const ChangelogEntry &entry : group.entries())
                spans.append({.text = QStringLiteral("• ") + entry.text() + QStringLiteral("\n")});
        }
        return spans;
    }
    spans.append({.text = QStringLiteral("\n")});
    for (const QString &line : parseReleaseBody(body))
        spans.append({.text = QStringLiteral("- ") + line + QStringLiteral(" \n")});
    return spans;
}

void CommonAction::setUpdateOfferPresenter(UpdateOfferPresenter presenter) { offerPresenter() = std::move(presenter); }

void CommonAction::setReleaseSources(ReleaseSources sources) { releaseSources() = std::move(sources); }

// The downloader and the cleanup of stale updates both take their folder from here, so they must
// keep agreeing on it.
QString CommonAction::updateCacheRoot() { return QDir(appPath().cacheDir()).filePath(QStringLiteral("update")); }

// Safe mode is tested first and is therefore the answer when both conditions hold. The controller
// calls this through a callback, so it sees the state at the time it asks.
std::optional<UpdateErrorKind> CommonAction::updateInstallBlocker() {
    StateContainer &cells = container();
    if (cells.read(safeModeProvider))
        return UpdateErrorKind::safeMode;
    if (cells.controller(setupActionProvider)->isChangingRun())
        return UpdateErrorKind::busy;
    return std::nullopt;
}

QCoro::Task<Json> CommonAction::checkForUpdate() {
    const std::optional<Profile> profile = container().read(currentProfileProvider);
    const QString version = displayVersion();
    // A copy, so that replacing the sources during the wait does not destroy the function that is
    // running.
    const ReleaseSources sources = releaseSources();
    // A provider header that names a manifest, usable or not, replaces the
    // application's own release check.
    bool named = false;
    if (profile) {
        // Header names are compared without regard to case, and a blank value counts as absent.
        // One match is enough; later headers do not reset the flag.
        for (const auto &[name, value] : profile->providerHeaders())
            named =
                named || (name.compare(kUpdateManifestHeader, Qt::CaseInsensitive) == 0 && !value.trimmed().isEmpty());
    }
    if (!named) {
        auto latest = sources.latest(version);
        Json release = co_await latest;
        co_return release;
    }
    try {
        // A header that is present but gives no usable link throws into the handler below. The
        // result is then null, with no fall back to the application's own check.
        const std::optional<QString> link = profile->headers().updateManifestUrl();
        if (!link)
            throw std::runtime_error("the update manifest link is not an https address");
        // Strict parsing makes a malformed link an invalid URL instead of repairing it.
        auto fetching = sources.manifest(QUrl(*link, QUrl::StrictMode), version);
        Json release = co_await fetching;
        co_return release;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("update manifest failed: ") + compactError(error), LogLevel::warning);
    }
    co_return Json();
}

QCoro::Task<bool> CommonAction::autoCheckUpdate() {
    StateContainer &cells = container();
    if (!cells.read(appSettingProvider).autoCheckUpdate())
        co_return false;
    Json release;
    try {
        auto checking = checkForUpdate();
        release = co_await checking;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("checkForUpdate failed: ") + compactError(error), LogLevel::warning);
        co_return false;
    }
    // Null means there is nothing newer, and an automatic check stays silent about that.
    if (!release.is_object())
        co_return false;
    const bool required = release.value("_required", false) == true;
    const QString tag = QString::fromStdString(release.value("tag_name", std::string()));
    // A hidden tag silences only that one release. If "v2" is hidden, "v3" is still offered, and a
    // required "v2" is shown regardless.
    if (!required && tag == cells.read(appSettingProvider).hiddenUpdate())
        co_return false;
    auto showing = checkUpdateResultHandle(release, false);
    co_await showing;
    co_return true;
}

// Turns a release record into an offer and waits until the presenter is done with it. What the
// offer needs later is captured by value or shared pointer, since its callbacks may be called
// after this coroutine has moved on.
QCoro::Task<void> CommonAction::checkUpdateResultHandle(Json release, bool isUser) {
    if (!release.is_object()) {
        if (isUser) {
            const AppLocalizations &texts = currentAppLocalizations();
            auto alerting = dialogs().showAlert(texts.checkUpdateError(), texts.checkUpdate());
            co_await alerting;
        }
        co_return;
    }
    StateContainer *cells = &container();
    const QString tag = QString::fromStdString(release.value("tag_name", std::string()));
    // The type is tested first because a JSON null or another type in "body" would make the string
    // conversion throw. Such a body counts as none.
    const std::optional<QString> body =
        release.contains("body") && release["body"].is_string()
            ? std::optional<QString>(QString::fromStdString(release["body"].get<std::string>()))
            : std::nullopt;
    auto resolving = resolvedUpdatePlatform(cells);
    const std::shared_ptr<UpdatePlatform> platform = co_await resolving;
    const bool required = release.value("_required", false) == true;
    const bool isManifest = release.value("_isManifest", false) == true;
    // One downloader is shared by the controllers made from this offer, so opening the offer again
    // does not start with a fresh one.
    auto downloader = std::make_shared<UpdateDownloader>([] { return updateCacheRoot(); });
    std::shared_ptr<CommonAction> self = cells->controller(commonActionProvider);

    UpdateOffer offer;
    offer.tag = tag;
    offer.notes = releaseNotesOf(body);
    offer.required = required;
    offer.dismissible = !required;
    // The controller is built only on request. The closure holds the action, which the blocker
    // callback needs for as long as the controller lives.
    offer.makeController = [downloader, self, isManifest, platform, release] {
        return std::make_unique<UpdateController>(
            downloader, [self] { return self->updateInstallBlocker(); }, isManifest, platform, false, release);
    };
    // Hiding is offered only for an optional release found automatically. The stored tag is the
    // one autoCheckUpdate compares, so a check by the user still shows the release.
    if (!isUser && !required) {
        offer.hide = [cells, tag] {
            cells->controller(appSettingProvider)->update([tag](AppSettingProps s) {
                return s.copyWith({.hiddenUpdate = tag});
            });
        };
    }
    offer.releasePage = releasePageOf(release);
    // Copied so that the presenter survives its own call even if another one is installed while
    // the dialog is open.
    const UpdateOfferPresenter present = offerPresenter();
    if (!present) {
        commonPrint().log(QStringLiteral("update ") + tag + QStringLiteral(" found, no update dialog to show it"),
                          LogLevel::warning);
        co_return;
    }
    auto showing = present(std::move(offer));
    co_await showing;
}

QCoro::Task<void> CommonAction::removeInstalledUpdates() {
    // Folder and version are read before the work is handed over, so the worker gets plain copies
    // and does not touch application state from its thread.
    const QString root = updateCacheRoot();
    const QString version = displayVersion();
    auto removing = runInWorker([root, version] { removeStaleUpdates(root, version); });
    co_await removing;
}

} // namespace veltrin
