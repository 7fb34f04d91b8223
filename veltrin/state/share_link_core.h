#pragma once

// The core's part in the quick edit of the custom proxies as share links
// (the rules of the edit are in veltrin/profiles/share_link_edit.h): the
// core writes each proxy as a link for the text, and reads back the lines
// the user changed together with the links of the proxies the edit would
// drop, in one call. The editor then applies the edit and reports the lines
// that gave no proxy.

#include "veltrin/core/core_controller.h"
#include "veltrin/profiles/share_link_edit.h"

#include <QHash>
#include <qcoro/qcorotask.h>

namespace veltrin {

// One link per proxy, in list order ("" for a proxy the core cannot write
// as a link).
QCoro::Task<QStringList> customProxyLinks(CoreController &core, QList<CustomProxy> proxies);

struct ShareLinkDecoding {
    // Line -> the proxies its link gives; lines that give none are absent.
    QHash<qsizetype, QList<Json>> decoded;
    // Dropped proxy id -> the one proxy its own link gives (absent when the
    // link gives none or several).
    QHash<qint64, Json> unlinked;
    // The changed lines that gave no proxy, in text order.
    QList<qsizetype> unreadLines;
};

QCoro::Task<ShareLinkDecoding> decodeShareLinkEdit(CoreController &core, ShareLinkEdit edit);

} // namespace veltrin
