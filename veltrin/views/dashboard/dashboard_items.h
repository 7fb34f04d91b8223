#pragma once

// The card kit's C++ items: the shape badge (a rounded polygon filled and
// stroked through the shape geometry, a flag picture masked by the same
// outline), the raised row under the connected segments (the pressed
// segment drawn over its neighbours) and the capped row (the trailing part
// scaled down into its share).

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqml.h>

namespace veltrin::views {

// A unit-square outline placed into a w x h box: centred, turned by
// `rotation` about the centre, scaled by (w, h).
QList<QPointF> placedUnitOutline(const QList<QPointF> &unit, QSizeF box, double rotation);

// The unit-square outline of a named shape ("circle", "cookie4", "cookie6",
// "cookie7", "cookie9", "cookie12", "sunny", "verySunny", "clover8",
// "softBurst", "puffy", "puffyDiamond", "pentagon", "gem", "clamShell",
// "flower"); empty for an unknown name. Made once per shape.
const QList<QPointF> &unitShapeOutline(const QString &name);
// The unit-square outline of the circle morphed `progress` of the way into
// the named shape; empty for an unknown name.
QList<QPointF> unitMorphOutline(const QString &name, double progress);

class ShapeBadge : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString shape READ shape WRITE setShape NOTIFY lookChanged)
    // A closed outline in the unit square (points), over `shape`.
    Q_PROPERTY(QVariantList path READ path WRITE setPath NOTIFY lookChanged)
    // A named shape the circle morphs into, `morph` of the way (0 the
    // circle, 1 the shape; a slight overshoot past either end is kept), over
    // `shape` and `path`; "" for none.
    Q_PROPERTY(QString morphTo READ morphTo WRITE setMorphTo NOTIFY lookChanged)
    Q_PROPERTY(double morph READ morph WRITE setMorph NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY lookChanged)
    // Turns the shape (and its border and the flag's outline), not the
    // flag or the content.
    Q_PROPERTY(double shapeRotation READ shapeRotation WRITE setShapeRotation NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY lookChanged)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY lookChanged)
    // -1 inside, 0 centred, 1 outside.
    Q_PROPERTY(double borderAlign READ borderAlign WRITE setBorderAlign NOTIFY lookChanged)
    Q_PROPERTY(QUrl flagSource READ flagSource WRITE setFlagSource NOTIFY lookChanged)
    Q_PROPERTY(bool flagLoaded READ flagLoaded NOTIFY flagLoadedChanged)
public:
    explicit ShapeBadge(QQuickItem *parent = nullptr);

    QString shape() const { return shape_; }
    void setShape(const QString &shape);
    QVariantList path() const;
    void setPath(const QVariantList &path);
    QString morphTo() const { return morphTo_; }
    void setMorphTo(const QString &shape);
    double morph() const { return morph_; }
    void setMorph(double progress);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    double size() const { return size_; }
    void setSize(double size);
    double shapeRotation() const { return rotation_; }
    void setShapeRotation(double rotation);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor &color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    double borderAlign() const { return borderAlign_; }
    void setBorderAlign(double align);
    QUrl flagSource() const { return flagSource_; }
    void setFlagSource(const QUrl &source);
    bool flagLoaded() const { return !flag_.isNull(); }

    // The outline as drawn, in item coordinates (tests).
    QList<QPointF> outline() const;

signals:
    void lookChanged();
    void flagLoadedChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    // A new window may have another pixel ratio: the flag is read again.
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void changed();
    void loadFlag();

    QString shape_ = QStringLiteral("circle");
    QList<QPointF> path_;
    QString morphTo_;
    double morph_ = 0;
    QColor color_ = Qt::transparent;
    double size_ = 40;
    double rotation_ = 0;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
    double borderAlign_ = -1;
    QUrl flagSource_;
    QImage flag_;
    bool flagDirty_ = false;
};

// A row of equal slots `gap` apart filling the width (the connected
// segments); the child pressed last is drawn over the others (its z
// raised) until another is pressed or it leaves the row.
class DashboardRaisedRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double gap READ gap WRITE setGap NOTIFY layoutChanged)
    // Qt.AlignTop, Qt.AlignVCenter, Qt.AlignBottom; 0: stretched.
    Q_PROPERTY(int alignment READ alignment WRITE setAlignment NOTIFY layoutChanged)
    Q_PROPERTY(QQuickItem *raised READ raised NOTIFY raisedChanged)
    // The first child at the right end.
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY layoutChanged)
public:
    explicit DashboardRaisedRow(QQuickItem *parent = nullptr);

    double gap() const { return gap_; }
    void setGap(double gap);
    int alignment() const { return alignment_; }
    void setAlignment(int alignment);
    QQuickItem *raised() const { return raised_; }
    bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool rightToLeft);
    // Raises the child under `point` (item coordinates): left and top
    // edges inside, right and bottom outside.
    Q_INVOKABLE void raiseAt(QPointF point);

signals:
    void layoutChanged();
    void raisedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &next, const QRectF &old) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void updatePolish() override;

private:
    void raise(QQuickItem *child);
    QList<QQuickItem *> slots_() const;

    double gap_ = 3;
    int alignment_ = 0;
    bool rightToLeft_ = false;
    QPointer<QQuickItem> raised_;
};

// Leading and trailing side by side `gap` apart: the trailing part takes
// at most max(W - gap, 0) x maxTrailingFraction of the width, scaled down
// (never up) to fit and aligned to the end; the leading part takes the
// rest. Both get the row's height.
class DashboardCappedRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *leading READ leading WRITE setLeading NOTIFY layoutChanged)
    Q_PROPERTY(QQuickItem *trailing READ trailing WRITE setTrailing NOTIFY layoutChanged)
    Q_PROPERTY(double maxTrailingFraction READ maxTrailingFraction WRITE setMaxTrailingFraction NOTIFY layoutChanged)
    Q_PROPERTY(double gap READ gap WRITE setGap NOTIFY layoutChanged)
    Q_PROPERTY(double trailingScale READ trailingScale NOTIFY placed)
public:
    explicit DashboardCappedRow(QQuickItem *parent = nullptr);

    QQuickItem *leading() const { return leading_; }
    void setLeading(QQuickItem *item);
    QQuickItem *trailing() const { return trailing_; }
    void setTrailing(QQuickItem *item);
    double maxTrailingFraction() const { return fraction_; }
    void setMaxTrailingFraction(double fraction);
    double gap() const { return gap_; }
    void setGap(double gap);
    double trailingScale() const { return scale_; }

    // The trailing share of a row W wide.
    static double trailingShare(double width, double gap, double fraction);

signals:
    void layoutChanged();
    void placed();

protected:
    void geometryChange(const QRectF &next, const QRectF &old) override;
    void updatePolish() override;

private:
    void watch(QQuickItem *item);

    QPointer<QQuickItem> leading_;
    QPointer<QQuickItem> trailing_;
    double fraction_ = 0.5;
    double gap_ = 8;
    double scale_ = 1;
};

} // namespace veltrin::views
