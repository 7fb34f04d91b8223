/*
 * Brings icon sets, scripts and rule providers up to date, either in an automatic pass over what
 * is due or all at once on request, the latter including geodata. The automatic pass handles one
 * resource after another through updateDue, where tryUpdate logs a failure and moves on. The full
 * update starts its tasks together, and updateOne turns each failure into a message for the
 * caller. Updates of icon sets and rule providers run inside track, which holds their key in the
 * updating-keys cell; updateOne reads that cell to skip what is already busy. autoUpdating_ keeps
 * automatic passes from overlapping.
 */
#include "veltrin/actions/resources_action.h"

#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/geo_resource_action.h"
#include "veltrin/actions/icon_sets_action.h"
#include "veltrin/actions/scripts_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/enum/enums.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

#include <vector>

namespace veltrin {

namespace {

// An hour is 3,600,000,000 microseconds, more than 32 bits hold, so the product is computed as
// long long.
constexpr qint64 kMicrosPerHour = 3600LL * 1000 * 1000;

// A URL that is missing, empty or made of blanks counts as no source.
bool hasSource(const Script &script) { return script.url() && !script.url()->trimmed().isEmpty(); }

} // namespace

// A resource without a known update time is due at once. The comparison is strict: with an
// interval of 24 hours and a last update at 10:00, it is not yet due at 10:00 the next day, but is
// one microsecond later.
bool ResourcesAction::isDue(const std::optional<DateTime> &lastUpdate, qint64 intervalHours, const DateTime &now) {
    if (!lastUpdate)
        return true;
    return lastUpdate->microsecondsSinceEpoch() + intervalHours * kMicrosPerHour < now.microsecondsSinceEpoch();
}

bool ResourcesAction::coreConnected() const { return container().read(coreStatusProvider) == CoreStatus::connected; }

// Holds the key in the updating-keys cell while the task runs, and passes the token from start
// back to stop. The shared pointer keeps the register alive across the await, so the key can be
// released whatever happens meanwhile.
QCoro::Task<void> ResourcesAction::track(QString key, std::function<QCoro::Task<void>()> task) {
    const QString tracked = key;
    const std::shared_ptr<UpdatingKeys> keys = container().controller(updatingKeysProvider);
    const qint64 token = keys->start(tracked);
    // Kept until the key is released, then passed on; without this a failed task would leave its
    // resource marked as updating.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = task();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    keys->stop(tracked, token);
    if (failure)
        std::rethrow_exception(failure);
}

// Swallows every exception after logging it, so that one failed download does not end the
// automatic pass.
QCoro::Task<void> ResourcesAction::tryUpdate(QString name, std::function<QCoro::Task<void>()> task) {
    const QString label = name;
    try {
        QCoro::Task<void> running = task();
        co_await running;
    } catch (...) {
        commonPrint().log(QStringLiteral("auto update ") + label + QStringLiteral(": ") +
                              compactError(std::current_exception()),
                          LogLevel::warning);
    }
}

QCoro::Task<void> ResourcesAction::updateRuleProvider(ClashProvider provider) {
    const ClashProvider given = provider;
    std::function<QCoro::Task<void>()> task = [this, given]() -> QCoro::Task<void> {
        // The provider as its own previous value with the refresh flag: a
        // forced download; the core reloads it, or the configuration is
        // rebuilt, only when the current custom profile refers to it.
        QCoro::Task<ClashProvider> putting =
            container().controller(clashProvidersActionProvider)->putProvider(given, std::nullopt, given, true);
        co_await putting;
    };
    // The task is a coroutine lambda, whose captures live in the function object and not in the
    // coroutine's frame. track takes that object by value and keeps it until the task has ended,
    // so the captures stay valid across the download.
    QCoro::Task<void> tracking = track(given.updatingKey(), std::move(task));
    co_await tracking;
}

QCoro::Task<void> ResourcesAction::updateIconSet(IconSet iconSet) {
    const IconSet given = iconSet;
    std::function<QCoro::Task<void>()> task = [this, given]() -> QCoro::Task<void> {
        QCoro::Task<IconSet> syncing = container().controller(iconSetsActionProvider)->sync(given);
        co_await syncing;
    };
    QCoro::Task<void> tracking = track(given.updatingKey(), std::move(task));
    co_await tracking;
}

// Not wrapped in track, unlike the two updates above; the whole update is left to the scripts
// action.
QCoro::Task<void> ResourcesAction::updateScript(Script script) {
    const Script given = script;
    QCoro::Task<void> updating = container().controller(scriptsActionProvider)->updateScript(given);
    co_await updating;
}

namespace {

// A resource's last update as the automatic pass sees it: known from the
// record, or (a rule provider) the time of its file.
QCoro::Task<std::optional<DateTime>> knownUpdateTime(std::optional<DateTime> time) {
    // A coroutine with nothing to wait for, so that a recorded time and a file time can both serve
    // as a candidate's lastUpdate.
    const std::optional<DateTime> known = time;
    co_return known;
}

// A provider without file information yields no time, which isDue treats as due, so its file gets
// downloaded.
QCoro::Task<std::optional<DateTime>> providerFileTime(ClashProvider provider) {
    QCoro::Task<std::optional<FileInfo>> reading = provider.fileInfo();
    const std::optional<FileInfo> info = co_await reading;
    co_return info ? info->lastModified() : std::nullopt;
}

} // namespace

QCoro::Task<void> ResourcesAction::autoUpdate() {
    const PatchClashConfig patch = container().read(patchClashConfigProvider);
    // There is no suspension between this test and setting the flag, so a second call made during
    // a pass returns here.
    if (!patch.geoAutoUpdate() || autoUpdating_)
        co_return;
    autoUpdating_ = true;
    const qint64 interval = patch.geoUpdateInterval();
    // The container may end while a download runs; the pass then ends.
    const Alive alive = this->alive();
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<IconSet>> readingSets = database().iconSetsDao().query().get();
        const QList<IconSet> sets = co_await readingSets;
        co_await alive;
        QList<DueCandidate> candidates;
        for (const IconSet &set : sets) {
            if (set.isRemote())
                candidates.append({.name = set.name(),
                                   .lastUpdate = [t = set.lastUpdateTime()] { return knownUpdateTime(t); },
                                   .update = [this, set] { return updateIconSet(set); }});
        }
        QCoro::Task<void> updatingSets = updateDue(candidates, interval);
        co_await updatingSets;

        // Each kind is read from the database after the previous kind is finished, so changes made
        // during those downloads are taken into account.
        QCoro::Task<QList<Script>> readingScripts = database().scriptsDao().query().get();
        const QList<Script> scripts = co_await readingScripts;
        co_await alive;
        candidates.clear();
        for (const Script &script : scripts) {
            if (hasSource(script))
                candidates.append({.name = script.label(),
                                   .lastUpdate = [t = script.lastUpdateTime()] { return knownUpdateTime(t); },
                                   .update = [this, script] { return updateScript(script); }});
        }
        QCoro::Task<void> updatingScripts = updateDue(candidates, interval);
        co_await updatingScripts;

        QCoro::Task<QList<ClashProvider>> readingProviders = database().clashProvidersDao().query().get();
        const QList<ClashProvider> providers = co_await readingProviders;
        co_await alive;
        // The earlier list was passed by value, so it can be reused. These candidates all carry
        // needsCore, which the other two kinds do not.
        candidates.clear();
        for (const ClashProvider &provider : providers) {
            if (provider.isRemote())
                candidates.append({.name = provider.label(),
                                   .needsCore = true,
                                   .lastUpdate = [provider] { return providerFileTime(provider); },
                                   .update = [this, provider] { return updateRuleProvider(provider); }});
        }
        QCoro::Task<void> updatingProviders = updateDue(candidates, interval);
        co_await updatingProviders;
    } catch (...) {
        failure = std::current_exception();
    }
    // Also reached from the catch above, possibly straight after a suspension, so the check is
    // repeated before the member is written. The flag is cleared on failure too; otherwise no
    // later pass would run.
    co_await alive;
    autoUpdating_ = false;
    if (failure)
        std::rethrow_exception(failure);
}

