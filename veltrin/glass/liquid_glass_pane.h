#pragma once

// The handle through which an item of its own (a dialog, a popup card, the
// popup morph, a goo surface) paints glass: one pane per owner, kept
// between paints, placed on a rectangle of the owner with a shape, a look
// and the pane's options. The pane is a `LiquidGlass` child of the owner,
// below the owner's other children, so the host finds, captures and
// serves it like any other pane.

#include "veltrin/glass/liquid_glass.h"

#include <QPointer>
#include <variant>

namespace veltrin::glass {

// A rounded rectangle (every corner the same radius; a pill for a radius of
// half the shortest side or more).
struct LiquidGlassCorners {
    double radius = 0;
    static LiquidGlassCorners circular(double radius) { return {radius}; }
    bool operator==(const LiquidGlassCorners &) const = default;
};
// Any closed outline in pane coordinates.
struct LiquidGlassOutline {
    QPainterPath path;
};
using LiquidGlassShape = std::variant<LiquidGlassCorners, LiquidGlassOutline, LiquidGlassGoo>;

struct LiquidGlassPaneOptions {
    std::optional<LiquidGlassGlow> glow;
    QObject *group = nullptr;
    QRectF hold;
    double holdFrost = -1;
    LiquidGlassRim rim;
    QList<BoxShadow> shadows;
    bool steadyFrost = false;
};

class LiquidGlassPane {
public:
    explicit LiquidGlassPane(QQuickItem *owner);
    ~LiquidGlassPane();
    LiquidGlassPane(const LiquidGlassPane &) = delete;
    LiquidGlassPane &operator=(const LiquidGlassPane &) = delete;

    // The pane on `rect` (owner coordinates); an empty rect clears it.
    void paint(const QRectF &rect, const LiquidGlassShape &shape, const LiquidGlassStyle &style,
               const LiquidGlassPaneOptions &options = {});
    // Drops the pane: the next paint starts a fresh one.
    void clear();
    // The pane item while there is one.
    LiquidGlass *pane() const { return pane_; }

private:
    QPointer<QQuickItem> owner_;
    QPointer<LiquidGlass> pane_;
    // The last goo given (a goo pane recomputes its block only for a new one).
    std::optional<LiquidGlassGoo> goo_;
};

} // namespace veltrin::glass
