#pragma once

// Where the text loupe (the magnifier above the caret while a selection
// handle is dragged) sits: centred on the finger, kept 10 px from the
// screen edges, lifted above the caret line, following a finger below the
// line a tenth of the way.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace veltrin {

struct TextLoupeGeometry {
    static constexpr QSizeF size{80, 47.5};
    static constexpr double magnification = 1.25;
    static constexpr double screenMargin = 10;
    static constexpr double lift = 26;
    static constexpr double slideIn = 26;
    static constexpr int inOutMs = 150;
    static constexpr int moveMs = 45;
};

struct TextLoupePlacement {
    QPointF topLeft;
    // The caret line's offset from the focal line (0 or negative).
    double focalCorrection = 0;
    // The magnifier's focal point relative to the lens centre.
    QPointF focalPoint() const { return {0, focalCorrection + 49.75}; }
};

TextLoupePlacement placeTextLoupe(const QRectF &caretRect, const QPointF &globalGesture, double screenWidth);

// The lens's vertical offset and opacity at in/out progress v (0..1).
inline double textLoupeSlide(double v) { return (1 - v) * TextLoupeGeometry::slideIn; }

} // namespace veltrin
