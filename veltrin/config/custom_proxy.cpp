/*
 * Wraps one proxy's JSON definition and gives an editor the fields, options and choices that fit
 * its type. Reads by ProxyField go from keyPath() through valueAt(), and writes end in withPath();
 * both match keys through keyIn(), so a key in another letter case is found and rewritten in
 * place. Writers are const and return a new record. Tables by type drive the rest: withField()
 * compares options() before and after a write and clears what is no longer offered, and withType()
 * builds on that. toString() masks secrets before printing.
 */
#include "veltrin/config/custom_proxy.h"

#include "veltrin/common/snowflake.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/text_form.h"

#include <initializer_list>
#include <stdexcept>

namespace veltrin {

// The generated operations, except the text form, which masks secrets.
VELTRIN_RECORD_TABLE_IMPL(CustomProxy, VELTRIN_CUSTOM_PROXY_FIELDS)
VELTRIN_RECORD_COPY_IMPL(CustomProxy)
VELTRIN_RECORD_VALUE_IMPL(CustomProxy)

namespace {

using PF = ProxyField;

// Compares exactly, so type names are case-sensitive, unlike the keys looked up through keyIn().
bool oneOf(const QString &value, std::initializer_list<QStringView> list) {
    for (QStringView item : list) {
        if (value == item)
            return true;
    }
    return false;
}

std::string stdText(const QString &text) { return text.toStdString(); }

// The key of `map` that stands for `key`: the key itself, else the first key
// equal to it without regard to case.
const std::string *keyIn(const Json &map, const std::string &key) {
    // The result points at the key stored inside `map`, so it is valid only while that map lives
    // and keeps the entry.
    if (!map.is_object())
        return nullptr;
    // An exact match wins over an earlier key that differs only in case: with both "SNI" and "sni"
    // present, asking for "sni" gives the second.
    const auto exact = map.find(key);
    if (exact != map.end())
        return &exact.key();
    const QString wanted = QString::fromStdString(key).toLower();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (QString::fromStdString(it.key()).toLower() == wanted)
            return &it.key();
    }
    return nullptr;
}

// Values that mean "not set" when written: null, "" and {}. The values false, 0 and an empty array
// are real values and stay.
bool isRemoval(const Json &value) {
    return value.is_null() || (value.is_string() && value.get_ref<const std::string &>().empty()) ||
           (value.is_object() && value.empty());
}

// A copy of `map` with `value` written at `path` (see withValueAt). Option
// maps are created on the way down and disappear with their last entry.
Json withPath(const Json &map, const QStringList &path, qsizetype at, const Json &value) {
    // Works on a copy, so the caller's map is unchanged. Anything that is not an object is
    // replaced by an empty map.
    Json copy = map.is_object() ? map : Json::object();
    const std::string first = stdText(path[at]);
    const std::string *found = keyIn(copy, first);
    // Keeps the spelling already in the map, so writing "sni" over "SNI" updates that entry
    // instead of adding a second one. The key is copied because `found` points into `copy`, which
    // is about to change.
    const std::string target = found ? *found : first;
    Json toWrite;
    if (at + 1 < path.size()) {
        const auto child = copy.find(target);
        const Json empty = Json::object();
        // A child that is missing or no map is treated as an empty map, so an old scalar at this
        // place is lost, even when the write is a removal.
        toWrite = withPath(child != copy.end() && child->is_object() ? *child : empty, path, at + 1, value);
    } else {
        toWrite = value;
    }
    // The test is made at each level on the way back up. Removing "path" from
    // {"ws-opts":{"path":"/a"}} leaves an empty inner map, which counts as a removal itself, so
    // "ws-opts" goes too and {} remains. Erasing a key that is not there does nothing.
    if (isRemoval(toWrite))
        copy.erase(target);
    else
        copy[target] = std::move(toWrite);
    return copy;
}

Json withPath(const Json &map, const QStringList &path, const Json &value) {
    // The recursion reads path[0] at once, so an empty path must be stopped here.
    if (path.isEmpty())
        throw std::logic_error("A proxy definition cannot be written at an empty key path");
    return withPath(map, path, 0, value);
}

// The main fields per type, in the editor's order.
QList<PF> mainFields(const QString &t) {
    // options() leaves out whatever is listed here, so a field never shows up in both groups. An
    // unknown type has no main fields.
    if (t == u"ss")
        return {PF::cipher, PF::password};
    if (t == u"ssr")
        return {PF::cipher, PF::protocol, PF::obfs, PF::password};
    if (t == u"vmess")
        return {PF::cipher, PF::alterId, PF::uuid};
    if (t == u"vless")
        return {PF::uuid};
    if (t == u"tuic")
        return {PF::uuid, PF::password};
    if (oneOf(t, {u"trojan", u"anytls", u"hysteria2"}))
        return {PF::password};
    if (t == u"hysteria")
        return {PF::up, PF::down, PF::authStr};
    if (t == u"snell")
        return {PF::psk};
    if (t == u"sudoku")
        return {PF::key};
    if (oneOf(t, {u"wireguard", u"masque"}))
        return {PF::privateKey, PF::publicKey};
    if (t == u"mieru")
        return {PF::transport, PF::username, PF::password};
    if (oneOf(t, {u"socks5", u"http", u"shadowquic", u"gost-relay", u"trusttunnel", u"ssh", u"openvpn"}))
        return {PF::username, PF::password};
    return {};
}

QStringList requiredKeysOf(const QString &t) {
    // These are top-level keys of the definition, not ProxyField values, which lets keys such as
    // "server" and "port" be named. The types hysteria, hysteria2 and mieru do not list "port".
    if (t == u"ss")
        return {"server", "port", "password", "cipher"};
    if (t == u"ssr")
        return {"server", "port", "password", "cipher", "obfs", "protocol"};
    if (t == u"vmess")
        return {"server", "port", "uuid", "alterId", "cipher"};
    if (t == u"vless")
        return {"server", "port", "uuid"};
    if (oneOf(t, {u"trojan", u"anytls"}))
        return {"server", "port", "password"};
    if (t == u"hysteria2")
        return {"server"};
    if (t == u"hysteria")
        return {"server", "up", "down"};
    if (t == u"snell")
        return {"server", "port", "psk"};
    if (t == u"sudoku")
        return {"server", "port", "key"};
    if (t == u"wireguard")
        return {"private-key"};
    if (t == u"masque")
        return {"server", "port", "private-key", "public-key"};
    if (t == u"mieru")
        return {"server", "transport", "username", "password"};
    if (oneOf(t, {u"tuic", u"socks5", u"http", u"shadowquic", u"gost-relay", u"trusttunnel"}))
        return {"server", "port"};
    if (t == u"ssh")
        return {"server", "port", "username"};
    if (t == u"openvpn")
        return {"server", "port", "ca"};
    if (t == u"zerotier")
        return {"network"};
    return {};
}

// The keys of "plugin-opts" that each plugin reads.
QStringList pluginKeys(const Json *plugin) {
    // With no plugin, or one that is not a text, no key is read, and offers() then withholds the
    // options that belong to a plugin.
    if (!plugin || !plugin->is_string())
        return {};
    const QString p = QString::fromStdString(plugin->get_ref<const std::string &>());
    if (p == u"obfs")
        return {"mode", "host"};
    if (p == u"v2ray-plugin" || p == u"gost-plugin")
        return {"mode", "host", "path", "tls", "mux", "skip-cert-verify"};
    if (p == u"kcptun")
        return {"mode", "key", "crypt"};
    if (p == u"shadow-tls")
        return {"host", "password", "version", "skip-cert-verify"};
    if (p == u"restls")
        return {"host", "password", "version-hint", "restls-script", "skip-cert-verify"};
    if (p == u"jls")
        return {"host", "username", "password"};
    return {};
}

// Last keys of the secret-kind fields: their values are masked wherever
// they sit in a definition. "obfs" is a secret only for hysteria (for ssr
// and hysteria2 it names an obfuscation method) and is handled apart.
const QStringList &secretKeys() {
    // Built once, on first use. The keys are stored in lower case because masked() lowers each key
    // before it looks here.
    static const QStringList keys = [] {
        QStringList out;
        for (PF f : enumValues<PF>()) {
            if (kind(f) != ProxyFieldKind::secret || f == PF::obfsSecret)
                continue;
            const QString last = keyPath(f).back().toLower();
            // Different fields may end in the same key, which needs to be listed only once.
            if (!out.contains(last))
                out.append(last);
        }
        return out;
    }();
    return keys;
}

const Json kMask = "***";

Json masked(const Json &value) {
    // Arrays are walked as well, so a secret inside a list of maps is masked too.
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value)
            out.push_back(masked(item));
        return out;
    }
    if (!value.is_object())
        return value;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        const bool secret = secretKeys().contains(QString::fromStdString(it.key()).toLower());
        // A secret is replaced whole, even when its value is a map or a list. One that is null or
        // empty stays as it is, so the text still shows that it was not set.
        out[it.key()] = secret && !isRemoval(it.value()) ? kMask : masked(it.value());
    }
    return out;
}

} // namespace

