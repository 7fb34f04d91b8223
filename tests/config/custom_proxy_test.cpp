/*
 * Exercises CustomProxy, a wrapper around a free-form JSON definition whose type decides which
 * fields, options and required keys apply. The first tests pin those tables, including how options
 * appear once a network, plugin or similar value is set. Later ones read through key paths and
 * write through withField, withEntries and withType. A write returns a new proxy and also drops
 * values whose option no longer applies, so the tables drive the edits: a change to a table can
 * alter what an edit or a type change keeps.
 */
#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/custom_proxy.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using PF = ProxyField;

// The fixed id 1 keeps whole-record comparisons and the text form predictable.
CustomProxy proxy(const char *definition) { return CustomProxy::fromDefinition(veltrin::test::parse(definition), 1); }

// Sets nothing but a name and the type, so the fields and options seen are those that the type
// alone brings.
CustomProxy ofType(const QString &type) {
    return CustomProxy::fromDefinition(Json{{"name", "P"}, {"type", type.toStdString()}}, 1);
}

// Joins the enum names with spaces, so one text comparison covers both presence and order. An
// empty list gives an empty text.
QString names(const QList<ProxyField> &fields) {
    QStringList out;
    for (PF f : fields)
        out.append(enumName(f));
    return out.join(u' ');
}

using veltrin::test::keysOf;

// ------------------------------------------------------------- field tables

