// The cards' states as case tables: what the announcement makes links of,
// what the intranet card copies, the outbound mode's buttons, the takeover
// rows and the core status button's hold and presses.
#include "veltrin/views/dashboard/announcement_text.h"
#include "veltrin/views/dashboard/core_status.h"
#include "veltrin/views/dashboard/dashboard_registry.h"
#include "veltrin/views/dashboard/intranet_ip.h"
#include "veltrin/views/dashboard/outbound_mode.h"
#include "veltrin/views/dashboard/takeover.h"

#include <gtest/gtest.h>

namespace veltrin::views {
namespace {

// Writes the spans as one comparable line: "|" marks each cut and angle brackets mark a link.
// Brackets in the text itself are kept, so a plain piece "<b>" also reads "<b>" in the table
// without being a link.
QString shape(const QList<AnnouncementSpan> &spans) {
    QStringList parts;
    for (const AnnouncementSpan &span : spans)
        parts.append(span.link ? u'<' + span.text + u'>' : span.text);
    return parts.join(u'|');
}

// A link starts at a lower-case http or https scheme and runs to white space, a quote or "<";
// closing punctuation at its end goes back to the plain text. In the row with several closing
// marks all of "!?)" is cut off, not just the last character. The pieces put together again give
// the input unchanged.
TEST(AnnouncementSpans, LinksEndWhereTheTextSays) {
    const struct {
        const char *name;
        QString text;
        QString spans;
    } cases[] = {
        {"no link", QStringLiteral("Maintenance tonight 🚧"), QStringLiteral("Maintenance tonight 🚧")},
        {"full stop after a link", QStringLiteral("See https://a.example/x."),
         QStringLiteral("See |<https://a.example/x>|.")},
        {"inside parentheses", QStringLiteral("(http://a.example/p)"), QStringLiteral("(|<http://a.example/p>|)")},
        {"several closing marks", QStringLiteral("go http://a.example!?)"),
         QStringLiteral("go |<http://a.example>|!?)")},
        {"two links a space apart", QStringLiteral("http://a.example https://b.example"),
         QStringLiteral("<http://a.example>| |<https://b.example>")},
        {"a quote ends it", QStringLiteral("\"https://a.example\"x"), QStringLiteral("\"|<https://a.example>|\"x")},
        {"a < ends it", QStringLiteral("https://a.example<b>"), QStringLiteral("<https://a.example>|<b>")},
        {"other schemes and none", QStringLiteral("ftp://a.example www.a.example HTTPS://a.example"),
         QStringLiteral("ftp://a.example www.a.example HTTPS://a.example")},
        // A shortened announcement ends with "…": the link stops before it.
        {"shortened inside a link", QStringLiteral("Renew at https://a.example/ren…"),
         QStringLiteral("Renew at |<https://a.example/ren>|…")},
        {"a scheme alone", QStringLiteral("http://."), QStringLiteral("<http://>|.")},
        // White space beyond ASCII ends a link too.
        {"ideographic space", QStringLiteral("詳細は https://a.example/news\u3000をご覧ください。"),
         QStringLiteral("詳細は |<https://a.example/news>|\u3000をご覧ください。")},
        {"no-break space", QStringLiteral("https://a.example\u00a0now"),
         QStringLiteral("<https://a.example>|\u00a0now")},
        {"em space and line separator", QStringLiteral("https://a.example\u2003x https://b.example\u2028y"),
         QStringLiteral("<https://a.example>|\u2003x |<https://b.example>|\u2028y")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shape(announcementSpans(c.text)), c.spans) << c.name;
}

TEST(AnnouncementSpans, MarkupEscapesOutsideTextAndNumbersTheLinks) {
    AnnouncementText text;
    text.setLinkColor(QColor(0x11, 0x22, 0x33));
    // The "<" before the 2 ends the first link, so its address stops at "r=" and "<2 then " is
    // plain text.
    text.setText(QStringLiteral("<b>&</b> https://a.example/?q=1&r=<2 then http://b.example"));
    const QString markup = text.markup();
    EXPECT_FALSE(markup.contains(QLatin1String("<b>")));
    EXPECT_TRUE(markup.contains(QLatin1String("&lt;b&gt;&amp;&lt;/b&gt;")));
    // The href holds the link's number, and linkOf() turns that number back into the address. The
    // visible address has its ampersand escaped, while linkOf() gives it unescaped.
    EXPECT_TRUE(markup.contains(QLatin1String(
        "<a href=\"0\" style=\"color:#112233;text-decoration:underline\">https://a.example/?q=1&amp;r=</a>")));
    EXPECT_TRUE(markup.contains(QLatin1String("<a href=\"1\"")));
    EXPECT_EQ(text.linkCount(), 2);
    EXPECT_EQ(text.linkOf(QStringLiteral("0")), QStringLiteral("https://a.example/?q=1&r="));
    EXPECT_EQ(text.linkOf(QStringLiteral("1")), QStringLiteral("http://b.example"));
    // Two links have the numbers 0 and 1, so 2 is out of range. It gives an empty string, and so
    // does an href that is not a number, so a foreign address does not pass through.
    EXPECT_EQ(text.linkOf(QStringLiteral("2")), QString());
    EXPECT_EQ(text.linkOf(QStringLiteral("javascript:alert(1)")), QString());
}

// With LAN access the port follows the address, and an IPv6 address then needs brackets, since its
// own colons would run into the port's. Without the port it is copied bare. An empty address and a
// missing one both give nullopt.
TEST(IntranetIp, CopyTextTakesThePortOnlyWithLanAccess) {
    const struct {
        std::optional<QString> address;
        bool allowLan;
        std::optional<QString> copied;
    } cases[] = {
        {QStringLiteral("192.168.1.20"), true, QStringLiteral("192.168.1.20:7890")},
        {QStringLiteral("192.168.1.20"), false, QStringLiteral("192.168.1.20")},
        {QStringLiteral("fd00::20"), true, QStringLiteral("[fd00::20]:7890")},
        {QStringLiteral("fd00::20"), false, QStringLiteral("fd00::20")},
        {QString(), true, std::nullopt},
        {std::nullopt, true, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(intranetCopyText(c.address, c.allowLan, 7890), c.copied)
            << c.address.value_or("(reading)").toStdString();
    IntranetIp forQml;
    // An invalid QVariant stands for the missing address here, and the result is an empty string
    // where intranetCopyText() gives nullopt.
    EXPECT_EQ(forQml.copyText(QVariant(), true, 7890), QString());
    EXPECT_EQ(forQml.copyText(QStringLiteral("10.0.0.2"), true, 7890), QStringLiteral("10.0.0.2:7890"));
}

// Writes each button as its mode, then "*" if selected, "<" if first and ">" if last, so a single
// selected button reads "rule*<>".
QString shape(const QList<OutboundModeButton> &buttons) {
    QStringList parts;
    for (const OutboundModeButton &b : buttons)
        parts.append(b.mode + (b.selected ? "*" : "") + (b.first ? "<" : "") + (b.last ? ">" : ""));
    return parts.join(u' ');
}

// An offered mode gets a button only if it is a known one: "script" gets none, which makes "rule"
// first and last at once. An empty offer gives no buttons.
TEST(OutboundMode, ButtonsFollowTheOfferedModes) {
    const QStringList all{QStringLiteral("rule"), QStringLiteral("global"), QStringLiteral("direct")};
    const QStringList noGlobal{QStringLiteral("rule"), QStringLiteral("direct")};
    const struct {
        QStringList offered;
        QString current;
        QString buttons;
    } cases[] = {
        {all, QStringLiteral("rule"), QStringLiteral("rule*< global direct>")},
        {all, QStringLiteral("direct"), QStringLiteral("rule< global direct*>")},
        // Global just forbidden: nothing is selected until the mode changes.
        {noGlobal, QStringLiteral("global"), QStringLiteral("rule< direct>")},
        {{QStringLiteral("rule"), QStringLiteral("script")}, QStringLiteral("rule"), QStringLiteral("rule*<>")},
        {{}, QStringLiteral("rule"), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shape(outboundModeButtons(c.offered, c.current)), c.buttons) << c.offered.join(',').toStdString();
    // The same mode twice is no change, and neither is a mode without a button, such as "script".
    EXPECT_FALSE(outboundModeChanges(QStringLiteral("rule"), QStringLiteral("rule")));
    EXPECT_TRUE(outboundModeChanges(QStringLiteral("global"), QStringLiteral("rule")));
    EXPECT_FALSE(outboundModeChanges(QStringLiteral("script"), QStringLiteral("rule")));
}

// The inputs are, in order, the proxy setting, whether the proxy is allowed, the TUN setting and
// the port. The row holds the lock, the value, the key of the second line and its port. With the
// proxy set but not allowed, {true, false, false, 7890} gives a locked row that reads off, with
// port 0.
TEST(Takeover, RowsShowTheValueOrTheLock) {
    const struct {
        const char *name;
        TakeoverSwitch which;
        TakeoverInputs inputs;
        bool subtitle;
        TakeoverRow row;
    } cases[] = {
        {"proxy on",
         TakeoverSwitch::systemProxy,
         {true, true, false, 7890},
         true,
         {false, true, QStringLiteral("portValue"), 7890}},
        {"proxy off",
         TakeoverSwitch::systemProxy,
         {false, true, true, 7890},
         true,
         {false, false, QStringLiteral("disabled"), 0}},
        {"only TUN allowed",
         TakeoverSwitch::systemProxy,
         {true, false, false, 7890},
         true,
         {true, false, QStringLiteral("managedByProvider"), 0}},
        {"TUN unaffected by the lock",
         TakeoverSwitch::tun,
         {true, false, true, 7890},
         true,
         {false, true, QStringLiteral("enabled"), 0}},
        {"TUN off",
         TakeoverSwitch::tun,
         {true, true, false, 7890},
         true,
         {false, false, QStringLiteral("disabled"), 0}},
        {"no second line", TakeoverSwitch::systemProxy, {true, true, false, 7890}, false, {false, true, QString(), 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(takeoverRow(c.which, c.inputs, c.subtitle), c.row) << c.name;
}

TEST(Takeover, LinuxOffersTheTakeoverCardAndNoVpnButton) {
    using W = DashboardWidget;
    const QList<W> stored{W::vpnButton, W::networkTakeover, W::outboundMode, W::intranetIp};
    // The stored kinds are filtered by platform: of these four the VPN button drops out on Linux
    // and the other three stay.
    const QList<W> placed = dashboardPlacedKinds(stored, SupportPlatform::Linux, false, false);
    EXPECT_TRUE(placed.contains(W::networkTakeover));
    EXPECT_FALSE(placed.contains(W::vpnButton));
    EXPECT_TRUE(placed.contains(W::outboundMode));
    EXPECT_TRUE(placed.contains(W::intranetIp));
    // With an announcement its card leads.
    EXPECT_EQ(dashboardPlacedKinds(stored, SupportPlatform::Linux, true, false).value(0), W::announcement);
#ifdef Q_OS_LINUX
    // The calls above are given the platform and so hold on any build; this one ties the running
    // platform to it.
    EXPECT_EQ(currentPlatform(), SupportPlatform::Linux);
#endif
}

// Times are seconds, and the hold counts from the moment connecting is set. Connected at 0.2 is
// kept back at 0.59 and shown at 0.6, the limit itself included. Disconnected at 0.1 is not kept
// back. Past the limit the real status decides, so a slow start still reads connecting at 0.7. In
// the last row the second hold counts from 5.0.
TEST(CoreStatusHold, ConnectingStaysAtLeastSixHundredMilliseconds) {
    using S = CoreStatusView;
    struct Step {
        double at;
        std::optional<S> status; // none: the time only moves on
        S shown;
    };
    const struct {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"connects after 200 ms",
         {{0, S::connecting, S::connecting},
          {0.2, S::connected, S::connecting},
          {0.59, {}, S::connecting},
          {0.6, {}, S::connected}}},
        {"fails at once", {{0, S::connecting, S::connecting}, {0.1, S::disconnected, S::disconnected}}},
        {"a slow start shows connecting until connected",
         {{0, S::connecting, S::connecting}, {0.7, {}, S::connecting}, {1.5, S::connected, S::connected}}},
        {"a new connecting after the hold starts a new hold",
         {{0, S::connecting, S::connecting},
          {0.3, S::connected, S::connecting},
          {0.6, {}, S::connected},
          {5.0, S::connecting, S::connecting},
          {5.1, S::connected, S::connecting},
          {5.65, {}, S::connected}}},
    };
    for (const auto &c : cases) {
        // A fresh hold for each case, because it carries its state from step to step.
        CoreStatusHold hold;
        for (const Step &step : c.steps) {
            if (step.status)
                hold.setStatus(*step.status, step.at);
            // The status goes in before the time advances to the same moment. A step without a
            // status shows that time alone releases one that was kept back.
            hold.advance(step.at);
            EXPECT_EQ(hold.shown(), step.shown) << c.name << " at " << step.at;
        }
    }
}

// During the hold the core may already be connected while the button still reads connecting, so a
// press is ignored as in a real start. Otherwise the status picks the question.
TEST(CoreStatusHold, PressesAskOnlyOutsideAStart) {
    using S = CoreStatusView;
    const struct {
        bool holding;
        S current;
        CorePress press;
    } cases[] = {
        {false, S::connected, CorePress::askForceRestart},
        {false, S::disconnected, CorePress::askRestart},
        {false, S::connecting, CorePress::ignored},
        {true, S::connected, CorePress::ignored},
    };
    for (const auto &c : cases)
        EXPECT_EQ(corePressOf(c.holding, c.current), c.press) << int(c.current) << c.holding;
    // Connected is compact with the second argument false, connecting is not; disconnected is
    // compact with it true.
    EXPECT_TRUE(coreButtonCompact(S::connected, false));
    EXPECT_FALSE(coreButtonCompact(S::connecting, false));
    EXPECT_TRUE(coreButtonCompact(S::disconnected, true));
}

} // namespace
} // namespace veltrin::views