QString CustomProxy::toString() const {
    Json shown = masked(definition());
    // Only the two types whose "obfs" names a method show it; for every other type, unknown ones
    // included, a set top-level value is masked. This must work on `shown`, the masked copy,
    // because the record's own definition has to keep the real value.
    if (!oneOf(type(), {u"ssr", u"hysteria2"})) {
        if (const std::string *obfs = keyIn(shown, "obfs"); obfs && !isRemoval(shown[*obfs]))
            shown[*obfs] = kMask;
    }
    QString out = QStringLiteral("CustomProxy(id: ") + QString::number(id());
    out += QStringLiteral(", definition: ") + jsonText(shown);
    out += QStringLiteral(", order: ") + (order() ? *order() : QStringLiteral("null"));
    out += QStringLiteral(", emptyOptions: ") + emptyOptions().toString();
    return out + u')';
}

const QStringList &customProxyTypes() {
    static const QStringList types{"ss",         "ssr",        "socks5",   "http",      "vmess",     "vless",
                                   "snell",      "trojan",     "hysteria", "hysteria2", "wireguard", "tuic",
                                   "shadowquic", "gost-relay", "direct",   "dns",       "reject",    "rematch",
                                   "ssh",        "mieru",      "anytls",   "sudoku",    "masque",    "trusttunnel",
                                   "openvpn",    "tailscale",  "zerotier", "easytier"};
    return types;
}

