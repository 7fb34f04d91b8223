#pragma once

// The views that show glyphs: GlyphIcon (the kit's icon), AnimatedGlyph (a
// glyph that pops and fills when selected, on the animation clock),
// CaptionIcon (the window caption buttons' marks) and the QML singleton
// Glyphs (the catalogue by name and the two builders that move with an
// animation value). Each draws its area as one geometry node: triangles
// with an anti-aliasing fringe (glyph_painter.h), the colour a uniform of
// the node's material, so a colour or opacity change never rebuilds the
// mesh and a fill change rebuilds it only when it crosses a fill step.

#include "veltrin/kit/glyph.h"
#include "veltrin/kit/glyph_painter.h"
#include "veltrin/ui/animation_clock.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace veltrin::kit {

// A glyph as a QML value (Glyphs.named("lock"), Glyphs.playPause(t)).
class GlyphRef {
    Q_GADGET
    QML_VALUE_TYPE(glyphRef)
    Q_PROPERTY(bool valid READ valid)
    Q_PROPERTY(bool matchTextDirection READ matchTextDirection)
public:
    GlyphRef() = default;
    explicit GlyphRef(GlyphPtr glyph) : glyph_(std::move(glyph)) {}
    const GlyphPtr &glyph() const { return glyph_; }
    bool valid() const { return glyph_ != nullptr; }
    bool matchTextDirection() const { return glyph_ && glyph_->matchTextDirection(); }
    bool operator==(const GlyphRef &other) const { return glyph_ == other.glyph_; }

private:
    GlyphPtr glyph_;
};

class IconTheme;

// A coloured mesh item: subclasses give the mesh (in the item's
// coordinates before mirroring) from updatePolish. `color` reads the
// colour in use: the item's own, else the ambient icon theme's
// (icon_theme.h); resetting it (`color: undefined`) goes back to the theme.
class MeshItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
public:
    explicit MeshItem(QQuickItem *parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor &color);
    void resetColor();
    // The colour the mesh is painted with (the colour, its alpha times the
    // theme's opacity for a glyph icon).
    QColor paintColor() const { return paint_; }
    // The mesh drawn now (tests).
    std::shared_ptr<const GlyphMesh> mesh() const { return mesh_; }

signals:
    void colorChanged();

protected:
    // The ambient icon theme's values (its defaults until it is attached).
    double themeSize() const;
    double themeOpacity() const;
    double themeFill() const;
    // Takes the own values over the theme's again (a value or the theme
    // changed).
    virtual void resolveLook();
    void setPaintColor(const QColor &color);

    // The mesh, its offset in the item and whether it is mirrored about
    // the middle of `mirrorWidth`.
    struct Placement {
        std::shared_ptr<const GlyphMesh> mesh;
        QPointF offset;
        bool mirrored = false;
        double mirrorWidth = 0;
    };
    virtual Placement place() = 0;
    // Something the mesh depends on changed: polish before the next frame.
    void meshChanged();

    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void classBegin() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void attachTheme();

    IconTheme *theme_ = nullptr;
    std::optional<QColor> ownColor_;
    QColor color_ = Qt::black;
    QColor paint_ = Qt::black;
    std::shared_ptr<const GlyphMesh> mesh_;
    Placement placement_;
    bool meshDirty_ = true;
};

// The kit's icon: `glyph` (a glyphRef, or a catalogue name), `fill` 0..1,
// `size` (the square's side; the item's implicit size), the `color`. Each
// of fill, size and colour is the icon's own when set, else the ambient
// icon theme's, else fill 0, size 24 and the theme's default colour; the
// properties read the values in use, and resetting one (`size: undefined`)
// goes back to the theme. The theme's opacity scales the colour's alpha.
// Drawn centred in the item at scale size / 24. A glyph that
// matches the text direction is mirrored while `rightToLeft` (by default
// the application's layout direction).
class GlyphIcon : public veltrin::kit::MeshItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant glyph READ glyph WRITE setGlyph NOTIFY glyphChanged)
    Q_PROPERTY(double fill READ fill WRITE setFill RESET resetFill NOTIFY fillChanged)
    Q_PROPERTY(double size READ size WRITE setSize RESET resetSize NOTIFY sizeChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft RESET resetRightToLeft NOTIFY rightToLeftChanged)
    Q_PROPERTY(bool mirrored READ mirrored NOTIFY mirroredChanged)
