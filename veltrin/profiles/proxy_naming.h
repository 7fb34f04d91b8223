#pragma once

// How the application names the custom proxies it creates: a proxy never
// takes a built-in policy name, and a name already taken gets the first free
// number ("HK" -> "HK-01"). Used by the configuration import, by the
// adoption of a running proxy into the custom proxies, by share links
// turned into proxies and by the profile actions. Pure; any thread.

#include "veltrin/common/json.h"
#include "veltrin/config/custom_proxy.h"
#include "veltrin/config/proxy_group.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace veltrin {

// "DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE",
// "GLOBAL": no custom proxy keeps one of these names.
const QStringList &reservedPolicyNames();

// A set of taken names together with the numbers already handed out for
// each base name, so that naming many proxies after one base costs one
// probe each instead of a rescan from 01. The numbers belong to this very
// set: a copy is a new set and starts without them.
class ProxyNameSet {
public:
    ProxyNameSet() = default;
    explicit ProxyNameSet(QSet<QString> names) : names_(std::move(names)) {}
    ProxyNameSet(const ProxyNameSet &other) : names_(other.names_) {}
    ProxyNameSet &operator=(const ProxyNameSet &other) {
        names_ = other.names_;
        nextNumbers_.clear();
        return *this;
    }
    ProxyNameSet(ProxyNameSet &&) = default;
    ProxyNameSet &operator=(ProxyNameSet &&) = default;

    bool contains(const QString &name) const { return names_.contains(name); }
    void insert(const QString &name) { names_.insert(name); }
    void unite(const QSet<QString> &names) { names_.unite(names); }
    const QSet<QString> &names() const { return names_; }

private:
    friend QString freeProxyName(const QString &name, ProxyNameSet &taken);
    QSet<QString> names_;
    QHash<QString, qint64> nextNumbers_;
};

// A name not yet in `taken`, added to it: the name itself when free, else
// the first free numbered name after the last number this set gave for it.
QString freeProxyName(const QString &name, ProxyNameSet &taken);

// The name, "-" and n zero-padded to two digits ("HK-07", "HK-123").
QString numberedName(const QString &name, qint64 n);

// A trailing "-" with two or more digits (what numberedName appends); the
// group editor's duplicate command strips it before numbering the copy.
const QRegularExpression &numberSuffix();

// The name of a copy of the group `source`: its name without a number
// suffix, then the first numbered name from 01 that `taken` does not hold
// ("Proxy" and "Proxy-007" give "Proxy-01", "HK-1" gives "HK-1-01").
QString groupCopyName(const QString &source, const QSet<QString> &taken);

// The display name of a proxy decoded from a share link: its trimmed
// "name", unless that is empty or only "-" and digits; then its "server",
// else its "type".
QString linkProxyName(const Json &definition);

// One new custom proxy per definition, in order, each named by
// linkProxyName made free among the reserved names, `otherNames` and the
// existing proxies' names (and the names given before it); new ids, no
// empty options.
QList<CustomProxy> importedCustomProxies(const QList<Json> &definitions, const QList<CustomProxy> &existing,
                                         const QSet<QString> &otherNames);

// ------------------------------------------------ proxies joining the list

// What the proxy step of the configuration import yields.
struct ImportedProxies {
    // Definitions to add, each with its final "name" and no "dialer-proxy".
    QList<Json> added;
    // Proxy name (final) -> its dialer proxy's name (renamed).
    OrderedMap<QString> dialers;
    // The final name of each imported group, by position.
    QStringList groupNames;
    // Name as written -> final name, for proxies and groups (the first
    // occurrence of a name decides).
    QHash<QString, QString> renames;
    // The same in the order the names were first met.
    QStringList renamedFrom;
};

// Imported proxy maps (and the group maps of the same file) joining the
// existing custom proxy definitions. A proxy equal to an existing one apart
// from name and dialer (numbers written as text compare equal to numbers)
// takes that proxy's name and adds nothing; one with the name, type, server,
// port and credentials of an existing one keeps its name and adds nothing;
// any other keeps its own name when no existing proxy, other profile's
// group or earlier imported proxy has it and it is no policy name, else a
// numbered one. Groups keep their names unless an existing proxy or an
// imported proxy took them. `groupNames` are other profiles' group names.
ImportedProxies importProxies(const QList<Json> &proxies, const QList<Json> &existing, const QSet<QString> &groupNames,
                              const QList<Json> &groups);

// A running proxy adopted into the custom proxies: the definition to add
// (none when it is already there) and the name under which it is (or
// already was) a custom proxy.
struct ProxyAdoption {
    std::optional<Json> added;
    QString name;
};

ProxyAdoption importProxy(const Json &definition, const QList<Json> &existing, const QSet<QString> &groupNames);

} // namespace veltrin
