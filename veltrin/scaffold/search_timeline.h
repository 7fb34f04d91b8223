#pragma once

// The search morph of the page frame as a function of time: the button in
// the app bar swells and grows into the search bar, and closing folds the
// bar back into the button by one of four returns. Eighteen channels, each
// with its own window and curve, plus one spring for the field's growth;
// a run starts from whatever frame was on screen, so a reversed search
// keeps its momentum. Plain values: the clock-driven owner
// (search_motion.h) samples them once per frame.

#include "veltrin/ui/simulation.h"

#include <QRectF>
#include <array>
#include <optional>

namespace veltrin::scaffold {

// The side of a bar button (the `bar` tonal-button extent).
inline constexpr double kBarExtent = 44;

enum class SearchChannel {
    growth,
    leadCollapse,
    surfaceFade,
    titleFade,
    actionsFade,
    barItems,
    fieldContent,
    leadGlyph,
    actionsSwell,
    leadingFade,
    leadingPull,
    swell,
    leadItem,
    paneGlyph,
    lift,
    travel,
    swellScale,
    itemScale,
};
inline constexpr int kSearchChannels = 18;

// One value per channel.
struct SearchFrame {
    std::array<double, kSearchChannels> values{};

    double operator[](SearchChannel c) const { return values[size_t(c)]; }
    double &operator[](SearchChannel c) { return values[size_t(c)]; }
    bool operator==(const SearchFrame &) const = default;

    static SearchFrame open();
    static SearchFrame closed();
};

// How a closing search goes back into the bar.
enum class SearchReturn {
    group,   // into a button group, or when no origin is known
    morph,   // into a lone search button of the wide bar
    droplet, // a lone button of the compact bar without a leading button
    pinch,   // the same with a leading button
};

// The growth springs (mass 1).
inline constexpr SpringDescription kSearchSpring{1, 390, 29.622626487197245};
inline constexpr SpringDescription kSearchMorphSpring{1, 241, 23.907229032240437};
inline constexpr SpringDescription kSearchCloseSpring{1, 600, 36.742346141747674};

// Where the search button stood, in the bar's coordinates: `from` covers
// the whole item holding it, `to` that item without the button (equal for
// a lone button), `leading` the square of the leading button, `field` the
// field pane recorded when the search closed.
struct SearchOrigin {
    QRectF from;
    QRectF to;
    std::optional<QRectF> leading;
    bool alone = false;
    std::optional<QRectF> field;

    QRectF at(double t) const;
    SearchOrigin withField(const QRectF &rect) const;
    // The horizontal distance from the centre of `from` to the field's.
    double toField() const;
    // From the first action item (`swell`), the search button inside a
    // group (`lead`, none for a lone button) and the leading swell.
    static SearchOrigin of(const QRectF &swell, const std::optional<QRectF> &lead,
                           const std::optional<QRectF> &leading);
    bool operator==(const SearchOrigin &) const = default;
};

// The return a closing search takes from the origin in force.
SearchReturn searchReturnFor(const std::optional<SearchOrigin> &origin, bool compactBar);

// One run of the timeline.
class SearchMove {
public:
    // A resting run (no spring): the open or closed frame from time 0.
    static SearchMove resting(bool open);
    // A run from `current` at its time `t0` toward `open`: starts from the
    // frame on screen, the growth spring from its growth and velocity.
    static SearchMove from(const SearchMove &current, double t0, bool open, SearchReturn kind);

    bool opening() const { return opening_; }
    SearchReturn kind() const { return kind_; }
    const SearchFrame &start() const { return start_; }
    double delay() const { return delay_; }
    bool hasSpring() const { return spring_.has_value(); }

    double endTime() const;
    double growthAt(double t) const;
    double growthVelocityAt(double t) const;
    bool growthSettledAt(double t) const;
    bool isDoneAt(double t) const;
    SearchFrame at(double t) const;

private:
    SearchMove(bool opening, SearchReturn kind, SearchFrame start, std::optional<SpringSimulation> spring,
               double delay);

    bool opening_;
    SearchReturn kind_;
    SearchFrame start_;
    std::optional<SpringSimulation> spring_;
    double delay_;
};

// The clock of one run: its position is the time since the run began
// (velocity 1), done when the run is.
class SearchClock {
public:
    explicit SearchClock(const SearchMove &move) : move_(&move) {}
    double x(double t) const { return t; }
    double dx(double) const { return 1; }
    bool isDone(double t) const { return move_->isDoneAt(t); }
    static constexpr Tolerance tolerance() { return {0.001, 0.001}; }

private:
    const SearchMove *move_;
};

// How the bar item holding the search button follows the morph: scaled
// about its centre and moved toward the field.
struct SearchSwellTransform {
    double scale = 1;
    double dx = 0;
};
// `width`: the swelling item's width; `collapse`: the width that collapses
// with leadCollapse; `amount`: the swell value of the frame for this item.
SearchSwellTransform searchSwell(double width, double collapse, const std::optional<SearchOrigin> &origin,
                                 const SearchFrame &frame, double amount);
// The rectangle scaled about its centre by 1 + x * min(0.25, 16 / its
// longest side).
QRectF liftedRect(const QRectF &rect, double x);
// The field pane: `start` grown toward `field` by the growth (not clamped:
// the spring may overshoot), then lifted by swell + lift.
QRectF searchPaneRect(const QRectF &start, const QRectF &field, const SearchFrame &frame);
// The blur of an item fading in at x (0 at x = 1).
inline double blurredInSigma(double x) { return (1 - x) * 6; }

// The droplet spring's position at t (0 to 1, no initial velocity).
double dropletAt(double t);
// The bumps of the morph and droplet returns.
double morphBump(double t);
double dropletBump(double t);

} // namespace veltrin::scaffold
