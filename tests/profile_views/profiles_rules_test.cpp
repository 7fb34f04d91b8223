// The profiles screens' rules as case tables: the grid's columns and
// spacing at several widths and text scales, the jump to the current card,
// the card's subtitle and menu by type, simple mode and current flag, the
// add dialog's link test, the last-update text.
#include "veltrin/kit/last_update_time_text.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/common/card_spacing.h"
#include "veltrin/views/profiles/profiles_rules.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace veltrin::views {
namespace {

class ProfilesRulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
};

TEST_F(ProfilesRulesTest, ColumnsAndSpacingFollowTheWidthAndTheTextScale) {
    const struct {
        double width, scale, spacing;
        int columns;
    } cases[] = {
        {200, 1, 8, 1},     // less than one column still shows one
        {332, 1, 8, 1},     // exactly one card of 300
        {639, 1, 8, 1},     // 607 + 8 < 2 × 308
        {640, 1, 8, 2},     // (608 + 8) / 308 = 2
        {1000, 1, 12, 3},   // (968 + 12) / 312 = 3.1
        {4000, 1, 16, 3},   // never more than three
        {1000, 2, 12, 2},   // k = 1.5: (968 + 12) / 462 = 2.1
        {1000, 0.8, 12, 3}, // k = 0.9: 980 / 282 = 3.5, clamped
    };
    for (const auto &c : cases)
        EXPECT_EQ(profilesColumns(c.width, c.scale, c.spacing), c.columns) << c.width << " × " << c.scale;

    EXPECT_DOUBLE_EQ(cardSpacing(ViewMode::mobile, 1), 8);
    EXPECT_DOUBLE_EQ(cardSpacing(ViewMode::laptop, 1), 12);
    EXPECT_DOUBLE_EQ(cardSpacing(ViewMode::desktop, 1.5), 16);   // k above 1 counts as 1
    EXPECT_DOUBLE_EQ(cardSpacing(ViewMode::desktop, 0.8), 14.4); // k = 0.9
    EXPECT_DOUBLE_EQ(profileItemHeight(22, 18), 64);
}

TEST_F(ProfilesRulesTest, TheGridJumpsToTheCurrentCardOnlyWhenItIsOutOfView) {
    // The 10th profile of a two-column grid stands in row 4: top 4 × 72,
    // bottom = insets + top + 64 − viewport; the jump centres between them.
    RevealGeometry at{.row = 9 / 2,
                      .itemHeight = 64,
                      .spacing = 8,
                      .topInset = 80,
                      .bottomInset = 40,
                      .viewport = 300,
                      .offset = 0,
                      .minOffset = 0,
                      .maxOffset = 1000};
    const double top = 4 * 72.0;
    const double bottom = 120 + top + 64 - 300;
    ASSERT_TRUE(revealOffset(at));
    EXPECT_DOUBLE_EQ(*revealOffset(at), (top + bottom) / 2);
    // Already in view: nothing moves.
    at.offset = (top + bottom) / 2;
    EXPECT_FALSE(revealOffset(at));
    // The scroll position's extents bound the jump.
    at.offset = 0;
    at.maxOffset = 100;
    EXPECT_DOUBLE_EQ(*revealOffset(at), 100);
}

Profile subscription(SubscriptionInfo info) {
    return Profile::normal(QStringLiteral("home"), QStringLiteral("https://sub.example/a"))
        .copyWith({.type = ProfileType::url, .subscriptionInfo = info});
}