TEST(CustomProxyFields, MainFieldsAndRequiredKeysByType) {
    // Main fields and required keys are separate lists. For tuic, uuid and password are shown but
    // not required, while zerotier requires "network" without having any main field. The required
    // keys are spelled as in the definition, such as "private-key", and the fields by their enum
    // names. An unknown type gives two empty lists instead of an error.
    const struct {
        const char *type;
        const char *fields;
        QStringList required;
    } cases[] = {
        {"ss", "cipher password", {"server", "port", "password", "cipher"}},
        {"ssr", "cipher protocol obfs password", {"server", "port", "password", "cipher", "obfs", "protocol"}},
        {"vmess", "cipher alterId uuid", {"server", "port", "uuid", "alterId", "cipher"}},
        {"vless", "uuid", {"server", "port", "uuid"}},
        {"tuic", "uuid password", {"server", "port"}},
        {"trojan", "password", {"server", "port", "password"}},
        {"anytls", "password", {"server", "port", "password"}},
        {"hysteria2", "password", {"server"}},
        {"hysteria", "up down authStr", {"server", "up", "down"}},
        {"snell", "psk", {"server", "port", "psk"}},
        {"sudoku", "key", {"server", "port", "key"}},
        {"wireguard", "privateKey publicKey", {"private-key"}},
        {"masque", "privateKey publicKey", {"server", "port", "private-key", "public-key"}},
        {"mieru", "transport username password", {"server", "transport", "username", "password"}},
        {"socks5", "username password", {"server", "port"}},
        {"http", "username password", {"server", "port"}},
        {"shadowquic", "username password", {"server", "port"}},
        {"gost-relay", "username password", {"server", "port"}},
        {"trusttunnel", "username password", {"server", "port"}},
        {"ssh", "username password", {"server", "port", "username"}},
        {"openvpn", "username password", {"server", "port", "ca"}},
        {"zerotier", "", {"network"}},
        {"direct", "", {}},
        {"unknown-type", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const CustomProxy p = ofType(QString::fromLatin1(c.type));
        EXPECT_EQ(names(p.fields()), QString::fromLatin1(c.fields));
        EXPECT_EQ(p.requiredKeys(), c.required);
    }
    // Credentials are a part of the main fields: vmess has cipher, alterId and uuid, of which uuid
    // alone remains. For mieru, transport drops out.
    EXPECT_EQ(names(ofType("vmess").credentials()), QStringLiteral("uuid"));
    EXPECT_EQ(names(ofType("mieru").credentials()), QStringLiteral("username password"));
    // Checking the count with the first and last entry catches a type that is added, removed or
    // moved at either end, without repeating the list.
    EXPECT_EQ(customProxyTypes().size(), 28);
    EXPECT_EQ(customProxyTypes().first(), QStringLiteral("ss"));
    EXPECT_EQ(customProxyTypes().last(), QStringLiteral("easytier"));
}

TEST(CustomProxyFields, OptionsByType) {
    // Options that many types share, always in this order at the end. The second text is the same
    // list without tfo and mptcp.
    const QString tail = QStringLiteral("tfo mptcp interfaceName routingMark ipVersion");
    const QString bare = QStringLiteral("interfaceName routingMark ipVersion");
    // No network, plugin or obfs value is set here, so options that depend on one are absent:
    // vmess shows "network" but no wsPath. An unknown type has no main fields yet still gets the
    // shared tail, whereas dns, reject and rematch get nothing.
    const struct {
        const char *type;
        QString options;
    } cases[] = {
        {"ss", "clientFingerprint plugin udpOverTcp " + tail},
        {"ssr", "protocolParam obfsParam " + tail},
        {"socks5", "tls skipCertVerify " + tail},
        {"http", "headers tls sni skipCertVerify " + tail},
        {"vmess",
         "network tls servername alpn skipCertVerify clientFingerprint realityPublicKey realityShortId " + tail},
        {"vless",
         "network flow tls servername alpn skipCertVerify clientFingerprint realityPublicKey realityShortId " + tail},
        {"trojan", "network sni alpn skipCertVerify clientFingerprint realityPublicKey realityShortId " + tail},
        {"snell", "clientFingerprint obfsMode obfsHost version " + tail},
        {"hysteria", "protocol sni alpn skipCertVerify obfsSecret ports hopInterval " + bare},
        {"hysteria2", "obfs up down sni alpn skipCertVerify ports hopInterval " + bare},
        {"wireguard", "preSharedKey ip ipv6 allowedIps dns remoteDnsResolve mtu " + bare},
        {"tuic", "sni alpn skipCertVerify congestionController udpRelayMode reduceRtt " + bare},
        {"shadowquic", "sni alpn congestionController " + bare},
        {"gost-relay", "tls sni skipCertVerify clientFingerprint " + tail},
        {"ssh", "privateKey privateKeyPassphrase " + tail},
        {"anytls", "sni alpn skipCertVerify clientFingerprint " + tail},
        {"masque", "sni skipCertVerify congestionController ip ipv6 dns remoteDnsResolve mtu " + bare},
        {"trusttunnel", "sni alpn skipCertVerify clientFingerprint congestionController " + tail},
        {"direct", tail},
        {"mieru", tail},
        {"sudoku", tail},
        {"openvpn", tail},
        {"tailscale", bare},
        {"zerotier", bare},
        {"easytier", bare},
        {"dns", ""},
        {"reject", ""},
        {"rematch", ""},
        {"something-new", tail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(names(ofType(QString::fromLatin1(c.type)).options()), c.options);
    }
}

TEST(CustomProxyFields, OptionsFollowTheValuesSet) {
    // Dependent options are placed right behind the option that brings them in, which is why a run
    // of neighbours is checked. "network tls" for vmess with xhttp shows that nothing was inserted
    // between the two, so that network value brings vmess no options. The same network does bring
    // xhttpPath to vless.
    const struct {
        const char *name;
        const char *definition;
        const char *contains; // a run of options that must appear
        const char *absent;   // an option that must not
    } cases[] = {
        {"vmess ws", R"({"type": "vmess", "network": "ws"})",
         "network wsPath wsHost wsHeaders wsMaxEarlyData wsEarlyDataHeaderName wsHttpUpgrade tls",
         "wsHttpUpgradeFastOpen"},
        {"vmess ws upgrade", R"({"type": "vmess", "network": "ws", "ws-opts": {"v2ray-http-upgrade": true}})",
         "wsHttpUpgrade wsHttpUpgradeFastOpen tls", "httpMethod"},
        {"vmess http", R"({"type": "vmess", "network": "http"})", "httpMethod httpPath httpHost httpHeaders", "wsPath"},
        {"vmess h2", R"({"type": "vmess", "network": "h2"})", "h2Host h2Path", "wsPath"},
        {"vmess mkcp", R"({"type": "vmess", "network": "mkcp"})", "mkcpSeed mkcpHeader", "xhttpPath"},
        {"vmess mekya", R"({"type": "vmess", "network": "mekya"})", "mekyaUrl", "xhttpPath"},
        {"vmess xhttp", R"({"type": "vmess", "network": "xhttp"})", "network tls", "xhttpPath"},
        {"vless xhttp", R"({"type": "vless", "network": "xhttp"})", "xhttpPath xhttpHost", "mkcpSeed"},
        {"trojan grpc", R"({"type": "trojan", "network": "grpc"})", "grpcServiceName", "h2Host"},
        {"trojan h2", R"({"type": "trojan", "network": "h2"})", "network sni", "h2Host"},
        {"ss obfs plugin", R"({"type": "ss", "plugin": "obfs"})", "plugin pluginMode pluginHost udpOverTcp",
         "pluginPath"},
        {"ss shadow-tls", R"({"type": "ss", "plugin": "shadow-tls"})",
         "pluginHost pluginPassword pluginVersion pluginSkipCertVerify udpOverTcp", "pluginMode"},
        {"ss restls", R"({"type": "ss", "plugin": "restls"})",
         "pluginHost pluginPassword pluginVersionHint pluginRestlsScript pluginSkipCertVerify", "pluginVersion"},
        {"ss kcptun", R"({"type": "ss", "plugin": "kcptun"})", "pluginMode pluginKey pluginCrypt", "pluginHost"},
        {"ss v2ray", R"({"type": "ss", "plugin": "v2ray-plugin"})",
         "pluginMode pluginHost pluginPath pluginTls pluginMux pluginSkipCertVerify", "pluginKey"},
        {"ss jls", R"({"type": "ss", "plugin": "jls"})", "pluginHost pluginUsername pluginPassword", "pluginMode"},
        {"hysteria2 obfs", R"({"type": "hysteria2", "obfs": "salamander"})", "skipCertVerify obfsPassword ports",
         "obfsSecret"},
        // Key case does not matter below the top level.
        {"vmess WS case", R"({"type": "vmess", "Network": "ws", "WS-OPTS": {"V2RAY-HTTP-UPGRADE": true}})",
         "wsHttpUpgrade wsHttpUpgradeFastOpen", "httpMethod"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString options = names(proxy(c.definition).options());
        // The spaces around both texts make the search match whole names. In the restls case the
        // options contain pluginVersionHint, and without the spaces the absent pluginVersion would
        // be found inside it.
        EXPECT_TRUE((u' ' + options + u' ').contains(u' ' + QString::fromLatin1(c.contains) + u' '))
            << options.toStdString();
        EXPECT_FALSE((u' ' + options + u' ').contains(u' ' + QString::fromLatin1(c.absent) + u' '))
            << options.toStdString();
    }
}

TEST(CustomProxyFields, Choices) {
    // Choices for one field depend on the proxy type: cipher has 19 for ss, 11 for ssr and none
    // for trojan.
    EXPECT_EQ(ofType("ss").choicesOf(PF::cipher).size(), 19);
    EXPECT_EQ(ofType("ssr").choicesOf(PF::cipher).size(), 11);
    EXPECT_EQ(ofType("vmess").choicesOf(PF::cipher).first(), QStringLiteral("auto"));
    EXPECT_TRUE(ofType("trojan").choicesOf(PF::cipher).isEmpty());
    EXPECT_EQ(ofType("hysteria").choicesOf(PF::protocol), (QStringList{"udp", "wechat-video", "faketcp"}));
    // The obfs key is shared, but hysteria2 picks from a list while hysteria has no choices for
    // it. withType relies on this difference in meaning, as the last case of the type change test
    // shows.
    EXPECT_EQ(ofType("hysteria2").choicesOf(PF::obfs), (QStringList{"salamander", "gecko"}));
    EXPECT_TRUE(ofType("hysteria").choicesOf(PF::obfs).isEmpty());
    // The transport choices are there even for an unknown type.
    EXPECT_EQ(ofType("anything").choicesOf(PF::transport), (QStringList{"TCP", "UDP"}));
    // h2 is not among them, in line with the earlier case where trojan with h2 gains no h2Host.
    EXPECT_EQ(ofType("trojan").choicesOf(PF::network), (QStringList{"tcp", "ws", "grpc"}));
    EXPECT_EQ(ofType("ss").choicesOf(PF::ipVersion),
              (QStringList{"dual", "ipv4", "ipv6", "ipv4-prefer", "ipv6-prefer"}));
    EXPECT_EQ(ofType("ss").choicesOf(PF::pluginCrypt).size(), 14);
    EXPECT_EQ(ofType("ss").choicesOf(PF::clientFingerprint).size(), 13);
    // An empty list means that the field has no fixed choices.
    EXPECT_TRUE(ofType("ss").choicesOf(PF::sni).isEmpty());
}

// ----------------------------------------------------------------- readers

TEST(CustomProxyRead, TopLevelKeysAndKeyPaths) {
    // name() looks for the exact key, so "Name" is not found and the name is empty. Field reads
    // are more lenient: an earlier case finds the network under "Network".
    const CustomProxy named = proxy(R"({"Name": "x", "type": "ss"})");
    EXPECT_EQ(named.name(), QString());
    // A missing server is an empty optional, unlike the missing name, which is an empty text and
    // still takes its place in the search fields.
    EXPECT_FALSE(named.server());
    EXPECT_EQ(named.searchFields(), (QStringList{"", "ss"}));

    // Whole numbers count whether stored as a number or as text. A fraction is not rounded, and
    // true is not taken as 1; both give no port.
    const struct {
        const char *port;
        std::optional<qint64> expected;
    } ports[] = {{"443", 443},           {"\"443\"", 443},      {"\"x\"", std::nullopt}, {"8080.5", std::nullopt},
                 {"null", std::nullopt}, {"true", std::nullopt}};
    for (const auto &c : ports) {
        SCOPED_TRACE(c.port);
        const CustomProxy p = CustomProxy::fromDefinition(Json{{"port", veltrin::test::parse(c.port)}}, 1);
        EXPECT_EQ(p.port(), c.expected);
    }

    // Mixes key case, value kinds and nesting on purpose, so that the reads below each meet a
    // different shape.
    const CustomProxy p = proxy(R"({"name": 7, "type": "vmess", "server": "a.com",
        "ws-opts": {"Path": "/p", "headers": {"host": "x", "A": ["1", 2], "N": null}},
        "alpn": ["h2", "http/1.1"], "sni": "", "http-opts": {"path": "/only"}})");
    // The number 7 is turned into text instead of being refused.
    EXPECT_EQ(p.name(), QStringLiteral("7"));
    EXPECT_EQ(p.server(), QStringLiteral("a.com"));
    EXPECT_EQ(p.valueOf(PF::wsPath), "/p");
    // wsHost has no key of its own level: it is read from "headers" inside "ws-opts", and "host"
    // is found despite its lower case.
    EXPECT_EQ(p.valueOf(PF::wsHost), "x");
    // There is no "grpc-opts" here, and a path that leads nowhere gives null rather than throwing.
    EXPECT_TRUE(p.valueOf(PF::grpcServiceName).is_null());
    EXPECT_EQ(p.stringsOf({"alpn"}), (QStringList{"h2", "http/1.1"}));
    // A single text is read as a list of one. An empty text and a map both give an empty list.
    EXPECT_EQ(p.stringsOf({"http-opts", "path"}), QStringList{"/only"});
    EXPECT_TRUE(p.stringsOf({"sni"}).isEmpty());
    EXPECT_TRUE(p.stringsOf({"ws-opts"}).isEmpty());
    // "host" is left out because wsHost edits it. The list ["1", 2] becomes the text "1, 2",
    // number included, and the null entry "N" is dropped.
    EXPECT_EQ(p.stringMapOf(PF::wsHeaders), (OrderedMap<QString>{{"A", "1, 2"}}));
    // The value at wsPath is a text, not a map, and so has no entries.
    EXPECT_TRUE(p.stringMapOf(PF::wsPath).isEmpty());

    // Owned keys live inside a map field but are edited through another field. Hiding them keeps
    // one value from being editable in two places. The plain "headers" field of an http proxy has
    // none.
    EXPECT_EQ(CustomProxy::ownedKeysOf(PF::wsHeaders), QStringList{"Host"});
    EXPECT_EQ(CustomProxy::ownedKeysOf(PF::httpHeaders), QStringList{"Host"});
    EXPECT_TRUE(CustomProxy::ownedKeysOf(PF::headers).isEmpty());
    EXPECT_TRUE(CustomProxy::ownedKeysOf(PF::wsPath).isEmpty());
}

// ----------------------------------------------------------------- writers

TEST(CustomProxyWrite, KeyPathsKeepCaseAndOptionMapsComeAndGo) {
    const CustomProxy p = proxy(R"({"name": "A", "type": "trojan", "SNI": "old", "port": 1})");
    const CustomProxy edited = p.withField(PF::sni, "new");
    // The write goes to the existing "SNI" key, in its old place and spelling. Adding a second key
    // "sni" would leave two values for one field.
    EXPECT_EQ(keysOf(edited.definition()), (std::vector<std::string>{"name", "type", "SNI", "port"}));
    EXPECT_EQ(edited.definition()["SNI"], "new");
    EXPECT_EQ(p.definition()["SNI"], "old"); // the original is untouched

    const CustomProxy ws = proxy(R"({"type": "vmess", "network": "ws", "ws-opts": {"path": "/a"}})");
    // An empty text removes the path. That leaves "ws-opts" without entries, so the map goes as
    // well.
    EXPECT_FALSE(ws.withField(PF::wsPath, "").definition().contains("ws-opts"));
    // Neither "ws-opts" nor "headers" exists yet, and the write creates both on the way down.
    const CustomProxy created = proxy(R"({"type": "vmess", "network": "ws"})").withField(PF::wsHost, "h.com");
    EXPECT_EQ(created.definition()["ws-opts"], veltrin::test::parse(R"({"headers": {"Host": "h.com"}})"));
    // Empty lists and false are values; an empty map is not.
    const CustomProxy stored = ofType("vmess").withField(PF::alpn, Json::array()).withField(PF::tls, false);
    // An empty list is stored, unlike the empty text above. False is stored too, so a switch
    // turned off stays distinct from one never set.
    EXPECT_EQ(stored.definition()["alpn"], Json::array());
    EXPECT_EQ(stored.definition()["tls"], false);
    EXPECT_FALSE(ofType("http").withField(PF::headers, Json::object()).definition().contains("headers"));

    // An empty path names no key to write to and is refused as an error in the calling code.
    EXPECT_THROW(p.withValueAt({}, "x"), std::logic_error);
    EXPECT_EQ(p.withValue("udp", true).definition()["udp"], true);
    EXPECT_EQ(p.withValueAt({"a", "b"}, 1).definition()["a"], veltrin::test::parse(R"({"b": 1})"));
    // Writing null removes the key, so no null is left in the definition.
    EXPECT_FALSE(p.withValue("port", Json()).definition().contains("port"));
}

TEST(CustomProxyWrite, FieldEditsClearOptionsThatNoLongerApply) {
    // The fast-open flag depends on the upgrade flag, which depends on the network. The two edits
    // below break this chain at different points.
    const CustomProxy ws = proxy(R"({"type": "vmess", "network": "ws",
        "ws-opts": {"path": "/a", "v2ray-http-upgrade": true, "v2ray-http-upgrade-fast-open": true}})");
    const CustomProxy grpc = ws.withField(PF::network, "grpc");
    // With grpc, none of the ws options applies any longer. All three entries go, and the emptied
    // map goes with them.
    EXPECT_FALSE(grpc.definition().contains("ws-opts"));
    EXPECT_EQ(grpc.definition()["network"], "grpc");

    // The upgrade flag itself stays as false, since false is a value. Its dependent fast-open flag
    // is removed, and the unrelated path is kept.
    const CustomProxy noUpgrade = ws.withField(PF::wsHttpUpgrade, false);
    EXPECT_EQ(noUpgrade.definition()["ws-opts"],
              veltrin::test::parse(R"({"path": "/a", "v2ray-http-upgrade": false})"));

    const CustomProxy ss = proxy(R"({"type": "ss", "plugin": "v2ray-plugin",
        "plugin-opts": {"mode": "websocket", "path": "/x", "tls": true}})");
    const CustomProxy obfs = ss.withField(PF::plugin, "obfs");
    // Both plugins offer pluginMode, so "mode" survives with its old value, even though it was set
    // for the other plugin. "path" and "tls" have no matching option under obfs and are dropped.
    EXPECT_EQ(obfs.definition()["plugin-opts"], veltrin::test::parse(R"({"mode": "websocket"})"));

    // obfsPassword is offered once obfs has a value, so the method has to be set before the
    // password.
    const CustomProxy hy2 = ofType("hysteria2").withField(PF::obfs, "salamander");
    EXPECT_TRUE(hy2.options().contains(PF::obfsPassword));
    const CustomProxy withPassword = hy2.withField(PF::obfsPassword, "secret");
    // Clearing the method with null takes the password along, because its option has disappeared.
    const CustomProxy cleared = withPassword.withField(PF::obfs, Json());
    EXPECT_FALSE(cleared.definition().contains("obfs"));
    EXPECT_FALSE(cleared.definition().contains("obfs-password"));
    // id, order and empty options survive every edit.
    const CustomProxy kept = hy2.copyWith({.order = "a3", .emptyOptions = OrderedSet<PF>{PF::sni}});
    // One field edit and one type change in a row, so that both kinds of edit are shown to carry
    // the record's other parts over. sni stays in the empty options even after it was given a
    // value.
    const CustomProxy after = kept.withField(PF::sni, "s").withType("tuic");
    EXPECT_EQ(after.id(), 1);
    EXPECT_EQ(after.order(), QStringLiteral("a3"));
    EXPECT_EQ(after.emptyOptions(), OrderedSet<PF>{PF::sni});
}