public:
    explicit GlyphIcon(QQuickItem *parent = nullptr);

    QVariant glyph() const { return glyphValue_; }
    void setGlyph(const QVariant &glyph);
    void setGlyph(GlyphPtr glyph);
    const GlyphPtr &currentGlyph() const { return glyph_; }
    double fill() const { return fill_; }
    void setFill(double fill);
    void resetFill();
    double size() const { return size_; }
    void setSize(double size);
    void resetSize();
    bool rightToLeft() const;
    void setRightToLeft(bool rightToLeft);
    void resetRightToLeft();
    bool mirrored() const { return glyph_ && glyph_->matchTextDirection() && rightToLeft(); }

signals:
    void glyphChanged();
    void fillChanged();
    void sizeChanged();
    void rightToLeftChanged();
    void mirroredChanged();

protected:
    Placement place() override;
    void resolveLook() override;

private:
    void directionMayHaveChanged(bool before);

    QVariant glyphValue_;
    GlyphPtr glyph_;
    std::optional<double> ownFill_;
    std::optional<double> ownSize_;
    double fill_ = 0;
    double size_ = 24;
    std::optional<bool> rightToLeft_;
};

// A glyph that fills when `selected` (350 ms, ease-in-out cubic both ways)
// and swells by up to 10 % once when it becomes selected, on the window's
// animation clock. Selected from the start: filled, no swell.
class AnimatedGlyph : public veltrin::kit::GlyphIcon, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool popping READ popping NOTIFY poppingChanged)
public:
    explicit AnimatedGlyph(QQuickItem *parent = nullptr);
    ~AnimatedGlyph() override;

    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool popping() const { return popStart_.has_value() || popPending_; }
    // The linear controller value (0..1).
    double progress() const { return progress_; }

    void tick(double seconds) override;

    static constexpr double kDuration = 0.35;

signals:
    void selectedChanged();
    void poppingChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void joinClock();
    void leaveClock();
    void apply();

    bool selected_ = false;
    bool completed_ = false;
    double progress_ = 0;
    std::optional<double> runTarget_;
    double runFrom_ = 0;
    std::optional<double> runStart_;
    bool runPending_ = false;
    std::optional<double> popStart_;
    bool popPending_ = false;
    double pop_ = 0;
    QPointer<AnimationClock> clock_;
};

// The window caption buttons' marks, 10 x 10, strokes 1.0 wide, in the
// own colour, else the icon theme's, else the scheme's on-surface colour
// (the theme's opacity does not apply).
class CaptionIcon : public veltrin::kit::MeshItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CaptionGlyph glyph READ glyph WRITE setGlyph NOTIFY glyphChanged)
public:
    enum CaptionGlyph { Minimize, Maximize, Restore, Close };
    Q_ENUM(CaptionGlyph)

    explicit CaptionIcon(QQuickItem *parent = nullptr);
    CaptionGlyph glyph() const { return glyph_; }
    void setGlyph(CaptionGlyph glyph);

    // The mark's area for an icon of `size`.
    static QPainterPath area(CaptionGlyph glyph, QSizeF size);

signals:
    void glyphChanged();

protected:
    Placement place() override;

private:
    CaptionGlyph glyph_ = Minimize;
};

// QML: Glyphs.named("lock"), Glyphs.playPause(t), Glyphs.sidebar(t).
class Glyphs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Glyphs(QObject *parent = nullptr) : QObject(parent) {}
    // An invalid glyphRef for an unknown name (and a warning, unless the
    // name is empty: no glyph).
    Q_INVOKABLE veltrin::kit::GlyphRef named(const QString &name) const;
    Q_INVOKABLE veltrin::kit::GlyphRef playPause(double t) const;
    Q_INVOKABLE veltrin::kit::GlyphRef sidebar(double t) const;
    Q_INVOKABLE QStringList names() const;
};

} // namespace veltrin::kit
