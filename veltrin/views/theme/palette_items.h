#pragma once

// The colour picker's pieces for QML:
//   PaletteRules { id: rules }   rules.parsedHex(text)   rules.gridColor(i)
//   PaletteHsv { id: hsv; color: picker.color }   hsv.pick(h, s, v)
//   ColorGrid { width: 300; height: 250 }
// PaletteHsv keeps the sliders' working value: a colour it gave itself
// leaves it as it is (a hue chosen at saturation 0 survives), any other
// colour replaces it with that colour's HSV form.

#include "veltrin/views/theme/palette_rules.h"

#include <QColor>
#include <QObject>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace veltrin::theme_views {

class PaletteRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int gridColumns READ gridColumns CONSTANT)
    Q_PROPERTY(int gridRows READ gridRows CONSTANT)
public:
    explicit PaletteRules(QObject *parent = nullptr) : QObject(parent) {}
    int gridColumns() const { return kGridColumns; }
    int gridRows() const { return kGridRows; }
    Q_INVOKABLE QString hexDigitsOf(const QColor &color) const { return theme_views::hexDigitsOf(color); }
    Q_INVOKABLE QString filteredHex(const QString &text) const { return theme_views::filteredHex(text); }
    // The colour, or null.
    Q_INVOKABLE QVariant parsedHex(const QString &text) const;
    Q_INVOKABLE QString hexTextFor(const QString &current, const QColor &color) const {
        return theme_views::hexTextFor(current, color);
    }
    Q_INVOKABLE bool sameColor(const QColor &a, const QColor &b) const { return theme_views::sameColor(a, b); }
    Q_INVOKABLE int gridCellAt(double x, double y, double width, double height) const {
        return theme_views::gridCellAt(x, y, width, height);
    }
    Q_INVOKABLE QColor gridColor(int cell) const;
    Q_INVOKABLE int gridCellOf(const QColor &color) const { return theme_views::gridCellOf(color); }
    Q_INVOKABLE bool isDark(const QColor &color) const { return theme_views::isDark(color); }
    Q_INVOKABLE QColor spectrumColorAt(double x, double y, double width, double height) const {
        return theme_views::spectrumColorAt(x, y, width, height);
    }
    Q_INVOKABLE QPointF spectrumPositionOf(const QColor &color) const { return theme_views::spectrumPositionOf(color); }
    Q_INVOKABLE QString hueText(double hue) const { return theme_views::hueText(hue); }
    Q_INVOKABLE QString percentText(double fraction) const { return theme_views::percentText(fraction); }
    Q_INVOKABLE QColor colorOfHsv(double hue, double saturation, double value) const {
        return theme_views::colorOfHsv({hue, saturation, value});
    }
    // A stored 32-bit ARGB value and back.
    Q_INVOKABLE QColor colorOfArgb(double argb) const;
    Q_INVOKABLE double argbOf(const QColor &color) const { return double(color.rgba()); }
};

class PaletteHsv : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double hue READ hue NOTIFY hsvChanged)
    Q_PROPERTY(double saturation READ saturation NOTIFY hsvChanged)
    Q_PROPERTY(double value READ value NOTIFY hsvChanged)
public:
    explicit PaletteHsv(QObject *parent = nullptr) : QObject(parent) {}
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    double hue() const { return hsv_.hue; }
    double saturation() const { return hsv_.saturation; }
    double value() const { return hsv_.value; }
    // Takes the sliders' value and answers its colour (for the owner to
    // write back into `color`).
    Q_INVOKABLE QColor pick(double hue, double saturation, double value);

signals:
    void colorChanged();
    void hsvChanged();

private:
    QColor color_;
    Hsv hsv_;
};

// The grid's cells, each a plain rectangle (no seams between neighbours),
// the corner cells cut to the rounded superellipse of radius 8.
class ColorGrid : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ColorGrid(QQuickItem *parent = nullptr);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    bool dirty_ = true;
};

// A convex polygon cut to a convex outline (either winding).
QList<QPointF> clippedToConvex(const QList<QPointF> &polygon, const QList<QPointF> &outline);

} // namespace veltrin::theme_views
