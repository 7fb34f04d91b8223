/*
 * Describes the DNS override pages as data: for each key a label, a section, a description and a
 * field that reads and writes one part of a Dns value. dnsSpecOver gathers these into a spec, and
 * the two public functions add what differs: where the record is stored and which keys are
 * offered. The profile page also gets a YAML quick edit. A record pairs a Dns with the set of keys
 * it overrides, and both halves are read and written together. A new key needs a row in the text
 * table and a case in dnsField.
 */
#include "veltrin/views/settings/override_makers.h"

namespace veltrin::settings_views {

using namespace makers;

// (Named: the sections' sources are compiled together.)
namespace dns_section {

using K = DnsOverrideKey;
using R = OverrideRecord<K, Dns>;

// A key's label: a catalogue key, or (`fixed`) a text shown as written in
// every language.
struct DnsKeyText {
    // Names the row's key for the reader; the lookup in textsOf goes by position.
    K key;
    const char *label;
    bool fixed;
    const char *section; // "options", "fallbackFilter" (catalogue) or as written
};

// The rows must stand in the order of the DnsOverrideKey enumerators, because textsOf uses the
// key's number as the index. A row left out or moved would give the keys after it the label and
// section of a neighbour.
constexpr DnsKeyText kKeyTexts[] = {
    {K::enable, "status", false, "options"},
    {K::listen, "listen", false, "options"},
    {K::listenRoutingMark, "listenRoutingMark", false, "options"},
    {K::useHosts, "useHosts", false, "options"},
    {K::useSystemHosts, "useSystemHosts", false, "options"},
    {K::ipv6, "IPv6", true, "options"},
    {K::ipv6Timeout, "ipv6Timeout", false, "options"},
    {K::respectRules, "respectRules", false, "options"},
    {K::preferH3, "Prefer H3", true, "options"},
    {K::cacheAlgorithm, "cacheAlgorithm", false, "options"},
    {K::cacheMaxSize, "cacheMaxSize", false, "options"},
    {K::enhancedMode, "dnsMode", false, "options"},
    {K::fakeIpRange, "fakeipRange", false, "Fake-IP"},
    {K::fakeIpRange6, "fakeipRange6", false, "Fake-IP"},
    {K::fakeIpFilter, "fakeipFilter", false, "Fake-IP"},
    {K::fakeIpFilterMode, "fakeipFilterMode", false, "Fake-IP"},
    {K::fakeIpDisableMapping, "fakeipDisableMapping", false, "Fake-IP"},
    {K::fakeIpTtl, "fakeipTtl", false, "Fake-IP"},
    {K::defaultNameserver, "Default Nameserver", true, "Nameserver"},
    {K::nameserverPolicy, "Nameserver Policy", true, "Nameserver"},
    {K::nameserver, "Nameserver", true, "Nameserver"},
    {K::fallback, "Fallback", true, "Nameserver"},
    {K::fallbackLazyQuery, "Fallback Lazy Query", true, "Nameserver"},
    {K::proxyServerNameserver, "Proxy Server Nameserver", true, "Nameserver"},
    {K::proxyServerNameserverPolicy, "Proxy Server Nameserver Policy", true, "Nameserver"},
    {K::directNameserver, "Direct Nameserver", true, "Nameserver"},
    {K::directNameserverFollowPolicy, "Direct Nameserver Follow Policy", true, "Nameserver"},
    {K::fallbackFilterGeoip, "GeoIP", true, "fallbackFilter"},
    {K::fallbackFilterGeoipCode, "GeoIP Code", true, "fallbackFilter"},
    {K::fallbackFilterGeosite, "GeoSite", true, "fallbackFilter"},
    {K::fallbackFilterIpcidr, "IP-CIDR", true, "fallbackFilter"},
    {K::fallbackFilterDomain, "domain", false, "fallbackFilter"},
};

// There is no bounds check, so the key must be a real enumerator with a row in the table.
const DnsKeyText &textsOf(K key) { return kKeyTexts[int(key)]; }

// Only the two names tested here are looked up in the catalogue: "options" becomes a translated
// title, while "Fake-IP" and "Nameserver" come back as written. A new section that needs
// translating has to be added to the test.
QString sectionTitle(const char *section) {
    const QString name = QString::fromLatin1(section);
    return name == u"options" || name == u"fallbackFilter" ? sectionText(section) : name;
}

// The getter is a member pointer, but the setter has to be a function: copyWith takes its field by
// name, and that name can't be passed as a value. A lambda that captures nothing converts to the
// plain function pointer wanted here.
OverrideField<Dns> policyField(const DnsPolicy &(Dns::*get)() const, Dns (*set)(const Dns &, const DnsPolicy &)) {
    OverrideField<Dns> field;
    field.kind = OverrideFieldKind::Map;
    // The form sees a policy as a variant map; policyValue makes it, and policyOf in write turns
    // it back.
    field.read = [get](const Dns &d) { return QVariant(policyValue((d.*get)())); };
    field.write = [set](const Dns &d, const QVariant &v) { return set(d, policyOf(v)); };
    field.maxLength = 512;
    return field;
}

// Shows the mode's own text in every language, with no catalogue lookup.
QString enhancedModeLabel(const QVariant &value) { return value.toString(); }

// Each case pairs a reader with a writer. The writer leaves the Dns it is given alone and returns
// a copy with one field replaced, so the other settings pass through unchanged. The writer must
// name the same field as the reader, or an edit would land in another setting.
OverrideField<Dns> dnsField(K key) {
    using V = forms::Validators;
    using SL = const QStringList &;
    switch (key) {
    case K::enable:
        return toggle<Dns>([](const Dns &d) { return d.enable(); },
                           [](const Dns &d, bool v) { return d.copyWith({.enable = v}); });
    // An address to listen on has its own validator, so this text is held to more than its length.
    case K::listen:
        return text<Dns>([](const Dns &d) { return d.listen(); },
                         [](const Dns &d, const QString &v) { return d.copyWith({.listen = v}); }, 255,
                         V::ListenAddress);
    case K::listenRoutingMark:
        return number<Dns>([](const Dns &d) { return d.listenRoutingMark(); },
                           [](const Dns &d, qint64 v) { return d.copyWith({.listenRoutingMark = v}); }, 0, 2147483647,
                           10);
    case K::useHosts:
        return toggle<Dns>([](const Dns &d) { return d.useHosts(); },
                           [](const Dns &d, bool v) { return d.copyWith({.useHosts = v}); });
    case K::useSystemHosts:
        return toggle<Dns>([](const Dns &d) { return d.useSystemHosts(); },
                           [](const Dns &d, bool v) { return d.copyWith({.useSystemHosts = v}); });
    case K::ipv6:
        return toggle<Dns>([](const Dns &d) { return d.ipv6(); },
                           [](const Dns &d, bool v) { return d.copyWith({.ipv6 = v}); });
    case K::ipv6Timeout:
        return number<Dns>([](const Dns &d) { return d.ipv6Timeout(); },
                           [](const Dns &d, qint64 v) { return d.copyWith({.ipv6Timeout = v}); }, 0, 2147483647, 10);
    case K::respectRules:
        return toggle<Dns>([](const Dns &d) { return d.respectRules(); },
                           [](const Dns &d, bool v) { return d.copyWith({.respectRules = v}); });
    case K::preferH3:
        return toggle<Dns>([](const Dns &d) { return d.preferH3(); },
                           [](const Dns &d, bool v) { return d.copyWith({.preferH3 = v}); });
    // The choices are listed by hand, so a new algorithm is not offered until it is added here.
    case K::cacheAlgorithm:
        return options<Dns, DnsCacheAlgorithm>(
            [](const Dns &d) { return d.cacheAlgorithm(); },
            [](const Dns &d, DnsCacheAlgorithm v) { return d.copyWith({.cacheAlgorithm = v}); },
            {DnsCacheAlgorithm::lru, DnsCacheAlgorithm::arc});
    case K::cacheMaxSize:
        return number<Dns>([](const Dns &d) { return d.cacheMaxSize(); },
                           [](const Dns &d, qint64 v) { return d.copyWith({.cacheMaxSize = v}); }, 0, 2147483647, 10);
    // The last argument supplies the choice labels; the other two option fields here go without
    // one.
    case K::enhancedMode:
        // The mode "hosts" is read, never offered.
        return options<Dns, DnsMode>([](const Dns &d) { return d.enhancedMode(); },
                                     [](const Dns &d, DnsMode v) { return d.copyWith({.enhancedMode = v}); },
                                     {DnsMode::normal, DnsMode::fakeIp, DnsMode::redirHost}, enhancedModeLabel);
    case K::fakeIpRange:
        return text<Dns>([](const Dns &d) { return d.fakeIpRange(); },
                         [](const Dns &d, const QString &v) { return d.copyWith({.fakeIpRange = v}); }, 64, V::Cidr);
    case K::fakeIpRange6:
        return text<Dns>([](const Dns &d) { return d.fakeIpRange6(); },
                         [](const Dns &d, const QString &v) { return d.copyWith({.fakeIpRange6 = v}); }, 64, V::Cidr);
    case K::fakeIpFilter:
        return list<Dns>([](const Dns &d) { return d.fakeIpFilter(); },
                         [](const Dns &d, SL v) { return d.copyWith({.fakeIpFilter = v}); }, 512);
    // As with the cache algorithm, only the modes listed here can be picked.
    case K::fakeIpFilterMode:
        return options<Dns, FakeIpFilterMode>(
            [](const Dns &d) { return d.fakeIpFilterMode(); },
            [](const Dns &d, FakeIpFilterMode v) { return d.copyWith({.fakeIpFilterMode = v}); },
            {FakeIpFilterMode::blacklist, FakeIpFilterMode::whitelist, FakeIpFilterMode::rule});
    case K::fakeIpDisableMapping:
        return toggle<Dns>([](const Dns &d) { return d.fakeIpDisableMapping(); },
                           [](const Dns &d, bool v) { return d.copyWith({.fakeIpDisableMapping = v}); });
    case K::fakeIpTtl:
        return number<Dns>([](const Dns &d) { return d.fakeIpTtl(); },
                           [](const Dns &d, qint64 v) { return d.copyWith({.fakeIpTtl = v}); }, 0, 2147483647, 10);
    case K::defaultNameserver:
        return list<Dns>([](const Dns &d) { return d.defaultNameserver(); },
                         [](const Dns &d, SL v) { return d.copyWith({.defaultNameserver = v}); }, 2048);
    // A policy maps names to servers, so it gets a map field and not the list used for the plain
    // server settings.
    case K::nameserverPolicy:
        return policyField(&Dns::nameserverPolicy,
                           [](const Dns &d, const DnsPolicy &v) { return d.copyWith({.nameserverPolicy = v}); });
    case K::nameserver:
        return list<Dns>([](const Dns &d) { return d.nameserver(); },
                         [](const Dns &d, SL v) { return d.copyWith({.nameserver = v}); }, 2048);
    case K::fallback:
        return list<Dns>([](const Dns &d) { return d.fallback(); },
                         [](const Dns &d, SL v) { return d.copyWith({.fallback = v}); }, 2048);
    case K::fallbackLazyQuery:
        return toggle<Dns>([](const Dns &d) { return d.fallbackLazyQuery(); },
                           [](const Dns &d, bool v) { return d.copyWith({.fallbackLazyQuery = v}); });
    case K::proxyServerNameserver:
        return list<Dns>([](const Dns &d) { return d.proxyServerNameserver(); },
                         [](const Dns &d, SL v) { return d.copyWith({.proxyServerNameserver = v}); }, 2048);
    // Differs from nameserverPolicy only in the field read and written; the conversion to and from
    // a map is shared.
    case K::proxyServerNameserverPolicy:
        return policyField(&Dns::proxyServerNameserverPolicy, [](const Dns &d, const DnsPolicy &v) {
            return d.copyWith({.proxyServerNameserverPolicy = v});
        });
    case K::directNameserver:
        return list<Dns>([](const Dns &d) { return d.directNameserver(); },
                         [](const Dns &d, SL v) { return d.copyWith({.directNameserver = v}); }, 2048);
    case K::directNameserverFollowPolicy:
        return toggle<Dns>([](const Dns &d) { return d.directNameserverFollowPolicy(); },
                           [](const Dns &d, bool v) { return d.copyWith({.directNameserverFollowPolicy = v}); });
    case K::fallbackFilterGeoip:
        return toggle<Dns>([](const Dns &d) { return d.fallbackFilter().geoip(); },
                           [](const Dns &d, bool v) {
                               // The filter is a value nested inside Dns, so it takes two copies:
                               // first the filter with geoip replaced, then the Dns holding that
                               // filter. Starting from d.fallbackFilter() keeps the other four
                               // filter settings; a fresh filter would reset them.
                               return d.copyWith({.fallbackFilter = d.fallbackFilter().copyWith({.geoip = v})});
                           });
    case K::fallbackFilterGeoipCode:
        return text<Dns>([](const Dns &d) { return d.fallbackFilter().geoipCode(); },
                         [](const Dns &d, const QString &v) {
                             // Same two-step copy as for geoip; the three list settings below
                             // follow it as well.
                             return d.copyWith({.fallbackFilter = d.fallbackFilter().copyWith({.geoipCode = v})});
                         },
                         16);
    case K::fallbackFilterGeosite:
        return list<Dns>([](const Dns &d) { return d.fallbackFilter().geosite(); },
                         [](const Dns &d, SL v) {
                             return d.copyWith({.fallbackFilter = d.fallbackFilter().copyWith({.geosite = v})});
                         },
                         128);
    // The only list here with a validator: its entries are networks, while the other lists take
    // text limited by length alone.
    case K::fallbackFilterIpcidr:
        return list<Dns>([](const Dns &d) { return d.fallbackFilter().ipcidr(); },
                         [](const Dns &d, SL v) {
                             return d.copyWith({.fallbackFilter = d.fallbackFilter().copyWith({.ipcidr = v})});
                         },
                         64, V::Cidr);
    case K::fallbackFilterDomain:
        return list<Dns>([](const Dns &d) { return d.fallbackFilter().domain(); },
                         [](const Dns &d, SL v) {
                             return d.copyWith({.fallbackFilter = d.fallbackFilter().copyWith({.domain = v})});
                         },
                         512);
    }
    // Reached only for a key without a case. The switch has no default, so a compiler that warns
    // about unhandled enumerators can point out a key that was forgotten.
    return {};
}

// Few keys have a description; the others give an empty text. Because of the default branch, no
// compiler warning tells that a new key lacks one.
QString dnsDescription(K key) {
    switch (key) {
    case K::enable:
        return sectionText("statusDesc");
    case K::listenRoutingMark:
        return sectionText("listenRoutingMarkDesc");
    case K::respectRules:
        return sectionText("respectRulesDesc");
    case K::fakeIpFilterMode:
        return sectionText("fakeipFilterModeDesc");
    case K::fakeIpDisableMapping:
        return sectionText("fakeipDisableMappingDesc");
    default:
        return QString();
    }
}

// What both pages share: everything but the target, the keys offered and
// the quick edit.
DnsOverrideSpec dnsSpecOver(OverrideTarget<K, Dns> target, QList<K> values) {
    DnsOverrideSpec spec;
    spec.target = std::move(target);
    spec.title = QStringLiteral("DNS");
    spec.values = std::move(values);
    // Looks the text up at each call, so a catalogue label follows the language in use at that
    // moment. Fixed labels are read as Latin-1, so they must keep to those characters.
    spec.label = [](K key) {
        const DnsKeyText &texts = textsOf(key);
        return texts.fixed ? QString::fromLatin1(texts.label) : sectionText(texts.label);
    };
    spec.description = dnsDescription;
    // The section also comes from the table row, so moving a key to another section means changing
    // only that row.
    spec.sectionOf = [](K key) { return sectionTitle(textsOf(key).section); };
    spec.fieldOf = dnsField;
    // A Dns built with no arguments, so the defaults follow the model and are not repeated here.
    spec.defaults = Dns();
    spec.illustration = QStringLiteral("dns");
    return spec;
}

} // namespace dns_section

// Turns a policy into the form a map field edits. An empty policy gives an empty map, and policyOf
// is the way back.
QVariantMap policyValue(const DnsPolicy &policy) {
    QVariantMap map;
    for (const QString &key : policy.keys())
        map.insert(key, policy.value(key));
    return map;
}

DnsPolicy policyOf(const QVariant &value) {
    DnsPolicy policy;
    // A value that isn't a map converts to an empty one, so the result is then an empty policy.
    // The map is walked in key order, whatever order the entries were typed in.
    const QVariantMap map = value.toMap();
    for (auto at = map.cbegin(); at != map.cend(); ++at)
        policy = policy.inserted(at.key(), at.value().toString());
    return policy;
}

// The application-wide page works on the patch config and offers just the keys in
// applicationDnsKeys.
DnsOverrideSpec appDnsOverrideSpec(PatchStore store) {
    auto target = patchTarget<DnsOverrideKey, Dns>(
        store,
        [](const PatchClashConfig &p) {
            // The model and its key set are taken from the same config, so they belong together.
            return OverrideRecord<DnsOverrideKey, Dns>{p.dnsOverrideKeys(), p.dns()};
        },
        [](const PatchClashConfig &p, const OverrideRecord<DnsOverrideKey, Dns> &r) {
            // Both halves change in one copy; storing them apart could leave a key marked as
            // overridden beside an old value.
            return p.copyWith({.dns = r.model, .dnsOverrideKeys = r.keys});
        },
        sectionText("dnsOverrideDesc"));
    return dns_section::dnsSpecOver(std::move(target), applicationDnsKeys().values());
}

// The profile page keeps its record in the profile's overrides and offers every key of the
// enumeration.
DnsOverrideSpec profileDnsOverrideSpec(ProfileOverridesStore store) {
    auto target = profileTarget<DnsOverrideKey, Dns>(
        store,
        [](const ProfileOverrides &o) {
            return OverrideRecord<DnsOverrideKey, Dns>{o.dnsOverrideKeys(), o.dns()};
        },
        [](const ProfileOverrides &o, const OverrideRecord<DnsOverrideKey, Dns> &r) {
            // As on the application page, the model and the keys are replaced together.
            return o.copyWith({.dns = r.model, .dnsOverrideKeys = r.keys});
        });
    DnsOverrideSpec spec = dns_section::dnsSpecOver(std::move(target), enumValues<DnsOverrideKey>());
    // Set only for this page; the application's spec keeps its default quick edit.
    spec.quickEdit = OverrideQuickEdit<DnsOverrideKey, Dns>{
        .overrideYaml = [](const Dns &d,
                           const DnsOverrideKeys &keys) { return QString::fromStdString(d.overrideYaml(keys)); },
        .applyOverrideYaml =
            [](const Dns &d, const QString &text) {
                // Qt converts to UTF-8 here, and the local keeps those bytes alive for the whole
                // call below.
                const std::string bytes = text.toStdString();
                DnsOverrideResult result = d.applyOverrideYaml(bytes);
                // The lambda isn't given the earlier key set, so the keys come from the applied
                // text and the Dns alone. They are returned with the new model as one record,
                // ready to be stored.
                return OverrideRecord<DnsOverrideKey, Dns>{result.keys, result.dns};
            },
        .schema = quillet::EditorSchema::dns};
    return spec;
}

} // namespace veltrin::settings_views
