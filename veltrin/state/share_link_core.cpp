/*
 * Converts between proxies and share links through the core, each call making one batch request.
 * Decoding an edit puts two kinds of links into one list and sorts the answers back by position.
 */
#include "veltrin/state/share_link_core.h"

namespace veltrin {

QCoro::Task<QStringList> customProxyLinks(CoreController &core, QList<CustomProxy> proxies) {
    QList<Json> definitions;
    definitions.reserve(proxies.size());
    for (const CustomProxy &proxy : proxies)
        definitions.append(proxy.definition());
    QCoro::Task<QStringList> encoding = core.encodeShareLinks(definitions);
    QStringList links = co_await encoding;
    co_return links;
}

QCoro::Task<ShareLinkDecoding> decodeShareLinkEdit(CoreController &core, ShareLinkEdit edit) {
    const QList<ShareLinkLine> pending = edit.pending();
    const KeyedMap<qint64, QString> dropped = edit.droppedLinks();
    QStringList links;
    links.reserve(pending.size() + dropped.size());
    for (const ShareLinkLine &line : pending)
        links.append(line.link);
    for (const auto &[id, link] : dropped)
        links.append(link);

    // The answer must hold one entry per link in the order sent, since both loops below index into
    // it.
    QCoro::Task<QList<QList<Json>>> decoding = core.decodeShareLinks(links);
    const QList<QList<Json>> proxies = co_await decoding;

    ShareLinkDecoding out;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        // A pending line may yield several proxies; only one that yields none counts as unread.
        if (proxies[i].isEmpty())
            out.unreadLines.append(pending[i].line);
        else
            out.decoded.insert(pending[i].line, proxies[i]);
    }
    // Goes on where the pending lines ended: with 3 pending and 2 dropped links, the dropped ones
    // are entries 3 and 4.
    qsizetype i = pending.size();
    for (const auto &[id, link] : dropped) {
        // An id stands for one proxy, so a link that decodes to none or to several is left out of
        // `unlinked`.
        if (proxies[i].size() == 1)
            out.unlinked.insert(id, proxies[i].front());
        ++i;
    }
    co_return out;
}

} // namespace veltrin
