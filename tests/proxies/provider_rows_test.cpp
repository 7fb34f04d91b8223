/*
 * Checks the texts and menu entries of a provider row: how its count is worded, which actions its
 * menu lists and in what order, and when it can be synced.
 */
#include "veltrin/bind/proxies_calls.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/proxies/provider_rows.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;

namespace {

ExternalProvider provider(const char *type, qint64 count, const char *vehicle = "File") {
    return ExternalProvider({.name = QStringLiteral("p"),
                             .type = QString::fromLatin1(type),
                             .count = count,
                             .vehicleType = QString::fromLatin1(vehicle),
                             .updateAt = DateTime()});
}

TEST(ProviderRowRules, TheCountReadsByTypeAndPluralInCompactForm) {
    // The wording and the compact number form depend on the loaded language, so English is set
    // before any text is built.
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    EXPECT_EQ(providerCountText(provider("Proxy", 1)), QStringLiteral("1 proxy"));
    EXPECT_EQ(providerCountText(provider("Proxy", 0)), QStringLiteral("0 proxies"));
    EXPECT_EQ(providerCountText(provider("Rule", 1)), QStringLiteral("1 rule"));
    // A type such as Classical is counted in rules too, and 25300 is shortened to 25K.
    EXPECT_EQ(providerCountText(provider("Classical", 25300)), QStringLiteral("25K rules"));
}

TEST(ProviderRowRules, TheMenuOffersWhatTheFileAndTheProviderAllow) {
    struct Case {
        ProviderFileKind kind;
        bool syncable, hasTotal;
        QStringList items;
    } cases[] = {
        {ProviderFileKind::text, false, false, {"edit", "upload"}},
        {ProviderFileKind::ruleSet, true, false, {"preview", "upload", "sync"}},
        {ProviderFileKind::binary, false, true, {"upload", "subscriptionInfo"}},
        {ProviderFileKind::binary, true, true, {"upload", "sync", "subscriptionInfo"}},
    };
    // Upload is in each case. Text adds edit and a rule set adds preview, both ahead of it, while
    // binary adds neither; sync and subscriptionInfo follow when their flags are set.
    for (const Case &c : cases)
        EXPECT_EQ(providerMenuItems(c.kind, c.syncable, c.hasTotal), c.items) << c.items.join(u',').toStdString();
    // An HTTP provider, or one a stored remote rule set backs.
    EXPECT_TRUE(bind::proxies::providerSyncable(provider("Proxy", 1, "HTTP"), false));
    // Either condition is enough: the vehicle here is File, and the flag alone makes it syncable.
    EXPECT_TRUE(bind::proxies::providerSyncable(provider("Rule", 1, "File"), true));
    EXPECT_FALSE(bind::proxies::providerSyncable(provider("Rule", 1, "File"), false));
}

} // namespace