CustomProxy CustomProxy::fromDefinition(const Json &definition, std::optional<qint64> id) {
    if (!definition.is_object())
        throw ArgumentError(QStringLiteral("A proxy definition must be a map"), QStringLiteral("definition"));
    // A new id is drawn only when the caller passes none, so rebuilding a known proxy keeps its
    // identity.
    return CustomProxy({.id = id ? *id : snowflake().id(), .definition = definition});
}

OrderedSet<ProxyField> CustomProxy::emptyOptionsFromNames(const QStringList &names) {
    QList<ProxyField> fields;
    for (const QString &name : names) {
        // Names that match no field are dropped without an error, so a list with an unknown name
        // can still be read.
        if (const auto field = enumFromName<ProxyField>(name))
            fields.append(*field);
    }
    return OrderedSet<ProxyField>(fields);
}

Json CustomProxy::toJson() const { return rec::writeJson(*this); }

// ---------------------------------------------------------------- readers

QString CustomProxy::name() const {
    const auto it = definition().find("name");
    // A missing or null name gives "". Other kinds go through textForm, so a name written as a
    // number still reads as text. The lookup here, as in type(), server() and port(), takes the
    // exact key only.
    return it == definition().end() || it->is_null() ? QString() : textForm(*it);
}

QString CustomProxy::type() const {
    const auto it = definition().find("type");
    return it == definition().end() || it->is_null() ? QString() : textForm(*it);
}

