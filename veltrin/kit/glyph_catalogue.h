#pragma once

// The application's glyph catalogue: every named glyph is data, rows of one
// table (glyph_catalogue.cpp), built into shared constant glyphs on first
// use. And the builders of the two glyphs whose geometry follows an
// animation value.

#include "veltrin/kit/glyph.h"

#include <QPointF>
#include <QStringList>
#include <QStringView>

namespace veltrin::kit {

// The named glyph; null for an unknown name. Always the same object for a
// name.
GlyphPtr catalogueGlyph(QStringView name);
QStringList catalogueNames();

namespace AppGlyphs {
// A play triangle at 0 turning into two upright pause bars at 1.
GlyphPtr playPause(double t);
// The sidebar toggle: a window whose pane divider moves right as t goes
// from 0 to 1 (not clamped); mirrors in right-to-left text.
GlyphPtr sidebar(double t);
// The point turned about the grid centre by `angle` (radians), radius 1.2.
GlyphVertex turnedVertex(QPointF point, double angle);
} // namespace AppGlyphs

} // namespace veltrin::kit
