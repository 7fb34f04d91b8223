#pragma once

// The quick edit of all custom proxies as share links, one per line. The
// editor has the core encode every custom proxy as a link (one text per
// proxy, in list order, possibly empty), shows the non-empty ones, and when
// the user saves: `read` the text back, has the core decode the `pending`
// lines and the `droppedLinks`, and stores what `apply` returns as the new
// list. Lines left as they were keep their proxies untouched; a new link
// whose name is that of a proxy the edit dropped replaces that proxy (same
// id), keeping the fields the old link could not carry.
//
// `withUnlinkedFields` does the same for the single-link edit of one proxy.
// Pure; any thread.

#include "veltrin/common/json.h"
#include "veltrin/config/custom_proxy.h"

#include <QHash>
#include <QSet>

namespace veltrin {

struct ShareLinkLine {
    // The custom proxy this line keeps unchanged (its link is the line's
    // text exactly), or none.
    std::optional<CustomProxy> kept;
    // 1-based, empty lines counted.
    qsizetype line = 0;
    // The line's text, trimmed.
    QString link;

    bool operator==(const ShareLinkLine &) const = default;
};

class ShareLinkEdit {
public:
    // The non-empty links joined by line feeds.
    static QString textOf(const QStringList &links);

    // `links` holds one text per proxy of `proxies` (same order). Each
    // non-empty line keeps the first proxy not yet kept whose link is that
    // exact text, so a duplicated line keeps duplicated proxies one each.
    static ShareLinkEdit read(const QString &text, const QStringList &links, const QList<CustomProxy> &proxies);

    const QList<CustomProxy> &proxies() const { return proxies_; }
    const QStringList &links() const { return links_; }
    const QList<ShareLinkLine> &entries() const { return entries_; }

    // The entries without a kept proxy, in text order: the caller decodes
    // their links through the core, keyed by line.
    QList<ShareLinkLine> pending() const;
    // Proxy id -> link, for the proxies with a link that no line keeps.
    KeyedMap<qint64, QString> droppedLinks() const;

    // The complete new list of custom proxies. `decoded`: line -> the
    // definitions decoded from its link (absent: no proxy). `names`: names
    // the new proxies must not take besides the reserved ones. `unlinked`:
    // id of a dropped proxy -> the one definition its own link decodes to.
    // Proxies without a link stay after the kept proxy they followed (or at
    // the start); dropped proxies that no line replaced are gone.
    QList<CustomProxy> apply(const QHash<qsizetype, QList<Json>> &decoded, const QSet<QString> &names,
                             const QHash<qint64, Json> &unlinked) const;

private:
    QSet<qint64> keptIds() const;

    QList<CustomProxy> proxies_;
    QStringList links_;
    QList<ShareLinkLine> entries_;
};

// The new definition with the fields of `previous` that `previousLinked`
// (what the previous link decodes to) does not carry, when the type stayed
// the same; nested maps are merged the same way. Without `previousLinked`,
// or when the type changed, the new definition as it is.
Json withUnlinkedFields(const Json &current, const std::optional<Json> &previousLinked, const Json &previous);

} // namespace veltrin
