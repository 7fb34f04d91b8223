/*
 * Turns an edited text of share links back into a proxy list. `read` pairs lines with the proxies
 * that already carry the same link; `pending` lists the lines left to decode, and `droppedLinks`
 * the old links whose lines are gone. `apply` then builds the new list from kept proxies, decoded
 * definitions keyed by line number and the proxies without a link. The later calls are const and
 * rely on the pairing made in `read`.
 */
#include "veltrin/profiles/share_link_edit.h"

#include "veltrin/common/snowflake.h"
#include "veltrin/profiles/proxy_naming.h"
#include "veltrin/records/text_form.h"

namespace veltrin {

namespace {

// A non-object, a missing type and a null type all give an empty text, so two definitions without
// a type compare as equal.
QString linkedTypeOf(const Json &definition) {
    if (!definition.is_object())
        return {};
    const auto it = definition.find("type");
    return it == definition.end() || it->is_null() ? QString() : textForm(*it);
}

// `current` with the entries of `previous` that `previousLinked` lacks
// (unless `current` sets them), nested maps merged alike.
Json mergedUnlinked(const Json &current, const Json &previous, const Json &previousLinked) {
    if (!current.is_object() || !previous.is_object())
        return current;
    Json out = current;
    for (auto it = previous.begin(); it != previous.end(); ++it) {
        const auto linked = previousLinked.is_object() ? previousLinked.find(it.key()) : previousLinked.end();
        // A key the old link did not supply was added apart from it and is carried over. With
        // previous {a:1, b:2}, previousLinked {a:1} and current {a:3} the result is {a:3, b:2}. A
        // key the old link did supply is not restored when the new link drops it.
        if (!previousLinked.is_object() || linked == previousLinked.end()) {
            if (!out.contains(it.key()))
                out[it.key()] = it.value();
            continue;
        }
        const auto mine = out.find(it.key());
        // Descends only where all three sides hold maps; otherwise the value from `current` stands
        // whole.
        if (mine != out.end() && it.value().is_object() && linked->is_object() && mine->is_object())
            *mine = mergedUnlinked(*mine, it.value(), *linked);
    }
    return out;
}

} // namespace

QString ShareLinkEdit::textOf(const QStringList &links) {
    QStringList shown;
    shown.reserve(links.size());
    for (const QString &link : links) {
        if (!link.isEmpty())
            shown.append(link);
    }
    return shown.join(u'\n');
}

ShareLinkEdit ShareLinkEdit::read(const QString &text, const QStringList &links, const QList<CustomProxy> &proxies) {
    ShareLinkEdit edit;
    edit.proxies_ = proxies;
    edit.links_ = links;
    // Pads with empty links or cuts the surplus, so `links_[i]` exists for every proxy index. An
    // empty link marks a proxy without one.
    edit.links_.resize(proxies.size());

    // Per link text, the proxies carrying it in list order, and how many of
    // them lines have kept so far.
    QHash<QString, QList<qsizetype>> byLink;
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        if (!edit.links_[i].isEmpty())
            byLink[edit.links_[i]].append(i);
    }
    QHash<QString, qsizetype> keptSoFar;

    const QStringList pieces = text.split(u'\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString link = pieces[i].trimmed();
        if (link.isEmpty())
            continue;
        ShareLinkLine entry{.kept = std::nullopt, .line = i + 1, .link = link};
        const auto queue = byLink.constFind(link);
        if (queue != byLink.constEnd()) {
            // Each proxy is handed out once. If two proxies share a link and the text repeats it
            // three times, the first two lines keep them in list order and the third stays
            // pending.
            qsizetype &next = keptSoFar[link];
            if (next < queue->size())
                entry.kept = proxies[(*queue)[next++]];
        }
        edit.entries_.append(std::move(entry));
    }
    return edit;
}

QSet<qint64> ShareLinkEdit::keptIds() const {
    QSet<qint64> ids;
    for (const ShareLinkLine &entry : entries_) {
        if (entry.kept)
            ids.insert(entry.kept->id());
    }
    return ids;
}

QList<ShareLinkLine> ShareLinkEdit::pending() const {
    QList<ShareLinkLine> out;
    for (const ShareLinkLine &entry : entries_) {
        if (!entry.kept)
            out.append(entry);
    }
    return out;
}

