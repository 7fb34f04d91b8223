/*
 * Checks messages, select values, navigation helpers, theme and proxy states and the IP quality
 * record, mostly by what makes two of them equal. Records that hold callbacks are equal when the
 * callback is the same one or is bound to the same object and method, so the tests build them in
 * both ways. The navigation cases run one item list through filters by width and view mode. The IP
 * quality cases go from JSON text to a level and back, with a list of inputs that must be refused.
 */
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/payloads/ip_quality.h"
#include "veltrin/records/select_value.h"
#include "veltrin/viewdata/common_message.h"
#include "veltrin/viewdata/view_states.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace std::chrono_literals;

namespace {

NavigationItem item(PageLabel label, NavigationItemModes modes) {
    // Static, so that the items share one builder. A lambda wrapped anew on each call would count
    // as a different callback, and otherwise equal items would differ.
    static const PageBuilder builder = [](QObject *) -> QObject * { return nullptr; };
    return NavigationItem({.glyph = SharedRef<Glyph>(), .label = label, .builder = builder, .modes = modes});
}

TEST(Messages, DurationsAndIds) {
    using L = MessageLevel;
    const MessageActionState action({.actionText = "View", .action = Callback<void()>([] {})});
    struct Case {
        L level;
        bool withAction;
        Duration expected;
    };
    // Without an action the time depends on the level: 3 seconds for info and success, 5 for
    // warning, 6 for error. An action raises the shorter info and warning times to 6, and an error
    // stays at 6.
    const Case cases[] = {{L::info, false, 3s}, {L::success, false, 3s}, {L::warning, false, 5s}, {L::error, false, 6s},
                          {L::info, true, 6s},  {L::warning, true, 6s},  {L::error, true, 6s}};
    for (const Case &c : cases) {
        const CommonMessage m =
            CommonMessage::create("Saved", c.level, c.withAction ? std::optional(action) : std::nullopt);
        EXPECT_EQ(m.duration(), c.expected) << toString(c.level).toStdString();
    }
    const CommonMessage first = CommonMessage::create("Saved");
    const CommonMessage second = CommonMessage::create("Saved");
    // The form of a random UUID in lower case without braces: the third block starts with the
    // version digit 4 and the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(first.id())
                    .hasMatch());
    EXPECT_NE(first, second); // different ids
    // sameContent leaves the id out, so a repeated message can be recognised although the two
    // records are unequal.
    EXPECT_TRUE(first.sameContent(second));
    // Giving the second message the first id makes them equal, which shows that the id was the
    // sole difference.
    EXPECT_EQ(second.copyWith({.id = first.id()}), first);
}

// Two methods of the same signature, so that a pair of callbacks can differ in the method alone.
struct Receiver {
    void open() {}
    void close() {}
};

TEST(Messages, ActionsEqualOnlyAsTheSameCallback) {
    Receiver r, other;
    // Each call builds a new record and a new callback, so equality has to come from the object
    // and method and not from a shared instance.
    const auto bound = [](Receiver *x, void (Receiver::*m)()) {
        return MessageActionState({.actionText = "Restore", .action = Callback<void()>::bound(x, m)});
    };
    EXPECT_EQ(bound(&r, &Receiver::open), bound(&r, &Receiver::open));
    EXPECT_NE(bound(&r, &Receiver::open), bound(&r, &Receiver::close));
    EXPECT_NE(bound(&r, &Receiver::open), bound(&other, &Receiver::open));
    // Copies of one callback stay equal. Two callbacks wrapped from identical lambda text do not,
    // so a state built with an inline lambda differs from its predecessor each time.
    const Callback<void()> lambda([] {});
    EXPECT_EQ(MessageActionState({.actionText = "x", .action = lambda}),
              MessageActionState({.actionText = "x", .action = lambda}));
    EXPECT_NE(MessageActionState({.actionText = "x", .action = Callback<void()>([] {})}),
              MessageActionState({.actionText = "x", .action = Callback<void()>([] {})}));
    int runs = 0;
    const Callback<void()> counting([&runs] { ++runs; });
    counting();
    EXPECT_EQ(runs, 1);
}

TEST(SelectValues, ContentEqualityAndText) {
    using Names = SelectValue<OrderedSet<QString>>;
    EXPECT_EQ(Names(OrderedSet<QString>{"a", "b"}), Names(OrderedSet<QString>{"b", "a"}));
    // The hash has to ignore order as well, since sets in a different order are equal.
    EXPECT_EQ(Names(OrderedSet<QString>{"a", "b"}).hashCode(), Names(OrderedSet<QString>{"b", "a"}).hashCode());
    using List = SelectValue<QStringList>;
    EXPECT_NE(List({"a", "b"}), List({"b", "a"}));
    // The type takes part in the hash even where the values agree.
    EXPECT_NE(SelectValue<QList<qint64>>({1}).hashCode(), SelectValue<QList<int>>({1}).hashCode());
    // In Qt 6 QStringList is an alias of QList<QString>, so the text shows the latter.
    EXPECT_EQ(SelectValue<QStringList>({"a"}).toString(), QString("SelectValue<QList<QString>>(value: [a])"));
}