// Goes through the candidates strictly in order. A missing core ends the whole loop rather than
// skipping one entry, which fits because each list passed in holds a single kind of resource. The
// core is checked again for each candidate, as the connection may drop during an earlier download.
QCoro::Task<void> ResourcesAction::updateDue(QList<DueCandidate> candidates, qint64 interval) {
    const Alive alive = this->alive();
    for (const DueCandidate &candidate : candidates) {
        // Compiling needs the core; the rest waits for the next pass.
        if (candidate.needsCore && !coreConnected())
            break;
        QCoro::Task<std::optional<DateTime>> reading = candidate.lastUpdate();
        const std::optional<DateTime> lastUpdate = co_await reading;
        co_await alive;
        // The current time is read anew for each candidate, since the downloads before it may have
        // taken long.
        if (!isDue(lastUpdate, interval, DateTime::now()))
            continue;
        QCoro::Task<void> updating = tryUpdate(candidate.name, candidate.update);
        co_await updating;
        co_await alive;
    }
}

// Returns a message just for a failure: success and a skipped resource both give nullopt, so the
// caller cannot tell them apart.
QCoro::Task<std::optional<UpdatingMessage>> ResourcesAction::updateOne(QString key, QString label,
                                                                       std::function<QCoro::Task<void>()> task) {
    const QString name = label;
    // Already being updated (by the screen, the automatic pass or the
    // core's own geodata download): left alone.
    if (container().read(updatingKeysProvider).contains(key))
        co_return std::nullopt;
    // Catching everything here lets updateAll await its tasks in turn without a failed one cutting
    // the collection short.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = task();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return std::nullopt;
    const UpdatingMessage message({.label = name, .message = GlobalState::failureMessage(failure)});
    co_return message;
}

