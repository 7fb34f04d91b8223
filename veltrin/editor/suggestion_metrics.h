#pragma once

// Measures of the completion popup's rows: each label's width (rounded
// up) in the editor font, and the popup's natural width (the widest row,
// a label plus 16 and its detail when it has one, plus the list's and the
// rows' insets of 36).
#include <QObject>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace veltrin::editor {

class SuggestionMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // {labels: [widths], natural: width} for [{label, detail}].
    Q_INVOKABLE QVariantMap measure(const QVariantList &suggestions, const QString &family, qreal size,
                                    qreal detailSize) const;
};

} // namespace veltrin::editor
