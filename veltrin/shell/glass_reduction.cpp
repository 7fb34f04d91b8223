/*
 * Feeds frame durations to a load watch and answers overload by freezing a moving backdrop or else
 * lowering the glass mode. Restoring sets a flag that ends further lowering.
 */
#include "veltrin/shell/glass_reduction.h"

#include <memory>

namespace veltrin::shell {

namespace {

bool reducedMessageShown = false;

LiquidGlassMode stepDown(LiquidGlassMode mode) {
    return mode == LiquidGlassMode::ultra ? LiquidGlassMode::standard : LiquidGlassMode::none;
}

} // namespace

GlassAutoReduction::GlassAutoReduction(Hooks hooks) : hooks_(std::move(hooks)) {}

GlassAutoReduction::~GlassAutoReduction() { *alive_ = false; }

bool GlassAutoReduction::messageShown() { return reducedMessageShown; }

void GlassAutoReduction::resetMessageShownForTesting() { reducedMessageShown = false; }

void GlassAutoReduction::feed(std::span<const std::chrono::microseconds> frames) {
    const LiquidGlassMode mode = hooks_.mode();
    const bool moves = hooks_.backdropMoves && hooks_.backdropMoves();
    // A moving backdrop is still watched after a restore or at `none`, since freezing it can still
    // help.
    if (!moves && (restored_ || mode == LiquidGlassMode::none))
        return;
    if (!watch_.overloadedAfter(frames))
        return;
    if (moves) {
        hooks_.freezeBackdrop();
        return;
    }
    // Read before takeOver() changes it, so that restoring can hand ownership back.
    const bool ownedBefore = hooks_.owned();
    hooks_.setMode(stepDown(mode));
    hooks_.takeOver();
    if (reducedMessageShown)
        return;
    reducedMessageShown = true;
    // The message can outlive this object, so its action checks the flag before touching `this`.
    std::weak_ptr<bool> alive = alive_;
    hooks_.postReduced([this, alive, mode, ownedBefore] {
        const std::shared_ptr<bool> still = alive.lock();
        if (still && *still)
            restore(mode, ownedBefore);
    });
}

void GlassAutoReduction::restore(LiquidGlassMode previous, bool ownedBefore) {
    restored_ = true;
    hooks_.setMode(previous);
    if (!ownedBefore)
        hooks_.disown();
}

} // namespace veltrin::shell
