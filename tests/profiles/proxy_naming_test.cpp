/*
 * Checks how proxies get names that clash with nothing, and how an edited text of share links is
 * reconciled with the proxies it came from. The naming tests climb from single names to copied
 * groups, names read from a link, whole imports and the adoption of one running proxy. Share links
 * go through two steps: ShareLinkEdit::read compares the text with the old links and reports
 * pending lines and dropped ids, then apply takes the decoded pending lines and builds the new
 * list. The last test covers the merge that saves what a link could not carry.
 */
#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/profiles/proxy_naming.h"
#include "veltrin/profiles/share_link_edit.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

Json linkJson(const char *text) { return veltrin::test::parse(text); }

// The name that namesOf reads back is the one inside the definition; no separate name is set here.
CustomProxy linkedProxy(qint64 id, const char *definition, OrderedSet<ProxyField> emptyOptions = {}) {
    return CustomProxy({.id = id, .definition = linkJson(definition), .emptyOptions = emptyOptions});
}

QStringList namesOf(const QList<CustomProxy> &proxies) {
    QStringList out;
    for (const CustomProxy &p : proxies)
        out.append(p.name());
    return out;
}

QList<qint64> idsOf(const QList<CustomProxy> &proxies) {
    QList<qint64> out;
    for (const CustomProxy &p : proxies)
        out.append(p.id());
    return out;
}

} // namespace

TEST(ProxyNaming, FreeNamesAreNumberedFromWhereTheSetLeftOff) {
    ProxyNameSet taken(QSet<QString>{"HK", "JP", "JP-01", "JP-02"});
    // Each call also records the name it returns. "SG" is free and is handed out as it stands, so
    // the same question then gives "SG-01".
    EXPECT_EQ(freeProxyName("SG", taken), "SG");
    EXPECT_EQ(freeProxyName("SG", taken), "SG-01");
    EXPECT_EQ(freeProxyName("HK", taken), "HK-01");
    EXPECT_EQ(freeProxyName("HK", taken), "HK-02");
    // "JP", "JP-01" and "JP-02" were in the starting set, so the count passes both numbers and
    // stops at 03.
    EXPECT_EQ(freeProxyName("JP", taken), "JP-03");
    EXPECT_TRUE(taken.contains("HK-02"));

    ProxyNameSet fresh(QSet<QString>{"HK", "HK-01"});
    EXPECT_EQ(freeProxyName("HK", fresh), "HK-02");
    // A copy is a new set: it probes from 01 again (and finds the names the
    // original had taken).
    ProxyNameSet copy = fresh;
    // The copied set holds "HK", "HK-01" and the "HK-02" handed out just before, so 03 is the
    // first free number.
    EXPECT_EQ(freeProxyName("HK", copy), "HK-03");

    // Numbers are padded to two digits, and from 100 on they simply grow wider.
    const struct {
        qint64 n;
        const char *name;
    } numbers[] = {{1, "G-01"}, {7, "G-07"}, {99, "G-99"}, {100, "G-100"}, {123, "G-123"}};
    for (const auto &c : numbers)
        EXPECT_EQ(numberedName("G", c.n), c.name);

    // A suffix is a hyphen and at least two digits at the very end: "G-1" has one digit, "G01" has
    // no hyphen, and "G-01 x" goes on after the digits.
    const struct {
        const char *name;
        bool suffixed;
    } suffixes[] = {{"G-01", true}, {"G-100", true}, {"G-1", false}, {"G01", false}, {"G-01 x", false}};
    for (const auto &c : suffixes)
        EXPECT_EQ(numberSuffix().match(c.name).hasMatch(), c.suffixed) << c.name;
}

