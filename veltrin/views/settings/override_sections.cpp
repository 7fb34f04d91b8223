/*
 * Builds the descriptions of two sections of a profile's overrides, time sync and sniffing, as
 * specs filled with lambdas that a generic editor can call. A spec's target turns a profile's
 * overrides into a record, the switched-on keys beside the model, and turns an edited record back
 * into overrides. Between those two steps a key's field reads and changes the model, while the
 * quick edit does the same through YAML text. The free functions in the middle translate a sniffed
 * protocol's settings to and from the QVariant form that the sniffer spec's custom fields
 * exchange. Models are changed by copying, so an edit takes effect once its record goes back
 * through the target.
 */
#include "veltrin/views/settings/override_sections.h"

#include "veltrin/views/settings/override_makers.h"

namespace veltrin::settings_views {

using namespace makers;

NtpOverrideSpec ntpOverrideSpec(ProfileOverridesStore store) {
    using R = OverrideRecord<NtpOverrideKey, Ntp>;
    NtpOverrideSpec spec;
    // Keys and model are read together and written back in one copyWith. Writing one without the
    // other would leave a key switched on with an old value, or a new value whose key is off.
    spec.target = profileTarget<NtpOverrideKey, Ntp>(
        store,
        [](const ProfileOverrides &o) {
            return R{o.ntpOverrideKeys(), o.ntp()};
        },
        [](const ProfileOverrides &o, const R &r) { return o.copyWith({.ntp = r.model, .ntpOverrideKeys = r.keys}); });
    spec.title = QStringLiteral("NTP");
    spec.values = enumValues<NtpOverrideKey>();
    // The switch has no default on purpose to keep: a compiler that warns about unhandled
    // enumerators can then point at a newly added key. The empty string after it serves values
    // outside the enum.
    spec.label = [](NtpOverrideKey key) {
        switch (key) {
        case NtpOverrideKey::enable:
            return sectionText("status");
        case NtpOverrideKey::server:
            return sectionText("server");
        case NtpOverrideKey::port:
            return sectionText("port");
        case NtpOverrideKey::interval:
            return sectionText("ntpInterval");
        case NtpOverrideKey::dialerProxy:
            return sectionText("dialerProxy");
        case NtpOverrideKey::writeToSystem:
            return sectionText("writeToSystem");
        }
        return QString();
    };
    // Server, port and interval fall to the default and have an empty description.
    spec.description = [](NtpOverrideKey key) {
        switch (key) {
        case NtpOverrideKey::enable:
            return sectionText("ntpStatusDesc");
        case NtpOverrideKey::dialerProxy:
            return sectionText("dialerProxyDesc");
        case NtpOverrideKey::writeToSystem:
            return sectionText("writeToSystemDesc");
        default:
            return QString();
        }
    };
    // Pairs a getter with a setter for the key. The setter receives a const record and returns a
    // changed copy, so the caller has to keep the result.
    spec.fieldOf = [](NtpOverrideKey key) -> OverrideField<Ntp> {
        switch (key) {
        case NtpOverrideKey::enable:
            return toggle<Ntp>([](const Ntp &n) { return n.enable(); },
                               [](const Ntp &n, bool v) { return n.copyWith({.enable = v}); });
        case NtpOverrideKey::server:
            return text<Ntp>([](const Ntp &n) { return n.server(); },
                             [](const Ntp &n, const QString &v) { return n.copyWith({.server = v}); }, 512,
                             forms::Validators::Host);
        case NtpOverrideKey::port:
            // The last argument matches the digit count of the upper bound: 65535 has 5 digits,
            // and the interval's 2147483647, the largest signed 32-bit value, has 10. Change the
            // two together.
            return number<Ntp>([](const Ntp &n) { return n.port(); },
                               [](const Ntp &n, qint64 v) { return n.copyWith({.port = v}); }, 1, 65535, 5);
        case NtpOverrideKey::interval:
            return number<Ntp>([](const Ntp &n) { return n.interval(); },
                               [](const Ntp &n, qint64 v) { return n.copyWith({.interval = v}); }, 1, 2147483647, 10);
        case NtpOverrideKey::dialerProxy:
            return text<Ntp>([](const Ntp &n) { return n.dialerProxy(); },
                             [](const Ntp &n, const QString &v) { return n.copyWith({.dialerProxy = v}); }, 64);
        case NtpOverrideKey::writeToSystem:
            return toggle<Ntp>([](const Ntp &n) { return n.writeToSystem(); },
                               [](const Ntp &n, bool v) { return n.copyWith({.writeToSystem = v}); });
        }
        return {};
    };
    spec.defaults = Ntp();
    spec.illustration = QStringLiteral("ntp");
    spec.quickEdit = OverrideQuickEdit<NtpOverrideKey, Ntp>{
        .overrideYaml = [](const Ntp &n,
                           const NtpOverrideKeys &keys) { return QString::fromStdString(n.overrideYaml(keys)); },
        .applyOverrideYaml =
            [](const Ntp &n, const QString &text) {
                // Qt converts to UTF-8 here and fromStdString reads UTF-8 back, so non-ASCII text
                // survives the round trip. The result brings its own key set, which replaces the
                // record's keys along with the values. Nothing is caught here, so an exception
                // from parsing would reach the caller.
                const std::string bytes = text.toStdString();
                NtpOverrideResult result = n.applyOverrideYaml(bytes);
                return R{result.keys, result.ntp};
            },
        .schema = quillet::EditorSchema::ntp};
    return spec;
}

// Keeps the three states of overrideDest apart: true, false, and an invalid QVariant when the
// protocol sets none. Ports 80 and 443 with no destination choice become a two-item list beside a
// null.
QVariantMap sniffValue(const SnifferConfig &config) {
    return {{QStringLiteral("ports"), config.ports()},
            {QStringLiteral("overrideDest"), config.overrideDest() ? QVariant(*config.overrideDest()) : QVariant()}};
}

// The inverse of sniffValue. It starts from a fresh SnifferConfig, so nothing of the protocol's
// earlier settings carries over. A value that isn't a map, or lacks an entry, yields empty ports
// and an unset destination.
SnifferConfig sniffConfigOf(const QVariant &value) {
    const QVariantMap map = value.toMap();
    const QVariant dest = map.value(QStringLiteral("overrideDest"));
    // The null test has to come before toBool, which gives false for a null QVariant and would
    // turn an unset choice into an explicit false.
    return SnifferConfig().copyWith({.ports = map.value(QStringLiteral("ports")).toStringList(),
                                     .overrideDest = dest.isNull() ? std::optional<bool>() : dest.toBool()});
}

// An empty list reads as the default text, not as a count of zero; three ports give the count text
// with 3.
QString sniffPortsText(const QStringList &ports) {
    return ports.isEmpty() ? sectionText("defaultText") : sectionText("itemsCount", {int(ports.size())});
}

// The leading null QVariant is the unset choice, the same null that sniffConfigOf turns into an
// empty optional.
QVariantList sniffDestinationChoices() { return {QVariant(), true, false}; }

QString sniffDestinationLabel(const QVariant &choice) {
    // Null is tested first, since toBool would otherwise label the unset choice as disabled.
    if (choice.isNull())
        return sectionText("defaultText");
    return choice.toBool() ? sectionText("enabled") : sectionText("disabled");
}

SnifferOverrideSpec snifferOverrideSpec(ProfileOverridesStore store) {
    using R = OverrideRecord<SnifferOverrideKey, Sniffer>;
    using K = SnifferOverrideKey;
    SnifferOverrideSpec spec;
    spec.target = profileTarget<K, Sniffer>(
        store,
        [](const ProfileOverrides &o) {
            return R{o.snifferOverrideKeys(), o.sniffer()};
        },
        [](const ProfileOverrides &o, const R &r) {
            return o.copyWith({.sniffer = r.model, .snifferOverrideKeys = r.keys});
        });
    spec.title = sectionText("sniffer");
    spec.values = enumValues<K>();
    spec.label = [](K key) {
        switch (key) {
        case K::enable:
            return sectionText("status");
        case K::overrideDest:
            return sectionText("overrideDestination");
        case K::forceDnsMapping:
            return sectionText("forceDnsMapping");
        case K::parsePureIp:
            return sectionText("parsePureIp");
        case K::forceDomain:
            return sectionText("forceDomain");
        case K::skipDomain:
            return sectionText("skipDomain");
        case K::skipSrcAddress:
            return sectionText("skipSrcAddress");
        case K::skipDstAddress:
            return sectionText("skipDstAddress");
        // Protocols are labelled with their key's own field text instead of a sectionText entry.
        // This calls the free function fieldOf, not the spec member of that name assigned below.
        case K::sniffHttp:
        case K::sniffTls:
        case K::sniffQuic:
            return fieldOf(key);
        }
        return QString();
    };
    spec.description = [](K key) {
        switch (key) {
        case K::enable:
            return sectionText("snifferStatusDesc");
        case K::overrideDest:
            return sectionText("overrideDestinationDesc");
        case K::forceDnsMapping:
            return sectionText("forceDnsMappingDesc");
        case K::parsePureIp:
            return sectionText("parsePureIpDesc");
        case K::forceDomain:
            return sectionText("forceDomainDesc");
        case K::skipDomain:
            return sectionText("skipDomainDesc");
        default:
            return QString();
        }
    };
    // Keys that have a parent are grouped under the protocols heading, the rest under options.
    spec.sectionOf = [](K key) { return parentOf(key) ? sectionText("sniffProtocols") : sectionText("options"); };
    spec.fieldOf = [](K key) -> OverrideField<Sniffer> {
        switch (key) {
        case K::enable:
            return toggle<Sniffer>([](const Sniffer &s) { return s.enable(); },
                                   [](const Sniffer &s, bool v) { return s.copyWith({.enable = v}); });
        case K::overrideDest:
            return toggle<Sniffer>([](const Sniffer &s) { return s.overrideDest(); },
                                   [](const Sniffer &s, bool v) { return s.copyWith({.overrideDest = v}); });
        case K::forceDnsMapping:
            return toggle<Sniffer>([](const Sniffer &s) { return s.forceDnsMapping(); },
                                   [](const Sniffer &s, bool v) { return s.copyWith({.forceDnsMapping = v}); });
        case K::parsePureIp:
            return toggle<Sniffer>([](const Sniffer &s) { return s.parsePureIp(); },
                                   [](const Sniffer &s, bool v) { return s.copyWith({.parsePureIp = v}); });
        case K::forceDomain:
            return list<Sniffer>([](const Sniffer &s) { return s.forceDomain(); },
                                 [](const Sniffer &s, const QStringList &v) { return s.copyWith({.forceDomain = v}); },
                                 512);
        case K::skipDomain:
            return list<Sniffer>([](const Sniffer &s) { return s.skipDomain(); },
                                 [](const Sniffer &s, const QStringList &v) { return s.copyWith({.skipDomain = v}); },
                                 512);
        case K::skipSrcAddress:
            // Both address lists pass an IpMatcher check and a limit of 64, whereas the domain
            // lists above pass 512 and no check of their own.
            return list<Sniffer>(
                [](const Sniffer &s) { return s.skipSrcAddress(); },
                [](const Sniffer &s, const QStringList &v) { return s.copyWith({.skipSrcAddress = v}); }, 64,
                forms::Validators::IpMatcher);
        case K::skipDstAddress:
            return list<Sniffer>(
                [](const Sniffer &s) { return s.skipDstAddress(); },
                [](const Sniffer &s, const QStringList &v) { return s.copyWith({.skipDstAddress = v}); }, 64,
                forms::Validators::IpMatcher);
        case K::sniffHttp:
        case K::sniffTls:
        case K::sniffQuic: {
            // The protocol's whole settings: its rows work on the record
            // itself, so emptying the ports leaves the key on.
            OverrideField<Sniffer> field;
            field.kind = OverrideFieldKind::Custom;
            // The key is captured by value because the lambdas outlive this call; one body thus
            // serves all three protocols.
            field.read = [key](const Sniffer &s) { return QVariant(sniffValue(s.sniffOf(key))); };
            // Replaces the protocol's whole config, so a write must carry both entries. Writing a
            // map with just ports 443 would also unset a destination choice of true.
            field.write = [key](const Sniffer &s, const QVariant &v) { return s.withSniff(key, sniffConfigOf(v)); };
            // Takes this protocol's config from the defaults and leaves the other protocols and
            // options in the record as they are.
            field.resetWith = [key](const Sniffer &s, const Sniffer &defaults) {
                return s.withSniff(key, defaults.sniffOf(key));
            };
            return field;
        }
        }
        return {};
    };
    spec.defaults = Sniffer();
    spec.illustration = QStringLiteral("sniffer");
    spec.quickEdit = OverrideQuickEdit<K, Sniffer>{
        .overrideYaml = [](const Sniffer &s,
                           const SnifferOverrideKeys &keys) { return QString::fromStdString(s.overrideYaml(keys)); },
        .applyOverrideYaml =
            [](const Sniffer &s, const QString &text) {
                const std::string bytes = text.toStdString();
                // As with the time section, the parsed result supplies both the keys and the
                // model, so the text decides which keys are on as well as their values.
                SnifferOverrideResult result = s.applyOverrideYaml(bytes);
                return R{result.keys, result.sniffer};
            },
        .schema = quillet::EditorSchema::sniffer};
    return spec;
}

} // namespace veltrin::settings_views
