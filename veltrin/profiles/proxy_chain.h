#pragma once

// A proxy chain: a route of two or three outbounds of one profile (entry,
// optional middle, exit). Chains are kept per profile in the preferences
// store as one compact JSON array, not in the database.

#include "veltrin/common/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace veltrin {

class ProxyChain {
public:
    ProxyChain(QString id, QString name, QStringList hops, bool enabled);

    // A chain with a fresh id.
    static ProxyChain create(QString name, QStringList hops, bool enabled = true);

    // Nothing for an entry that is not a chain: not an object, an empty id,
    // a blank name, `enabled` neither a boolean nor missing/null (those read
    // as true), or hops other than 2..3 non-empty texts. Never throws.
    static std::optional<ProxyChain> fromJson(const Json &value);
    // {"id", "name", "hops", "enabled"} in this order.
    Json toJson() const;
    ProxyChain copyWith(bool enabled) const;

    const QString &id() const { return id_; }
    const QString &name() const { return name_; }
    const QStringList &hops() const { return hops_; }
    bool enabled() const { return enabled_; }

    bool operator==(const ProxyChain &other) const = default;

private:
    QString id_;
    QString name_;
    QStringList hops_;
    bool enabled_;
};

size_t qHash(const ProxyChain &chain, size_t seed = 0);

// The chains a stored array holds, in order, entries that do not read
// left out. A text that is not valid JSON (or nests too deep) and JSON
// that is not an array give an empty list.
QList<ProxyChain> decodeProxyChains(const QString &text);
// The compact JSON array of `chains`.
QString encodeProxyChains(const QList<ProxyChain> &chains);
// Whether `text` decodes as a JSON array (what a restore accepts as is).
bool isProxyChainArrayText(const QString &text);

// A change to the chains could not be stored; the list is unchanged.
class ProxyChainsSaveException : public std::exception {
public:
    const char *what() const noexcept override { return "the proxy chains could not be saved"; }
};

} // namespace veltrin