TEST_F(ProfilesRulesTest, TheCardShowsTheUsageOrTheTypeAndAnExpiryOnlyWhenGiven) {
    const qint64 gib = 1024LL * 1024 * 1024;
    const Profile used = subscription(SubscriptionInfo({.upload = gib / 2, .download = gib, .total = 100 * gib}));
    EXPECT_EQ(profileSubtitle(used), QStringLiteral("1.5GB / 100GB"));
    EXPECT_FALSE(profileExpiry(used));
    // A total of 0 is no quota.
    EXPECT_EQ(profileSubtitle(subscription(SubscriptionInfo({.upload = 5, .total = 0, .expire = 1'900'000'000}))),
              QStringLiteral("Subscription"));
    EXPECT_EQ(profileExpiry(subscription(SubscriptionInfo({.expire = 1'900'000'000})))->millisecondsSinceEpoch(),
              1'900'000'000'000LL);
    EXPECT_EQ(profileSubtitle(Profile::normal(QStringLiteral("local"))), QStringLiteral("File"));
    EXPECT_EQ(profileSubtitle(Profile::custom(QStringLiteral("mine"))), QStringLiteral("Custom"));
}

QStringList ids(const QList<ProfileMenuEntry> &entries) {
    QStringList out;
    for (const ProfileMenuEntry &entry : entries) {
        out.append(entry.id);
        if (!entry.children.isEmpty()) {
            QStringList inner;
            for (const ProfileMenuEntry &child : entry.children)
                inner.append(child.id);
            out.last() += QStringLiteral("(") + inner.join(u' ') + QStringLiteral(")");
        }
    }
    return out;
}

TEST_F(ProfilesRulesTest, TheMenuHoldsTheEntriesOfTheTypeModeAndCurrentFlag) {
    const struct {
        ProfileType type;
        bool simple, current;
        const char *entries;
    } cases[] = {
        {ProfileType::url, false, false, "edit extend sync more(preview copyLink qrcode export) delete"},
        {ProfileType::url, true, true, "sync details more(copyLink qrcode) delete"},
        {ProfileType::url, true, false, "sync more(copyLink qrcode) delete"},
        {ProfileType::file, false, true, "edit extend details more(preview export) delete"},
        {ProfileType::file, true, true, "details delete"},
        {ProfileType::file, true, false, "delete"},
        {ProfileType::custom, false, true, "edit rename preview details delete"},
        {ProfileType::custom, true, false, "rename delete"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(profileMenuEntries(c.type, c.simple, c.current)).join(u' '), QString::fromLatin1(c.entries))
            << wireName(c.type).toStdString() << " simple " << c.simple << " current " << c.current;
    const QList<ProfileMenuEntry> menu = profileMenuEntries(ProfileType::url, false, false);
    EXPECT_TRUE(menu.last().destructive);
    EXPECT_EQ(menu.last().textKey, QStringLiteral("delete"));
}

TEST_F(ProfilesRulesTest, ALinkIsAWebAddressOrOneShareLink) {
    const struct {
        const char *text;
        bool link;
    } cases[] = {
        {"https://sub.example/a?token=1", true},
        {"HTTPS://SUB.EXAMPLE/a", true},
        {"ftp://files.example/p.yaml", true},
        {"vmess://x", true},
        {"vmess://", false},
        {"://x", false},
        {"ss://a\nss://b", false},
        {"not a link", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isProfileLink(QString::fromLatin1(c.text)), c.link) << c.text;
}

// The card's last-update text, short and long, and the object that keeps
// it: empty without a date, and a tick that leaves the text as it was
// tells nobody.
TEST_F(ProfilesRulesTest, TheLastUpdateTextReadsTheAgeInItsLargestWholeUnit) {
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    const struct {
        QDateTime at;
        const char *shortText;
        const char *longText;
    } cases[] = {
        {now.addSecs(-59), "Just now", "Just now"},
        {now.addSecs(-60), "1m ago", "1 minute ago"},
        {now.addSecs(-5 * 3600), "5h ago", "5 hours ago"},
        {now.addDays(-3), "3d ago", "3 days ago"},
        {now.addDays(-65), "2mo ago", "2 months ago"},
        {now.addDays(-800), "2y ago", "2 years ago"},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0)), "Unknown", "Unknown"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kit::lastUpdateTimeDesc(c.at, true, now), QString::fromLatin1(c.shortText)) << c.longText;
        EXPECT_EQ(kit::lastUpdateTimeDesc(c.at, false, now), QString::fromLatin1(c.longText));
    }

    kit::LastUpdateTimeText text;
    text.setShort(true);
    EXPECT_EQ(text.text(), QString());
    text.setDateTime(QDateTime::currentDateTime().addDays(-2));
    EXPECT_EQ(text.text(), QStringLiteral("2d ago"));
    QSignalSpy changed(&text, &kit::LastUpdateTimeText::textChanged);
    text.refresh();
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
} // namespace veltrin::views