std::optional<QString> CustomProxy::server() const {
    const auto it = definition().find("server");
    if (it == definition().end() || it->is_null())
        return std::nullopt;
    return textForm(*it);
}

std::optional<qint64> CustomProxy::port() const {
    const auto it = definition().find("port");
    if (it == definition().end() || it->is_null())
        return std::nullopt;
    if (it->is_number_integer()) {
        // An unsigned number above the qint64 maximum would turn negative in the conversion below:
        // 9223372036854775808 gives nothing instead.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return it->get<std::int64_t>();
    }
    // Handles ports written as text, such as "443"; the result is whatever parseInteger makes of
    // that text.
    return parseInteger(textForm(*it));
}

QList<ProxyField> CustomProxy::fields() const { return mainFields(type()); }

// Filters the main fields and keeps their order: tuic gives uuid and password, ss only the
// password. Other secrets, such as psk or privateKey, are not counted here.
QList<ProxyField> CustomProxy::credentials() const {
    QList<ProxyField> out;
    for (PF f : fields()) {
        if (f == PF::username || f == PF::password || f == PF::uuid)
            out.append(f);
    }
    return out;
}

// Follows the order of the ProxyField enumeration. The result depends on the current values as
// well as on the type, because offers() looks at the chosen network, plugin and "obfs"; it must be
// asked again after each write.
QList<ProxyField> CustomProxy::options() const {
    const QList<PF> main = fields();
    QList<ProxyField> out;
    for (PF f : enumValues<PF>()) {
        if (!main.contains(f) && offers(f))
            out.append(f);
    }
    return out;
}

QStringList CustomProxy::requiredKeys() const { return requiredKeysOf(type()); }

QStringList CustomProxy::choicesOf(ProxyField field) const { return choicesFor(field, type()); }

// Takes the type as an argument so that withType() can compare the lists of the old and the new
// type. An empty list means that the field has no fixed choices for that type.
QStringList CustomProxy::choicesFor(ProxyField field, const QString &t) {
    switch (field) {
    case PF::cipher:
        if (t == u"ss")
            return {"aes-128-gcm",
                    "aes-192-gcm",
                    "aes-256-gcm",
                    "chacha20-ietf-poly1305",
                    "xchacha20-ietf-poly1305",
                    "2022-blake3-aes-128-gcm",
                    "2022-blake3-aes-256-gcm",
                    "2022-blake3-chacha20-poly1305",
                    "aes-128-ctr",
                    "aes-192-ctr",
                    "aes-256-ctr",
                    "aes-128-cfb",
                    "aes-192-cfb",
                    "aes-256-cfb",
                    "rc4-md5",
                    "chacha20-ietf",
                    "xchacha20",
                    "chacha20",
                    "none"};
        if (t == u"ssr")
            return {"aes-128-ctr", "aes-192-ctr",   "aes-256-ctr", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb",
                    "rc4-md5",     "chacha20-ietf", "xchacha20",   "chacha20",    "none"};
        if (t == u"vmess")
            return {"auto", "aes-128-gcm", "chacha20-poly1305", "aes-128-cfb", "none", "zero"};
        return {};
    case PF::protocol:
        if (t == u"ssr")
            return {"origin", "auth_sha1_v4", "auth_aes128_md5", "auth_aes128_sha1", "auth_chain_a", "auth_chain_b"};
        if (t == u"hysteria")
            return {"udp", "wechat-video", "faketcp"};
        return {};
    case PF::obfs:
        if (t == u"ssr")
            return {"plain", "http_simple", "http_post", "random_head", "tls1.2_ticket_auth", "tls1.2_ticket_fastauth"};
        if (t == u"hysteria2")
            return {"salamander", "gecko"};
        return {};
    case PF::transport:
        return {"TCP", "UDP"};
    // This list has a second job: offers() shows the network field only where it is not empty, and
    // usesNetwork() accepts only a network named in it. Adding a name here therefore also opens
    // that network's options for the type.
    case PF::network:
        if (t == u"vmess")
            return {"tcp", "ws", "http", "h2", "grpc", "mekya", "mkcp"};
        if (t == u"vless")
            return {"tcp", "ws", "http", "h2", "grpc", "xhttp"};
        if (t == u"trojan")
            return {"tcp", "ws", "grpc"};
        return {};
    case PF::flow:
        return {"xtls-rprx-vision"};
    case PF::mkcpHeader:
        return {"none", "srtp", "utp", "wechat-video", "dtls", "wireguard"};
    case PF::clientFingerprint:
        return {"chrome", "firefox", "safari",    "ios",        "android",  "edge", "360",
                "qq",     "random",  "chrome120", "firefox120", "safari16", "none"};
    case PF::plugin:
        return {"obfs", "v2ray-plugin", "gost-plugin", "shadow-tls", "restls", "jls", "kcptun"};
    case PF::pluginVersionHint:
        return {"tls13", "tls12"};
    case PF::pluginCrypt:
        return {"aes",   "aes-128", "aes-192", "aes-128-gcm", "salsa20", "blowfish", "twofish",
                "cast5", "3des",    "tea",     "xtea",        "xor",     "none",     "null"};
    case PF::obfsMode:
        return {"http", "tls", "shadow-tls", "restls", "jls"};
    case PF::congestionController:
        return {"cubic", "new_reno", "bbr", "bbr_meta_v1", "bbr_meta_v2"};
    case PF::udpRelayMode:
        return {"native", "quic"};
    case PF::ipVersion:
        return enumTable<IpVersion>().wireNames;
    default:
        return {};
    }
}

