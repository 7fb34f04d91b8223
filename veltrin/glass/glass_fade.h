#pragma once

// Fading glass in and out and laying a scrim under it without breaking the
// capture. Qt Quick's item opacity never renders a subtree offscreen (it is
// multiplied into each node), and the host folds every ancestor's opacity
// into the pane's glass as a factor, so a fade is an item whose opacity is
// the fade; at 0 it is hidden (no pane of it is captured, its content is
// out of the accessibility tree). A veil is a colour filled under its
// children; the panes above it see it in their capture.

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace veltrin::glass {

class LiquidGlassFade : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // 0..1 (clamped); 0 hides the subtree.
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
public:
    explicit LiquidGlassFade(QQuickItem *parent = nullptr);
    double value() const { return value_; }
    void setValue(double value);
    // The 0..255 alpha the fade stands for (opacity to alpha, rounded).
    int alpha() const;

signals:
    void valueChanged();

private:
    double value_ = 1;
};

class LiquidGlassVeil : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Transparent (the default): no veil, the children only.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit LiquidGlassVeil(QQuickItem *parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    // Whether the veil draws (its colour has alpha above 0).
    bool drawn() const { return color_.isValid() && color_.alpha() > 0; }

signals:
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QColor color_ = Qt::transparent;
};

} // namespace veltrin::glass
