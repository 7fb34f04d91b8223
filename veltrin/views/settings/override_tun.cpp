/*
 * Describes how the TUN settings are overridden, once for a single profile and once for the user's
 * settings patch. Both public functions wrap their store in a target that reads and writes a
 * record of overridden keys plus a ProfileTun, and tunSpecOver then joins that target to one
 * shared table. In the table a key leads to its editor field, its label and its description. Edits
 * work on copies: a setter takes the current ProfileTun and returns a new one, which the target
 * puts back into its store together with the keys.
 */
#include "veltrin/views/settings/override_makers.h"

namespace veltrin::settings_views {

using namespace makers;

// (Named: the sections' sources are compiled together.)
namespace tun_section {

using K = TunOverrideKey;
using R = OverrideRecord<K, ProfileTun>;
using SL = const QStringList &;

// A list of numbers edited as decimal texts (the user and port keys).
template <typename Get, typename Set> OverrideField<ProfileTun> numbers(Get get, Set set, qint64 max) {
    // The getter and setter passed in work on qint64 lists, while the editor works on texts, so
    // this converts in both directions. The ceiling `max` ends up as a text length, its count of
    // digits: 65535 gives 5 and 4294967295 gives 10.
    return list<ProfileTun>(
        [get](const ProfileTun &t) {
            // The order of the numbers is kept, so a position in the edited list is the same
            // position in the stored one.
            QStringList texts;
            for (qint64 n : get(t))
                texts.append(QString::number(n));
            return texts;
        },
        [set](const ProfileTun &t, SL texts) {
            // 64-bit values are needed here because the user keys go up to 4294967295, which a
            // signed 32-bit integer cannot hold.
            QList<qint64> values;
            for (const QString &text : texts)
                values.append(text.trimmed().toLongLong());
            return set(t, values);
        },
        int(QString::number(max).size()));
}

// Pairs a getter with a setter that goes through copyWith naming one member, so an edit of one key
// leaves the other members of the ProfileTun as they were. The helper chosen (number, options,
// toggle, list or numbers) has to match the member's type.
OverrideField<ProfileTun> tunField(K key) {
    using V = forms::Validators;
    using N = const QList<qint64> &;
    switch (key) {
    case K::mtu:
        return number<ProfileTun>([](const ProfileTun &t) { return t.mtu(); },
                                  [](const ProfileTun &t, qint64 v) { return t.copyWith({.mtu = v}); }, 1280, 65535,
                                  10);
    case K::congestionController:
        // The choices are the stored texts themselves, so changing one of these strings changes
        // what is written, not just what is displayed.
        return options<ProfileTun, QString>(
            [](const ProfileTun &t) { return t.congestionController(); },
            [](const ProfileTun &t, const QString &v) { return t.copyWith({.congestionController = v}); },
            {QStringLiteral("cubic"), QStringLiteral("reno"), QStringLiteral("bbr"), QStringLiteral("bbr3")});
    case K::strictRoute:
        return toggle<ProfileTun>([](const ProfileTun &t) { return t.strictRoute(); },
                                  [](const ProfileTun &t, bool v) { return t.copyWith({.strictRoute = v}); });
    case K::routeAddress:
        // Both route lists take the Cidr validator and a length of 64; the DNS hijack and
        // interface lists below pass no validator.
        return list<ProfileTun>([](const ProfileTun &t) { return t.routeAddress(); },
                                [](const ProfileTun &t, SL v) { return t.copyWith({.routeAddress = v}); }, 64, V::Cidr);
    case K::routeExcludeAddress:
        return list<ProfileTun>([](const ProfileTun &t) { return t.routeExcludeAddress(); },
                                [](const ProfileTun &t, SL v) { return t.copyWith({.routeExcludeAddress = v}); }, 64,
                                V::Cidr);
    case K::dnsHijack:
        return list<ProfileTun>([](const ProfileTun &t) { return t.dnsHijack(); },
                                [](const ProfileTun &t, SL v) { return t.copyWith({.dnsHijack = v}); }, 255);
    case K::udpTimeout:
        // The upper bound 2147483647 is the largest signed 32-bit integer, and its ten digits
        // agree with the last argument.
        return number<ProfileTun>([](const ProfileTun &t) { return t.udpTimeout(); },
                                  [](const ProfileTun &t, qint64 v) { return t.copyWith({.udpTimeout = v}); }, 1,
                                  2147483647, 10);
    case K::disableIcmpForwarding:
        return toggle<ProfileTun>([](const ProfileTun &t) { return t.disableIcmpForwarding(); },
                                  [](const ProfileTun &t, bool v) { return t.copyWith({.disableIcmpForwarding = v}); });
    case K::gso:
        return toggle<ProfileTun>([](const ProfileTun &t) { return t.gso(); },
                                  [](const ProfileTun &t, bool v) { return t.copyWith({.gso = v}); });
    case K::includeInterface:
        return list<ProfileTun>([](const ProfileTun &t) { return t.includeInterface(); },
                                [](const ProfileTun &t, SL v) { return t.copyWith({.includeInterface = v}); }, 64);
    case K::excludeInterface:
        return list<ProfileTun>([](const ProfileTun &t) { return t.excludeInterface(); },
                                [](const ProfileTun &t, SL v) { return t.copyWith({.excludeInterface = v}); }, 64);
    case K::includeUid:
        // The four user and port keys go through numbers(), which adds the text conversion; their
        // setters therefore receive a QList<qint64> and not the texts.
        return numbers([](const ProfileTun &t) { return t.includeUid(); },
                       [](const ProfileTun &t, N v) { return t.copyWith({.includeUid = v}); }, 4294967295LL);
    case K::excludeUid:
        return numbers([](const ProfileTun &t) { return t.excludeUid(); },
                       [](const ProfileTun &t, N v) { return t.copyWith({.excludeUid = v}); }, 4294967295LL);
    case K::excludeSrcPort:
        return numbers([](const ProfileTun &t) { return t.excludeSrcPort(); },
                       [](const ProfileTun &t, N v) { return t.copyWith({.excludeSrcPort = v}); }, 65535);
    case K::excludeDstPort:
        return numbers([](const ProfileTun &t) { return t.excludeDstPort(); },
                       [](const ProfileTun &t, N v) { return t.copyWith({.excludeDstPort = v}); }, 65535);
    }
    // Reached only by a value that matches no case above; the caller then gets an empty field.
    return {};
}

// MTU and GSO are fixed texts. The other names are text keys for sectionText, and a text key need
// not equal the enum name: dnsHijack uses "dnsHijacking".
QString tunLabel(K key) {
    switch (key) {
    case K::mtu:
        return QStringLiteral("MTU");
    case K::congestionController:
        return sectionText("congestionController");
    case K::strictRoute:
        return sectionText("strictRoute");
    case K::routeAddress:
        return sectionText("routeAddress");
    case K::routeExcludeAddress:
        return sectionText("routeExcludeAddress");
    case K::dnsHijack:
        return sectionText("dnsHijacking");
    case K::udpTimeout:
        return sectionText("udpTimeout");
    case K::disableIcmpForwarding:
        return sectionText("disableIcmpForwarding");
    case K::gso:
        return QStringLiteral("GSO");
    case K::includeInterface:
        return sectionText("includeInterface");
    case K::excludeInterface:
        return sectionText("excludeInterface");
    case K::includeUid:
        return sectionText("includeUid");
    case K::excludeUid:
        return sectionText("excludeUid");
    case K::excludeSrcPort:
        return sectionText("excludeSrcPort");
    case K::excludeDstPort:
        return sectionText("excludeDstPort");
    }
    return QString();
}

// An empty string stands for no description. The default branch gives it to mtu, routeAddress,
// routeExcludeAddress and gso, and would give it to a new key as well until a case is added.
QString tunDescription(K key) {
    switch (key) {
    case K::congestionController:
        return sectionText("congestionControllerDesc");
    case K::strictRoute:
        return sectionText("strictRouteDesc");
    case K::dnsHijack:
        return sectionText("dnsHijackDesc");
    case K::udpTimeout:
        return sectionText("udpTimeoutDesc");
    case K::disableIcmpForwarding:
        return sectionText("disableIcmpForwardingDesc");
    case K::includeInterface:
        return sectionText("includeInterfaceDesc");
    case K::excludeInterface:
        return sectionText("excludeInterfaceDesc");
    case K::includeUid:
        return sectionText("includeUidDesc");
    case K::excludeUid:
        return sectionText("excludeUidDesc");
    case K::excludeSrcPort:
        return sectionText("excludeSrcPortDesc");
    case K::excludeDstPort:
        return sectionText("excludeDstPortDesc");
    default:
        return QString();
    }
}

// The keys the core reads on every platform; the others stay stored and
// reach the configuration, but are neither offered nor shown.
QList<K> offeredTunKeys() {
    // Works by exclusion and keeps the order of enumValues: of the fifteen keys tunField handles,
    // seven are named here and eight remain. A key added to the enum is therefore offered unless
    // it is put on this list.
    QList<K> keys;
    for (K key : enumValues<K>())
        if (key == K::strictRoute || !QList<K>{K::gso, K::includeInterface, K::excludeInterface, K::includeUid,
                                               K::excludeUid, K::excludeSrcPort, K::excludeDstPort}
                                          .contains(key))
            keys.append(key);
    return keys;
}

// Shared by the global and the profile override, which differ only in the target they pass, so a
// change here reaches both.
TunOverrideSpec tunSpecOver(OverrideTarget<K, ProfileTun> target) {
    TunOverrideSpec spec;
    spec.target = std::move(target);
    spec.title = sectionText("tun");
    // Narrows what is offered, while the label, description and field functions below still answer
    // for the keys left out.
    spec.values = offeredTunKeys();
    spec.label = tunLabel;
    spec.description = tunDescription;
    spec.fieldOf = tunField;
    // A default-constructed ProfileTun, so the defaults follow that type and are not repeated
    // here.
    spec.defaults = ProfileTun();
    spec.illustration = QStringLiteral("tun");
    return spec;
}

} // namespace tun_section

TunOverrideSpec appTunOverrideSpec(PatchStore store) {
    // The patch holds the overridden keys and the model as two members. The reader joins them into
    // one record and the writer puts both back in a single copyWith, so they change together. The
    // designated initialisers have to follow the declaration order of the members they name.
    return tun_section::tunSpecOver(patchTarget<TunOverrideKey, ProfileTun>(
        store,
        [](const PatchClashConfig &p) {
            return OverrideRecord<TunOverrideKey, ProfileTun>{p.tunOverrideKeys(), p.tunOverride()};
        },
        [](const PatchClashConfig &p, const OverrideRecord<TunOverrideKey, ProfileTun> &r) {
            return p.copyWith({.tunOverride = r.model, .tunOverrideKeys = r.keys});
        },
        sectionText("tunOverrideDesc")));
}

TunOverrideSpec profileTunOverrideSpec(ProfileOverridesStore store) {
    // The same pairing over a profile's overrides, where the model is the member `tun` and not
    // `tunOverride`. The keys have to be written with the model, or an edited value and the list
    // saying what is overridden would part ways.
    return tun_section::tunSpecOver(profileTarget<TunOverrideKey, ProfileTun>(
        store,
        [](const ProfileOverrides &o) {
            return OverrideRecord<TunOverrideKey, ProfileTun>{o.tunOverrideKeys(), o.tun()};
        },
        [](const ProfileOverrides &o, const OverrideRecord<TunOverrideKey, ProfileTun> &r) {
            return o.copyWith({.tun = r.model, .tunOverrideKeys = r.keys});
        },
        sectionText("profileTunSettingsDesc")));
}

} // namespace veltrin::settings_views