QStringList CustomProxy::searchFields() const {
    QStringList out{name(), type()};
    if (const auto s = server())
        out.append(*s);
    return out;
}

// Walks down one key per level. The result points into this record's definition and must not be
// used after the record is gone or replaced. An empty path gives the whole definition.
const Json *CustomProxy::valueAt(const QStringList &path) const {
    const Json *current = &definition();
    for (const QString &key : path) {
        if (!current->is_object())
            return nullptr;
        const std::string *found = keyIn(*current, stdText(key));
        if (!found)
            return nullptr;
        current = &current->find(*found).value();
    }
    // A stored null counts as absent, so callers need only the pointer test.
    return current->is_null() ? nullptr : current;
}

// Returns a copy, with a null Json standing for an absent value.
Json CustomProxy::valueOf(ProxyField field) const {
    const Json *value = valueAt(keyPath(field));
    return value ? *value : Json();
}

QStringList CustomProxy::stringsOf(const QStringList &path) const {
    const Json *value = valueAt(path);
    QStringList out;
    if (!value)
        return out;
    // A single non-empty text counts as a list of one. Numbers, booleans and maps give an empty
    // list.
    if (value->is_array()) {
        for (const Json &item : *value)
            out.append(textForm(item));
    } else if (value->is_string() && !value->get_ref<const std::string &>().empty()) {
        out.append(textForm(*value));
    }
    return out;
}

// Finds the keys directly below this field's path that have a field of their own. For a field at
// [a], another at [a, b] adds "b", while one at [a, b, c] is too deep. stringMapOf() hides these
// keys and withEntries() carries them over.
QStringList CustomProxy::ownedKeysOf(ProxyField field) {
    const QStringList &base = keyPath(field);
    QStringList out;
    for (PF f : enumValues<PF>()) {
        const QStringList &path = keyPath(f);
        // The size test has to come first, because first(n) needs a path of at least n entries.
        if (path.size() == base.size() + 1 && path.first(base.size()) == base)
            out.append(path.back());
    }
    return out;
}

namespace {

QStringList lowered(const QStringList &keys) {
    QStringList out;
    for (const QString &key : keys)
        out.append(key.toLower());
    return out;
}

} // namespace

