/*
 * Builds each bar glyph from strokes and circles given in grid coordinates. The functions keep
 * their glyph in a function-local static, so the shapes are made on the first call and later calls
 * return a copy of the same GlyphRef. line() and make() wrap the shape and glyph constructors;
 * only the two back glyphs ask make() for mirroring.
 */
#include "veltrin/scaffold/bar_glyphs.h"

#include "veltrin/kit/glyph.h"

namespace veltrin::scaffold {

using namespace veltrin::kit;

namespace {

GlyphShapePtr line(std::vector<GlyphVertex> vertices) {
    return std::make_shared<GlyphPolyline>(GlyphRole::Line, false, std::move(vertices), false);
}

GlyphRef make(std::vector<GlyphShapePtr> shapes, bool mirrors = false) {
    return GlyphRef(std::make_shared<const Glyph>(std::move(shapes), mirrors));
}

} // namespace

GlyphRef BarGlyphs::search() {
    // The handle starts on the circle's rim: 10.3 + 6.9 * 0.7071 is about 15.18 on both axes, so
    // moving or resizing the circle means moving that point too.
    static const GlyphRef glyph = make({std::make_shared<GlyphCircle>(GlyphRole::Line, false, 10.3, 10.3, 6.9),
                                        line({{15.18, 15.18, 0}, {20.6, 20.6, 0}})});
    return glyph;
}

GlyphRef BarGlyphs::cross() {
    static const GlyphRef glyph = make({line({{6, 6, 0}, {18, 18, 0}}), line({{18, 6, 0}, {6, 18, 0}})});
    return glyph;
}

GlyphRef BarGlyphs::back() {
    // The shaft's end at (5, 12) is also the tip of the head; both must move together.
    static const GlyphRef glyph =
        make({line({{5, 12, 0}, {19, 12, 0}}), line({{11.5, 5.5, 0}, {5, 12, 0.4}, {11.5, 18.5, 0}})}, true);
    return glyph;
}

GlyphRef BarGlyphs::backChevron() {
    // The x values 8.75 and 15.25 lie evenly about 12, which keeps the chevron centred.
    static const GlyphRef glyph = make({line({{15.25, 5.5, 0}, {8.75, 12, 0.4}, {15.25, 18.5, 0}})}, true);
    return glyph;
}

GlyphRef BarGlyphs::more() {
    // The dots stand 7.8 apart, evenly about the centre at 12.
    static const GlyphRef glyph = make({std::make_shared<GlyphCircle>(GlyphRole::Line, true, 12, 4.2, 1.65),
                                        std::make_shared<GlyphCircle>(GlyphRole::Line, true, 12, 12, 1.65),
                                        std::make_shared<GlyphCircle>(GlyphRole::Line, true, 12, 19.8, 1.65)});
    return glyph;
}

GlyphRef BarGlyphs::titleChevron() {
    static const GlyphRef glyph = make({line({{5.5, 8.75, 0}, {12, 15.25, 0.4}, {18.5, 8.75, 0}})});
    return glyph;
}

GlyphRef BarGlyphs::clearSearch() {
    static const GlyphRef glyph =
        make({std::make_shared<GlyphCircle>(GlyphRole::Body, false, 12, 12, 8.8),
              std::make_shared<GlyphPolyline>(GlyphRole::Detail, false,
                                              std::vector<GlyphVertex>{{9.3, 9.3, 0}, {14.7, 14.7, 0}}, false),
              std::make_shared<GlyphPolyline>(GlyphRole::Detail, false,
                                              std::vector<GlyphVertex>{{14.7, 9.3, 0}, {9.3, 14.7, 0}}, false)});
    return glyph;
}

} // namespace veltrin::scaffold