TEST(CustomProxyWrite, TypeChanges) {
    // Holds a main field of each kind, a plugin with its own options and a shared option, so that
    // a type change has something to keep and something to drop.
    const CustomProxy ss = proxy(R"({"name": "A", "type": "ss", "server": "s", "port": 1, "cipher": "aes-128-gcm",
        "password": "pw", "plugin": "obfs", "plugin-opts": {"mode": "tls", "host": "h"}, "tfo": true})");
    const CustomProxy vmess = ss.withType("vmess");
    // vmess also has a cipher, so the value is kept, and "tfo" is common to both types. Password
    // and plugin have no place in vmess and go. "alterId" is filled in with 0, but the required
    // uuid is not made up.
    EXPECT_EQ(vmess.definition(), veltrin::test::parse(R"({"name": "A", "type": "vmess", "server": "s", "port": 1,
        "cipher": "aes-128-gcm", "tfo": true, "alterId": 0})"));
    const CustomProxy trojan = ss.withType("trojan");
    // Here the password is kept and the cipher goes, the reverse of vmess.
    EXPECT_EQ(trojan.definition(), veltrin::test::parse(R"({"name": "A", "type": "trojan", "server": "s", "port": 1,
        "password": "pw", "tfo": true})"));
    // Choosing the current type again changes nothing. The next two lines show the difference:
    // vmess to vmess adds no cipher, whereas ss to vmess fills in "auto".
    EXPECT_EQ(ss.withType("ss"), ss);
    EXPECT_EQ(ofType("vmess").withType("vmess").definition().contains("cipher"), false);
    EXPECT_EQ(ofType("ss").withType("vmess").definition()["cipher"], "auto");
    EXPECT_EQ(ofType("ss").withType("mieru").definition()["transport"], "TCP");

    const CustomProxy wsVmess =
        proxy(R"({"type": "vmess", "uuid": "u", "network": "ws", "ws-opts": {"path": "/p"}, "servername": "n"})");
    // Both types offer ws and its options, so the nested map moves over whole.
    EXPECT_EQ(wsVmess.withType("vless").definition(),
              veltrin::test::parse(R"({"type": "vless", "uuid": "u", "network": "ws", "ws-opts": {"path": "/p"},
                             "servername": "n"})"));
    const CustomProxy mkcp = proxy(R"({"type": "vmess", "uuid": "u", "network": "mkcp", "mkcp-opts": {"seed": "s"}})");
    // vless brings no mkcp, so the network value is dropped together with "mkcp-opts". Keeping one
    // without the other would leave a definition that does not fit together.
    EXPECT_EQ(mkcp.withType("vless").definition(), veltrin::test::parse(R"({"type": "vless", "uuid": "u"})"));
    // The hysteria obfuscation password is no hysteria2 obfuscation method.
    const CustomProxy hy = proxy(R"({"type": "hysteria", "obfs": "secret", "up": "10", "down": "50"})");
    // The key "obfs" exists in both types but means different things, so the value must not be
    // carried over. "up" and "down" are main fields in one type and options in the other, and they
    // are kept.
    EXPECT_EQ(hy.withType("hysteria2").definition(),
              veltrin::test::parse(R"({"type": "hysteria2", "up": "10", "down": "50"})"));
}

