/*
 * Converts a YAML configuration section by section, each step handing its table of old to new
 * names to the steps after it. Providers come first and proxies with group names second, because
 * rules, groups, provider options and overrides refer to them by name and are rewritten through
 * those tables. Two copies of the document are in use: providers are built from the one that keeps
 * number texts, the rest from the one with plain numbers. The helpers keep no changing state
 * between calls, and an item that fails to decode ends the whole import with a
 * CustomImportException.
 */
#include "veltrin/profiles/custom_import.h"

#include "veltrin/common/logger.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/common/worker.h"
#include "veltrin/config/dns.h"
#include "veltrin/config/ntp.h"
#include "veltrin/config/sniffer.h"
#include "veltrin/config/tun.h"
#include "veltrin/profiles/proxy_naming.h"
#include "veltrin/profiles/references.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/text_form.h"
#include "veltrin/yaml/yaml.h"

#include <functional>
#include <string_view>

namespace veltrin {

VELTRIN_ENUM_TABLE(CustomImportIssue)

VELTRIN_RECORD_IMPL(ImportedProvider, VELTRIN_IMPORTED_PROVIDER_FIELDS)
VELTRIN_RECORD_IMPL(CustomProfileImport, VELTRIN_CUSTOM_PROFILE_IMPORT_FIELDS)

CustomImportException::CustomImportException(CustomImportIssue issue, QString key, QString detail)
    : issue_(issue), key_(std::move(key)), detail_(std::move(detail)), what_(toString().toStdString()) {}

// The constructor calls this while initializing what_, so it may read only issue_, key_ and
// detail_. These must stay declared before what_ in the class, since members are initialized in
// order of declaration.
QString CustomImportException::toString() const {
    return QStringLiteral("CustomImportException(") + enumName(issue_) + QStringLiteral(", ") + key_ +
           QStringLiteral(", ") + detail_ + u')';
}

namespace {

using NameRenames = QHash<QString, QString>;

// The top-level keys of which a configuration must hold at least one.
constexpr std::string_view kImportableKeys[] = {"proxies", "proxy-groups", "proxy-providers", "rule-providers", "rules",
                                                "dns",     "ntp",          "sniffer"};

// A value as text: a text as it is, absent or null as "", anything else
// as its text form.
QString importText(const Json &value) {
    if (value.is_null())
        return {};
    return textForm(value);
}

// A value that is no map, a missing key and an explicit null all give an empty text, so callers
// need to test only for emptiness.
QString importMember(const Json &map, const char *key) {
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : importText(*it);
}

// The listed keys whose values are present and not texts hold their text
// forms, so that the decoders, which take texts there, accept 200 or true.
Json stringifiedMembers(Json map, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const auto it = map.find(key);
        // Absent and null members are left alone, so the decoder still sees them as absent or null
        // and not as an empty text.
        if (it != map.end() && !it->is_null() && !it->is_string())
            *it = textForm(*it).toStdString();
    }
    return map;
}

// A failure while decoding one item becomes an issue about that item.
template <typename F> auto decodeImportEntry(const QString &key, F &&step) -> decltype(step()) {
    try {
        return step();
    } catch (...) {
        // The current exception exists only inside the handler, so its text has to be taken here,
        // before the new exception replaces it. The step's own exception type is lost to callers;
        // only the short text survives as the detail.
        throw CustomImportException(CustomImportIssue::entry, key, compactError(std::current_exception()));
    }
}

// Each element as text, renamed, first occurrence kept; an empty list for a
// value that is not a list.
Json renamedImportList(const Json &value, const NameRenames &renames) {
    Json out = Json::array();
    if (!value.is_array())
        return out;
    QSet<QString> seen;
    for (const Json &element : value) {
        const QString text = textForm(element);
        // Duplicates are judged by the new name, not the written one, because two old names may
        // end up as one. With A renamed to X, the list A, X, B becomes X, B. A name without a
        // rename passes through as written.
        const QString name = renames.value(text, text);
        if (seen.contains(name))
            continue;
        seen.insert(name);
        out.push_back(name.toStdString());
    }
    return out;
}

// Only the entries of `renames` whose old names are in `used` and that
// change the name: the record-level renames look names up one by one, so
// they get a map as small as it can be.
RenameMap changedRenames(const NameRenames &renames, const OrderedSet<QString> &used) {
    // With renames A to A, B to B2 and C to C2, and the used names A, B and D, the result holds
    // only B to B2. An empty result tells the caller that the record can stay as it is.
    QList<RenameMap::Entry> entries;
    for (const QString &name : used) {
        const auto it = renames.constFind(name);
        if (it != renames.constEnd() && *it != name)
            entries.append({name, *it});
    }
    return RenameMap(entries);
}

// ------------------------------------------------------------ providers

struct ProvidersImport {
    // Only the providers that have to be added; a key that resolved to an existing source is not
    // among them.
    QList<ImportedProvider> created;
    // Has an entry for each accepted key of the section, also when the label equals the key or
    // belongs to an existing provider. A key without an entry was skipped, which
    // importProviderOptions relies on.
    NameRenames renames;
};

// Identifies a subscription by URL and secret together, so one URL with two different secrets
// counts as two sources.
struct SourceKey {
    QString ageSecretKey;
    QString url;
    bool operator==(const SourceKey &) const = default;
};

// Has to cover the same fields as operator==, or equal keys could land in different buckets and
// lookups would miss them.
size_t qHash(const SourceKey &key, size_t seed = 0) { return qHashMulti(seed, key.ageSecretKey, key.url); }

// Tells a missing key from one stored with an empty text, which QHash::value would return alike.
template <typename K> std::optional<QString> optionalValue(const QHash<K, QString> &map, const K &key) {
    const auto it = map.constFind(key);
    return it == map.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// Decides for each provider of the section whether it is an existing one or a new one, and under
// which label. `payloadKey` is the top-level key under which an inline payload is written out;
// `readSecrets` is off for rule providers, so their secret stays empty and they are matched by URL
// alone.
ProvidersImport importProviders(const Json &section, const QSet<QString> &takenLabels, const char *payloadKey,
                                bool readSecrets, const QList<ProviderSource> &sources) {
    ProvidersImport out;
    QSet<QString> taken = takenLabels;
    QHash<SourceKey, QString> bySource;
    // QHash has no order of its own, so the first appearance of each pair is remembered here and
    // decides which label a bare URL gets below.
    QList<SourceKey> sourceOrder;
    for (const ProviderSource &source : sources) {
        const SourceKey key{source.ageSecretKey, source.url};
        if (!bySource.contains(key))
            sourceOrder.append(key);
        bySource.insert(key, source.label);
    }
    QHash<QString, QString> byUrl;
    // For a URL known with several secrets, the pair that appeared first wins, with its latest
    // label. The sources (s1, u, A), (s2, u, B), (s1, u, C) give C for u: the pair with s1 came
    // first, and C has replaced A as its label.
    for (const SourceKey &key : sourceOrder) {
        if (!byUrl.contains(key.url))
            byUrl.insert(key.url, bySource.value(key));
    }

    if (!section.is_object())
        return out;
    for (auto it = section.begin(); it != section.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const Json &value = it.value();
        // A skipped entry gets no rename, so references to it in groups and rules keep the name as
        // written, and its options are skipped later too.
        if (!value.is_object() || trimBlanks(key).isEmpty())
            continue;
        const QString type = importMember(value, "type");
        // The URL counts only for type http. For any other type it stays empty, so the entry is
        // never matched to an existing source and always becomes a new provider.
        const QString url = type == u"http" ? importMember(value, "url") : QString();
        const QString secret = readSecrets && !url.isEmpty() ? importMember(value, "age-secret-key") : QString();

        // Without a secret, a known URL matches whatever secret it is stored with. With a secret,
        // both must match, so the same URL under another secret leads to a new provider.
        if (!url.isEmpty()) {
            // A subscription already known by this source stands for it.
            const std::optional<QString> existing =
                secret.isEmpty() ? optionalValue(byUrl, url) : optionalValue(bySource, SourceKey{secret, url});
            if (existing) {
                out.renames.insert(key, *existing);
                continue;
            }
        }

        const QString label =
            uniqueLabelFor(key, key, [&taken](const QString &candidate) { return taken.contains(candidate); });
        // Reserves the label for the rest of the loop, so that two new providers of one file
        // cannot get the same one.
        taken.insert(label);
        // Makes the new source known at once: a later key of the same file with this source reuses
        // the label instead of creating a second provider. An earlier label for the bare URL is
        // kept.
        if (!url.isEmpty()) {
            bySource.insert({secret, url}, label);
            if (!byUrl.contains(url))
                byUrl.insert(url, label);
        }
        QString content;
        const auto payload = value.find("payload");
        // Only an inline list yields content; any other entry, such as one of another type or
        // without a payload, is still created, with empty content.
        if (type == u"inline" && payload != value.end() && payload->is_array()) {
            Json document = Json::object();
            document[payloadKey] = *payload;
            content = QString::fromStdString(writeYaml(document));
        }
        out.created.append(ImportedProvider({.label = label, .url = url, .ageSecretKey = secret, .content = content}));
        out.renames.insert(key, label);
    }
    return out;
}

// ---------------------------------------------------------------- rules

Rule importRule(const QString &text, const NameRenames &proxyRenames, const NameRenames &ruleProviderRenames) {
    // The type is checked before parsing, on the trimmed text before the first comma, or on the
    // whole text when there is none. "DOMAIN, example.com, Proxy" is checked as "DOMAIN". An
    // unknown type is reported with the full rule text so that the user can find the rule.
    const qsizetype comma = text.indexOf(u',');
    const QString head = (comma < 0 ? text : text.left(comma)).trimmed();
    if (!ruleActionOfKeyword(head))
        throw CustomImportException(CustomImportIssue::ruleType, text);
    Rule rule = Rule::parse(text, 0);
    const QStringList sets = ruleSets(rule);
    if (!sets.isEmpty()) {
        const RenameMap renames = changedRenames(ruleProviderRenames, OrderedSet<QString>(sets));
        if (!renames.isEmpty())
            rule = renamedRuleSets(rule, renames);
    }
    // The target may name a proxy or a group; both are looked up in the one rename table that
    // importProxies returns. A target without an entry stays as written.
    if (const auto &target = rule.ruleTarget()) {
        const auto renamed = proxyRenames.constFind(*target);
        if (renamed != proxyRenames.constEnd() && *renamed != *target)
            rule = rule.copyWith({.ruleTarget = *renamed});
    }
    return rule;
}

// --------------------------------------------------------------- groups

ProxyGroup importGroup(const Json &map, const QString &finalName, const NameRenames &proxyRenames,
                       const NameRenames &providerRenames, const RenameMap &providerRenameMap) {
    // Works on a copy, because the written name is still needed from `map` for the error below.
    // Names are replaced in the JSON before decoding, so the decoded group already refers to the
    // final names.
    Json group = map;
    group["id"] = 0;
    group["name"] = finalName.toStdString();
    if (group.contains("proxies"))
        group["proxies"] = renamedImportList(group["proxies"], proxyRenames);
    if (group.contains("use"))
        group["use"] = renamedImportList(group["use"], providerRenames);
    if (group.contains("use-position")) {
        // Stays null when the positions cannot be read, so the raw value never reaches the
        // decoder.
        Json positions = nullptr;
        if (const auto read = usePositionOf(group["use-position"], providerRenameMap)) {
            positions = Json::object();
            for (const auto &[provider, position] : *read)
                positions[provider.toStdString()] = position;
        }
        group["use-position"] = std::move(positions);
    }
    // Both members hold a single name, so they follow the same renames as the member list. If they
    // did not, a renamed proxy would leave them pointing at a name the group no longer lists.
    for (const char *key : {"default-selected", "empty-fallback"}) {
        const auto it = group.find(key);
        if (it == group.end() || it->is_null())
            continue;
        const QString text = textForm(*it);
        *it = proxyRenames.value(text, text).toStdString();
    }
    group = stringifiedMembers(std::move(group),
                               {"name", "url", "filter", "exclude-filter", "exclude-type", "expected-status",
                                "hash-key", "default-selected", "empty-fallback", "icon"});
    // An error carries the group's name as written in the file, not the final one, which the user
    // may never have seen.
    const ProxyGroup decoded =
        decodeImportEntry(importMember(map, "name"), [&] { return ProxyGroup::fromJson(group); });
    return decoded.copyWith({.usePosition = decoded.effectiveUsePosition()});
}

// ------------------------------------------------ proxy-provider options

ProxyProviderOptionsMap importProviderOptions(const Json &section, const NameRenames &providerRenames) {
    QList<ProxyProviderOptionsMap::Entry> entries;
    if (!section.is_object())
        return {};
    const ProxyProviderOptions defaults;
    for (auto it = section.begin(); it != section.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const auto label = providerRenames.constFind(key);
        const Json &value = it.value();
        // Options can be stored only under a final label, so a key that importProviders skipped
        // has no place here.
        if (label == providerRenames.constEnd() || !value.is_object())
            continue;
        Json options = Json::object();
        const auto healthCheck = value.find("health-check");
        if (healthCheck != value.end() && healthCheck->is_object()) {
            // The health check is taken over only when `enable` is the boolean true. A missing
            // `enable` or the text "true" leaves it out, and the options then keep their default
            // for it.
            const auto enable = healthCheck->find("enable");
            if (enable != healthCheck->end() && enable->is_boolean() && enable->get<bool>())
                options["health-check"] = stringifiedMembers(*healthCheck, {"url", "expected-status"});
        }
        for (const char *key : {"filter", "exclude-filter"}) {
            if (const auto filter = value.find(key); filter != value.end())
                options[key] = *filter;
        }
        const auto override = value.find("override");
        if (override != value.end() && override->is_object())
            options["override"] =
                stringifiedMembers(*override, {"additional-prefix", "additional-suffix", "ip-version"});
        options = stringifiedMembers(std::move(options), {"filter", "exclude-filter"});
        const ProxyProviderOptions decoded =
            decodeImportEntry(key, [&] { return ProxyProviderOptions::fromJson(options); });
        // Options equal to the defaults say nothing, so the provider gets no entry.
        if (!(decoded == defaults))
            entries.append({*label, decoded});
    }
    return ProxyProviderOptionsMap(entries);
}

// ------------------------------------------------------------ overrides

// The entries of a section whose keys the section can override: plain keys
// by name, and under a parent key (the part before "." of a dotted key)
// only the children whose dotted names are known. Everything else is
// dropped without a word.
Json knownSectionKeys(const Json &section, const QStringList &known,
                      const std::function<QString(const QString &)> &normalizeField = {}) {
    const QSet<QString> knownSet(known.begin(), known.end());
    QSet<QString> parents;
    for (const QString &key : known) {
        if (const auto parent = parentOfKey(key))
            parents.insert(*parent);
    }
    Json out = Json::object();
    for (auto it = section.begin(); it != section.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // With the known keys "a" and "p.x", the section {a: 1, b: 2, p: {x: 3, y: 4}} becomes {a:
        // 1, p: {x: 3}}. A key that is a parent is judged by its children alone, even if it is
        // also known by itself.
        if (!parents.contains(key)) {
            if (knownSet.contains(key))
                out[it.key()] = it.value();
            continue;
        }
        if (!it.value().is_object())
            continue;
        Json children = Json::object();
        for (auto child = it.value().begin(); child != it.value().end(); ++child) {
            // The normalized name serves only the comparison; the child is stored under the key as
            // written. For the sniffer, "tls" is looked up as "TLS" but stays "tls".
            QString field = QString::fromStdString(child.key());
            if (normalizeField)
                field = normalizeField(field);
            if (knownSet.contains(key + u'.' + field))
                children[child.key()] = child.value();
        }
        // A parent whose children were all dropped still stays, as an empty map.
        out[it.key()] = std::move(children);
    }
    return out;
}

ProfileOverrides importOverrides(const Json &document, const NameRenames &proxyRenames,
                                 const ProxyProviderOptionsMap &providerOptions,
                                 const NameRenames &ruleProviderRenames) {
    // Starts from the default overrides, so a section that is absent or not a map keeps its
    // defaults.
    ProfileOverrides::Data overrides = ProfileOverrides().recordData();
    overrides.proxyProviders = providerOptions;

    const auto sectionOf = [&document](const char *key) -> const Json * {
        const auto it = document.find(key);
        return it != document.end() && it->is_object() ? &*it : nullptr;
    };
    if (const Json *section = sectionOf("dns")) {
        // Unknown keys are removed before the text is written, so the override reader sees only
        // keys it can take. It is applied to a default Dns, and the keys it returns are stored
        // beside the record. NTP and sniffer below work the same way.
        const std::string text = writeYaml(knownSectionKeys(*section, enumTable<DnsOverrideKey>().wireNames));
        const DnsOverrideResult result =
            decodeImportEntry(QStringLiteral("DNS"), [&] { return Dns().applyOverrideYaml(text); });
        overrides.dns = result.dns;
        overrides.dnsOverrideKeys = result.keys;
    }
    if (const Json *section = sectionOf("ntp")) {
        const std::string text = writeYaml(knownSectionKeys(*section, enumTable<NtpOverrideKey>().wireNames));
        const NtpOverrideResult result =
            decodeImportEntry(QStringLiteral("NTP"), [&] { return Ntp().applyOverrideYaml(text); });
        overrides.ntp = result.ntp;
        overrides.ntpOverrideKeys = result.keys;
    }
    if (const Json *section = sectionOf("sniffer")) {
        const std::string text = writeYaml(knownSectionKeys(*section, enumTable<SnifferOverrideKey>().wireNames,
                                                            [](const QString &field) { return field.toUpper(); }));
        const SnifferOverrideResult result =
            decodeImportEntry(QStringLiteral("Sniffer"), [&] { return Sniffer().applyOverrideYaml(text); });
        overrides.sniffer = result.sniffer;
        overrides.snifferOverrideKeys = result.keys;
    }
    if (const Json *section = sectionOf("tun")) {
        const Json filtered = knownSectionKeys(*section, enumTable<TunOverrideKey>().wireNames);
        overrides.tun = decodeImportEntry(QStringLiteral("TUN"), [&] { return ProfileTun::fromJson(filtered); });
        QList<TunOverrideKey> keys;
        // The decoded record alone does not show which fields the file gave, so the keys are taken
        // from the filtered section. A key counts by being present, even if its value is null.
        for (TunOverrideKey key : enumValues<TunOverrideKey>()) {
            if (filtered.contains(keyOf(key).toStdString()))
                keys.append(key);
        }
        overrides.tunOverrideKeys = TunOverrideKeys(keys);
    }

    ProfileOverrides out(std::move(overrides));
    // The renames run on the finished record, after all sections are decoded, since DNS and NTP
    // can both name proxies. The names in use are collected first, so that the record is rebuilt
    // only if one of them has changed.
    OrderedSet<QString> proxies = dnsProxies(out);
    if (const auto ntp = ntpProxy(out))
        proxies = proxies.inserted(*ntp);
    if (const RenameMap changed = changedRenames(proxyRenames, proxies); !changed.isEmpty())
        out = renamedProxies(out, changed);
    if (const RenameMap changed = changedRenames(ruleProviderRenames, ruleSets(out)); !changed.isEmpty())
        out = renamedRuleSets(out, changed);
    return out;
}

// ------------------------------------------------------------- document

Json readImportDocument(const QByteArray &bytes, YamlNumbers numbers) {
    if (!strictUtf8(bytes))
        throw CustomImportException(CustomImportIssue::unreadable);
    Json document;
    try {
        document = loadPlainYaml(std::string_view(bytes.constData(), size_t(bytes.size())), numbers);
    } catch (const YamlException &) {
        throw CustomImportException(CustomImportIssue::unreadable);
    }
    if (!document.is_object())
        throw CustomImportException(CustomImportIssue::unreadable);
    // One of the keys is enough, and only its presence counts: a file with an empty `rules:` is
    // accepted and gives no rules.
    bool importable = false;
    for (std::string_view key : kImportableKeys)
        importable = importable || document.contains(key);
    if (!importable)
        throw CustomImportException(CustomImportIssue::unreadable);
    return document;
}

// Elements that are not maps are left out, so an index into the result is not an index into the
// file's list.
QList<Json> mapsIn(const Json &document, const char *key) {
    QList<Json> out;
    const auto it = document.find(key);
    if (it == document.end() || !it->is_array())
        return out;
    for (const Json &element : *it) {
        if (element.is_object())
            out.append(element);
    }
    return out;
}

// The static null lets a missing key return a reference that stays valid. Otherwise the reference
// points into `document` and holds only while that is alive and unchanged.
const Json &memberOrNull(const Json &document, const char *key) {
    static const Json null;
    const auto it = document.find(key);
    return it == document.end() ? null : *it;
}

} // namespace

CustomProfileImport readCustomProfileImport(const CustomImportInput &input) {
    const CustomImportSnapshot &app = input.app;
    // Inline payloads are written out as provider files, which the core reads:
    // they keep their number texts. Everything else is stored as records and
    // reads plain numbers.
    const Json written = readImportDocument(input.bytes, YamlNumbers::keepText);
    Json document = written;
    numberTextsToValues(document);

    const ProvidersImport proxyProviders = importProviders(memberOrNull(written, "proxy-providers"), app.profileLabels,
                                                           "proxies", true, app.profileSources);
    const ProvidersImport ruleProviders = importProviders(
        memberOrNull(written, "rule-providers"), app.ruleProviderLabels, "payload", false, app.ruleProviderSources);

    const QList<Json> groupMaps = mapsIn(document, "proxy-groups");
    const QList<Json> proxyMaps = mapsIn(document, "proxies");
    // Proxies and groups are named in one step, against the existing proxies and the group names
    // of the other profiles. The result's groupNames are read by the index of groupMaps below, so
    // that list must not be filtered or reordered in between.
    const ImportedProxies proxies = importProxies(proxyMaps, app.proxies, app.groupNames, groupMaps);

    QList<Rule> rules;
    const Json &ruleTexts = memberOrNull(document, "rules");
    if (ruleTexts.is_array()) {
        rules.reserve(qsizetype(ruleTexts.size()));
        for (const Json &text : ruleTexts)
            rules.append(importRule(importText(text), proxies.renames, ruleProviders.renames));
    }

    // Unlike changedRenames, this keeps the entries whose label equals the key, and it follows the
    // order of the section.
    QList<RenameMap::Entry> providerEntries;
    const Json &providerSection = memberOrNull(document, "proxy-providers");
    if (providerSection.is_object()) {
        for (auto it = providerSection.begin(); it != providerSection.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (const auto label = proxyProviders.renames.constFind(key); label != proxyProviders.renames.constEnd())
                providerEntries.append({key, *label});
        }
    }
    const RenameMap providerRenameMap(providerEntries);
    QList<ProxyGroup> groups;
    groups.reserve(groupMaps.size());
    for (qsizetype i = 0; i < groupMaps.size(); ++i)
        groups.append(importGroup(groupMaps[i], proxies.groupNames[i], proxies.renames, proxyProviders.renames,
                                  providerRenameMap));

    const ProxyProviderOptionsMap providerOptions = importProviderOptions(providerSection, proxyProviders.renames);
    const ProfileOverrides overrides =
        importOverrides(document, proxies.renames, providerOptions, ruleProviders.renames);

    // SUB-RULE rules are removed only after all rules have been read, so an unknown rule type
    // still stops the import wherever it stands. Of 10 rules with 2 SUB-RULE ones, 8 are kept and
    // 2 are reported as dropped.
    QList<Rule> kept;
    kept.reserve(rules.size());
    for (const Rule &rule : rules) {
        if (rule.ruleAction() != RuleAction::SUB_RULE)
            kept.append(rule);
    }
    const qint64 dropped = rules.size() - kept.size();

    return CustomProfileImport({.proxyProviders = proxyProviders.created,
                                .ruleProviders = ruleProviders.created,
                                .proxies = proxies.added,
                                .dialers = proxies.dialers,
                                .groups = groups,
                                .rules = kept,
                                .overrides = overrides,
                                .droppedSubRules = dropped});
}

// The input is taken by value and copied into the lambda, so the worker does not depend on the
// caller's object staying alive.
QCoro::Task<CustomProfileImport> readCustomProfileImportTask(CustomImportInput input) {
    // The task is a named local: GCC 12 destroys a capturing lambda inside
    // a co_await expression twice.
    QCoro::Task<CustomProfileImport> reading = runInWorker([input] { return readCustomProfileImport(input); });
    CustomProfileImport result = co_await reading;
    co_return result;
}

} // namespace veltrin
