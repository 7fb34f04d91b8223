/*
 * Turns a list of label and detail maps into pixel widths from font metrics alone, keeping nothing
 * between calls.
 */
#include "veltrin/editor/suggestion_metrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <cmath>

namespace veltrin::editor {

QVariantMap SuggestionMetrics::measure(const QVariantList &suggestions, const QString &family, qreal size,
                                       qreal detailSize) const {
    QFont labelFont(family);
    // Qt needs a pixel size above 0, so 0.4, which rounds to 0, becomes 1.
    labelFont.setPixelSize(std::max(1, int(std::lround(size))));
    QFont detailFont(family);
    detailFont.setPixelSize(std::max(1, int(std::lround(detailSize))));
    const QFontMetricsF labels(labelFont);
    const QFontMetricsF details(detailFont);
    QVariantList widths;
    double widest = 0;
    for (const QVariant &entry : suggestions) {
        const QVariantMap item = entry.toMap();
        const double w = std::ceil(labels.horizontalAdvance(item.value(QStringLiteral("label")).toString()));
        widths.append(w);
        // A label of 80.2 and a detail of 40.5 need 81 + 16 + 41 = 138, which makes natural at
        // least 174.
        double need = w;
        const QString detail = item.value(QStringLiteral("detail")).toString();
        if (!detail.isEmpty())
            need += 16 + std::ceil(details.horizontalAdvance(detail));
        widest = std::max(widest, need);
    }
    // An empty list gives no labels and a natural width of 36.
    return {{QStringLiteral("labels"), widths}, {QStringLiteral("natural"), widest + 36}};
}

} // namespace veltrin::editor
