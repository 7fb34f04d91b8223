/*
 * Checks when a provider's buy offers are shown for a profile and how a view request string is
 * read. The offer tests build a profile from raw header text with withOffers, then ask
 * visibleOffersOf what shows at a given moment and nextOfferChange when that will next differ.
 * Both take the time as an argument, so the tests pass moments counted from one fixed instant and
 * never depend on the real clock. The parsing tests stand alone and feed text straight to the
 * parse functions.
 */
#include "tests/support/records/settings_test_support.h"
#include "veltrin/profiles/panel_offers.h"
#include "veltrin/profiles/profile.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Milliseconds, like kNowMs. The subscription's expire is in seconds, so the tests divide by 1000
// where the two meet.
constexpr qint64 kDay = 86400000;
const qint64 kNowMs = 1750000000000; // a fixed "now"

DateTime at(qint64 ms) { return DateTime::fromMicrosecondsSinceEpoch(ms * 1000); }

// An empty plan or traffic leaves its header out entirely, so the profile has no such offer rather
// than one that fails to parse.
Profile withOffers(std::optional<SubscriptionInfo> info, const QString &plan, const QString &traffic = {}) {
    OrderedMap<QString> headers;
    if (!plan.isEmpty())
        headers.set("orbelith-buyplan", plan);
    if (!traffic.isEmpty())
        headers.set("orbelith-buytraffic", traffic);
    return Profile(
        {.id = 1, .autoUpdateDuration = std::chrono::hours(24), .subscriptionInfo = info, .providerHeaders = headers});
}

// Keeps order and duplicates, so comparing the result also checks how many offers show and which
// comes first.
QList<ProfileOfferKind> kinds(const QList<ProfileOffer> &offers) {
    QList<ProfileOfferKind> out;
    for (const ProfileOffer &o : offers)
        out.append(o.kind());
    return out;
}

