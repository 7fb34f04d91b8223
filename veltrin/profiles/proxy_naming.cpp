/*
 * Gives proxies and groups that enter the application names that do not collide, and decides which
 * imported proxies are already present. Share links go through linkProxyName and then
 * freeProxyName, which records what it hands out in the ProxyNameSet it is given. A configuration
 * import first indexes the existing definitions by content and by name, then settles the proxies,
 * then the groups, and last the dialer links, which need the finished rename table. Adopting one
 * running proxy is the same import with a single definition and no groups.
 */
#include "veltrin/profiles/proxy_naming.h"

#include "veltrin/common/snowflake.h"
#include "veltrin/records/text_form.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veltrin {

namespace {

// A name that is empty or "-" followed by digits says nothing about the
// proxy (share links often carry "-1" or nothing).
bool isUnnamedLinkName(const QString &name) {
    if (name.isEmpty())
        return true;
    // A lone "-" counts as a real name, since at least one digit must follow: "-1" is unnamed,
    // "-1a" is not.
    if (name.size() < 2 || name.front() != u'-')
        return false;
    for (qsizetype i = 1; i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9')
            return false;
    }
    return true;
}

// The map's "name" as text; "" when absent.
QString definitionName(const Json &map) {
    if (!map.is_object())
        return {};
    const auto it = map.find("name");
    // A null name counts as absent, and a name written as a number is turned into text.
    return it == map.end() || it->is_null() ? QString() : textForm(*it);
}

Json withoutKey(const Json &map, const char *key) {
    Json copy = map;
    if (copy.is_object())
        copy.erase(key);
    return copy;
}

// Appends the weakly typed form of a value: maps with their keys sorted
// (key order does not count), lists in order, numbers as their decimal text
// (so a port written as 443 and one written as "443" are the same), texts
// length-prefixed so that no two values share a form. Skips the top-level
// keys in `skipped`. Recursion is bounded by the depth limit every
// definition was read under (512 levels).
void appendWeaklyTyped(std::string &out, const Json &value, std::initializer_list<std::string_view> skipped = {}) {
    // The byte length comes before the text, so neighbours cannot run together: ["ab","c"] gives
    // [s2:abs1:c], while ["a","bc"] gives [s1:as2:bc].
    const auto text = [&out](std::string_view bytes) {
        out += 's';
        out += std::to_string(bytes.size());
        out += ':';
        out += bytes;
    };
    switch (value.type()) {
    case Json::value_t::object: {
        std::vector<const std::string *> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Nested calls pass no `skipped`, so a "name" inside an inner map still counts as
            // content.
            if (std::find(skipped.begin(), skipped.end(), it.key()) == skipped.end())
                keys.push_back(&it.key());
        }
        std::sort(keys.begin(), keys.end(), [](const std::string *a, const std::string *b) { return *a < *b; });
        out += '{';
        for (const std::string *key : keys) {
            text(*key);
            appendWeaklyTyped(out, value.at(*key));
        }
        out += '}';
        return;
    }
    case Json::value_t::array:
        out += '[';
        for (const Json &element : value)
            appendWeaklyTyped(out, element);
        out += ']';
        return;
    case Json::value_t::string:
        text(value.get_ref<const std::string &>());
        return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        text(textForm(value).toStdString());
        return;
    // Booleans are not weakly typed: true gives t, while the text "true" gives s4:true.
    case Json::value_t::boolean:
        out += value.get<bool>() ? 't' : 'f';
        return;
    default:
        out += 'n';
        return;
    }
}

// The content of a definition apart from its name and dialer, as one text
// that is equal exactly when the weakly typed contents are.
std::string contentKeyOf(const Json &definition) {
    // For example {"type":"ss","port":443,"name":"HK"} gives {s4:ports3:443s4:types2:ss}, whatever
    // the name is.
    std::string key;
    appendWeaklyTyped(key, definition, {"name", "dialer-proxy"});
    return key;
}

// Name, type, server, port and the credential values, as one text; none
// without a server or for a type without credentials.
std::optional<std::string> identityOf(const Json &definition) {
    if (!definition.is_object())
        return std::nullopt;
    const CustomProxy proxy = CustomProxy::fromDefinition(definition, 0);
    const std::optional<QString> server = proxy.server();
    if (!server || server->isEmpty())
        return std::nullopt;
    const QList<ProxyField> credentials = proxy.credentials();
    if (credentials.isEmpty())
        return std::nullopt;
    // The JSON array keeps the values apart by quoting and by position, so a missing port or
    // credential must leave a null in its slot. If it were skipped, the values after it would
    // shift and could match those of another proxy.
    Json identity = Json::array();
    identity.push_back(proxy.name().toStdString());
    identity.push_back(proxy.type().toStdString());
    identity.push_back(server->toStdString());
    if (const auto port = proxy.port())
        identity.push_back(*port);
    else
        identity.push_back(nullptr);
    for (ProxyField field : credentials) {
        const Json value = proxy.valueOf(field);
        if (value.is_null())
            identity.push_back(nullptr);
        else
            identity.push_back(textForm(value).toStdString());
    }
    return identity.dump();
}

} // namespace