// The number suffix is cut off first and counting starts at 01 on what is left. "Proxy-007"
// becomes "Proxy" and gives "Proxy-01", although "Proxy" itself is free: a copy is numbered even
// then. "HK-1" has no two-digit suffix to cut, so it becomes "HK-1-01".
TEST(ProxyNaming, AGroupsCopyTakesTheFirstFreeNumberOfItsBareName) {
    // Takes the bare name and 01 to 99, which forces the last case into three digits.
    QSet<QString> upTo99{"Proxy"};
    for (int n = 1; n <= 99; ++n)
        upTo99.insert(numberedName("Proxy", n));
    const struct {
        const char *source;
        QSet<QString> taken;
        const char *copy;
    } cases[] = {
        {"Proxy", {"Proxy"}, "Proxy-01"},
        {"Proxy", {"Proxy", "Proxy-01"}, "Proxy-02"},
        {"Proxy-01", {"Proxy", "Proxy-01"}, "Proxy-02"},
        {"Proxy-007", {"Proxy-007"}, "Proxy-01"},
        {"HK-1", {"HK-1"}, "HK-1-01"},
        {"Proxy", upTo99, "Proxy-100"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(groupCopyName(c.source, c.taken), c.copy) << c.source;
}

// The name is trimmed first. If it is empty, missing or just a hyphen with digits, the server
// stands in for it, and without a server the type does. "-3" therefore gives the host, while "-"
// and "-3a" count as real names.
TEST(ProxyNaming, LinkProxyNames) {
    const struct {
        const char *definition;
        const char *name;
    } cases[] = {
        {R"({"name": " HK 01 ", "type": "ss", "server": "hk.example.net"})", "HK 01"},
        {R"({"name": "-3", "type": "ss", "server": "hk.example.net"})", "hk.example.net"},
        {R"({"name": "", "type": "vmess"})", "vmess"},
        {R"({"type": "vmess", "server": "v.example.net"})", "v.example.net"},
        {R"({"name": "-", "type": "ss", "server": "hk.example.net"})", "-"},
        {R"({"name": "-3a", "type": "ss", "server": "hk.example.net"})", "-3a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linkProxyName(linkJson(c.definition)), c.name) << c.definition;
}

TEST(ProxyNaming, ImportedCustomProxiesAvoidReservedExistingAndOtherNames) {
    const QList<CustomProxy> existing{linkedProxy(1, R"({"name": "HK", "type": "ss"})")};
    // Names are given in list order against one growing set. "-1" is no usable name, so that proxy
    // takes its server "a", and the next one, really called "a", has to become "a-01".
    const QList<CustomProxy> made = importedCustomProxies({linkJson(R"({"name": "HK", "type": "ss", "server": "a"})"),
                                                           linkJson(R"({"name": "-1", "type": "ss", "server": "a"})"),
                                                           linkJson(R"({"name": "a", "type": "ss", "server": "b"})"),
                                                           linkJson(R"({"name": "Group", "type": "ss"})"),
                                                           linkJson(R"({"name": "REJECT", "type": "ss"})")},
                                                          existing, {"Group"});
    EXPECT_EQ(namesOf(made), (QStringList{"HK-01", "a", "a-01", "Group-01", "REJECT-01"}));
    for (const CustomProxy &p : made) {
        // Id 1 belongs to the existing proxy, and sharing it would make the two indistinguishable
        // by id.
        EXPECT_NE(p.id(), 1);
        EXPECT_TRUE(p.emptyOptions().isEmpty());
    }
    EXPECT_EQ(made[0].definition()["server"], "a");
}

// The result has two forms: a match returns the existing proxy's name and leaves "added" empty,
// otherwise "added" holds the new definition under a free name.
TEST(ProxyNaming, AdoptingARunningProxy) {
    const QList<Json> existing{
        linkJson(R"({"name": "Office", "type": "http", "server": "o.example.net", "port": 8080, "username": "u",
                 "password": "p", "dialer-proxy": "HK"})"),
        linkJson(R"({"name": "Relay", "type": "trojan", "server": "r.example.net", "port": 443, "password": "pw"})"),
    };
    // The extra "sni" in "same identity" does not stop the match with Relay. Another password
    // does, and so does another type without any password; both then find "Relay" taken and get
    // "Relay-01".
    const struct {
        const char *name;
        const char *definition;
        bool added;
        const char *finalName;
    } cases[] = {
        // Equal apart from name and dialer, numbers written as text.
        {"same content", R"({"name": "Copy", "type": "http", "server": "o.example.net", "port": "8080",
                            "username": "u", "password": "p", "dialer-proxy": "JP"})",
         false, "Office"},
        {"same identity", R"({"name": "Relay", "type": "trojan", "server": "r.example.net", "port": "443",
                             "password": "pw", "sni": "x"})",
         false, "Relay"},
        {"other password", R"({"name": "Relay", "type": "trojan", "server": "r.example.net", "port": 443,
                              "password": "other"})",
         true, "Relay-01"},
        {"no credentials", R"({"name": "Relay", "type": "direct", "server": "r.example.net"})", true, "Relay-01"},
        {"new", R"({"name": "SG", "type": "socks5", "server": "s.example.net", "port": 1})", true, "SG"},
        {"group name", R"({"name": "Media", "type": "socks5", "server": "m.example.net", "port": 1})", true,
         "Media-01"},
        {"policy name", R"({"name": "GLOBAL", "type": "socks5", "server": "g.example.net", "port": 1})", true,
         "GLOBAL-01"},
    };
    for (const auto &c : cases) {
        // "Media" is passed as a group name, so a new proxy has to avoid it just like the names of
        // existing proxies.
        const ProxyAdoption adoption = importProxy(linkJson(c.definition), existing, {"Media"});
        EXPECT_EQ(adoption.name, c.finalName) << c.name;
        // This has to be fatal, because the checks below dereference the optional.
        ASSERT_EQ(adoption.added.has_value(), c.added) << c.name;
        if (c.added) {
            EXPECT_EQ((*adoption.added)["name"], c.finalName) << c.name;
            EXPECT_FALSE(adoption.added->contains("dialer-proxy")) << c.name;
        }
    }
}