OrderedMap<QString> CustomProxy::stringMapOf(ProxyField field) const {
    const QStringList owned = lowered(ownedKeysOf(field));
    OrderedMap<QString> out;
    const Json *value = valueAt(keyPath(field));
    if (!value || !value->is_object())
        return out;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // Null entries and keys with a field of their own are left out, the latter whatever their
        // letter case.
        if (it->is_null() || owned.contains(key.toLower()))
            continue;
        if (it->is_array()) {
            QStringList items;
            for (const Json &item : *it)
                items.append(textForm(item));
            // The list ["a", "b"] is shown as "a, b". withEntries() compares against this same
            // text to tell whether an entry was edited.
            out.set(key, items.join(QStringLiteral(", ")));
        } else {
            out.set(key, textForm(*it));
        }
    }
    return out;
}

bool CustomProxy::pluginReads(const QString &key) const {
    return pluginKeys(valueAt({QStringLiteral("plugin")})).contains(key);
}

bool CustomProxy::usesNetwork(const QString &network) const {
    const Json *value = valueAt({QStringLiteral("network")});
    if (!value || !value->is_string() || QString::fromStdString(value->get_ref<const std::string &>()) != network)
        return false;
    // Naming the network is not enough; the type must support it as well. A "network" of "ws" left
    // on a type without network choices opens no options. A definition without the key uses none,
    // not even "tcp".
    return choicesOf(PF::network).contains(network);
}