const QStringList &reservedPolicyNames() {
    static const QStringList names{QStringLiteral("DIRECT"),      QStringLiteral("REJECT"),
                                   QStringLiteral("REJECT-DROP"), QStringLiteral("COMPATIBLE"),
                                   QStringLiteral("PASS"),        QStringLiteral("PASS-RULE"),
                                   QStringLiteral("GLOBAL")};
    return names;
}

QString numberedName(const QString &name, qint64 n) {
    return name + u'-' + (n >= 0 && n < 10 ? QStringLiteral("0") : QString()) + QString::number(n);
}

QString freeProxyName(const QString &name, ProxyNameSet &taken) {
    if (!taken.names_.contains(name)) {
        taken.names_.insert(name);
        return name;
    }
    // The search resumes after the last number given for this name, or at 1. With "HK" and "HK-01"
    // taken, the first request tries 01, returns "HK-02" and stores 3. Lower numbers need no
    // second look because the set has no way to remove a single name.
    qint64 n = taken.nextNumbers_.value(name, 1);
    QString candidate = numberedName(name, n);
    while (taken.names_.contains(candidate))
        candidate = numberedName(name, ++n);
    taken.names_.insert(candidate);
    taken.nextNumbers_.insert(name, n + 1);
    return candidate;
}

const QRegularExpression &numberSuffix() {
    // The pattern is tied to the end of the text, so removing it takes off one suffix at most:
    // "A-01-02" becomes "A-01".
    static const QRegularExpression pattern(QStringLiteral("-[0-9]{2,}\\z"));
    return pattern;
}

// The result carries a number even when the bare base name is free. `taken` is not changed, so a
// caller making several copies has to add each result before asking for the next.
QString groupCopyName(const QString &source, const QSet<QString> &taken) {
    QString base = source;
    base.remove(numberSuffix());
    qint64 n = 1;
    QString candidate = numberedName(base, n);
    while (taken.contains(candidate))
        candidate = numberedName(base, ++n);
    return candidate;
}

QString linkProxyName(const Json &definition) {
    // Trimming comes before the test, so " -1 " also falls back to the server or the type.
    const QString name = definitionName(definition).trimmed();
    if (!isUnnamedLinkName(name))
        return name;
    const auto server = definition.find("server");
    if (server != definition.end() && !server->is_null())
        return textForm(*server);
    const auto type = definition.find("type");
    return type == definition.end() || type->is_null() ? QString() : textForm(*type);
}

QList<CustomProxy> importedCustomProxies(const QList<Json> &definitions, const QList<CustomProxy> &existing,
                                         const QSet<QString> &otherNames) {
    // The reserved names are seeded as taken, so a link named "DIRECT" becomes "DIRECT-01".
    ProxyNameSet taken(QSet<QString>(reservedPolicyNames().begin(), reservedPolicyNames().end()));
    taken.unite(otherNames);
    for (const CustomProxy &proxy : existing)
        taken.insert(proxy.name());
    QList<CustomProxy> out;
    out.reserve(definitions.size());
    for (const Json &definition : definitions) {
        Json named = definition;
        // freeProxyName adds its result to `taken`, so two links named "HK" in one batch become
        // "HK" and "HK-01".
        named["name"] = freeProxyName(linkProxyName(definition), taken).toStdString();
        out.append(CustomProxy::fromDefinition(named));
    }
    return out;
}

