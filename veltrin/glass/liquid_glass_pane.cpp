/*
 * Keeps one glass item under its owner and brings it up to date on each paint. A paint creates the
 * item if there is none, places it, gives it one of the three shapes, then applies the style and
 * every option. The last goo is remembered between paints so that an unchanged one is not set
 * again.
 */
#include "veltrin/glass/liquid_glass_pane.h"

namespace veltrin::glass {

namespace {

bool sameGoo(const LiquidGlassGoo &a, const LiquidGlassGoo &b) {
    return a.path == b.path && a.rects == b.rects && a.necks == b.necks && a.cornerRadius == b.cornerRadius;
}

} // namespace

LiquidGlassPane::LiquidGlassPane(QQuickItem *owner) : owner_(owner) {}

LiquidGlassPane::~LiquidGlassPane() { clear(); }

void LiquidGlassPane::clear() {
    // Deleting null does nothing, so a second clear() is harmless.
    delete pane_.data();
    pane_ = nullptr;
    goo_.reset();
}

void LiquidGlassPane::paint(const QRectF &rect, const LiquidGlassShape &shape, const LiquidGlassStyle &style,
                            const LiquidGlassPaneOptions &options) {
    // Written as a negated test so that a NaN size clears the pane too.
    if (!owner_ || !(rect.width() > 0) || !(rect.height() > 0)) {
        clear();
        return;
    }
    if (!pane_) {
        pane_ = new LiquidGlass(owner_);
        // Below the owner's own children: the glass lies behind them.
        pane_->setZ(-1);
        pane_->setAcceptedMouseButtons(Qt::NoButton);
    }
    pane_->setPosition(rect.topLeft());
    pane_->setSize(rect.size());
    if (const auto *corners = std::get_if<LiquidGlassCorners>(&shape)) {
        pane_->clearShape();
        // Forgetting the goo makes a later return to the same goo set it again.
        goo_.reset();
        pane_->setRadius(std::max(0.0, corners->radius));
    } else if (const auto *outline = std::get_if<LiquidGlassOutline>(&shape)) {
        goo_.reset();
        pane_->setRadius(0);
        pane_->setOutline(outline->path);
    } else {
        const auto &goo = std::get<LiquidGlassGoo>(shape);
        pane_->setRadius(0);
        if (!goo_ || !sameGoo(*goo_, goo)) {
            goo_ = goo;
            pane_->setGoo(goo);
        }
    }
    pane_->setStyle(style);
    if (options.glow) {
        pane_->setGlow(*options.glow);
    } else {
        // The pane outlives a paint, so an earlier glow has to be taken off.
        pane_->resetGlow();
    }
    pane_->setGroup(options.group);
    pane_->setHold(options.hold);
    pane_->setHoldFrost(options.holdFrost);
    pane_->setRimLight(options.rim);
    pane_->setShadows(options.shadows);
    pane_->setSteadyFrost(options.steadyFrost);
}

} // namespace veltrin::glass
