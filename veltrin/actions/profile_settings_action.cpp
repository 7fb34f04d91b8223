/*
 * Carries the core options a profile sets into the app's own settings, after reading the profile's
 * configuration base through the core. A changed source, or the start of the action, schedules
 * apply from the event loop; apply waits for the read, stops if a later run has begun, and then
 * updates the managed keys, the override switch, the core options and the authentication. The keys
 * found are remembered, so the next run can tell an option that vanished from one absent both
 * times. A failed read is retried when the core connects.
 */
#include "veltrin/actions/profile_settings_action.h"

#include "veltrin/common/host_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/settings/profile_settings_sync.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QTimer>

namespace veltrin {

namespace {

// A controller reachable from other machines and without a secret lets
// anyone on the network drive the core: the configuration build leaves it
// closed (real_profile.cpp), and the log says why.
void warnOfOpenController(qint64 profileId, const Json &config, const QStringList &present) {
    if (!present.contains(QStringLiteral("external-controller")))
        return;
    const auto controller = config.find("external-controller");
    if (controller == config.end() || !controller->is_string())
        return;
    const QString address = QString::fromStdString(controller->get<std::string>()).trimmed();
    const auto secret = config.find("secret");
    // A missing secret and one that is not text both count as none.
    const QString secretText =
        secret != config.end() && secret->is_string() ? QString::fromStdString(secret->get<std::string>()) : QString();
    if (!opensControllerToOthers(address, secretText))
        return;
    commonPrint().log(QStringLiteral("profile ") + QString::number(profileId) +
                          QStringLiteral(" opens the core's external controller on ") + address +
                          QStringLiteral(" without a secret: anyone who reaches that address could control the "
                                         "core, so it is not opened"),
                      LogLevel::warning);
}

} // namespace

// Only these four values are compared, so a new update date causes another read while a renamed
// profile does not. An empty source has no id, which sends apply down its clearing path.
ProfileSettingsSource profileSettingsSourceOf(const std::optional<Profile> &profile) {
    if (!profile)
        return {};
    return {profile->extendType(), profile->id(), profile->type(), profile->lastUpdateDate()};
}

void ProfileSettingsAction::setUp() {
    ref().listen(
        currentProfileProvider.select([](const std::optional<Profile> &p) { return profileSettingsSourceOf(p); }),
        [this](const std::optional<ProfileSettingsSource> &, const ProfileSettingsSource &next) {
            scheduleApply(next);
        });
    ref().listen(coreStatusProvider, [this](const std::optional<CoreStatus> &previous, const CoreStatus &next) {
        // Only the step into connected counts, an unknown previous state included, and only while
        // a failed read is waiting for its retry.
        if (retryPending_ && next == CoreStatus::connected &&
            previous != std::optional<CoreStatus>(CoreStatus::connected))
            apply(profileSettingsSourceOf(container().read(currentProfileProvider)));
    });
    scheduleApply(profileSettingsSourceOf(container().read(currentProfileProvider)));
}

void ProfileSettingsAction::scheduleApply(ProfileSettingsSource source) {
    QTimer::singleShot(0, this, [this, alive = alive(), source] {
        if (alive)
            apply(source);
    });
}

QCoro::Task<void> ProfileSettingsAction::apply(ProfileSettingsSource source) {
    // Raised before the early return too, so a switch to a custom or script profile makes a read
    // still waiting discard its result.
    const qint64 run = ++applySerial_;
    retryPending_ = false;
    if (!source.id || source.type == std::optional<ProfileType>(ProfileType::custom) ||
        source.extendType == std::optional<ExtendType>(ExtendType::script)) {
        presentKeys_.clear();
        container().controller(managedClashKeysProvider)->set({});
        container().controller(globalOverrideProvider)->setValue(false);
        co_return;
    }
    const qint64 id = *source.id;
    const Alive alive = this->alive();
    std::optional<ProfileBase> base;
    try {
        QCoro::Task<ProfileBaseAt> reading = coreFacade().getProfileBase(id);
        base = (co_await reading).base;
    } catch (...) {
        // The object may have gone during the wait, so this comes before its members are used.
        if (!alive)
            co_return;
        commonPrint().log(QStringLiteral("profile ") + QString::number(id) + QStringLiteral(" settings not read: ") +
                              compactError(std::current_exception()),
                          LogLevel::warning);
        // An outdated failure must not ask for a retry, because a newer run answers for the
        // current profile.
        if (run == applySerial_)
            retryPending_ = true;
        co_return;
    }
    co_await alive;
    if (run != applySerial_)
        co_return;
    const QList<Mode> modes = container().read(availableModesProvider);
    const QStringList present = base->present();
    const QSet<QString> presentSet(present.begin(), present.end());
    // keep names what stays as it is: owned settings, and options absent from both this profile
    // and the previous one. If the previous had a and b and this one has b and c, then a, b and c
    // are synced unless owned, and d is kept.
    SettingKeys keep = container().read(appSettingProvider).ownedSettings();
    for (const QString &key : managedClashOptionKeys())
        if (!presentSet.contains(key) && !presentKeys_.contains(key))
            keep = keep.inserted(QString(kClashKeyPrefix) + key);
    // Replaced only after the loop, which needs the previous run's keys.
    presentKeys_ = presentSet;
    container().controller(managedClashKeysProvider)->set(managedClashKeysOf(present));
    container().controller(globalOverrideProvider)->setValue(base->globalOverride());
    warnOfOpenController(id, base->config(), present);
    const Json config = base->config();
    container().controller(patchClashConfigProvider)->update([&](const PatchClashConfig &old) {
        return keepOwnedSettings(old, syncProfileSettings(old, config, present, modes), keep);
    });
    // Authentication is stored in the network settings, so the sync above does not write it there.
    // A missing entry goes on as null, so the value is rewritten even then, unless the key is
    // kept.
    if (!keep.contains(QString(kClashKeyPrefix) + QStringLiteral("authentication"))) {
        const auto entry = config.find("authentication");
        const AuthenticationProps authentication = authenticationFrom(entry == config.end() ? Json() : *entry);
        container().controller(networkSettingProvider)->update([&](const NetworkProps &network) {
            return network.copyWith({.authentication = authentication});
        });
    }
}

} // namespace veltrin
