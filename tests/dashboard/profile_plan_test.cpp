// The dashboard profile card's plan figures as a case table: the time
// left in whole days, hours or minutes and when the shown count changes
// next; the usage share, full when more is used than the total.
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/dashboard/profile_plan.h"

#include <gtest/gtest.h>

namespace veltrin::views {
namespace {

class ProfilePlanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
};

TEST_F(ProfilePlanTest, TimeLeftReadsInWholeUnitsAndChangesWhenItsCountDoes) {
    constexpr qint64 s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
    const struct {
        qint64 left;
        const char *text;
        qint64 next;
    } cases[] = {
        {8 * d, "8 days", 1},
        {7 * d + 23 * h, "7 days", 23 * h + 1},
        {d, "1 day", 1},
        {59 * m + 59 * s, "59 minutes", 59 * s + 1},
        {2 * h + 30 * m, "2 hours", 30 * m + 1},
        {h, "1 hour", 1},
        {30 * s, "1 minute", 30 * s + 1},
        {0, "1 minute", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(timeLeftText(c.left), QString::fromLatin1(c.text)) << c.left;
        EXPECT_EQ(nextPlanRefresh(c.left), c.next) << c.left;
    }
    EXPECT_FALSE(nextPlanRefresh(-1));

    const std::optional<PlanUsage> usage = planUsageOf(SubscriptionInfo({.upload = 60, .download = 60, .total = 100}));
    ASSERT_TRUE(usage);
    EXPECT_DOUBLE_EQ(usage->share, 1); // more used than the total: a full bar
    EXPECT_EQ(usage->used, 120);
    EXPECT_FALSE(planUsageOf(SubscriptionInfo({.upload = 5, .total = 0})));
    EXPECT_FALSE(planUsageOf(std::nullopt));
}

} // namespace
} // namespace veltrin::views