TEST(ShareLinkEdit, ReadAndApplyReconcileTheEditedLinks) {
    // Proxies with and without links; two carry the same link.
    const QList<CustomProxy> proxies{
        linkedProxy(1, R"({"name": "Manual", "type": "socks5"})"),
        linkedProxy(
            2, R"({"name": "HK", "type": "vmess", "server": "hk", "ws-opts": {"path": "/a", "headers": {"Host": "h"}},
                     "udp": true})",
            {ProxyField::sni, ProxyField::wsPath}),
        linkedProxy(3, R"({"name": "Local", "type": "socks5"})"),
        linkedProxy(4, R"({"name": "JP", "type": "ss", "server": "jp"})"),
        linkedProxy(5, R"({"name": "JP", "type": "ss", "server": "jp"})"),
        linkedProxy(6, R"({"name": "SG", "type": "ss", "server": "sg"})"),
    };
    // Runs parallel to the proxies by index. textOf writes out only the proxies that have a link,
    // so six entries give four lines.
    const QStringList links{"", "vmess://hk", "", "ss://jp", "ss://jp", "ss://sg"};
    const QString unchanged = ShareLinkEdit::textOf(links);
    EXPECT_EQ(unchanged, "vmess://hk\nss://jp\nss://jp\nss://sg");

    // What decoding the edited line yields: a new server and path, but neither the header nor
    // "udp".
    const QList<Json> hkDecoded{
        linkJson(R"({"name": "HK", "type": "vmess", "server": "hk2", "ws-opts": {"path": "/b"}})")};
    // The old link of proxy 2 read back, by id. Measured against the proxy's definition it lacks
    // "udp" and the Host header, which tells apply what a link cannot carry.
    const QHash<qint64, Json> unlinked{
        {2, linkJson(R"({"name": "HK", "type": "vmess", "server": "hk", "ws-opts": {"path": "/a"}})")}};
    const struct {
        const char *name;
        QString text;
        QHash<qsizetype, QList<Json>> decoded;
        QList<qsizetype> pendingLines;
        QList<qint64> droppedIds;
        // Linked proxies follow the order of the lines, and a proxy without a link stays behind
        // the kept one it followed. In "moved lines" Local is still right after HK once SG has
        // moved to the front.
        QStringList names;
        QList<qint64> keptOrReplacedIds; // ids of the result; 0 for a new proxy
    } cases[] = {
        {"unchanged", unchanged, {}, {}, {}, {"Manual", "HK", "Local", "JP", "JP", "SG"}, {1, 2, 3, 4, 5, 6}},
        {"duplicate line once",
         "vmess://hk\r\nss://jp\n\nss://sg  ",
         {},
         {},
         {5},
         {"Manual", "HK", "Local", "JP", "SG"},
         {1, 2, 3, 4, 6}},
        {"moved lines",
         "ss://sg\nvmess://hk\nss://jp\nss://jp",
         {},
         {},
         {},
         {"Manual", "SG", "HK", "Local", "JP", "JP"},
         {1, 6, 2, 3, 4, 5}},
        {"edited link keeps the id",
         "vmess://hk2\nss://jp\nss://jp\nss://sg",
         {{1, hkDecoded}},
         {1},
         {2},
         {"Manual", "Local", "HK", "JP", "JP", "SG"},
         {1, 3, 2, 4, 5, 6}},
        {"names of kept and policy proxies",
         "vmess://hk\nss://jp\nss://jp\nss://sg\n\nss://a\nss://b",
         {{6, {linkJson(R"({"name": "SG", "type": "ss"})"), linkJson(R"({"name": "DIRECT", "type": "ss"})")}},
          {7, {linkJson(R"({"name": "Group", "type": "ss"})")}}},
         {6, 7},
         {},
         {"Manual", "HK", "Local", "JP", "JP", "SG", "SG-01", "DIRECT-01", "Group-01"},
         {1, 2, 3, 4, 5, 6, 0, 0, 0}},
        {"undecodable line", "vmess://hk\nbroken", {}, {2}, {4, 5, 6}, {"Manual", "HK", "Local"}, {1, 2, 3}},
        {"everything deleted", "", {}, {}, {2, 4, 5, 6}, {"Manual", "Local"}, {1, 3}},
    };
    for (const auto &c : cases) {
        const ShareLinkEdit edit = ShareLinkEdit::read(c.text, links, proxies);
        QList<qsizetype> pending;
        for (const ShareLinkLine &line : edit.pending())
            pending.append(line.line);
        EXPECT_EQ(pending, c.pendingLines) << c.name;
        // Together with the loop below, the equal size shows that no further id was dropped.
        EXPECT_EQ(edit.droppedLinks().size(), c.droppedIds.size()) << c.name;
        for (qint64 id : c.droppedIds)
            EXPECT_TRUE(edit.droppedLinks().contains(id)) << c.name << " " << id;

        // Kept proxies retain their names, even the two called "JP"; only new ones are numbered,
        // so the new "SG" becomes "SG-01". A pending line with no decoded entry, such as "broken",
        // adds no proxy.
        const QList<CustomProxy> result = edit.apply(c.decoded, {"Group"}, unlinked);
        EXPECT_EQ(namesOf(result), c.names) << c.name;
        QList<qint64> ids = idsOf(result);
        // The id of a new proxy cannot be known beforehand, so it is set to 0 wherever the case
        // expects a 0.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // value() gives 0 past the end, so a result that is too long stays in bounds here and
            // fails in the comparison below.
            if (!c.keptOrReplacedIds.value(i))
                ids[i] = 0;
        }
        EXPECT_EQ(ids, c.keptOrReplacedIds) << c.name;
        if (c.text == unchanged)
            EXPECT_EQ(result, proxies) << c.name;
    }

    // The replaced proxy: new server and path from the link, the header and
    // the UDP switch the old link could not carry survive; of its empty
    // options only those still without a value stay.
    const ShareLinkEdit edit = ShareLinkEdit::read("vmess://hk2", links, proxies);
    const QList<CustomProxy> result = edit.apply({{1, hkDecoded}}, {}, unlinked);
    // Without a kept proxy before it, the proxy without a link leads.
    ASSERT_EQ(idsOf(result), (QList<qint64>{1, 3, 2}));
    EXPECT_EQ(result[2].definition(), linkJson(R"({"name": "HK", "type": "vmess", "server": "hk2",
                                               "ws-opts": {"path": "/b", "headers": {"Host": "h"}}, "udp": true})"));
    // wsPath leaves the set because the link now fills the path with "/b"; sni is still without a
    // value.
    EXPECT_EQ(result[2].emptyOptions(), (OrderedSet<ProxyField>{ProxyField::sni}));
    EXPECT_EQ(result[2].order(), std::nullopt);
}

