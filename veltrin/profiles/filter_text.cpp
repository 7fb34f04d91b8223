/*
 * Splits a filter text at its backticks and joins the pieces again; empty pieces are lost on the
 * way.
 */
#include "veltrin/profiles/filter_text.h"

namespace veltrin {

QStringList filterParts(const std::optional<QString> &text) {
    if (!text)
        return {};
    return text->split(u'`', Qt::SkipEmptyParts);
}

std::optional<QString> joinFilterParts(const QStringList &parts) {
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u'`');
}

} // namespace veltrin