KeyedMap<qint64, QString> ShareLinkEdit::droppedLinks() const {
    const QSet<qint64> kept = keptIds();
    QList<KeyedMap<qint64, QString>::Entry> dropped;
    for (qsizetype i = 0; i < proxies_.size(); ++i) {
        if (!links_[i].isEmpty() && !kept.contains(proxies_[i].id()))
            dropped.append({proxies_[i].id(), links_[i]});
    }
    return KeyedMap<qint64, QString>(dropped);
}

QList<CustomProxy> ShareLinkEdit::apply(const QHash<qsizetype, QList<Json>> &decoded, const QSet<QString> &names,
                                        const QHash<qint64, Json> &unlinked) const {
    const QSet<qint64> kept = keptIds();

    QHash<QString, qsizetype> replaceable;
    // Names a new proxy may not take over: reserved ones, the caller's, and those of kept or
    // unlinked proxies. Dropped linked proxies go into `replaceable` instead, so their names are
    // free again.
    ProxyNameSet taken(QSet<QString>(reservedPolicyNames().begin(), reservedPolicyNames().end()));
    taken.unite(names);
    for (qsizetype i = 0; i < proxies_.size(); ++i) {
        const bool linked = !links_[i].isEmpty();
        if (linked && !kept.contains(proxies_[i].id()))
            replaceable.insert(proxies_[i].name(), i);
        else
            taken.insert(proxies_[i].name());
    }

    // Proxies without a link follow the kept proxy they followed before.
    QHash<qint64, QList<CustomProxy>> attached;
    QList<CustomProxy> leading;
    std::optional<qint64> anchor;
    for (qsizetype i = 0; i < proxies_.size(); ++i) {
        if (!links_[i].isEmpty()) {
            // A dropped proxy leaves the anchor alone: in A (kept), B (dropped), U (no link), U
            // follows A. Before the first kept proxy there is no anchor, and U goes to the front.
            if (kept.contains(proxies_[i].id()))
                anchor = proxies_[i].id();
        } else if (anchor) {
            attached[*anchor].append(proxies_[i]);
        } else {
            leading.append(proxies_[i]);
        }
    }

    QList<CustomProxy> out = leading;
    for (const ShareLinkLine &entry : entries_) {
        if (entry.kept) {
            out.append(*entry.kept);
            // An anchor is a kept proxy and so has an entry here, which is how the attached
            // proxies reach the result.
            out.append(attached.take(entry.kept->id()));
            continue;
        }
        for (const Json &definition : decoded.value(entry.line)) {
            if (!definition.is_object())
                continue;
            const QString name = linkProxyName(definition);
            std::optional<CustomProxy> replaced;
            // A name still held elsewhere is not a replacement; the definition becomes a new proxy
            // under a free name.
            if (!taken.contains(name)) {
                if (const auto found = replaceable.constFind(name); found != replaceable.constEnd()) {
                    replaced = proxies_[*found];
                    // Removed so that a second definition of the same name cannot claim the same
                    // id.
                    replaceable.erase(found);
                }
            }
            Json named = definition;
            named["name"] = freeProxyName(name, taken).toStdString();
            if (!replaced) {
                out.append(CustomProxy::fromDefinition(named));
                continue;
            }
            // `unlinked` holds, by proxy id, the definition to subtract from the old one. Without
            // it, or when the type changed, the old extra fields are not carried over.
            const auto previousLinked = unlinked.constFind(replaced->id());
            if (previousLinked != unlinked.constEnd() && linkedTypeOf(named) == linkedTypeOf(replaced->definition()))
                named = mergedUnlinked(named, replaced->definition(), *previousLinked);
            QList<ProxyField> stillEmpty;
            // A mark for an empty option survives only where the old proxy had no value for it.
            for (ProxyField field : replaced->emptyOptions()) {
                if (replaced->valueOf(field).is_null())
                    stillEmpty.append(field);
            }
            // Keeping the old id lets data keyed by it still find this proxy.
            out.append(CustomProxy({.id = replaced->id(),
                                    .definition = named,
                                    .order = std::nullopt,
                                    .emptyOptions = OrderedSet<ProxyField>(stillEmpty)}));
        }
    }
    return out;
}

Json withUnlinkedFields(const Json &current, const std::optional<Json> &previousLinked, const Json &previous) {
    // Without the old link's definition, nothing tells added fields from linked ones, so nothing
    // is merged.
    if (!previousLinked)
        return current;
    if (linkedTypeOf(current) != linkedTypeOf(previous))
        return current;
    return mergedUnlinked(current, previous, *previousLinked);
}

} // namespace veltrin
