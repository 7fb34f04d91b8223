#pragma once

// SVG icons come from outside, and a document of a hundred bytes can ask
// for hours of drawing: a dash pattern far finer than a pixel along a wide
// stroke, a path of thousands of segments stroked at a great width,
// references that multiply a group at every level. A picture is therefore
// read once without drawing, to bound its elements (references expanded)
// and its nesting; it is then drawn through a paint engine that weighs
// every stroke before passing it on (its segments, or its dashes, times its
// width in pixels) and stops at a time budget. A picture past any bound is
// refused with the reason, and the caller may remember it.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <chrono>
#include <optional>

namespace veltrin::icons {

struct SvgLimits {
    // Elements, counting every reference as the elements it draws again.
    int elements = 20000;
    int depth = 64;
    // The strokes of one picture together: segments (dashes, for a dashed
    // stroke) times the stroke's width in pixels.
    double strokeWork = 200000;
    // Reading and drawing together.
    std::chrono::milliseconds budget{1000};
};

// What drawing a picture gave (SVG or raster).
struct PictureDrawing {
    enum class Outcome {
        drawn,
        notAPicture, // bytes no decoder or renderer accepts, or refused references
        overBounds,  // refused: too costly to draw
    };
    Outcome outcome = Outcome::notAPicture;
    QImage image;   // when drawn
    QString reason; // when over the bounds
};

// Why the document's shape alone is over the bounds (elements or depth),
// or none. A document that is no well-formed XML
// passes: the renderer refuses it.
std::optional<QString> svgShapeFault(const QByteArray &bytes, const SvgLimits &limits);

// The picture fitted inside `side` × `side`, drawn within the limits.
PictureDrawing drawSvg(const QByteArray &bytes, int side, const SvgLimits &limits);

} // namespace veltrin::icons