TEST(CustomProxyWrite, MapFieldEntries) {
    const CustomProxy ws = proxy(R"({"type": "vmess", "network": "ws",
        "ws-opts": {"headers": {"host": "x", "A": ["1", "2"], "C": "gone"}}})");
    // The map passed in replaces the visible entries, so "C" is removed by being absent. "host" is
    // not visible in stringMapOf and must survive. "A" is given as "1, 2", the same text its
    // stored list reads as, so the list is kept; "B" is new and becomes a plain text.
    const CustomProxy edited = ws.withEntries(PF::wsHeaders, OrderedMap<QString>{{"A", "1, 2"}, {"B", "3"}});
    EXPECT_EQ(edited.definition()["ws-opts"]["headers"],
              veltrin::test::parse(R"({"host": "x", "A": ["1", "2"], "B": "3"})"));
    // A text that differs from what was read replaces the stored list.
    const CustomProxy changed = ws.withEntries(PF::wsHeaders, OrderedMap<QString>{{"A", "9"}});
    EXPECT_EQ(changed.definition()["ws-opts"]["headers"], veltrin::test::parse(R"({"host": "x", "A": "9"})"));

    const CustomProxy http = proxy(R"({"type": "vmess", "network": "http", "http-opts": {"headers": {"A": ["1"]}}})");
    const CustomProxy httpEdited = http.withEntries(PF::httpHeaders, OrderedMap<QString>{{"A", "1"}, {"B", "3"}});
    // Under "http-opts" a new header is written as a list with one text, so "B" becomes ["3"],
    // whereas the ws headers store a plain text.
    EXPECT_EQ(httpEdited.definition()["http-opts"]["headers"], veltrin::test::parse(R"({"A": ["1"], "B": ["3"]})"));
    // With no entries left and no owned "Host" to keep, "headers" disappears and "http-opts" after
    // it.
    EXPECT_FALSE(http.withEntries(PF::httpHeaders, {}).definition().contains("http-opts"));
}