QCoro::Task<QList<UpdatingMessage>> ResourcesAction::updateAll() {
    // The three reads are started before the first is awaited, so they can overlap.
    QCoro::Task<QList<IconSet>> readingSets = database().iconSetsDao().query().get();
    QCoro::Task<QList<Script>> readingScripts = database().scriptsDao().query().get();
    QCoro::Task<QList<ClashProvider>> readingProviders = database().clashProvidersDao().query().get();
    const QList<IconSet> sets = co_await readingSets;
    const QList<Script> scripts = co_await readingScripts;
    const QList<ClashProvider> providers = co_await readingProviders;

    // Every task starts at once; they are collected in this order.
    std::vector<QCoro::Task<std::optional<UpdatingMessage>>> tasks;
    // The lambdas below copy this pointer, which keeps the geodata action alive for as long as its
    // updates run.
    const std::shared_ptr<GeoResourceAction> geo = container().controller(geoResourceActionProvider);
    for (GeoResource resource : {GeoResource::MMDB, GeoResource::ASN, GeoResource::GEOIP, GeoResource::GEOSITE}) {
        std::function<QCoro::Task<void>()> task = [geo, resource]() { return geo->updateGeoResource(resource, false); };
        tasks.push_back(updateOne(updatingKey(resource), enumName(resource), std::move(task)));
    }
    for (const IconSet &set : sets) {
        if (!set.isRemote())
            continue;
        // The function object moves into updateOne, whose frame holds it until the update ends, so
        // it does not depend on this loop's variables.
        std::function<QCoro::Task<void>()> task = [this, set]() { return updateIconSet(set); };
        tasks.push_back(updateOne(set.updatingKey(), set.name(), std::move(task)));
    }
    for (const ClashProvider &provider : providers) {
        if (!provider.isRemote())
            continue;
        std::function<QCoro::Task<void>()> task = [this, provider]() { return updateRuleProvider(provider); };
        tasks.push_back(updateOne(provider.updatingKey(), provider.label(), std::move(task)));
    }
    for (const Script &script : scripts) {
        if (!hasSource(script))
            continue;
        std::function<QCoro::Task<void>()> task = [this, script]() { return updateScript(script); };
        tasks.push_back(updateOne(script.updatingKey(), script.label(), std::move(task)));
    }

    // Messages follow the order in which the tasks were created, whichever finishes first:
    // geodata, icon sets, rule providers, scripts. An empty list means that nothing failed, not
    // that everything was updated.
    QList<UpdatingMessage> messages;
    for (auto &task : tasks) {
        const std::optional<UpdatingMessage> message = co_await task;
        if (message)
            messages.append(*message);
    }
    co_return messages;
}

} // namespace veltrin