TEST(ShareLinkEdit, WithUnlinkedFields) {
    const Json previous = linkJson(R"({"name": "A", "type": "vmess", "server": "a", "udp": true,
                                   "ws-opts": {"path": "/a", "headers": {"Host": "h"}}})");
    // The previous definition minus this one leaves "udp" and the Host header, the two candidates
    // for being carried over.
    const Json previousLinked = linkJson(R"({"name": "A", "type": "vmess", "server": "a", "ws-opts": {"path": "/a"}})");
    const struct {
        const char *name;
        // A value in the new definition wins, so "udp": false stays false. A nested field returns
        // only if its object is still there: without "ws-opts" the Host header is not brought
        // back. After a change of type nothing is carried over.
        const char *current;
        // With no old link to compare against, nothing shows which fields it lacked, and the new
        // definition stays as it is.
        std::optional<Json> linked;
        const char *expected;
    } cases[] = {
        {"merged", R"({"name": "A", "type": "vmess", "server": "b", "ws-opts": {"path": "/b"}})", previousLinked,
         R"({"name": "A", "type": "vmess", "server": "b", "ws-opts": {"path": "/b", "headers": {"Host": "h"}},
             "udp": true})"},
        {"new link sets it", R"({"name": "A", "type": "vmess", "udp": false})", previousLinked,
         R"({"name": "A", "type": "vmess", "udp": false})"},
        {"type changed", R"({"name": "A", "type": "ss", "server": "b"})", previousLinked,
         R"({"name": "A", "type": "ss", "server": "b"})"},
        {"no previous link", R"({"name": "A", "type": "vmess", "server": "b"})", std::nullopt,
         R"({"name": "A", "type": "vmess", "server": "b"})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withUnlinkedFields(linkJson(c.current), c.linked, previous), linkJson(c.expected)) << c.name;
}