TEST(ViewStates, NavigationHelpers) {
    using M = NavigationItemMode;
    // Logs appears twice with different modes, and dns is in no main list, so each helper below
    // has something to leave out or choose between.
    const QList<NavigationItem> items = {item(PageLabel::dashboard, {M::mobile, M::desktop}),
                                         item(PageLabel::logs, {M::desktop, M::more}),
                                         item(PageLabel::tools, {M::mobile}), item(PageLabel::dns, {M::moreFull}),
                                         item(PageLabel::logs, {M::mobile, M::desktop})};
    EXPECT_EQ(navigationItemsForWidth(items, 600).size(), 3); // exactly 600 is mobile
    EXPECT_EQ(navigationItemsForWidth(items, 600.5).size(), 3);
    // Both widths yield three items, so the counts alone would not tell the modes apart. On
    // desktop the second item is the first logs entry; on mobile that entry is skipped and tools
    // moves up.
    EXPECT_EQ(navigationItemsForWidth(items, 600.5)[1].label(), PageLabel::logs);
    EXPECT_EQ(navigationItemsForWidth(items, 600)[1].label(), PageLabel::tools);
    // Of the two logs entries, at 1 and 4, the last one wins. A label that is not in the list
    // gives 0, the first item, so 0 does not prove a match.
    EXPECT_EQ(navigationIndexOf(items, PageLabel::logs), 4);
    EXPECT_EQ(navigationIndexOf(items, PageLabel::proxies), 0);
    // Desktop lists just the moreFull item, while mobile adds the one marked more. Items in
    // neither mode stay out.
    EXPECT_EQ(moreToolsItems(items, ViewMode::desktop), (QList<NavigationItem>{items[3]}));
    EXPECT_EQ(moreToolsItems(items, ViewMode::mobile), (QList<NavigationItem>{items[1], items[3]}));
}

TEST(ViewStates, ThemeColorsDefaultAndProxyState) {
    EXPECT_TRUE(ThemeColorsSelectorState::of(ThemeProps()).isDefault());
    // One field is changed at a time: style, chosen color, then the list of colors. Each alone is
    // enough to leave the default.
    EXPECT_FALSE(ThemeColorsSelectorState::of(ThemeProps().copyWith({.colorStyle = ColorStyle::soft})).isDefault());
    EXPECT_FALSE(ThemeColorsSelectorState::of(ThemeProps().copyWith({.primaryColor = std::nullopt})).isDefault());
    EXPECT_FALSE(ThemeColorsSelectorState::of(ThemeProps().copyWith({.primaryColors = QList<qint64>{1}})).isDefault());

    const ProxyState a({.isStart = true, .systemProxy = true, .bassDomain = {"localhost"}, .port = 7890});
    EXPECT_NE(a, a.copyWith({.port = 7891}));
    EXPECT_NE(a, a.copyWith({.bassDomain = QStringList{}}));
    // group was not given and must read as false.
    EXPECT_EQ(SelectedProxyState({.proxyName = ""}).group(), false);
}

TEST(IpQuality, ReadingAndLevels) {
    const IpQuality hosting =
        IpQuality::fromJson(veltrin::test::parse(R"({"ip": "1.2.3.4", "source": "ipInfo", "type": "hosting"})"));
    // The JSON names none of the four flags; absent flags read as false.
    EXPECT_FALSE(hosting.isTor() || hosting.isAbuser() || hosting.isProxy() || hosting.isVpn());
    EXPECT_EQ(hosting.level(), IpQualityLevel::normal);
    // A residential type stays good even with the proxy and VPN flags set.
    EXPECT_EQ(hosting.copyWith({.type = IpType::residential, .isProxy = true, .isVpn = true}).level(),
              IpQualityLevel::good);
    // The Tor flag is judged before the type, so no type can lift the level above risky.
    for (IpType type : enumValues<IpType>())
        EXPECT_EQ(hosting.copyWith({.type = type, .isTor = true}).level(), IpQualityLevel::risky);
    EXPECT_EQ(hosting.copyWith({.type = IpType::mobile, .isAbuser = true}).level(), IpQualityLevel::risky);

    const IpQuality asn = IpQuality::fromJson(veltrin::test::parse(
        R"({"ip": "::1", "source": "ipInfo", "type": "business", "asn": 13335.9, "isTor": null})"));
    // A fractional number is cut off, not rounded: 13335.9 gives 13335. A flag that is null reads
    // as false, like an absent one.
    EXPECT_EQ(asn.asn(), 13335);
    // Writing names each of the nine fields, including the null organization, so the output is
    // fuller than the input was.
    EXPECT_EQ(
        asn.toJson().dump(),
        R"({"ip":"::1","source":"ipInfo","type":"business","organization":null,"asn":13335,"isProxy":false,"isVpn":false,"isTor":false,"isAbuser":false})");

    // An unknown source, a missing type, a missing ip, and then a wrong JSON type for ip, asn and
    // isVpn. Optional fields may be absent or null, but a value of the wrong type is refused
    // instead of being converted.
    const char *failing[] = {
        R"({"ip": "1.2.3.4", "source": "other", "type": "hosting"})",
        R"({"ip": "1.2.3.4", "source": "ipInfo"})",
        R"({"source": "ipInfo", "type": "hosting"})",
        R"({"ip": 5, "source": "ipInfo", "type": "hosting"})",
        R"({"ip": "1.2.3.4", "source": "ipInfo", "type": "hosting", "asn": "13335"})",
        R"({"ip": "1.2.3.4", "source": "ipInfo", "type": "hosting", "isVpn": "yes"})",
    };
    for (const char *c : failing)
        EXPECT_ANY_THROW(IpQuality::fromJson(veltrin::test::parse(c))) << c;
}

} // namespace
