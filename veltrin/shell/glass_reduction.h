#pragma once

// Lowers the glass by one step, on its own, when the machine cannot keep
// up with it: frame durations are fed in as the window reports them; two
// overloaded windows of 90 frames in a row (`FrameLoadWatch`) lower
// `ultra` to `standard` or `standard` to `none`, take the glass setting
// over for the user (a provider's managed settings no longer change it)
// and, the first time in the run, post a message whose "Restore" puts the
// mode back and stops further reductions. A moving page backdrop is frozen
// first instead.
//
// It reaches the settings only through its hooks, so the theme manager's
// view side stays free of the state.

#include "veltrin/common/constants.h"
#include "veltrin/enum/enums.h"

#include <chrono>
#include <functional>
#include <span>

namespace veltrin::shell {

class GlassAutoReduction {
public:
    struct Hooks {
        std::function<LiquidGlassMode()> mode;
        std::function<void(LiquidGlassMode)> setMode;
        // Whether the user owns the glass setting.
        std::function<bool()> owned;
        std::function<void()> takeOver;
        std::function<void()> disown;
        // Whether the page backdrop is an animated picture that still moves.
        std::function<bool()> backdropMoves;
        std::function<void()> freezeBackdrop;
        // Posts the info message with its "Restore" action.
        std::function<void(std::function<void()> restore)> postReduced;
    };

    explicit GlassAutoReduction(Hooks hooks);
    ~GlassAutoReduction();

    // One batch of frame durations, in order.
    void feed(std::span<const std::chrono::microseconds> frames);
    // The glass mode changed (by anyone): counting starts again.
    void modeChanged() { watch_.reset(); }
    bool restored() const { return restored_; }

    // The message is posted once per process.
    static bool messageShown();
    static void resetMessageShownForTesting();

private:
    void restore(LiquidGlassMode previous, bool ownedBefore);

    Hooks hooks_;
    FrameLoadWatch watch_;
    bool restored_ = false;
    // Ends with the object: a late "Restore" does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace veltrin::shell
