#pragma once

// The caret popup layout for QML: the largest size the completion popup
// may take in an overlay, and where it goes next to the caret (below it,
// above when it does not fit below and there is more room above).
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqml.h>

namespace veltrin::editor {

class CaretPopupPlacement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // `topInset`: the margin kept clear at the overlay's top.
    Q_INVOKABLE QSizeF maxSize(QSizeF overlay, qreal topInset) const;
    Q_INVOKABLE QPointF position(QRectF caret, QSizeF overlay, QSizeF popup, qreal topInset) const;
};

} // namespace veltrin::editor