// Decides whether a field is an option for the current type and values. The switch has no default
// label, so a compiler that warns about unhandled enumerators can point out a new field that was
// forgotten here.
bool CustomProxy::offers(ProxyField field) const {
    const QString t = type();
    switch (field) {
    case PF::username:
    case PF::password:
    case PF::uuid:
    case PF::psk:
    case PF::key:
    case PF::publicKey:
    case PF::authStr:
    case PF::cipher:
    case PF::alterId:
    case PF::transport:
        // These fields are reached only as main fields, through mainFields().
        return false;
    case PF::privateKey:
    case PF::privateKeyPassphrase:
        return t == u"ssh";
    case PF::preSharedKey:
    case PF::allowedIps:
        return t == u"wireguard";
    case PF::obfs:
    case PF::up:
    case PF::down:
        return t == u"hysteria2";
    case PF::obfsPassword:
        // The password is offered only while an "obfs" value is set. Clearing that value through
        // withField() therefore clears the password too.
        return t == u"hysteria2" && valueAt({QStringLiteral("obfs")});
    case PF::protocol:
    case PF::obfsSecret:
        return t == u"hysteria";
    case PF::network:
        return !choicesOf(PF::network).isEmpty();
    case PF::flow:
        return t == u"vless";
    case PF::wsPath:
    case PF::wsHost:
    case PF::wsHeaders:
    case PF::wsMaxEarlyData:
    case PF::wsEarlyDataHeaderName:
    case PF::wsHttpUpgrade:
        return usesNetwork(QStringLiteral("ws"));
    case PF::wsHttpUpgradeFastOpen: {
        if (!usesNetwork(QStringLiteral("ws")))
            return false;
        const Json *upgrade = valueAt(keyPath(PF::wsHttpUpgrade));
        // Only a JSON true counts; the text "true" does not open this option.
        return upgrade && upgrade->is_boolean() && upgrade->get<bool>();
    }
    case PF::httpMethod:
    case PF::httpPath:
    case PF::httpHost:
    case PF::httpHeaders:
        return usesNetwork(QStringLiteral("http"));
    case PF::h2Host:
    case PF::h2Path:
        return usesNetwork(QStringLiteral("h2"));
    case PF::grpcServiceName:
        return usesNetwork(QStringLiteral("grpc"));
    case PF::xhttpPath:
    case PF::xhttpHost:
        return usesNetwork(QStringLiteral("xhttp"));
    case PF::mkcpSeed:
    case PF::mkcpHeader:
        return usesNetwork(QStringLiteral("mkcp"));
    case PF::mekyaUrl:
        return usesNetwork(QStringLiteral("mekya"));
    case PF::headers:
        return t == u"http";
    case PF::tls:
        return oneOf(t, {u"socks5", u"http", u"vmess", u"vless", u"gost-relay"});
    case PF::sni:
        return oneOf(t, {u"http", u"trojan", u"hysteria", u"hysteria2", u"tuic", u"shadowquic", u"gost-relay",
                         u"anytls", u"masque", u"trusttunnel"});
    case PF::servername:
        return oneOf(t, {u"vmess", u"vless"});
    case PF::alpn:
        return oneOf(t, {u"vmess", u"vless", u"trojan", u"hysteria", u"hysteria2", u"tuic", u"shadowquic", u"anytls",
                         u"trusttunnel"});
    case PF::skipCertVerify:
        return oneOf(t, {u"socks5", u"http", u"vmess", u"vless", u"trojan", u"hysteria", u"hysteria2", u"tuic",
                         u"gost-relay", u"anytls", u"masque", u"trusttunnel"});
    case PF::clientFingerprint:
        return oneOf(t, {u"ss", u"vmess", u"vless", u"snell", u"trojan", u"gost-relay", u"anytls", u"trusttunnel"});
    case PF::realityPublicKey:
    case PF::realityShortId:
        return oneOf(t, {u"vmess", u"vless", u"trojan"});
    case PF::plugin:
    case PF::udpOverTcp:
        return t == u"ss";
    case PF::pluginMode:
    case PF::pluginHost:
    case PF::pluginPath:
    case PF::pluginUsername:
    case PF::pluginPassword:
    case PF::pluginVersion:
    case PF::pluginVersionHint:
    case PF::pluginRestlsScript:
    case PF::pluginKey:
    case PF::pluginCrypt:
    case PF::pluginTls:
    case PF::pluginMux:
    case PF::pluginSkipCertVerify:
        // Matches the last key of the field's path against the keys of the chosen plugin. Going
        // from "v2ray-plugin" to "obfs" keeps "mode" and "host" but withdraws "path", "tls", "mux"
        // and "skip-cert-verify", which withField() then deletes.
        return t == u"ss" && pluginReads(keyPath(field).back());
    case PF::protocolParam:
    case PF::obfsParam:
        return t == u"ssr";
    case PF::obfsMode:
    case PF::obfsHost:
    case PF::version:
        return t == u"snell";
    case PF::ports:
    case PF::hopInterval:
        return oneOf(t, {u"hysteria", u"hysteria2"});
    case PF::congestionController:
        return oneOf(t, {u"tuic", u"shadowquic", u"masque", u"trusttunnel"});
    case PF::udpRelayMode:
    case PF::reduceRtt:
        return t == u"tuic";
    case PF::ip:
    case PF::ipv6:
    case PF::dns:
    case PF::remoteDnsResolve:
    case PF::mtu:
        return oneOf(t, {u"wireguard", u"masque"});
    case PF::tfo:
    case PF::mptcp:
        // Here and in the next case the types without the option are listed, so a type named
        // nowhere is offered it.
        return !oneOf(t, {u"dns", u"reject", u"rematch", u"hysteria", u"hysteria2", u"tuic", u"wireguard",
                          u"shadowquic", u"masque", u"tailscale", u"zerotier", u"easytier"});
    case PF::interfaceName:
    case PF::routingMark:
    case PF::ipVersion:
        return !oneOf(t, {u"dns", u"reject", u"rematch"});
    }
    return false;
}

// ---------------------------------------------------------------- writers

CustomProxy CustomProxy::withValueAt(const QStringList &path, const Json &value) const {
    // Replaces the definition alone and does not clear dependent options; withField() adds that
    // step.
    return copyWith({.definition = withPath(definition(), path, value)});
}

CustomProxy CustomProxy::withValue(const QString &key, const Json &value) const { return withValueAt({key}, value); }

