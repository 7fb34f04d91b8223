/*
 * Turns proxy chains into JSON text for storage and back. Reading is lenient about the list and
 * strict about its entries: decodeProxyChains parses the text and passes each entry to
 * ProxyChain::fromJson, which gives a complete chain or nothing, so a bad entry costs only itself.
 * encodeProxyChains writes the same fields through toJson.
 */
#include "veltrin/profiles/proxy_chain.h"

#include "veltrin/common/json_limits.h"
#include "veltrin/common/snowflake.h"

#include <QHash>

namespace veltrin {

ProxyChain::ProxyChain(QString id, QString name, QStringList hops, bool enabled)
    : id_(std::move(id)), name_(std::move(name)), hops_(std::move(hops)), enabled_(enabled) {}

// The caller must bring a non-blank name and two or three non-empty hops, the form fromJson
// accepts when the chain is read back.
ProxyChain ProxyChain::create(QString name, QStringList hops, bool enabled) {
    return ProxyChain(uniqueId(), std::move(name), std::move(hops), enabled);
}

std::optional<ProxyChain> ProxyChain::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto text = [&value](const char *key) -> std::optional<QString> {
        const auto found = value.find(key);
        if (found == value.end() || !found->is_string())
            return std::nullopt;
        return QString::fromStdString(found->get<std::string>());
    };
    const std::optional<QString> id = text("id");
    if (!id || id->isEmpty())
        return std::nullopt;
    // Trimming serves the blank test alone; the name is kept with its outer spaces.
    const std::optional<QString> name = text("name");
    if (!name || name->trimmed().isEmpty())
        return std::nullopt;
    bool enabled = true;
    if (const auto found = value.find("enabled"); found != value.end() && !found->is_null()) {
        // A value of another type refuses the whole entry instead of falling back to true.
        if (!found->is_boolean())
            return std::nullopt;
        enabled = found->get<bool>();
    }
    const auto hops = value.find("hops");
    if (hops == value.end() || !hops->is_array() || hops->size() < 2 || hops->size() > 3)
        return std::nullopt;
    QStringList names;
    for (const Json &hop : *hops) {
        // get_ref throws on a value of another type, so the string test has to come first.
        if (!hop.is_string() || hop.get_ref<const std::string &>().empty())
            return std::nullopt;
        names.push_back(QString::fromStdString(hop.get<std::string>()));
    }
    return ProxyChain(*id, *name, names, enabled);
}

Json ProxyChain::toJson() const {
    Json hops = Json::array();
    for (const QString &hop : hops_)
        hops.push_back(hop.toStdString());
    Json out = Json::object();
    out["id"] = id_.toStdString();
    out["name"] = name_.toStdString();
    out["hops"] = std::move(hops);
    out["enabled"] = enabled_;
    return out;
}

// The id stays the same, so the copy still stands for the same chain.
ProxyChain ProxyChain::copyWith(bool enabled) const { return ProxyChain(id_, name_, hops_, enabled); }

size_t qHash(const ProxyChain &chain, size_t seed) {
    return qHashMulti(seed, chain.id(), chain.name(), chain.enabled(), chain.hops());
}

namespace {

Json decodeChainText(const QString &text) {
    // The bytes need a variable of their own, because the view passed to the parser points into
    // them.
    const QByteArray bytes = text.toUtf8();
    return parseBoundedJson(std::string_view(bytes.constData(), size_t(bytes.size())), false);
}

} // namespace

QList<ProxyChain> decodeProxyChains(const QString &text) {
    const Json decoded = decodeChainText(text);
    QList<ProxyChain> chains;
    if (decoded.is_discarded() || !decoded.is_array())
        return chains;
    for (const Json &entry : decoded) {
        if (std::optional<ProxyChain> chain = ProxyChain::fromJson(entry))
            chains.push_back(std::move(*chain));
    }
    return chains;
}

QString encodeProxyChains(const QList<ProxyChain> &chains) {
    Json array = Json::array();
    for (const ProxyChain &chain : chains)
        array.push_back(chain.toJson());
    return QString::fromStdString(array.dump());
}

// Entries are not looked at: "[1]" is accepted here although decodeProxyChains reads no chain from
// it.
bool isProxyChainArrayText(const QString &text) { return decodeChainText(text).is_array(); }

} // namespace veltrin