ImportedProxies importProxies(const QList<Json> &proxies, const QList<Json> &existing, const QSet<QString> &groupNames,
                              const QList<Json> &groups) {
    ImportedProxies out;

    // Content keys of the existing proxies; their identities (which hold
    // the name) are only worked out for names an imported proxy has.
    std::unordered_map<std::string, QString> byContent;
    QHash<QString, QList<qsizetype>> existingByName;
    QSet<QString> existingNames;
    for (qsizetype i = 0; i < existing.size(); ++i) {
        const QString name = definitionName(existing[i]);
        existingNames.insert(name);
        // An unnamed existing proxy has no name to lend, so it stays out of both indexes and
        // nothing is matched against it.
        if (name.isEmpty())
            continue;
        // emplace leaves an earlier entry in place, so among existing proxies of equal content the
        // first one lends its name.
        byContent.emplace(contentKeyOf(existing[i]), name);
        existingByName[name].append(i);
    }
    // Cached by position in `existing`, the empty result included, so an identity is worked out
    // once at most. An empty result equals no identity text.
    std::unordered_map<qsizetype, std::optional<std::string>> identities;
    const auto existsWithIdentity = [&](const QString &name, const std::string &identity) {
        for (qsizetype i : existingByName.value(name)) {
            auto known = identities.find(i);
            if (known == identities.end())
                known = identities.emplace(i, identityOf(existing[i])).first;
            if (known->second == identity)
                return true;
        }
        return false;
    };

    // Names the imported file may keep. Groups are checked against the existing proxies but not
    // against `groupNames`, so a group can share its name with another profile's group.
    QSet<QString> ownNames;
    for (const Json &proxy : proxies) {
        const QString name = definitionName(proxy);
        if (!existingNames.contains(name) && !groupNames.contains(name))
            ownNames.insert(name);
    }
    for (const Json &group : groups) {
        const QString name = definitionName(group);
        if (!existingNames.contains(name))
            ownNames.insert(name);
    }

    // The file's own names are taken before any numbering starts, so a number cannot grab a name
    // that a later entry will claim. With "HK" existing and the file holding a different "HK" and
    // then "HK-01", the first becomes "HK-02" and the second stays "HK-01".
    ProxyNameSet taken(QSet<QString>(reservedPolicyNames().begin(), reservedPolicyNames().end()));
    taken.unite(existingNames);
    taken.unite(groupNames);
    taken.unite(ownNames);
    const QSet<QString> reserved(reservedPolicyNames().begin(), reservedPolicyNames().end());
    QSet<QString> claimed;

    // Unchanged names are recorded too; importProxy reads its result from these entries.
    const auto rename = [&out](const QString &from, const QString &to) {
        if (out.renames.contains(from))
            return;
        out.renames.insert(from, to);
        out.renamedFrom.append(from);
    };
    // Keeps a file's own name the first time it is met, else numbers it.
    const auto claim = [&](const QString &name, bool allowed) {
        if (allowed && ownNames.contains(name) && !claimed.contains(name)) {
            claimed.insert(name);
            return name;
        }
        // Whichever test failed, the name is already in `taken`, so the result here is a numbered
        // one.
        return freeProxyName(name, taken);
    };

    QStringList finalProxyNames;
    finalProxyNames.reserve(proxies.size());
    for (const Json &proxy : proxies) {
        // The dialer link is kept apart from the definition; neither the
        // content key nor the identity reads it.
        const QString name = definitionName(proxy);
        QString finalName;
        // Content is compared first because it can match under another name: an imported "A" with
        // the content of the existing "HK" ends up as "HK". The index holds existing proxies only,
        // so two equal ones within the file are not merged.
        if (const auto same = byContent.find(contentKeyOf(proxy)); same != byContent.end()) {
            finalName = same->second;
        } else if (const auto identity = existingByName.contains(name) ? identityOf(proxy) : std::nullopt;
                   identity && existsWithIdentity(name, *identity)) {
            finalName = name;
        } else {
            finalName = claim(name, !reserved.contains(name));
            Json added = withoutKey(proxy, "dialer-proxy");
            added["name"] = finalName.toStdString();
            out.added.append(std::move(added));
        }
        rename(name, finalName);
        finalProxyNames.append(finalName);
    }

    out.groupNames.reserve(groups.size());
    // Groups come after the proxies, so a proxy claims a shared name first and the group gets a
    // number. Policy names are allowed here: the first group called "GLOBAL" keeps that name
    // unless an existing proxy has it.
    for (const Json &group : groups) {
        const QString name = definitionName(group);
        const QString finalName = claim(name, true);
        rename(name, finalName);
        out.groupNames.append(finalName);
    }

    // A dialer may point to a proxy or group further down the file, so the links are resolved once
    // the renames are complete. A target the file does not define, such as "DIRECT", stays as
    // written.
    QList<OrderedMap<QString>::Entry> dialers;
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        const auto dialer = proxies[i].find("dialer-proxy");
        if (dialer == proxies[i].end() || dialer->is_null())
            continue;
        const QString target = textForm(*dialer);
        if (!target.isEmpty())
            dialers.append({finalProxyNames[i], out.renames.value(target, target)});
    }
    out.dialers = OrderedMap<QString>(dialers);
    return out;
}

ProxyAdoption importProxy(const Json &definition, const QList<Json> &existing, const QSet<QString> &groupNames) {
    // One definition yields one entry in `renamedFrom`, even when its name did not change, so the
    // lookup below finds the final name. The dialer link is not passed on.
    const ImportedProxies imported = importProxies({definition}, existing, groupNames, {});
    ProxyAdoption out;
    if (!imported.added.isEmpty())
        out.added = imported.added.front();
    if (!imported.renamedFrom.isEmpty())
        out.name = imported.renames.value(imported.renamedFrom.front());
    return out;
}

} // namespace veltrin