CustomProxy CustomProxy::withField(ProxyField field, const Json &value) const {
    // The options must be taken before the write, since the ones that vanish are found by
    // comparing both lists. When a vmess proxy moves from "ws" to "grpc", the ws options are in
    // `before` but not in `after`, and their values are deleted. Options that were not offered
    // before, and keys without a field, are left alone.
    const QList<PF> before = options();
    const CustomProxy next = withValueAt(keyPath(field), value);
    const QList<PF> after = next.options();
    Json definition = next.definition();
    bool changed = false;
    for (PF option : before) {
        if (!after.contains(option)) {
            definition = withPath(definition, keyPath(option), Json());
            changed = true;
        }
    }
    return changed ? next.copyWith({.definition = std::move(definition)}) : next;
}

CustomProxy CustomProxy::withType(const QString &newType) const {
    const QString oldType = type();
    if (newType == oldType)
        return *this;
    // The new type is written first, so that fields(), options() and the network and plugin checks
    // below already judge by it.
    CustomProxy next = withValue(QStringLiteral("type"), stdText(newType));
    for (PF f : enumValues<PF>()) {
        // Read again from `next` in each round, because clearing one field may have removed
        // others. The pointer leads into `next` and is dead once `next` is assigned at the end of
        // the round.
        const Json *value = next.valueAt(keyPath(f));
        if (!value)
            continue;
        const bool applies = next.fields().contains(f) || next.options().contains(f);
        const QStringList oldChoices = choicesFor(f, oldType);
        const QStringList newChoices = choicesFor(f, newType);
        // Equal lists, including two empty ones, keep any value: a password survives the change
        // from ss to trojan. Where the lists differ, the value must be a text in the new one:
        // "origin" as `protocol` is dropped on the way from ssr to hysteria.
        const bool allowed =
            oldChoices == newChoices ||
            (value->is_string() && newChoices.contains(QString::fromStdString(value->get_ref<const std::string &>())));
        if (!applies || !allowed)
            next = next.withField(f, Json());
    }
    // Fills only what is absent, so a value that survived the loop is kept. This runs after the
    // loop because the loop may have just removed an unsuitable value, such as the cipher
    // "rc4-md5" for vmess, which then becomes "auto".
    const auto setDefault = [&next](PF f, const Json &value) {
        if (!next.valueAt(keyPath(f)))
            next = next.withField(f, value);
    };
    if (newType == u"vmess") {
        setDefault(PF::cipher, "auto");
        // The number 0 is not a removal for isRemoval(), so it is really stored.
        setDefault(PF::alterId, 0);
    } else if (newType == u"mieru") {
        setDefault(PF::transport, "TCP");
    }
    return next;
}

// `entries` is the complete new content apart from the owned keys: an entry missing from it is
// deleted. If nothing remains, withField() receives an empty map and removes the key itself.
CustomProxy CustomProxy::withEntries(ProxyField field, const OrderedMap<QString> &entries) const {
    const Json *currentValue = valueAt(keyPath(field));
    const Json current = currentValue && currentValue->is_object() ? *currentValue : Json::object();
    const OrderedMap<QString> shown = stringMapOf(field);
    const QStringList owned = lowered(ownedKeysOf(field));

    Json rebuilt = Json::object();
    for (auto it = current.begin(); it != current.end(); ++it) {
        // Owned keys are hidden from the edited map, so they are copied over with their original
        // values; otherwise each edit would delete them.
        if (owned.contains(QString::fromStdString(it.key()).toLower()))
            rebuilt[it.key()] = it.value();
    }
    for (const auto &[key, text] : entries) {
        const std::string k = stdText(key);
        const QString *before = shown.find(key);
        // An entry whose text was not edited keeps its original JSON value, so a list shown as "a,
        // b" stays a list. The contains() test matters because operator[] on a const Json requires
        // the key to exist.
        if (before && *before == text && current.contains(k)) {
            rebuilt[k] = current[k];
        } else if (field == PF::httpHeaders) {
            // Edited values of this field are stored as a list with one text: "x, y" becomes ["x,
            // y"] and is not split at the comma.
            rebuilt[k] = Json::array({stdText(text)});
        } else {
            rebuilt[k] = stdText(text);
        }
    }
    return withField(field, rebuilt);
}

} // namespace veltrin
