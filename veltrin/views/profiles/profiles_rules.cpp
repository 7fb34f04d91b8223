/*
 * Works out the numbers, texts and menus of the profile grid from its arguments alone, apart from
 * the texts, which come from the current localization. Nothing here keeps state or changes a
 * profile, so the functions can be called in any order. The menu entries carry ids and text keys
 * rather than finished labels.
 */
#include "veltrin/views/profiles/profiles_rules.h"

#include "veltrin/common/num_ext.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/ui/typography.h"

#include <algorithm>
#include <cmath>

namespace veltrin::views {

int profilesColumns(double width, double textScale, double spacing) {
    const double a = width - 32;
    const double b = 300 * typography::adaptiveScale(textScale);
    // n cards need n widths and n - 1 gaps, hence one spacing added on both sides. Width 800,
    // spacing 16 and an adaptive scale of 1 give 784 / 316 = 2.48, so 2 columns.
    const double fit = std::floor((a + spacing) / (b + spacing));
    // Must come before the cast: clamp passes NaN through, and converting NaN to int is undefined.
    if (!std::isfinite(fit))
        return 1;
    return int(std::clamp(fit, 1.0, 3.0));
}

double profileItemHeight(double headlineLine, double footnoteLine) { return headlineLine + 4 + footnoteLine + 20; }

std::optional<double> revealOffset(const RevealGeometry &at) {
    const double top = at.row * (at.itemHeight + at.spacing);
    // The card is in view for offsets from bottom to top. Row 10, height 80, spacing 10, insets 20
    // and viewport 400 give 900 and 620; from offset 0 the grid goes to the midpoint, 760.
    const double bottom = at.topInset + at.bottomInset + top + at.itemHeight - at.viewport;
    if (bottom <= at.offset && at.offset <= top)
        return std::nullopt;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    return std::clamp((top + bottom) / 2, at.minOffset, std::max(at.minOffset, at.maxOffset));
}

QString profileSubtitle(const Profile &profile) {
    const AppLocalizations &texts = currentAppLocalizations();
    if (profile.type() == ProfileType::url) {
        const std::optional<SubscriptionInfo> &info = profile.subscriptionInfo();
        if (info && info->usage()) {
            const double used = double(info->upload()) + double(info->download());
            return quota(used).show() + QStringLiteral(" / ") + quota(double(info->total())).show();
        }
        return texts.profileTypeSubscription();
    }
    return profile.type() == ProfileType::custom ? texts.profileTypeCustom() : texts.profileTypeFile();
}

std::optional<DateTime> profileExpiry(const Profile &profile) {
    if (profile.type() != ProfileType::url || !profile.subscriptionInfo())
        return std::nullopt;
    return profile.subscriptionInfo()->expireDate();
}

QList<ProfileMenuEntry> profileMenuEntries(ProfileType type, bool simple, bool current) {
    const bool url = type == ProfileType::url;
    const bool custom = type == ProfileType::custom;
    // Each entry with the condition under which the menu holds it.
    struct Row {
        bool shown;
        ProfileMenuEntry entry;
    };
    // Filled first, because the "more" row below copies it. That row's condition matches the cases
    // where a non-custom profile has at least one entry here, so the submenu is never empty.
    QList<ProfileMenuEntry> more;
    for (const Row &row : {
             Row{!simple, {QStringLiteral("preview"), QStringLiteral("runtimeConfig")}},
             Row{url, {QStringLiteral("copyLink"), QStringLiteral("copyLink")}},
             Row{url, {QStringLiteral("qrcode"), QStringLiteral("qrcode")}},
             Row{!simple, {QStringLiteral("export"), QStringLiteral("exportFile")}},
         })
        if (row.shown)
            more.append(row.entry);
    QList<ProfileMenuEntry> entries;
    for (const Row &row : {
             Row{!simple, {QStringLiteral("edit"), QStringLiteral("edit")}},
             Row{custom, {QStringLiteral("rename"), QStringLiteral("rename")}},
             Row{custom && !simple, {QStringLiteral("preview"), QStringLiteral("runtimeConfig")}},
             Row{!custom && !simple, {QStringLiteral("extend"), QStringLiteral("extend")}},
             Row{url, {QStringLiteral("sync"), QStringLiteral("sync")}},
             Row{current, {QStringLiteral("details"), QStringLiteral("profileDetails")}},
             Row{!custom && (url || !simple), {QStringLiteral("more"), QStringLiteral("more"), false, more}},
             Row{true, {QStringLiteral("delete"), QStringLiteral("delete"), true}},
         })
        if (row.shown)
            entries.append(row.entry);
    return entries;
}

bool isProfileLink(const QString &text) { return isUrl(text) || isShareLink(text); }

} // namespace veltrin::views