// ----------------------------------------------------------- record plumbing

TEST(CustomProxyRecord, TextFormMasksSecretsJsonKeepsThem) {
    // Places secrets at the top level, in a nested map and under a key with different case, since
    // masking has to find all three.
    const CustomProxy p = proxy(R"({"name": "A", "type": "ss", "password": "hunter2", "cipher": "none",
        "plugin-opts": {"password": "plugpw", "host": "h"}, "Private-Key": "pk", "empty": ""})")
                              .copyWith({.emptyOptions = OrderedSet<PF>{PF::wsPath, PF::sni}});
    const QString text = p.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("CustomProxy(id: 1, definition: ")));
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(text.contains(QStringLiteral("plugpw")));
    // The quotes limit the search to a whole JSON value, as the two letters could turn up
    // elsewhere in the text.
    EXPECT_FALSE(text.contains(QStringLiteral("\"pk\"")));
    // Masking works by key: the host next to the plugin password stays readable.
    EXPECT_TRUE(text.contains(QStringLiteral("\"host\":\"h\"")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(", order: null, emptyOptions: {ProxyField.wsPath, ProxyField.sni})")));
    // "obfs" is a secret for hysteria only.
    EXPECT_FALSE(proxy(R"({"type": "hysteria", "obfs": "pw1"})").toString().contains(QStringLiteral("pw1")));
    // For ssr the same key names a method, and hiding it would cost a useful detail in the text.
    EXPECT_TRUE(proxy(R"({"type": "ssr", "obfs": "plain"})").toString().contains(QStringLiteral("plain")));

    const Json json = p.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "definition", "order", "emptyOptions"}));
    // JSON carries the real password, because a proxy rebuilt from a masked definition would lose
    // it. Text meant for display has to come from toString instead.
    EXPECT_EQ(json["definition"]["password"], "hunter2");
    // Options are stored by bare name, without the "ProxyField." prefix of the text form.
    EXPECT_EQ(json["emptyOptions"], veltrin::test::parse(R"(["wsPath", "sni"])"));

    // An unknown name is skipped, so one unfamiliar entry does not cost the others.
    EXPECT_EQ(CustomProxy::emptyOptionsFromNames({"sni", "bogus", "wsPath"}), (OrderedSet<PF>{PF::sni, PF::wsPath}));
    // Without an id argument, a positive one is supplied.
    EXPECT_GT(CustomProxy::fromDefinition(Json::object()).id(), 0);
    // A definition has to be a map, though an empty one is enough.
    EXPECT_THROW(CustomProxy::fromDefinition(Json::array()), ArgumentError);
    // fromDefinition is given the definition and the id alone, so the empty options are added
    // through copyWith before comparing.
    EXPECT_EQ(p, CustomProxy::fromDefinition(p.definition(), 1).copyWith({.emptyOptions = p.emptyOptions()}));
    EXPECT_NE(p, p.withValue("password", "other"));
}

} // namespace
