/*
 * Finds and rewrites the names by which profile settings refer to rule sets, proxies and proxy
 * providers. Readers list the names in use, while the rename functions return changed copies and
 * leave their input untouched. Both sides share the same patterns and range helpers, so a change
 * to how a reference is recognised affects what is reported as well as what is renamed. DNS
 * servers need the most care: a new name that cannot be written into a server's fragment is not
 * applied there, and unrenamableDnsServers reports the servers concerned.
 */
#include "veltrin/profiles/references.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/text_form.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <array>

namespace veltrin {

VELTRIN_RECORD_IMPL(ProfilePicks, VELTRIN_PROFILE_PICKS_FIELDS)

namespace {

// ------------------------------------------------------------ patterns
//
// The references inside rule texts follow the core's own reading: the
// keyword matches in any ASCII letter case (no other letter stands in for
// one) and blanks are the ECMAScript white space. `$` would also match
// before a final line break, so the end of text is `\z`.

#define VELTRIN_JS_SPACE                                                                                               \
    "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"
// Letter classes stand in for the case-insensitive option, under which Unicode matching would also
// accept U+017F (long s) for "s".
#define VELTRIN_RULE_SET_WORD "[Rr][Uu][Ll][Ee]-[Ss][Ee][Tt]"

// "(RULE-SET,name" inside a logic rule's content: group 1 the opening,
// group 2 the name, group 3 the "," or ")" that follows.
const QRegularExpression &nestedRuleSet() {
    // The name is matched lazily and the blanks after it fall into group 3, so "(RULE-SET, ads )"
    // splits into "(RULE-SET, ", "ads" and " )". Putting the groups back together around a new
    // name therefore keeps the spacing.
    thread_local const QRegularExpression re(
        QStringLiteral("(\\(" VELTRIN_JS_SPACE "*" VELTRIN_RULE_SET_WORD VELTRIN_JS_SPACE "*," VELTRIN_JS_SPACE "*)"
                       "([^,()]+?)"
                       "(" VELTRIN_JS_SPACE "*[,)])"));
    return re;
}

// "RULE-SET,name" at the start of a fake-IP filter entry written as a rule.
const QRegularExpression &leadingRuleSet() {
    // Unlike in the nested pattern, the name may hold parentheses, because here only a comma or
    // the end of the text closes it. "rule-set,ads,real-ip" splits into "rule-set,", "ads" and
    // ",".
    thread_local const QRegularExpression re(
        QStringLiteral("^(" VELTRIN_JS_SPACE "*" VELTRIN_RULE_SET_WORD VELTRIN_JS_SPACE "*," VELTRIN_JS_SPACE "*)"
                       "([^,]+?)"
                       "(" VELTRIN_JS_SPACE "*(?:,|\\z))"));
    return re;
}

#undef VELTRIN_JS_SPACE
#undef VELTRIN_RULE_SET_WORD

// One lookup per name, with no following of chains: under a->b and b->c, "a" becomes "b" and not
// "c". Two names can therefore be swapped in a single map. A name the map does not hold stays as
// it is.
QString renamed(const RenameMap &renames, const QString &name) {
    const QString *to = renames.find(name);
    return to ? *to : name;
}

// Group 1, the new name of group 2, group 3, for the matches `limit`
// allows (all when negative).
QString replaceRuleSetMatches(const QString &text, const QRegularExpression &re, const RenameMap &renames,
                              int limit = -1) {
    QString out;
    qsizetype last = 0;
    int count = 0;
    // Matches are taken from the original text and the result is built apart from it, so a name
    // just written in is not matched again.
    auto it = re.globalMatch(text);
    while (it.hasNext() && (limit < 0 || count < limit)) {
        const QRegularExpressionMatch m = it.next();
        // `last` is the end of the previous match; the text between two matches is copied
        // unchanged.
        out += QStringView(text).mid(last, m.capturedStart(0) - last);
        out += m.captured(1);
        out += renamed(renames, m.captured(2));
        out += m.captured(3);
        last = m.capturedEnd(0);
        ++count;
    }
    if (count == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

// ------------------------------------------------- "rule-set:" references

constexpr QStringView kRuleSetPrefix = u"rule-set:";

struct Range {
    qsizetype start;
    qsizetype end;
};

// The names of a "rule-set:a,b" reference. A DNS policy key reads up to
// the end when no comma follows the prefix ("rule-set:a:b" is the one name
// "a:b"); otherwise the names end at the first ":".
std::optional<Range> ruleSetRange(const QString &text, bool policyKey) {
    // Both ends are offsets into `text`, with `end` exclusive. The prefix is 9 characters long, so
    // "rule-set:a,b:c" gives 9 to 12, the part "a,b". As a policy key, "rule-set:a:b" has no comma
    // and gives 9 to 12 as well, here the single name "a:b".
    const qsizetype n = kRuleSetPrefix.size();
    if (text.size() < n)
        return std::nullopt;
    for (qsizetype i = 0; i < n; ++i) {
        // Only the text is lowered, so kRuleSetPrefix itself has to stay in lower case.
        if (text[i].toLower() != kRuleSetPrefix[i])
            return std::nullopt;
    }
    if (policyKey && text.indexOf(u',', n) < 0)
        return Range{n, text.size()};
    const qsizetype colon = text.indexOf(u':', n);
    return Range{n, colon < 0 ? text.size() : colon};
}

QStringList ruleSetsIn(const QString &text, bool policyKey = false) {
    const auto range = ruleSetRange(text, policyKey);
    if (!range)
        return {};
    // The pieces are neither trimmed nor filtered, so "rule-set:a, b" names "a" and " b" with its
    // blank. renamedRuleSetsIn splits the same way, so a name reported here is one it can find.
    return text.mid(range->start, range->end - range->start).split(u',');
}

QString renamedRuleSetsIn(const QString &text, const RenameMap &renames, bool policyKey = false) {
    const auto range = ruleSetRange(text, policyKey);
    if (!range)
        return text;
    QStringList names = text.mid(range->start, range->end - range->start).split(u',');
    for (QString &name : names)
        name = renamed(renames, name);
    // The prefix keeps the letter case it was written in, and whatever follows the names is
    // carried over: with a->x, "Rule-Set:a,b:c" becomes "Rule-Set:x,b:c".
    return text.left(range->start) + names.join(u',') + text.mid(range->end);
}

QString renamedRuleText(const QString &text, const RenameMap &renames) {
    // The inner call handles an entry that is itself a RULE-SET rule, and its limit of 1 stops
    // after that one match. The outer call handles those in the parentheses of a logic rule, such
    // as "AND,((RULE-SET,ads),(NETWORK,udp)),real-ip", where there may be several.
    return replaceRuleSetMatches(replaceRuleSetMatches(text, leadingRuleSet(), renames, 1), nestedRuleSet(), renames);
}

// --------------------------------------------------- the lists of names

// A key of an override section and the member of the section it overrides.
template <typename Key, typename Section, typename Value> struct OverriddenMember {
    // Pairs the key that says whether a setting is overridden with the getter that reads it, so
    // the functions below can loop over a table instead of repeating the same test for each
    // setting.
    Key key;
    const Value &(Section::*value)() const;
};

constexpr std::array<OverriddenMember<DnsOverrideKey, Dns, DnsPolicy>, 2> kPolicies{{
    {DnsOverrideKey::nameserverPolicy, &Dns::nameserverPolicy},
    {DnsOverrideKey::proxyServerNameserverPolicy, &Dns::proxyServerNameserverPolicy},
}};

// The order here decides the order in which dnsProxies lists its names. renamedProxies names these
// lists one by one, so a list added here has to be added there too, or it would be reported but
// not renamed.
constexpr std::array<OverriddenMember<DnsOverrideKey, Dns, QStringList>, 5> kServerLists{{
    {DnsOverrideKey::defaultNameserver, &Dns::defaultNameserver},
    {DnsOverrideKey::nameserver, &Dns::nameserver},
    {DnsOverrideKey::fallback, &Dns::fallback},
    {DnsOverrideKey::proxyServerNameserver, &Dns::proxyServerNameserver},
    {DnsOverrideKey::directNameserver, &Dns::directNameserver},
}};

constexpr std::array<OverriddenMember<SnifferOverrideKey, Sniffer, QStringList>, 4> kSnifferMatchers{{
    {SnifferOverrideKey::forceDomain, &Sniffer::forceDomain},
    {SnifferOverrideKey::skipDomain, &Sniffer::skipDomain},
    {SnifferOverrideKey::skipSrcAddress, &Sniffer::skipSrcAddress},
    {SnifferOverrideKey::skipDstAddress, &Sniffer::skipDstAddress},
}};

// ------------------------------------------------------------ DNS servers

// Percent-decoding as a URI component ("+" stays); the text itself when an
// escape is malformed or the bytes are not UTF-8.
QString decodedOrSelf(const QString &text) {
    if (!text.contains(u'%'))
        return text;
    const QByteArray raw = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // Both digits must lie inside the text, so a "%" or "%2" at the very end counts as
        // malformed. The whole text is then returned as it was, with no part of it decoded.
        const int hi = i + 2 < raw.size() ? hexDigitValue(uchar(raw[i + 1])) : -1;
        const int lo = i + 2 < raw.size() ? hexDigitValue(uchar(raw[i + 2])) : -1;
        if (hi < 0 || lo < 0)
            return text;
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    // Without this flag the decoder would drop a leading byte order mark, and the decoded name
    // would no longer equal the one it refers to.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    // Decoding happens when the decoder's result is converted to a QString, so hasError() tells
    // something only after this line.
    QString out = decoder(bytes);
    if (decoder.hasError())
        return text;
    return out;
}

// The host part of a "ts://", "tailscale://", "et://" or "easytier://"
// server, which names a proxy: up to the first "/" or "?" (maybe empty).
std::optional<Range> proxyHostRange(const QString &base) {
    const qsizetype s = base.indexOf(QStringLiteral("://"));
    // Covers both a missing "://" and one with no scheme before it.
    if (s <= 0)
        return std::nullopt;
    const QString scheme = base.left(s).toLower();
    if (scheme != u"ts" && scheme != u"tailscale" && scheme != u"et" && scheme != u"easytier")
        return std::nullopt;
    static const QRegularExpression hostEnd(QStringLiteral("[/?]"));
    const qsizetype end = base.indexOf(hostEnd, s + 3);
    return Range{s + 3, end < 0 ? base.size() : end};
}

QString encodeChars(const QString &name, QStringView chars) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // In "%%1" the first "%" stays and "%1" is replaced by two hex digits, so "," becomes
        // "%2C". The name is read once from left to right, so the "%" of a new escape is not
        // encoded again. The callers pass ASCII characters, for which two digits are enough.
        if (chars.contains(c))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
        else
            out += c;
    }
    return out;
}

// A name written into a fragment: "%" first, then the separators of policy
// values (blank, ",", ";").
QString fragmentName(const QString &name) { return encodeChars(name, u"% ,;"); }

// A name written into a host part: as in a fragment, and the characters
// that would end the host part or start the fragment.
QString hostName(const QString &name) { return encodeChars(name, u"% ,;/?#"); }

QString renameServer(const QString &server, const RenameMap &renames, QStringList *refused = nullptr) {
    // The first "#" splits the server: the part before it may name a proxy as its host, the part
    // after it may name one as a fragment piece. The two are renamed independently.
    const qsizetype hash = server.indexOf(u'#');
    QString base = hash < 0 ? server : server.left(hash);
    if (const auto range = proxyHostRange(base)) {
        const QString *to = renames.find(decodedOrSelf(base.mid(range->start, range->end - range->start)));
        if (to)
            base = base.left(range->start) + hostName(*to) + base.mid(range->end);
    }
    if (hash < 0)
        return base;
    const QString fragment = server.mid(hash + 1);
    // The fragment is decoded as a whole before it is split, so an escaped "%26" separates pieces
    // just like a plain "&". That is why fitsDnsFragment has to turn some names down: escaping
    // them would not help.
    QStringList pieces = decodedOrSelf(fragment).split(u'&');
    bool changed = false;
    bool wasRefused = false;
    for (QString &piece : pieces) {
        // A piece with "=" is an option such as "h3=true" and not a proxy name.
        if (piece.contains(u'='))
            continue;
        const QString *to = renames.find(piece);
        if (!to)
            continue;
        // The old name stays in place, and the other pieces of the fragment are still renamed.
        if (!fitsDnsFragment(*to)) {
            wasRefused = true;
            continue;
        }
        piece = *to;
        changed = true;
    }
    // Added once per server, however many of its pieces were turned down.
    if (wasRefused && refused)
        refused->append(server);
    // With no piece renamed, the fragment goes back exactly as written, with its own escapes.
    if (!changed)
        return base + u'#' + fragment;
    // The pieces were decoded above, so all of them are encoded again, the options included; "="
    // is not among the encoded characters and survives. With HK->"A B", "x#HK&h3=true" becomes
    // "x#A%20B&h3=true".
    for (QString &piece : pieces)
        piece = fragmentName(piece);
    return base + u'#' + pieces.join(u'&');
}

QStringList policyServers(const QString &value) {
    // The split yields either a list or something else; in the latter case the value counts as one
    // server.
    auto split = splitByMultipleSeparators(value);
    if (auto *list = std::get_if<QStringList>(&split))
        return *list;
    return {value};
}

QString renamedPolicyServers(const QString &value, const RenameMap &renames, QStringList *refused = nullptr) {
    QStringList servers = policyServers(value);
    bool changed = false;
    for (QString &server : servers) {
        QString next = renameServer(server, renames, refused);
        if (next != server) {
            server = std::move(next);
            changed = true;
        }
    }
    // A value in which no server changed is returned as written, so its own separators survive. A
    // changed one is joined with ", ", which fits because fragmentName and hostName escape blanks
    // and commas inside the names.
    return changed ? servers.join(QStringLiteral(", ")) : value;
}

QStringList renamedServerList(const QStringList &servers, const RenameMap &renames, QStringList *refused = nullptr) {
    QStringList out;
    out.reserve(servers.size());
    for (const QString &server : servers)
        out.append(renameServer(server, renames, refused));
    return out;
}

DnsPolicy renamedPolicyValues(const DnsPolicy &policy, const RenameMap &renames, QStringList *refused = nullptr) {
    DnsPolicy out;
    // The keys are left alone here; they hold domains or rule sets, and renamedRuleSets takes care
    // of the latter.
    for (const auto &[key, value] : policy)
        out.set(key, renamedPolicyServers(value, renames, refused));
    return out;
}

} // namespace

// ================================================================ readers

OrderedSet<QString> ruleSets(const ProfileOverrides &overrides) {
    const DnsOverrideKeys &dnsKeys = overrides.dnsOverrideKeys();
    const Dns &dns = overrides.dns();
    // The mode counts only when it is overridden itself. Otherwise the filter entries are read as
    // plain texts with a "rule-set:" prefix and not as rules.
    const bool ruleMode =
        dnsKeys.contains(DnsOverrideKey::fakeIpFilterMode) && dns.fakeIpFilterMode() == FakeIpFilterMode::rule;
    QStringList names;
    for (const auto &policy : kPolicies) {
        if (!dnsKeys.contains(policy.key))
            continue;
        // A policy names its rule sets in the keys; its values are servers, which dnsProxies
        // reads.
        for (const QString &key : (dns.*policy.value)().keys())
            names += ruleSetsIn(key, true);
    }
    if (dnsKeys.contains(DnsOverrideKey::fakeIpFilter)) {
        for (const QString &entry : dns.fakeIpFilter())
            names += ruleMode ? ruleSets(Rule::parse(entry, 0)) : ruleSetsIn(entry);
    }
    const SnifferOverrideKeys &snifferKeys = overrides.snifferOverrideKeys();
    for (const auto &matcher : kSnifferMatchers) {
        if (!snifferKeys.contains(matcher.key))
            continue;
        for (const QString &text : (overrides.sniffer().*matcher.value)())
            names += ruleSetsIn(text);
    }
    // Keeps the first occurrence of a name, so the names come out in the order they were met.
    names.removeDuplicates();
    return OrderedSet<QString>(names);
}

QStringList ruleSets(const Rule &rule) {
    // A RULE-SET rule names its set directly, and one without a provider refers to nothing. Only
    // rules that nest others need their content searched.
    if (rule.ruleAction() == RuleAction::RULE_SET)
        return rule.ruleProvider() ? QStringList{*rule.ruleProvider()} : QStringList{};
    if (!nestsRules(rule.ruleAction()))
        return {};
    QStringList out;
    const QString content = rule.content().value_or(QString());
    auto it = nestedRuleSet().globalMatch(content);
    while (it.hasNext())
        out.append(it.next().captured(2));
    return out;
}

QStringList dnsServerProxies(const QString &server) {
    const qsizetype hash = server.indexOf(u'#');
    const QString base = hash < 0 ? server : server.left(hash);
    std::optional<QString> fragmentProxy;
    if (hash >= 0) {
        const QStringList pieces = decodedOrSelf(server.mid(hash + 1)).split(u'&');
        for (const QString &piece : pieces) {
            // With several pieces that are not options the last one wins, so "x#HK&h3=true&JP"
            // yields "JP".
            if (!piece.contains(u'='))
                fragmentProxy = piece;
        }
    }
    QStringList out;
    if (const auto range = proxyHostRange(base); range && range->end > range->start)
        out.append(decodedOrSelf(base.mid(range->start, range->end - range->start)));
    if (fragmentProxy && !fragmentProxy->isEmpty())
        out.append(*fragmentProxy);
    return out;
}

OrderedSet<QString> dnsProxies(const ProfileOverrides &overrides) {
    const DnsOverrideKeys &dnsKeys = overrides.dnsOverrideKeys();
    const Dns &dns = overrides.dns();
    QStringList names;
    for (const auto &list : kServerLists) {
        // Lists that are not overridden are skipped, so a proxy named only there does not count as
        // in use.
        if (!dnsKeys.contains(list.key))
            continue;
        for (const QString &server : (dns.*list.value)())
            names += dnsServerProxies(server);
    }
    for (const auto &policy : kPolicies) {
        if (!dnsKeys.contains(policy.key))
            continue;
        for (const auto &[key, value] : (dns.*policy.value)()) {
            for (const QString &server : policyServers(value))
                names += dnsServerProxies(server);
        }
    }
    names.removeDuplicates();
    return OrderedSet<QString>(names);
}

std::optional<QString> ntpProxy(const ProfileOverrides &overrides) {
    // An empty dialer means that no proxy is set, so it is treated like a setting that is not
    // overridden.
    if (!overrides.ntpOverrideKeys().contains(NtpOverrideKey::dialerProxy) || overrides.ntp().dialerProxy().isEmpty())
        return std::nullopt;
    return overrides.ntp().dialerProxy();
}

OrderedSet<QString> proxyNamesInUse(const OrderedSet<QString> &candidates, const OrderedSet<QString> &dialerTargets,
                                    const QList<ProxyGroup> &groups, const ProfileOverrides &overrides,
                                    const OrderedSet<QString> &ruleTargets) {
    // Every source is gathered into one set first, whether or not it names proxies; the filter at
    // the end drops names such as groups or policies that are not among `candidates`.
    QSet<QString> used;
    for (const ProxyGroup &group : groups) {
        if (group.proxies()) {
            for (const QString &name : *group.proxies())
                used.insert(name);
        }
        if (group.defaultSelected())
            used.insert(*group.defaultSelected());
    }
    for (const QString &name : ruleTargets)
        used.insert(name);
    for (const QString &name : dialerTargets)
        used.insert(name);
    for (const QString &name : dnsProxies(overrides))
        used.insert(name);
    if (const auto ntp = ntpProxy(overrides))
        used.insert(*ntp);
    // Walking `candidates` instead of `used` gives the result their order, as a QSet has none.
    QStringList out;
    for (const QString &name : candidates) {
        if (used.contains(name))
            out.append(name);
    }
    return OrderedSet<QString>(out);
}

// ================================================================ renames

Rule renamedRuleSets(const Rule &rule, const RenameMap &renames) {
    // A provider name is replaced as a whole, while a logic rule has the names replaced inside its
    // content text. Rules of other kinds come back unchanged.
    if (rule.ruleAction() == RuleAction::RULE_SET) {
        if (!rule.ruleProvider())
            return rule;
        return rule.copyWith({.ruleProvider = renamed(renames, *rule.ruleProvider())});
    }
    if (nestsRules(rule.ruleAction()) && rule.content())
        return rule.copyWith({.content = replaceRuleSetMatches(*rule.content(), nestedRuleSet(), renames)});
    return rule;
}

// The texts are rewritten whether or not their override key is set, unlike in ruleSets, which
// reports overridden settings only. For policies the keys change and the servers in the values
// stay.
ProfileOverrides renamedRuleSets(const ProfileOverrides &overrides, const RenameMap &renames) {
    const auto policyKeys = [&](const DnsPolicy &policy) {
        DnsPolicy out;
        for (const auto &[key, value] : policy)
            out.set(renamedRuleSetsIn(key, renames, true), value);
        return out;
    };
    const auto matchers = [&](const QStringList &texts) {
        QStringList out;
        out.reserve(texts.size());
        for (const QString &text : texts)
            out.append(renamedRuleSetsIn(text, renames));
        return out;
    };
    QStringList fakeIpFilter;
    for (const QString &entry : overrides.dns().fakeIpFilter())
        fakeIpFilter.append(renamedRuleText(renamedRuleSetsIn(entry, renames), renames));
    const Sniffer &sniffer = overrides.sniffer();
    return overrides.copyWith({
        .dns = Dns::Patch{.fakeIpFilter = fakeIpFilter,
                          .nameserverPolicy = policyKeys(overrides.dns().nameserverPolicy()),
                          .proxyServerNameserverPolicy = policyKeys(overrides.dns().proxyServerNameserverPolicy())},
        .sniffer = Sniffer::Patch{.forceDomain = matchers(sniffer.forceDomain()),
                                  .skipDomain = matchers(sniffer.skipDomain()),
                                  .skipSrcAddress = matchers(sniffer.skipSrcAddress()),
                                  .skipDstAddress = matchers(sniffer.skipDstAddress())},
    });
}

ProfileOverrides renamedProxies(const ProfileOverrides &overrides, const RenameMap &renames) {
    const Dns &dns = overrides.dns();
    // Designated initializers have to follow the order in which the patch type declares its
    // members. No `refused` list is passed, so a server that cannot take its new name keeps the
    // old one without notice; unrenamableDnsServers, called with the same map, tells which ones
    // those are.
    return overrides.copyWith({
        .dns =
            Dns::Patch{.defaultNameserver = renamedServerList(dns.defaultNameserver(), renames),
                       .nameserverPolicy = renamedPolicyValues(dns.nameserverPolicy(), renames),
                       .nameserver = renamedServerList(dns.nameserver(), renames),
                       .fallback = renamedServerList(dns.fallback(), renames),
                       .proxyServerNameserver = renamedServerList(dns.proxyServerNameserver(), renames),
                       .proxyServerNameserverPolicy = renamedPolicyValues(dns.proxyServerNameserverPolicy(), renames),
                       .directNameserver = renamedServerList(dns.directNameserver(), renames)},
        .ntp = Ntp::Patch{.dialerProxy = renamed(renames, overrides.ntp().dialerProxy())},
    });
}

QStringList unrenamableDnsServers(const ProfileOverrides &overrides, const RenameMap &renames) {
    // The renamed copies are thrown away; the calls are made for what they add to `refused`.
    // Override keys are not checked, because renamedProxies rewrites these settings without
    // checking them either. A server that stands in two lists is reported twice.
    QStringList refused;
    const Dns &dns = overrides.dns();
    for (const auto &list : kServerLists)
        renamedServerList((dns.*list.value)(), renames, &refused);
    for (const auto &policy : kPolicies)
        renamedPolicyValues((dns.*policy.value)(), renames, &refused);
    return refused;
}

// Fragments are decoded before they are split, so "A&B" written as "A%26B" would be read back as
// the two pieces "A" and "B", and "A=B" would be taken for an option.
bool fitsDnsFragment(const QString &name) { return !name.contains(u'&') && !name.contains(u'='); }

ProfileOverrides renamedProxyProviders(const ProfileOverrides &overrides, const RenameMap &renames) {
    ProxyProviderOptionsMap providers;
    // The providers keep their order and options; only the names they are stored under change.
    for (const auto &[name, options] : overrides.proxyProviders())
        providers.set(renamed(renames, name), options);
    return overrides.copyWith({.proxyProviders = providers});
}

QString renamedDnsServer(const QString &server, const RenameMap &renames) { return renameServer(server, renames); }

ProxyGroup renamedProxies(const ProxyGroup &group, const RenameMap &renames) {
    // Stays unset when the group has no list, which is not the same as an empty list. Order and
    // repeated names are kept.
    std::optional<QStringList> proxies;
    if (group.proxies()) {
        proxies.emplace();
        proxies->reserve(group.proxies()->size());
        for (const QString &name : *group.proxies())
            proxies->append(renamed(renames, name));
    }
    const auto renamedOpt = [&](const std::optional<QString> &name) -> std::optional<QString> {
        return name ? std::optional<QString>(renamed(renames, *name)) : std::nullopt;
    };
    return group.copyWith({.proxies = proxies,
                           .defaultSelected = renamedOpt(group.defaultSelected()),
                           .emptyFallback = renamedOpt(group.emptyFallback())});
}

ProxyGroup renamedProxyProviders(const ProxyGroup &group, const RenameMap &renames) {
    std::optional<QStringList> use;
    if (group.use()) {
        use.emplace();
        for (const QString &name : *group.use()) {
            const QString next = renamed(renames, name);
            // Two providers can end up with one name, which is then listed once, at its first
            // place: [a, b] with b->a gives [a].
            if (!use->contains(next))
                use->append(next);
        }
    }
    // Positions are stored by provider name, so they have to be renamed along with `use` or they
    // would no longer belong to its entries.
    std::optional<UsePosition> usePosition;
    if (group.usePosition()) {
        usePosition.emplace();
        for (const auto &[name, index] : *group.usePosition())
            usePosition->set(renamed(renames, name), index);
    }
    return group.copyWith({.use = use, .usePosition = usePosition});
}

ProfilePicks renamedPicks(const ProfilePicks &picks, const RenameMap &renames, bool groupsFollow,
                          const MembersByGroup &membersByGroup) {
    OrderedMap<QString> selected;
    for (const auto &[group, picked] : picks.selectedMap()) {
        // Looked up by the group's old name and compared with the old pick, so `membersByGroup`
        // must describe the groups as they were before the rename.
        const QStringList *members = membersByGroup.find(group);
        selected.set(groupsFollow ? renamed(renames, group) : group,
                     members && members->contains(picked) ? renamed(renames, picked) : picked);
    }
    std::optional<QString> current = picks.currentGroupName();
    // `groupsFollow` says whether the map applies to group names too. When it is false, the keys
    // of the picks, the current group and the unfolded groups all keep their names, even if the
    // map holds an equal proxy name.
    if (groupsFollow && current)
        current = renamed(renames, *current);
    OrderedSet<QString> unfold = picks.unfoldSet();
    if (groupsFollow) {
        QStringList names;
        for (const QString &name : picks.unfoldSet())
            names.append(renamed(renames, name));
        unfold = OrderedSet<QString>(names);
    }
    return picks.copyWith({.selectedMap = selected, .currentGroupName = current, .unfoldSet = unfold});
}

} // namespace veltrin
