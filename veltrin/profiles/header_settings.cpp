/*
 * Condenses a profile's kept provider headers into settings and a change marker, and manages the
 * backup of overridden values. Settings and marker are worked out from the profile on each call;
 * the digest feeds the marker, so a changed header shows even when the update time stays the same.
 * On the backup side, one table maps an owned key to its entries, and headerBackupWithout drops
 * what that table names. The codecs turn values into JSON and back, answering nothing for a wrong
 * shape.
 */
#include "veltrin/profiles/header_settings.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/profiles/provider_headers.h"

#include <algorithm>

namespace veltrin {

ProfileHeaderSettings profileHeaderSettingsOf(const std::optional<Profile> &profile) {
    if (!profile || profile->providerHeaders().isEmpty())
        return {};
    const ProviderHeaders headers(profile->providerHeaders());
    return {.globalModeAllowed = headers.globalModeAllowed(),
            .hideIp = headers.hideIp(),
            .noVibration = headers.noVibration(),
            .switches = headers.appSwitches(),
            .systemProxyAllowed = !headers.onlyTun(),
            .view = headers.view(),
            .widgets = headers.dashboardWidgets(),
            .widgetsDenied = headers.widgetEditingDenied()};
}

// Name and value stay separate JSON strings in the digested text, so "ab" with "c" and "a" with
// "bc" do not run together into the same input.
QString headersDigest(const OrderedMap<QString> &headers) {
    QList<std::pair<QString, QString>> pairs;
    for (const QString &name : headers.keys())
        pairs.append({name, headers.value(name)});
    // QString's operator< compares UTF-16 code units.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Json list = Json::array();
    for (const auto &[name, value] : pairs)
        list.push_back(Json::array({name.toStdString(), value.toStdString()}));
    return toMd5(QString::fromStdString(list.dump()));
}

std::optional<QString> profileHeadersUpdateOf(const std::optional<Profile> &profile) {
    if (!profile)
        return std::nullopt;
    const auto updated = profile->lastUpdateDate();
    // Whole seconds: 1700000000999 ms becomes "1700000000". Two updates of a profile within one
    // second are told apart by the digest alone.
    const QString when = updated ? QString::number(updated->millisecondsSinceEpoch() / 1000) : QStringLiteral("null");
    return QString::number(profile->id()) + u'@' + when + u'#' + headersDigest(profile->providerHeaders());
}

QSet<QString> backupFieldsOf(const QString &ownedKey) {
    using namespace backupkeys;
    // Built once, on the first call, and shared afterwards. Colour owns three entries, so its
    // value, swatches and style are dropped together.
    static const QHash<QString, QSet<QString>> fields = [] {
        QHash<QString, QSet<QString>> out = {
            {viewkeys::proxiesType, {proxiesType}},
            {viewkeys::proxiesSort, {proxiesSort}},
            {viewkeys::proxiesLayout, {proxiesLayout}},
            {viewkeys::proxiesIcon, {proxiesIcon}},
            {viewkeys::proxiesCard, {proxiesCard}},
            {viewkeys::proxiesHideTimeout, {proxiesHideTimeout}},
            {viewkeys::appTheme, {themeMode}},
            {viewkeys::appGlass, {themeGlass}},
            {viewkeys::appColor, {themeColor, themeSwatches, themeStyle}},
            {viewkeys::appBlack, {themeBlack}},
            {viewkeys::appNavbar, {appNavbar}},
            {viewkeys::appTabs, {appTabs}},
            {appkeys::dashboardWidgets, {appWidgets}},
            {appkeys::hideIp, {specialPrefix + QString(appkeys::hideIp)}},
            {appkeys::vibration, {specialPrefix + QString(appkeys::vibration)}},
        };
        // The lookup key is the owned key, while the backup field is made from the header's switch
        // word.
        for (const auto &[word, owned] : appSwitchWordKeys())
            out.insert(owned, {switchPrefix + word});
        return out;
    }();
    return fields.value(ownedKey);
}

OrderedMap<Json> headerBackupWithout(const OrderedMap<Json> &backup, const QString &ownedKey) {
    // Forced cards keep the user's saved list for the moment the force ends.
    if (ownedKey == appkeys::dashboardWidgets) {
        // With the flag at true the whole backup comes back unchanged. An absent, false or
        // non-boolean flag falls through to the removal below.
        const Json *forced = backup.find(QStringLiteral("app.widgets.forced"));
        if (forced && forced->is_boolean() && forced->get<bool>())
            return backup;
    }
    // The caller's backup stays as it was; a key outside the table has no fields and gives back an
    // equal copy.
    OrderedMap<Json> out = backup;
    for (const QString &key : backupFieldsOf(ownedKey))
        out = out.removed(key);
    return out;
}

BackupCodec<bool> boolBackupCodec() {
    return {[](const bool &value) { return Json(value); },
            [](const Json &stored) -> std::optional<bool> {
                if (!stored.is_boolean())
                    return std::nullopt;
                return stored.get<bool>();
            }};
}

BackupCodec<std::optional<qint64>> colorBackupCodec() {
    // The outer optional tells whether the stored value is valid, the inner one whether a colour
    // is set: null decodes to a present but empty colour, a string or 1.5 to nothing at all.
    return {[](const std::optional<qint64> &value) { return value ? Json(*value) : Json(nullptr); },
            [](const Json &stored) -> std::optional<std::optional<qint64>> {
                if (stored.is_null())
                    return std::optional<qint64>();
                if (!stored.is_number_integer())
                    return std::nullopt;
                return std::optional<qint64>(stored.get<qint64>());
            }};
}

BackupCodec<DashboardCards> cardsBackupCodec() {
    return {[](const DashboardCards &value) {
                Json names = Json::array();
                for (DashboardWidget card : value.cards)
                    names.push_back(enumName(card).toStdString());
                Json out = Json::object();
                out["cards"] = std::move(names);
                out["chosen"] = value.chosen;
                return out;
            },
            [](const Json &stored) -> std::optional<DashboardCards> {
                // Both keys must be known to exist before the lookups below, since [] on a const
                // Json object is undefined for a missing key.
                if (!stored.is_object() || !stored.contains("cards") || !stored.contains("chosen"))
                    return std::nullopt;
                const Json &cards = stored["cards"];
                const Json &chosen = stored["chosen"];
                if (!cards.is_array() || !chosen.is_boolean())
                    return std::nullopt;
                DashboardCards out{.cards = {}, .chosen = chosen.get<bool>()};
                // Bad elements are passed over one by one, so a list of unknown names still
                // decodes, to no cards with `chosen` kept.
                for (const Json &name : cards) {
                    if (!name.is_string())
                        continue;
                    if (const auto card =
                            enumFromName<DashboardWidget>(QString::fromStdString(name.get<std::string>())))
                        out.cards.append(*card);
                }
                return out;
            }};
}

} // namespace veltrin
