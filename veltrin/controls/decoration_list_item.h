#pragma once

// The frame of a row inside a grouped section: a card surface whose corners
// are rounded only at the outer ends of the group, the hover and press
// highlight, and a hairline separator under every row but the last. The
// separator is geometry of its own, placed in updatePaintNode so that its
// bottom lies on a whole device pixel; when the row moves without being
// repainted (a scrolled list, a route transition) the window's per-frame
// check moves it again (SeparatorAlignment below). The separator hides next
// to a highlighted row: pressed, focused by the keyboard or invalid; hover
// alone highlights the card, not the line.

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QSGGeometryNode;

namespace veltrin::controls {

class DecorationListItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // 0 start, 1 middle, 2 end, 3 start and end (ItemPositionProvider's
    // values); -1 outside a group: no rounded corners, no separator.
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changedLook)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changedLook)
    Q_PROPERTY(QColor hoverColor READ hoverColor WRITE setHoverColor NOTIFY changedLook)
    Q_PROPERTY(QColor pressColor READ pressColor WRITE setPressColor NOTIFY changedLook)
    Q_PROPERTY(QColor separatorColor READ separatorColor WRITE setSeparatorColor NOTIFY changedLook)
    // The line's start (the title's left edge, or its right edge in
    // right-to-left text) in the row's coordinates.
    Q_PROPERTY(double separatorStart READ separatorStart WRITE setSeparatorStart NOTIFY changedLook)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY changedLook)
    // Off while the row is dragged, or by choice.
    Q_PROPERTY(bool separated READ separated WRITE setSeparated NOTIFY changedLook)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY changedLook)
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY changedState)
    Q_PROPERTY(bool keyFocused READ keyFocused WRITE setKeyFocused NOTIFY changedState)
    Q_PROPERTY(bool invalid READ invalid WRITE setInvalid NOTIFY changedState)
    // Device pixels per logical pixel: the window's while 0 or less.
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY changedLook)
    Q_PROPERTY(bool highlighted READ highlighted NOTIFY changedState)
    // Whether a line is drawn now (separated, this row and the next not
    // highlighted, and not the last of its group).
    Q_PROPERTY(bool separatorShown READ separatorShown NOTIFY separatorChanged)
public:
    static constexpr double kEndIndent = 14;

    explicit DecorationListItem(QQuickItem *parent = nullptr);
    ~DecorationListItem() override;

    int position() const { return position_; }
    void setPosition(int position);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    QColor hoverColor() const { return hoverColor_; }
    void setHoverColor(const QColor &color);
    QColor pressColor() const { return pressColor_; }
    void setPressColor(const QColor &color);
    QColor separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const QColor &color);
    double separatorStart() const { return separatorStart_; }
    void setSeparatorStart(double x);
    bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool rtl);
    bool separated() const { return separated_; }
    void setSeparated(bool separated);
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);
    bool pressed() const { return pressed_; }
    void setPressed(bool pressed);
    bool keyFocused() const { return keyFocused_; }
    void setKeyFocused(bool focused);
    bool invalid() const { return invalid_; }
    void setInvalid(bool invalid);

    double devicePixelRatio() const;
    void setDevicePixelRatio(double ratio);

    bool highlighted() const { return pressed_ || keyFocused_ || invalid_; }
    bool separatorShown() const;

    // The row next to this one in its column (searching up to the first
    // item with siblings and down through single children, 32 steps each).
    DecorationListItem *neighbour(bool next) const;
    // The bottom edge's distance above the device pixel boundary at or just
    // below it, in device pixels; none when it cannot be computed.
    std::optional<double> pixelOverhang() const;
    // The overhang the line was placed with at the last paint (none when
    // no line was drawn); the rectangle of the line in the row, for tests.
    std::optional<double> paintedOverhang() const { return paintedOverhang_; }
    QRectF separatorRect() const { return separatorRect_; }
    // Asks for a repaint when the row moved by a fraction of a device
    // pixel since the line was placed; true when it did.
    bool realign();

signals:
    void positionChanged();
    void changedLook();
    void changedState();
    void separatorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void lookChanged();
    void stateChanged(bool wasHighlighted);
    void separatorMayChange();
    QColor fillColor() const;

    int position_ = -1;
    double cornerRadius_ = 24;
    QColor color_ = Qt::transparent;
    QColor hoverColor_ = Qt::transparent;
    QColor pressColor_ = Qt::transparent;
    QColor separatorColor_ = Qt::gray;
    double separatorStart_ = 0;
    bool rightToLeft_ = false;
    double devicePixelRatio_ = 0;
    bool separated_ = true;
    bool hovered_ = false;
    bool pressed_ = false;
    bool keyFocused_ = false;
    bool invalid_ = false;
    bool fillDirty_ = true;
    bool separatorShown_ = false;
    std::optional<double> paintedOverhang_;
    QRectF separatorRect_;
    QPointer<QQuickWindow> window_;
};

} // namespace veltrin::controls