TEST(PanelOffers, LinkAndBackgroundParsing) {
    EXPECT_EQ(LinkOffer::parse(QString("https://buy.example/plan, 3")),
              LinkOffer({.url = "https://buy.example/plan", .threshold = 3.0}));
    EXPECT_EQ(LinkOffer::parse(QString("https://buy.example")), LinkOffer({.url = "https://buy.example"}));
    // A tail that is not a finite number is cut off and the link stays, without a threshold.
    EXPECT_EQ(LinkOffer::parse(QString("https://buy.example,x")), LinkOffer({.url = "https://buy.example"}));
    EXPECT_EQ(LinkOffer::parse(QString("https://buy.example,Infinity")), LinkOffer({.url = "https://buy.example"}));
    // The split is at the last comma: "1.5e1" is taken as the number and the earlier comma stays
    // in the address.
    EXPECT_EQ(LinkOffer::parse(QString("https://a.example/x,y,1.5e1"))->url(), "https://a.example/x,y");
    // Without a full web address there is no offer, however good the number is.
    EXPECT_EQ(LinkOffer::parse(QString("nope, 3")), std::nullopt);
    EXPECT_EQ(LinkOffer::parse(std::nullopt), std::nullopt);

    struct Case {
        const char *value;
        std::optional<qint64> visibility;
    };
    // Visibility is held within 1 to 100, so 0 becomes 1 and 250 becomes 100. Hex is read (0x20 is
    // 32), while a fraction such as 4.5 counts as no value at all.
    const Case cases[] = {{"https://bg.example/a.png,0", 1},
                          {"https://bg.example/a.png,250", 100},
                          {"https://bg.example/a.png,40", 40},
                          {"https://bg.example/a.png,0x20", 32},
                          {"https://bg.example/a.png,4.5", std::nullopt},
                          {"https://bg.example/a.png", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(PanelBackground::parse(QString(c.value))->visibility(), c.visibility) << c.value;
    EXPECT_EQ(PanelBackground::parse(QString("bg.png,50")), std::nullopt);
}

TEST(PanelOffers, PlanOfferFollowsTheExpiry) {
    const qint64 expireMs = kNowMs + 10 * kDay;
    const Profile p = withOffers(SubscriptionInfo({.expire = expireMs / 1000}), "https://buy.example,3");
    EXPECT_TRUE(visibleOffersOf(p, at(kNowMs)).isEmpty());
    const auto change = nextOfferChange(p, at(kNowMs));
    ASSERT_TRUE(change.has_value());
    // The threshold is 3, yet the change comes 4 days before expiry: only whole days left count,
    // so 3 days and 23 hours is still 3. At exactly 4 days the offer is hidden, and one
    // millisecond later it shows.
    EXPECT_EQ(change->millisecondsSinceEpoch(), expireMs - 4 * kDay);
    EXPECT_TRUE(visibleOffersOf(p, *change).isEmpty()); // exactly four days left
    EXPECT_EQ(kinds(visibleOffersOf(p, at(expireMs - 4 * kDay + 1))), QList{ProfileOfferKind::buyPlan});
    EXPECT_EQ(kinds(visibleOffersOf(p, at(expireMs + 5 * kDay))), QList{ProfileOfferKind::buyPlan}); // expired
    EXPECT_EQ(nextOfferChange(p, at(expireMs - 4 * kDay)), std::nullopt); // no longer in the future

    // A threshold needs an expiry to measure against; without one the offer stays hidden and no
    // change is foreseen.
    const Profile noExpiry = withOffers(SubscriptionInfo(), "https://buy.example,3");
    EXPECT_TRUE(visibleOffersOf(noExpiry, at(kNowMs)).isEmpty());
    EXPECT_EQ(nextOfferChange(noExpiry, at(kNowMs)), std::nullopt);
    // With no threshold the offer shows at once, even for a profile without subscription info.
    const Profile always = withOffers(std::nullopt, "https://buy.example");
    EXPECT_EQ(visibleOffersOf(always, at(kNowMs)).first().url(), "https://buy.example");
    EXPECT_EQ(nextOfferChange(always, at(kNowMs)), std::nullopt);
    EXPECT_TRUE(visibleOffersOf(std::nullopt, at(kNowMs)).isEmpty());
}

TEST(PanelOffers, TrafficOfferFollowsTheQuota) {
    // Splits the use over both directions, so their sum has to count: 95 becomes 47 up and 48
    // down. An empty total leaves out the subscription info altogether.
    const auto offers = [](qint64 used, std::optional<qint64> total = 100) {
        const auto info =
            total ? std::optional(SubscriptionInfo({.upload = used / 2, .download = used - used / 2, .total = *total}))
                  : std::nullopt;
        return kinds(visibleOffersOf(withOffers(info, {}, "https://buy.example/t,10"), at(kNowMs)));
    };
    EXPECT_EQ(offers(95), QList{ProfileOfferKind::buyTraffic});
    // The threshold itself counts: of 100, 90 used leaves exactly 10 and shows the offer, while 85
    // leaves 15 and hides it.
    EXPECT_EQ(offers(90), QList{ProfileOfferKind::buyTraffic});
    EXPECT_TRUE(offers(85).isEmpty());
    EXPECT_EQ(offers(150), QList{ProfileOfferKind::buyTraffic});
    // A total of zero means no quota, not a used-up one.
    EXPECT_TRUE(offers(0, 0).isEmpty());
    EXPECT_TRUE(offers(0, std::nullopt).isEmpty());

    const Profile both = withOffers(SubscriptionInfo({.upload = 99, .total = 100, .expire = kNowMs / 1000 + 3600}),
                                    "https://buy.example/p", "https://buy.example/t");
    EXPECT_EQ(kinds(visibleOffersOf(both, at(kNowMs))),
              (QList{ProfileOfferKind::buyPlan, ProfileOfferKind::buyTraffic}));
}

TEST(ViewRequest, Parsing) {
    // Blanks around a value and its letter case do not matter, and a six-digit colour gets a full
    // alpha of FF in front.
    const auto request =
        ViewRequest::parse(QString("app.theme:auto;proxies.sort:DELAY ;app.color:#00ff00;app.black:yes"));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, ViewRequest({.sortType = ProxiesSortType::delay,
                                     .themeMode = ThemeMode::system,
                                     .primaryColor = 0xFF00FF00LL,
                                     .pureBlack = true}));

    // When no entry can be used, here for a wrong separator, an unknown key or an unknown value,
    // the result is no request rather than an empty one.
    EXPECT_EQ(ViewRequest::parse(QString("app.theme=dark")), std::nullopt);
    EXPECT_EQ(ViewRequest::parse(QString("app.colour:123")), std::nullopt);
    EXPECT_EQ(ViewRequest::parse(QString("app.type:tab")), std::nullopt);
    EXPECT_EQ(ViewRequest::parse(QString("app.color:12345678"))->primaryColor(), 0x12345678LL);
    // A later entry with an unknown value does not wipe out the earlier good one.
    EXPECT_EQ(ViewRequest::parse(QString("app.tabs:fade;app.tabs:spin"))->tabAnimation(), TabAnimation::fade);
    EXPECT_EQ(ViewRequest::parse(QString("app.navbar:docked"))->floatingNavigationBar(), false);
    EXPECT_EQ(ViewRequest::parse(QString("app.navbar:true")), std::nullopt);
    // Clearing the three fields this text names must leave nothing behind, which shows that it set
    // no others.
    EXPECT_EQ(ViewRequest::parse(QString("proxies.hidetimeout:0; proxies.card:oneline; app.glass:ultra"))
                  ->copyWith({.cardType = std::nullopt, .hideTimeout = std::nullopt, .liquidGlass = std::nullopt})
                  .isEmpty(),
              true);
    EXPECT_EQ(ViewRequest::parse(std::nullopt), std::nullopt);
    EXPECT_EQ(colorOf("#abc"), std::nullopt);
    EXPECT_EQ(colorOf("abcdef"), 0xFFABCDEFLL);
}

} // namespace
