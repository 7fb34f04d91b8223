#pragma once

// The glyph painter: a glyph at a fill level from 0 (outline icon) to 1
// (solid icon) in one colour. Line strokes thicken from 1.8 to 2.2, bodies
// fill from their outline inwards, and details first shrink away (below
// half fill) and then come back as holes cut through the filled body.
//
// A canvas painter would draw everything opaque into a layer and composite
// it at the colour's alpha, so that overlaps never darken. Here the same
// result is one area: everything the layer would cover, built with the
// path booleans (united for what is drawn, subtracted for what is
// cleared), then triangulated into a mesh with an anti-aliasing fringe.
// The colour is not part of the mesh (the item's material carries it), so
// one mesh serves every colour and opacity.

#include "veltrin/kit/glyph.h"

#include <QList>
#include <QPainterPath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace veltrin::kit {

// The stroke width of line shapes: 1.8 at fill 0 to 2.2 at fill 1.
double glyphLineWidth(double fill);

// The fill levels a mesh is made for: a fill change within one step draws
// the same mesh, crossing a step builds (or reuses) the next one.
inline constexpr int kGlyphFillSteps = 32;
int glyphFillStep(double fill);
double glyphFillOfStep(int step);

// The area the glyph covers at `fill`, in grid units.
QPainterPath glyphArea(const Glyph &glyph, double fill);

// The solid glyph with its details as holes (bodies united, details
// subtracted); computed once per glyph, none when the booleans failed
// (that glyph is then painted as at other fill levels, never retried).
std::optional<QPainterPath> glyphCutBody(const Glyph &glyph);

// Triangles with a coverage per vertex (1 inside, ramping to 0 across a
// fringe of one unit outside every edge).
struct GlyphMesh {
    struct Vertex {
        float x;
        float y;
        float coverage;
    };
    std::vector<Vertex> vertices;
    std::vector<quint32> indices;
};

// The mesh of `area` scaled by `scale` (the fringe is one unit after
// scaling: one logical pixel), filled by its own fill rule.
GlyphMesh triangulateArea(const QPainterPath &area, double scale);

// The glyph's mesh at the step of `fill`, for a glyph drawn `pixels` wide;
// built once per glyph, step and size.
std::shared_ptr<const GlyphMesh> glyphMesh(const Glyph &glyph, double fill, double pixels);

// What the painter remembers per glyph object (Glyph::caches).
struct GlyphCaches {
    std::mutex mutex;
    bool cutDone = false;
    std::optional<QPainterPath> cut;
    std::map<std::pair<int, int>, std::shared_ptr<const GlyphMesh>> meshes;
    // Counted for tests: how often the cut and a mesh were computed.
    int cutComputations = 0;
    int meshBuilds = 0;
};

} // namespace veltrin::kit
