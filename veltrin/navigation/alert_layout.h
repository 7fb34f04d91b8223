#pragma once

// The alert dialog's own layouts as pure functions: its actions side by
// side (two that each fit half the width) or stacked (the first action at
// the bottom, nearest the thumb), its title centred on the full width
// whatever the control beside it, and its pop-in scale (from 1.2 down to
// 1 on the alert spring; frozen while the dialog is popped, so a closing
// dialog only fades at the size it had).

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

namespace veltrin::navigation {

struct AlertActionsLayout {
    static constexpr double kGap = 8;

    struct Result {
        QSizeF size;
        QList<QRectF> rects; // per action, in order
    };

    // `maxWidths`: each action's widest natural width; `heightAt(i, w)`:
    // action i's height at width w.
    static bool sideBySide(bool stacked, const QList<double> &maxWidths, double width);
    // `width`: the available width, none to take the widest action's.
    static Result layout(bool stacked, bool rightToLeft, std::optional<double> width, const QList<double> &maxWidths,
                         const std::function<double(int, double)> &heightAt);
};

struct CenteredTitleLayout {
    struct Result {
        QSizeF size;
        QRectF title;
        QRectF trailing;
    };
    // `titleHeightAt(w)`: the title's height at width w.
    static Result layout(bool rightToLeft, std::optional<double> width, double titleMaxWidth,
                         const std::function<double(double)> &titleHeightAt, QSizeF trailing);
};

// The pop-in: 404 ms each way; the value is the route's animation curved
// by a critically damped spring of perceptual duration 275 ms (flipped in
// reverse).
class AlertPopIn {
public:
    static constexpr int kDurationMs = 404;
    static double curve(double t);
    static double flippedCurve(double t) { return 1 - curve(1 - t); }

    // The dialog's scale for the curved value `v`.
    double scale(double v) const { return frozen_ ? *frozen_ : 1.2 - 0.2 * v; }
    // Popping freezes the scale it has; any other run clears it.
    void reversing(double v) { frozen_ = scale(v); }
    void running() { frozen_.reset(); }
    bool frozen() const { return frozen_.has_value(); }

private:
    std::optional<double> frozen_;
};

} // namespace veltrin::navigation
