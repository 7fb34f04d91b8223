/*
 * Derives the current profile, its offers and announcement, and the inputs of a running
 * configuration from the profile list and the settings. Most cells are plain projections: they
 * watch a selection of a larger value and combine or convert the parts. Lookups by id go through
 * profileIn, so a missing id and an unknown one look the same to whoever watches. The offers cell
 * is the exception, since its result also depends on the time and it arms a timer to rebuild
 * itself.
 */
#include "veltrin/state/profile_cells.h"

#include "veltrin/profiles/provider_headers.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

#include <QTimer>

namespace veltrin {

VELTRIN_RECORD_IMPL(SetupPatch, VELTRIN_SETUP_PATCH_FIELDS)

namespace {
// Returns nothing both for a null id and for an id that is not in the list, for example that of a
// deleted profile.
std::optional<Profile> profileIn(const QList<Profile> &profiles, std::optional<qint64> id) {
    if (!id)
        return std::nullopt;
    for (const Profile &p : profiles) {
        if (p.id() == *id)
            return p;
    }
    return std::nullopt;
}
} // namespace

const Cell<std::optional<Profile>> currentProfileProvider =
    cell<std::optional<Profile>>(QStringLiteral("currentProfile"), [](CellRef ref) {
        const std::optional<qint64> id = ref.watch(currentProfileIdProvider);
        // The selector holds the id by value; a change of the current id rebuilds this cell and
        // with it the selector.
        return ref.watch(profilesProvider.select([id](const QList<Profile> &list) { return profileIn(list, id); }));
    });

const CellFamily<std::optional<qint64>, Cell<std::optional<Profile>>> profileProvider =
    cellFamily<std::optional<Profile>, std::optional<qint64>>(
        QStringLiteral("profile"), [](CellRef ref, const std::optional<qint64> &id) {
            return ref.watch(profilesProvider.select([id](const QList<Profile> &list) { return profileIn(list, id); }));
        });

const Cell<ProfilesState> profilesStateProvider = cell<ProfilesState>(QStringLiteral("profilesState"), [](CellRef ref) {
    const std::optional<qint64> id = ref.watch(currentProfileIdProvider);
    // The whole list is watched here because the whole list is part of the result.
    const QList<Profile> profiles = ref.watch(profilesProvider);
    return ProfilesState({.profiles = profiles, .currentProfileId = id});
});

const Cell<QList<ProfileOffer>> profileOffersProvider =
    cell<QList<ProfileOffer>>(QStringLiteral("profileOffers"), [](CellRef ref) {
        const std::optional<Profile> profile = ref.watch(currentProfileProvider);
        // One reading of the time serves both the timer and the visible offers; with two, a change
        // falling between them could be missed.
        const DateTime now = DateTime::now();
        if (const std::optional<DateTime> next = nextOfferChange(profile, now)) {
            // A change 60,000 ms away gives a wait of 61,000 ms. The extra second makes the
            // rebuild land after the change rather than just before it, and one already past waits
            // 1000 ms.
            const qint64 wait =
                std::max<qint64>(0, next->millisecondsSinceEpoch() - now.millisecondsSinceEpoch()) + 1000;
            auto timer = std::make_shared<QTimer>();
            timer->setSingleShot(true);
            QObject::connect(timer.get(), &QTimer::timeout, [ref] {
                if (ref.mounted())
                    ref.invalidateSelf();
            });
            // QTimer takes an int of milliseconds, at most 2,147,483,647 or about 24.8 days. A
            // longer wait fires early; the rebuild then finds the same change still ahead and arms
            // a timer for the rest.
            timer->start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
            // This callback is also what keeps the timer alive after the build returns; without
            // its copy of the pointer the timer would be destroyed at the end of this block.
            ref.onDispose([timer] { timer->stop(); });
        }
        return visibleOffersOf(profile, now);
    });

OrderedMap<qint64> profileProvidersOf(const QList<Profile> &profiles) {
    OrderedMap<qint64> out;
    for (const Profile &p : profiles) {
        if (p.type() == ProfileType::custom)
            continue;
        // Labels are trimmed first, so " Home " with id 3 followed by "Home" with id 7 leaves one
        // entry, "Home" with 7.
        out.set(p.realLabel().trimmed(), p.id());
    }
    return out;
}

const Cell<OrderedMap<qint64>> profileProvidersProvider =
    cell<OrderedMap<qint64>>(QStringLiteral("profileProviders"), [](CellRef ref) {
        return ref.watch(profilesProvider.select([](const QList<Profile> &list) { return profileProvidersOf(list); }));
    });

const CellFamily<std::optional<qint64>, Cell<ExtendType>> extendTypeProvider =
    cellFamily<ExtendType, std::optional<qint64>>(
        QStringLiteral("extendType"), [](CellRef ref, const std::optional<qint64> &id) {
            // An unknown profile counts as standard, so watchers need no case for a missing one.
            return ref.watch(profileProvider(id).select(
                [](const std::optional<Profile> &p) { return p ? p->extendType() : ExtendType::standard; }));
        });

const Cell<QList<Mode>> availableModesProvider = cell<QList<Mode>>(QStringLiteral("availableModes"), [](CellRef ref) {
    if (ref.watch(globalModeAllowedProvider))
        return QList<Mode>{Mode::rule, Mode::global, Mode::direct};
    return QList<Mode>{Mode::rule, Mode::direct};
});

const Cell<std::optional<QString>> announcementProvider =
    cell<std::optional<QString>>(QStringLiteral("announcement"), [](CellRef ref) {
        return ref.watch(currentProfileProvider.select([](const std::optional<Profile> &p) -> std::optional<QString> {
            // No current profile and a profile without an announcement both give an empty value.
            return p ? p->headers().announcement() : std::nullopt;
        }));
    });

const Cell<SetupPatch> setupPatchProvider = cell<SetupPatch>(QStringLiteral("setupPatch"), [](CellRef ref) {
    const PatchClashConfig patch =
        ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &p) { return p.setupOnly(); }));
    const bool appendSystemDns =
        ref.watch(networkSettingProvider.select([](const NetworkProps &n) { return n.appendSystemDns(); }));
    const bool bypassPrivateRoute =
        ref.watch(networkSettingProvider.select([](const NetworkProps &n) { return n.bypassPrivateRoute(); }));
    return SetupPatch(
        {.appendSystemDns = appendSystemDns, .bypassPrivateRoute = bypassPrivateRoute, .patchConfig = patch});
});

const Cell<UpdateParams> updateParamsProvider = cell<UpdateParams>(QStringLiteral("updateParams"), [](CellRef ref) {
    const QStringList credentials = ref.watch(
        networkSettingProvider.select([](const NetworkProps &n) { return n.authentication().credentials(); }));
    const bool checkCertificate =
        ref.watch(appSettingProvider.select([](const AppSettingProps &a) { return a.checkCertificate(); }));
    // Credentials and the certificate switch come from other settings and are captured by the
    // selector; a change of either rebuilds the cell with a new one.
    return ref.watch(patchClashConfigProvider.select([credentials, checkCertificate](const PatchClashConfig &p) {
        // The last argument has the opposite sense of the setting: with certificate checks on,
        // false is passed.
        return p.toUpdateParams(credentials, !checkCertificate);
    }));
});

} // namespace veltrin
