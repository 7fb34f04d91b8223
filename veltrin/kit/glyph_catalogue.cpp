/*
 * Describes the application's fixed glyphs as rows of numbers and builds them once into shared
 * objects found by name. The first lookup creates the static Catalogue, whose constructor walks
 * the rows, turns them into shapes with shapeOf(), gathers the shapes by glyph name and then makes
 * one Glyph per name. Later lookups return the same pointers, so the caches held by a glyph stay
 * in use. The functions in AppGlyphs stand apart from the table: they compute shapes from a
 * progress value and return a new Glyph on each call.
 */
#include "veltrin/kit/glyph_catalogue.h"

#include <QHash>
#include <QMutex>
#include <array>
#include <cmath>

namespace veltrin::kit {

namespace {

// Tells shapeOf() which class to create and how to read the row's numbers; the order listed at
// each kind follows that constructor's arguments. A kind added here needs a case in shapeOf(), or
// its rows would put null pointers into a glyph.
enum class Kind {
    // left, top, right, bottom, radius
    Box,
    // cx, cy, radius
    Circle,
    // left, top, right, bottom
    Oval,
    // cx, cy, radius, start, sweep (radians)
    Arc,
    // from x, y, to x, y, node radius
    Link,
    // data
    Path,
    // count vertices as x, y, radius
    Open,
    // Same numbers as Open, but the last vertex is joined to the first. Three vertices are
    // therefore the minimum, and the radius of each one counts, while Open ignores those of its
    // two end points.
    Closed,
    // no shape: the glyph mirrors in right-to-left text
    Mirrors,
};

constexpr auto L = GlyphRole::Line;
constexpr auto B = GlyphRole::Body;
constexpr auto D = GlyphRole::Detail;

// Filled by position, so the order of the fields is part of the table's format: moving one would
// change what the rows mean or stop them compiling. Trailing fields can be left out, as the
// Mirrors rows do after the second one.
struct Row {
    // Grouping key as well as name: rows with equal names, adjacent or not, add their shapes to
    // one glyph in table order, and a misspelt name quietly starts another glyph.
    const char *glyph;
    Kind kind;
    GlyphRole role = GlyphRole::Line;
    bool filled = false;
    // Number of vertices for Open and Closed; the other kinds do not read it. It has to match the
    // numbers given: too small a count drops the last vertices, too large a count adds vertices at
    // (0, 0) from the zero padding.
    int count = 0;
    // Room for 8 vertices of three numbers, so count can be at most 8; verticesOf() does not test
    // this. Numbers left out are 0, so a radius forgotten at the end of a row gives 0 without any
    // message.
    std::array<double, 24> n{};
    // Set for Path rows and read as Latin-1 text. It has to fit in kMaxPathDataLength characters,
    // as parsePathData() refuses longer text.
    const char *data = nullptr;
};

// The catalogue, glyph by glyph, shapes in painting order. Coordinates on
// the 24 x 24 grid between 1.6 and 21.9; box radii 2 to 2.5, polyline
// corners 0.4 to 2.5 (0.4 at the tip of a chevron or arrow head).
const Row kRows[] = {
    // The closed padlock (settings a provider manages) and the open one.
    {"lock", Kind::Box, B, false, 0, {5.0, 10.5, 19.0, 20.8, 2.5}},
    {"lock", Kind::Path, L, false, 0, {}, "M8.5 10.5V7A3.5 3.5 0 0 1 15.5 7V10.5"},
    {"lock", Kind::Open, D, false, 2, {12.0, 14.4, 0, 12.0, 17.0, 0}},
    {"lockOpen", Kind::Box, B, false, 0, {5.0, 10.5, 19.0, 20.8, 2.5}},
    {"lockOpen", Kind::Path, L, false, 0, {}, "M8.5 10.5V7A3.5 3.5 0 0 1 15.5 7"},
    {"lockOpen", Kind::Open, D, false, 2, {12.0, 14.4, 0, 12.0, 17.0, 0}},
    // A picture (placeholder of images) with a second one behind.
    {"picture", Kind::Box, B, false, 0, {3.0, 6.4, 17.6, 21.0, 2.6}},
    {"picture", Kind::Open, L, false, 3, {6.4, 3.0, 0, 21.0, 3.0, 2.6, 21.0, 17.6, 0}},
    {"picture",
     Kind::Open,
     D,
     false,
     5,
     {3.0, 17.2, 0, 7.8, 12.4, 0.8, 12.2, 16.8, 0.8, 14.0, 15.0, 0.8, 17.6, 18.6, 0}},
    {"picture", Kind::Circle, D, true, 0, {13.4, 10.6, 1.4}},
    // Chevrons and the back arrow read in the text direction.
    {"chevronRight", Kind::Mirrors},
    {"chevronRight", Kind::Open, L, false, 3, {9.2, 5.4, 0, 15.8, 12.0, 0.4, 9.2, 18.6, 0}},
    {"chevronLeft", Kind::Mirrors},
    {"chevronLeft", Kind::Open, L, false, 3, {14.8, 5.4, 0, 8.2, 12.0, 0.4, 14.8, 18.6, 0}},
    {"chevronUp", Kind::Open, L, false, 3, {5.4, 14.8, 0, 12.0, 8.2, 0.4, 18.6, 14.8, 0}},
    {"chevronDown", Kind::Open, L, false, 3, {5.4, 9.2, 0, 12.0, 15.8, 0.4, 18.6, 9.2, 0}},
    // Two opposite arrows (replace).
    {"swap", Kind::Open, L, false, 2, {4.0, 8.0, 0, 19.0, 8.0, 0}},
    {"swap", Kind::Open, L, false, 3, {15.0, 4.0, 0, 19.4, 8.0, 0.4, 15.0, 12.0, 0}},
    {"swap", Kind::Open, L, false, 2, {20.0, 16.0, 0, 5.0, 16.0, 0}},
    {"swap", Kind::Open, L, false, 3, {9.0, 12.0, 0, 4.6, 16.0, 0.4, 9.0, 20.0, 0}},
    // The search options: a capital A and a small a (match case), a dot
    // and an asterisk (a pattern).
    {"matchCase", Kind::Open, L, false, 3, {2.6, 19.0, 0, 7.6, 5.0, 0.6, 12.6, 19.0, 0}},
    {"matchCase", Kind::Open, L, false, 2, {4.4, 14.2, 0, 10.8, 14.2, 0}},
    {"matchCase", Kind::Circle, L, false, 0, {17.2, 15.8, 3.0}},
    {"matchCase", Kind::Open, L, false, 2, {20.2, 12.4, 0, 20.2, 19.0, 0}},
    {"regex", Kind::Circle, L, true, 0, {6.0, 18.0, 1.8}},
    {"regex", Kind::Open, L, false, 2, {15.5, 4.0, 0, 15.5, 13.0, 0}},
    {"regex", Kind::Open, L, false, 2, {11.6, 6.25, 0, 19.4, 10.75, 0}},
    {"regex", Kind::Open, L, false, 2, {11.6, 10.75, 0, 19.4, 6.25, 0}},
    // The expand chevron of collapsible groups: a solid triangle.
    {"expand", Kind::Closed, B, false, 3, {5.2, 8.0, 1.0, 18.8, 8.0, 1.0, 12.0, 16.0, 1.0}},
    {"back", Kind::Mirrors},
    {"back", Kind::Open, L, false, 2, {19.6, 12.0, 0, 4.8, 12.0, 0}},
    {"back", Kind::Open, L, false, 3, {10.6, 5.8, 0, 4.4, 12.0, 0.4, 10.6, 18.2, 0}},
    {"close", Kind::Open, L, false, 2, {6.0, 6.0, 0, 18.0, 18.0, 0}},
    {"close", Kind::Open, L, false, 2, {18.0, 6.0, 0, 6.0, 18.0, 0}},
    {"add", Kind::Open, L, false, 2, {12.0, 4.8, 0, 12.0, 19.2, 0}},
    {"add", Kind::Open, L, false, 2, {4.8, 12.0, 0, 19.2, 12.0, 0}},
    // The plus in a circle (add a chain, a hop).
    {"addCircle", Kind::Circle, L, false, 0, {12.0, 12.0, 9.0}},
    {"addCircle", Kind::Open, L, false, 2, {12.0, 7.6, 0, 12.0, 16.4, 0}},
    {"addCircle", Kind::Open, L, false, 2, {7.6, 12.0, 0, 16.4, 12.0, 0}},
    // Two links of a chain (a proxy chain).
    {"chainLink", Kind::Path, L, false, 0, {}, "M10.2 13.8A4 4 0 0 1 10.2 8.2L13.2 5.2A4 4 0 0 1 18.8 10.8L17.3 12.3"},
    {"chainLink", Kind::Path, L, false, 0, {}, "M13.8 10.2A4 4 0 0 1 13.8 15.8L10.8 18.8A4 4 0 0 1 5.2 13.2L6.7 11.7"},
    {"check", Kind::Open, L, false, 3, {4.6, 12.6, 0, 9.6, 17.4, 0.4, 19.4, 6.8, 0}},
    // A magnifier: the glass is a body, the handle a line.
    {"search", Kind::Circle, B, false, 0, {10.6, 10.6, 6.4}},
    {"search", Kind::Open, L, false, 2, {15.4, 15.4, 0, 20.4, 20.4, 0}},
    {"sort", Kind::Open, L, false, 2, {4.0, 7.0, 0, 20.0, 7.0, 0}},
    {"sort", Kind::Open, L, false, 2, {6.8, 12.0, 0, 17.2, 12.0, 0}},
    {"sort", Kind::Open, L, false, 2, {9.6, 17.0, 0, 14.4, 17.0, 0}},
    // The drag handle of a sortable row: three equal lines.
    {"dragHandle", Kind::Open, L, false, 2, {4.0, 7.0, 0, 20.0, 7.0, 0}},
    {"dragHandle", Kind::Open, L, false, 2, {4.0, 12.0, 0, 20.0, 12.0, 0}},
    {"dragHandle", Kind::Open, L, false, 2, {4.0, 17.0, 0, 20.0, 17.0, 0}},
    // The up-and-down chevron of a value that opens a list of choices.
    {"chevronUpDown", Kind::Open, L, false, 3, {7.5, 9.5, 0, 12.0, 5.0, 0.4, 16.5, 9.5, 0}},
    {"chevronUpDown", Kind::Open, L, false, 3, {7.5, 14.5, 0, 12.0, 19.0, 0.4, 16.5, 14.5, 0}},
    {"more", Kind::Circle, L, true, 0, {5.4, 12.0, 1.6}},
    {"more", Kind::Circle, L, true, 0, {12.0, 12.0, 1.6}},
    {"more", Kind::Circle, L, true, 0, {18.6, 12.0, 1.6}},
    // A house with a door.
    {"home",
     Kind::Closed,
     B,
     false,
     5,
     {3.6, 10.4, 1.2, 12.0, 3.6, 1.6, 20.4, 10.4, 1.2, 20.4, 20.4, 2.0, 3.6, 20.4, 2.0}},
    {"home", Kind::Open, D, false, 2, {12.0, 15.0, 0, 12.0, 17.8, 0}},
    {"info", Kind::Circle, B, false, 0, {12.0, 12.0, 9.2}},
    {"info", Kind::Open, D, false, 2, {12.0, 11.0, 0, 12.0, 16.6, 0}},
    {"info", Kind::Circle, D, true, 0, {12.0, 7.6, 1.2}},
    // The status cards' marks: a check in a circle (success), an
    // exclamation mark in a circle (error).
    {"success", Kind::Circle, B, false, 0, {12.0, 12.0, 9.2}},
    {"success", Kind::Open, D, false, 3, {7.8, 12.4, 0, 10.8, 15.2, 0.4, 16.4, 9.2, 0}},
    {"error", Kind::Circle, B, false, 0, {12.0, 12.0, 9.2}},
    {"error", Kind::Open, D, false, 2, {12.0, 7.2, 0, 12.0, 12.8, 0}},
    {"error", Kind::Circle, D, true, 0, {12.0, 16.4, 1.2}},
    {"warning", Kind::Closed, B, false, 3, {12.0, 3.2, 2.4, 21.4, 19.8, 2.4, 2.6, 19.8, 2.4}},
    {"warning", Kind::Open, D, false, 2, {12.0, 9.4, 0, 12.0, 13.6, 0}},
    {"warning", Kind::Circle, D, true, 0, {12.0, 16.6, 1.1}},
    {"delete", Kind::Closed, B, false, 4, {5.6, 7.2, 0, 18.4, 7.2, 0, 17.2, 20.8, 2.0, 6.8, 20.8, 2.0}},
    {"delete", Kind::Open, L, false, 2, {3.6, 7.2, 0, 20.4, 7.2, 0}},
    {"delete", Kind::Path, L, false, 0, {}, "M9 7.2V5.6Q9 3.6 11 3.6H13Q15 3.6 15 5.6V7.2"},
    {"delete", Kind::Open, D, false, 2, {10.2, 11.0, 0, 10.2, 16.8, 0}},
    {"delete", Kind::Open, D, false, 2, {13.8, 11.0, 0, 13.8, 16.8, 0}},
    // A bin with three short lines beside it (clear a whole list).
    {"deleteSweep", Kind::Closed, B, false, 4, {3.6, 8.8, 0, 13.6, 8.8, 0, 12.6, 20.4, 1.8, 4.6, 20.4, 1.8}},
    {"deleteSweep", Kind::Open, L, false, 2, {2.4, 8.8, 0, 14.8, 8.8, 0}},
    {"deleteSweep", Kind::Path, L, false, 0, {}, "M6.6 8.8V6.4Q6.6 4.8 8.2 4.8H9Q10.6 4.8 10.6 6.4V8.8"},
    {"deleteSweep", Kind::Open, D, false, 2, {16.4, 10.6, 0, 21.4, 10.6, 0}},
    {"deleteSweep", Kind::Open, D, false, 2, {16.4, 14.6, 0, 20.2, 14.6, 0}},
    {"deleteSweep", Kind::Open, D, false, 2, {16.4, 18.6, 0, 19.0, 18.6, 0}},
    // A circle crossed by a diagonal stroke (block one connection).
    {"block", Kind::Circle, L, false, 0, {12.0, 12.0, 8.6}},
    {"block", Kind::Open, L, false, 2, {5.9, 5.9, 0, 18.1, 18.1, 0}},
    // The sort arrows of a table header: shaft and head, pointed tips.
    {"arrowDown", Kind::Open, L, false, 2, {12.0, 5.0, 0, 12.0, 19.0, 0}},
    {"arrowDown", Kind::Open, L, false, 3, {5.5, 12.5, 0, 12.0, 19.0, 0.4, 18.5, 12.5, 0}},
    {"arrowUp", Kind::Open, L, false, 2, {12.0, 5.0, 0, 12.0, 19.0, 0}},
    {"arrowUp", Kind::Open, L, false, 3, {5.5, 11.5, 0, 12.0, 5.0, 0.4, 18.5, 11.5, 0}},
    {"edit", Kind::Closed, B, false, 4, {15.6, 3.8, 1.4, 20.2, 8.4, 1.4, 8.6, 20.0, 0, 4.0, 20.0, 0}},
    {"edit", Kind::Open, D, false, 2, {13.0, 6.4, 0, 17.6, 11.0, 0}},
    {"copy", Kind::Box, B, false, 0, {8.2, 8.2, 20.4, 20.4, 2.4}},
    {"copy", Kind::Open, L, false, 3, {4.0, 15.4, 0, 4.0, 4.0, 2.4, 15.4, 4.0, 0}},
    // Lists of text lines read in the text direction.
    {"list", Kind::Mirrors},
    {"list", Kind::Circle, L, true, 0, {4.6, 6.4, 1.2}},
    {"list", Kind::Circle, L, true, 0, {4.6, 12.0, 1.2}},
    {"list", Kind::Circle, L, true, 0, {4.6, 17.6, 1.2}},
    {"list", Kind::Open, L, false, 2, {8.8, 6.4, 0, 20.0, 6.4, 0}},
    {"list", Kind::Open, L, false, 2, {8.8, 12.0, 0, 20.0, 12.0, 0}},
    {"list", Kind::Open, L, false, 2, {8.8, 17.6, 0, 20.0, 17.6, 0}},
    {"undo", Kind::Mirrors},
    {"undo", Kind::Path, L, false, 0, {}, "M5.2 10.2H14.6A5 5 0 0 1 14.6 20.2H9.4"},
    {"undo", Kind::Open, L, false, 3, {9.0, 6.2, 0, 5.0, 10.2, 0.4, 9.0, 14.2, 0}},
    {"redo", Kind::Mirrors},
    {"redo", Kind::Path, L, false, 0, {}, "M18.8 10.2H9.4A5 5 0 0 0 9.4 20.2H14.6"},
    {"redo", Kind::Open, L, false, 3, {15.0, 6.2, 0, 19.0, 10.2, 0.4, 15.0, 14.2, 0}},
    {"refresh", Kind::Arc, L, false, 0, {12.0, 12.0, 7.6, -1.2, 5.2}},
    {"refresh", Kind::Closed, L, true, 3, {15.6, 2.4, 0.4, 20.2, 6.2, 0.4, 14.6, 7.8, 0.4}},
    // The open eye (a secret hidden: press to show) and the struck-through
    // one (shown: press to hide), its outline and pupil broken by the bar.
    {"eye",
     Kind::Path,
     B,
     false,
     0,
     {},
     "M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 "
     "3.01 11.32Z"},
    {"eye", Kind::Circle, D, false, 0, {12.0, 12.0, 2.8}},
    {"eyeOff",
     Kind::Path,
     L,
     false,
     0,
     {},
     "M10.95 5.86A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 19.71 14.62"},
    {"eyeOff",
     Kind::Path,
     L,
     false,
     0,
     {},
     "M16.92 16.92A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32A10.08 10.08 0 0 1 7.08 7.08"},
    {"eyeOff", Kind::Arc, L, false, 0, {12.0, 12.0, 2.8, 0.78540, 3.14159}},
    {"eyeOff", Kind::Open, L, false, 2, {4.0, 4.0, 0, 20.0, 20.0, 0}},
    {"globe", Kind::Circle, B, false, 0, {12.0, 12.0, 9.2}},
    {"globe", Kind::Oval, D, false, 0, {8.2, 3.2, 15.8, 20.8}},
    {"globe", Kind::Open, D, false, 2, {3.2, 12.0, 0, 20.8, 12.0, 0}},
    // The dashboard's controls: the outbound modes (rule sheet, direct
    // arcs; global is the globe), the mode card's fork, the intranet
    // address (a screen with a box), LAN access (signal arcs over a dot),
    // the traffic takeover (crossing arrows) and TUN (a shield with a
    // keyhole).
    {"modeRule", Kind::Mirrors},
    {"modeRule", Kind::Box, B, false, 0, {3.0, 4.0, 21.0, 20.0, 3.0}},
    {"modeRule", Kind::Circle, D, true, 0, {7.0, 8.0, 1.1}},
    {"modeRule", Kind::Circle, D, true, 0, {7.0, 12.0, 1.1}},
    {"modeRule", Kind::Circle, D, true, 0, {7.0, 16.0, 1.1}},
    {"modeRule", Kind::Open, D, false, 2, {10.8, 8.0, 0, 17.2, 8.0, 0}},
    {"modeRule", Kind::Open, D, false, 2, {10.8, 12.0, 0, 17.2, 12.0, 0}},
    {"modeRule", Kind::Open, D, false, 2, {10.8, 16.0, 0, 17.2, 16.0, 0}},
    {"modeDirect", Kind::Arc, L, false, 0, {12.0, 12.0, 8.8, 3.36150, 2.70177}},
    {"modeDirect", Kind::Arc, L, false, 0, {12.0, 12.0, 8.8, 0.21991, 2.70177}},
    {"modeDirect", Kind::Circle, B, true, 0, {12.0, 12.0, 2.0}},
    {"outbound", Kind::Open, L, false, 3, {4.5, 4.0, 0, 12.0, 11.5, 2.5, 12.0, 20.5, 0}},
    {"outbound", Kind::Open, L, false, 3, {19.5, 4.0, 0, 12.0, 11.5, 2.5, 12.0, 20.5, 0}},
    {"outbound", Kind::Open, L, false, 3, {4.5, 9.5, 0, 4.5, 4.0, 0.4, 10.0, 4.0, 0}},
    {"outbound", Kind::Open, L, false, 3, {19.5, 9.5, 0, 19.5, 4.0, 0.4, 14.0, 4.0, 0}},
    {"intranet", Kind::Box, B, false, 0, {3.0, 4.2, 21.0, 16.4, 2.5}},
    {"intranet", Kind::Open, L, false, 2, {8.6, 20.0, 0, 15.4, 20.0, 0}},
    {"intranet", Kind::Box, D, false, 0, {9.6, 8.0, 14.4, 12.6, 1.2}},
    {"lan", Kind::Arc, L, false, 0, {12.0, 18.0, 5.2, -2.35619, 1.57080}},
    {"lan", Kind::Arc, L, false, 0, {12.0, 18.0, 10.0, -2.35619, 1.57080}},
    {"lan", Kind::Circle, B, true, 0, {12.0, 18.0, 1.6}},
    {"takeover", Kind::Open, L, false, 4, {3.0, 7.0, 0, 7.0, 7.0, 2.0, 15.0, 17.0, 2.0, 20.5, 17.0, 0}},
    {"takeover", Kind::Path, L, false, 0, {}, "M3 17C5.6 17 7.2 16 8.69 14.88M13.31 9.12C15.2 7.6 17 7 20.5 7"},
    {"takeover", Kind::Open, L, false, 3, {17.5, 4.0, 0, 20.5, 7.0, 0.4, 17.5, 10.0, 0}},
    {"takeover", Kind::Open, L, false, 3, {17.5, 14.0, 0, 20.5, 17.0, 0.4, 17.5, 20.0, 0}},
    {"shield",
     Kind::Closed,
     B,
     false,
     6,
     {12.0, 2.9, 1.5, 19.6, 5.5, 2.0, 19.6, 12.5, 5.0, 12.0, 21.1, 2.5, 4.4, 12.5, 5.0, 4.4, 5.5, 2.0}},
    {"shield", Kind::Circle, D, true, 0, {12.0, 10.2, 1.6}},
    {"shield", Kind::Open, D, false, 2, {12.0, 11.0, 0, 12.0, 14.6, 0}},
    {"bolt",
     Kind::Closed,
     B,
     false,
     6,
     {13.2, 2.4, 0.6, 5.0, 13.6, 0.6, 11.4, 13.6, 0, 10.4, 21.6, 0.6, 19.0, 10.0, 0.6, 12.6, 10.0, 0}},
    // Proxies: three nodes joined by links.
    {"proxy", Kind::Circle, B, false, 0, {12.0, 5.2, 2.4}},
    {"proxy", Kind::Circle, B, false, 0, {5.2, 17.6, 2.4}},
    {"proxy", Kind::Circle, B, false, 0, {18.8, 17.6, 2.4}},
    {"proxy", Kind::Link, L, false, 0, {12.0, 5.2, 5.2, 17.6, 2.4}},
    {"proxy", Kind::Link, L, false, 0, {12.0, 5.2, 18.8, 17.6, 2.4}},
    {"proxy", Kind::Link, L, false, 0, {5.2, 17.6, 18.8, 17.6, 2.4}},
    {"dashboard", Kind::Box, B, false, 0, {3.4, 3.4, 10.8, 12.6, 2.2}},
    {"dashboard", Kind::Box, B, false, 0, {13.2, 3.4, 20.6, 8.6, 2.2}},
    {"dashboard", Kind::Box, B, false, 0, {3.4, 15.4, 10.8, 20.6, 2.2}},
    {"dashboard", Kind::Box, B, false, 0, {13.2, 11.4, 20.6, 20.6, 2.2}},
    // The home navigation's destinations.
    {"navDashboard", Kind::Box, B, false, 0, {3.5, 3.5, 10.5, 11.5, 2.0}},
    {"navDashboard", Kind::Box, B, false, 0, {13.5, 3.5, 20.5, 9.5, 2.0}},
    {"navDashboard", Kind::Box, B, false, 0, {3.5, 14.5, 10.5, 20.5, 2.0}},
    {"navDashboard", Kind::Box, B, false, 0, {13.5, 12.5, 20.5, 20.5, 2.0}},
    {"navProxies", Kind::Circle, B, false, 0, {12.0, 12.0, 8.8}},
    {"navProxies", Kind::Oval, D, false, 0, {8.2, 3.2, 15.8, 20.8}},
    {"navProxies", Kind::Open, D, false, 2, {3.2, 12.0, 0, 20.8, 12.0, 0}},
    {"navProfiles",
     Kind::Closed,
     B,
     false,
     5,
     {5.0, 3.0, 2.5, 13.5, 3.0, 1.0, 19.0, 8.5, 1.0, 19.0, 21.0, 2.5, 5.0, 21.0, 2.5}},
    {"navProfiles", Kind::Open, D, false, 3, {13.5, 3.2, 0, 13.5, 8.5, 1.5, 18.8, 8.5, 0}},
    {"navProfiles", Kind::Open, D, false, 2, {8.5, 12.5, 0, 15.5, 12.5, 0}},
    {"navProfiles", Kind::Open, D, false, 2, {8.5, 16.0, 0, 13.0, 16.0, 0}},
    {"navConnections", Kind::Circle, B, false, 0, {12.0, 5.2, 2.4}},
    {"navConnections", Kind::Circle, B, false, 0, {5.2, 17.6, 2.4}},
    {"navConnections", Kind::Circle, B, false, 0, {18.8, 17.6, 2.4}},
    {"navConnections", Kind::Link, L, false, 0, {12.0, 5.2, 5.2, 17.6, 2.4}},
    {"navConnections", Kind::Link, L, false, 0, {12.0, 5.2, 18.8, 17.6, 2.4}},
    {"navConnections", Kind::Link, L, false, 0, {5.2, 17.6, 18.8, 17.6, 2.4}},
    {"navDns", Kind::Box, B, false, 0, {3.5, 3.5, 20.5, 10.5, 2.5}},
    {"navDns", Kind::Box, B, false, 0, {3.5, 13.5, 20.5, 20.5, 2.5}},
    {"navDns", Kind::Circle, D, true, 0, {7.2, 7.0, 1.1}},
    {"navDns", Kind::Circle, D, true, 0, {7.2, 17.0, 1.1}},
    {"navResources", Kind::Box, B, false, 0, {3.0, 3.5, 21.0, 8.5, 1.8}},
    {"navResources", Kind::Box, B, false, 0, {4.5, 10.8, 19.5, 20.5, 2.2}},
    {"navResources", Kind::Open, D, false, 2, {10.0, 14.2, 0, 14.0, 14.2, 0}},
    {"navLogs", Kind::Box, B, false, 0, {3.0, 4.5, 21.0, 19.5, 3.5}},
    {"navLogs", Kind::Open, D, false, 3, {7.3, 9.3, 0, 9.9, 11.9, 0.4, 7.3, 14.5, 0}},
    {"navLogs", Kind::Open, D, false, 2, {12.2, 14.5, 0, 16.2, 14.5, 0}},
    // The gear's 24 corners do not fit a row's numbers: a path, corners
    // unrounded.
    {"navTools",
     Kind::Path,
     B,
     false,
     0,
     {},
     "M9.87 5.44L10.09 3L13.91 3L14.13 5.44L16.62 6.87L18.84 5.84L20.75 9.16L18.75 10.57L18.75 13.43L20.75 14.84L18.84 "
     "18.16L16.62 17.13L14.13 18.56L13.91 21L10.09 21L9.87 18.56L7.38 17.13L5.16 18.16L3.25 14.84L5.25 13.43L5.25 "
     "10.57L3.25 9.16L5.16 5.84L7.38 6.87Z"},
    {"navTools", Kind::Circle, D, false, 0, {12.0, 12.0, 3.0}},
    // The window header's pin: a push pin, its head filled while pinned.
    // A delay test waiting its turn: a clock face with its hands.
    {"clock", Kind::Circle, L, false, 0, {12.0, 12.0, 8.6}},
    {"clock", Kind::Open, L, false, 3, {12.0, 7.4, 0, 12.0, 12.0, 0.4, 15.4, 14.0, 0}},
    {"pin",
     Kind::Closed,
     B,
     false,
     6,
     {8.5, 3.5, 1.0, 15.5, 3.5, 1.0, 14.5, 9.5, 0.4, 17.5, 13.5, 1.0, 6.5, 13.5, 1.0, 9.5, 9.5, 0.4}},
    {"pin", Kind::Open, L, false, 2, {12.0, 13.5, 0, 12.0, 20.5, 0}},
    // The disclaimer's gavel.
    {"gavel", Kind::Closed, B, false, 4, {14.93, 7.15, 1.5, 11.25, 3.47, 1.5, 3.47, 11.25, 1.5, 7.15, 14.93, 1.5}},
    {"gavel", Kind::Open, L, false, 2, {11.04, 11.04, 0, 19.8, 19.8, 0}},
    {"gavel", Kind::Open, L, false, 2, {3.2, 20.5, 0, 11.5, 20.5, 0}},
    // The dashboard's edit toggle (pencil, check) and its cards' chevron.
    {"dashboardEdit",
     Kind::Closed,
     B,
     false,
     5,
     {4.0, 20.0, 1.0, 8.75, 18.75, 1.0, 20.25, 7.25, 1.5, 16.75, 3.75, 1.5, 5.25, 15.25, 1.0}},
    {"dashboardEdit", Kind::Open, D, false, 2, {13.25, 7.25, 0, 16.75, 10.75, 0}},
    {"dashboardDone", Kind::Open, L, false, 3, {4.8, 12.5, 0, 9.6, 17.3, 0, 19.4, 6.7, 0}},
    // The dashboard editor's add and remove buttons.
    {"dashboardAdd", Kind::Open, L, false, 2, {12.0, 5.0, 0, 12.0, 19.0, 0}},
    {"dashboardAdd", Kind::Open, L, false, 2, {5.0, 12.0, 0, 19.0, 12.0, 0}},
    {"dashboardRemove", Kind::Open, L, false, 2, {5.0, 12.0, 0, 19.0, 12.0, 0}},
    {"dashboardChevron", Kind::Mirrors},
    {"dashboardChevron", Kind::Open, L, false, 3, {8.75, 5.5, 0, 15.25, 12.0, 0.4, 8.75, 18.5, 0}},
    // The network speed card: the gauge (a dial, the needle's hub and the
    // needle) and the two directions' arrows.
    {"speedGauge",
     Kind::Path,
     B,
     false,
     0,
     {},
     "M6.759 19.057 Q5.259 19.057 4.396 17.83 A8.8 8.8 0 1 1 19.604 17.83 Q18.741 19.057 17.241 19.057 Z"},
    {"speedGauge", Kind::Circle, D, true, 0, {12.0, 13.4, 1.4}},
    {"speedGauge", Kind::Open, D, false, 2, {12.0, 13.4, 0, 15.47, 9.26, 0}},
    {"arrowUp", Kind::Open, L, false, 2, {12.0, 5.0, 0, 12.0, 19.0, 0}},
    {"arrowUp", Kind::Open, L, false, 3, {5.5, 11.5, 0, 12.0, 5.0, 0.4, 18.5, 11.5, 0}},
    {"arrowDown", Kind::Open, L, false, 2, {12.0, 5.0, 0, 12.0, 19.0, 0}},
    {"arrowDown", Kind::Open, L, false, 3, {5.5, 12.5, 0, 12.0, 19.0, 0.4, 18.5, 12.5, 0}},
    // The memory card: a chip with three pins on each side, and the
    // release action's broom.
    {"memoryChip", Kind::Box, B, false, 0, {3.5, 7.2, 20.5, 16.8, 2.5}},
    {"memoryChip", Kind::Open, L, false, 2, {8.0, 7.2, 0, 8.0, 3.8, 0}},
    {"memoryChip", Kind::Open, L, false, 2, {12.0, 7.2, 0, 12.0, 3.8, 0}},
    {"memoryChip", Kind::Open, L, false, 2, {16.0, 7.2, 0, 16.0, 3.8, 0}},
    {"memoryChip", Kind::Open, L, false, 2, {8.0, 16.8, 0, 8.0, 20.2, 0}},
    {"memoryChip", Kind::Open, L, false, 2, {12.0, 16.8, 0, 12.0, 20.2, 0}},
    {"memoryChip", Kind::Open, L, false, 2, {16.0, 16.8, 0, 16.0, 20.2, 0}},
    // Export: an open tray with an arrow rising out of it.
    {"export",
     Kind::Open,
     L,
     false,
     6,
     {8.4, 10.5, 0, 5.0, 10.5, 1.5, 5.0, 21.0, 2.8, 19.0, 21.0, 2.8, 19.0, 10.5, 1.5, 15.6, 10.5, 0}},
    {"export", Kind::Open, L, false, 2, {12.0, 15.6, 0, 12.0, 3.0, 0}},
    {"export", Kind::Open, L, false, 3, {8.2, 6.8, 0, 12.0, 3.0, 0.4, 15.8, 6.8, 0}},
    {"broom", Kind::Open, L, false, 2, {20.1, 3.9, 0, 13.6, 10.4, 0}},
    {"broom", Kind::Closed, B, false, 4, {15.44, 12.24, 1.0, 11.76, 8.56, 1.0, 9.78, 10.54, 0, 13.46, 14.22, 0}},
    {"broom", Kind::Closed, B, false, 4, {14.02, 14.78, 1.0, 9.22, 9.98, 1.0, 3.28, 13.09, 1.5, 10.91, 20.72, 1.5}},
    // The theme page's headers: appearance (a sun), pure black (a display
    // on a stand), the theme colour (a palette), the bottom bar (stacked
    // layers), the tab animation (a ball with speed lines), glass (a drop),
    // the font family (a capital A) and the text size (a large and a small
    // T).
    {"sun", Kind::Circle, B, false, 0, {12.0, 12.0, 4.0}},
    {"sun", Kind::Open, L, false, 2, {12.0, 2.8, 0, 12.0, 5.0, 0}},
    {"sun", Kind::Open, L, false, 2, {12.0, 19.0, 0, 12.0, 21.2, 0}},
    {"sun", Kind::Open, L, false, 2, {2.8, 12.0, 0, 5.0, 12.0, 0}},
    {"sun", Kind::Open, L, false, 2, {19.0, 12.0, 0, 21.2, 12.0, 0}},
    {"sun", Kind::Open, L, false, 2, {5.5, 5.5, 0, 7.05, 7.05, 0}},
    {"sun", Kind::Open, L, false, 2, {16.95, 16.95, 0, 18.5, 18.5, 0}},
    {"sun", Kind::Open, L, false, 2, {5.5, 18.5, 0, 7.05, 16.95, 0}},
    {"sun", Kind::Open, L, false, 2, {16.95, 7.05, 0, 18.5, 5.5, 0}},
    {"display", Kind::Box, B, false, 0, {3.0, 4.0, 21.0, 16.0, 2.5}},
    {"display", Kind::Open, L, false, 2, {12.0, 16.0, 0, 12.0, 20.0, 0}},
    {"display", Kind::Open, L, false, 2, {8.0, 20.0, 0, 16.0, 20.0, 0}},
    {"palette",
     Kind::Path,
     B,
     false,
     0,
     {},
     "M12 3A9 9 0 0 0 12 21C13.4 21 14 20.2 14 19.3C14 18.1 13 17.6 13 16.5C13 15.6 13.7 15 14.7 15H16.5A4.5 4.5 0 0 0 "
     "21 10.5C21 6.4 17 3 12 3Z"},
    {"palette", Kind::Circle, D, true, 0, {7.6, 11.4, 1.3}},
    {"palette", Kind::Circle, D, true, 0, {10.2, 7.4, 1.3}},
    {"palette", Kind::Circle, D, true, 0, {14.8, 7.6, 1.3}},
    {"layers", Kind::Closed, B, false, 4, {12.0, 3.5, 0.6, 21.0, 8.0, 0.6, 12.0, 12.5, 0.6, 3.0, 8.0, 0.6}},
    {"layers", Kind::Open, L, false, 3, {3.0, 12.0, 0, 12.0, 16.5, 0.6, 21.0, 12.0, 0}},
    {"layers", Kind::Open, L, false, 3, {3.0, 16.0, 0, 12.0, 20.5, 0.6, 21.0, 16.0, 0}},
    {"ball", Kind::Circle, B, false, 0, {15.5, 12.0, 5.5}},
    {"ball", Kind::Open, L, false, 2, {2.5, 8.5, 0, 7.0, 8.5, 0}},
    {"ball", Kind::Open, L, false, 2, {2.0, 12.0, 0, 8.0, 12.0, 0}},
    {"ball", Kind::Open, L, false, 2, {2.5, 15.5, 0, 7.0, 15.5, 0}},
    {"drop", Kind::Path, B, false, 0, {}, "M12 3C12 3 5.5 10 5.5 14.5A6.5 6.5 0 0 0 18.5 14.5C18.5 10 12 3 12 3Z"},
    {"letterA", Kind::Open, L, false, 3, {5.5, 20.0, 0, 12.0, 4.0, 0.6, 18.5, 20.0, 0}},
    {"letterA", Kind::Open, L, false, 2, {8.0, 14.5, 0, 16.0, 14.5, 0}},
    {"textSize", Kind::Open, L, false, 2, {2.5, 5.0, 0, 13.5, 5.0, 0}},
    {"textSize", Kind::Open, L, false, 2, {8.0, 5.0, 0, 8.0, 19.0, 0}},
    {"textSize", Kind::Open, L, false, 2, {14.0, 11.0, 0, 21.5, 11.0, 0}},
    {"textSize", Kind::Open, L, false, 2, {17.75, 11.0, 0, 17.75, 19.0, 0}}, // The about page's links: code brackets, a
                                                                             // chip (also the developer
    // row's), a paper plane and the open-outside mark at a link's end.
    {"codeBrackets", Kind::Open, L, false, 3, {7.5, 7.5, 0, 3.0, 12.0, 0.5, 7.5, 16.5, 0}},
    {"codeBrackets", Kind::Open, L, false, 3, {16.5, 7.5, 0, 21.0, 12.0, 0.5, 16.5, 16.5, 0}},
    {"codeBrackets", Kind::Open, L, false, 2, {13.8, 5.0, 0, 10.2, 19.0, 0}},
    {"chip", Kind::Box, B, false, 0, {5.5, 5.5, 18.5, 18.5, 2.2}},
    {"chip", Kind::Box, D, false, 0, {9.2, 9.2, 14.8, 14.8, 1.2}},
    {"chip", Kind::Open, L, false, 2, {8.4, 5.5, 0, 8.4, 2.9, 0}},
    {"chip", Kind::Open, L, false, 2, {8.4, 18.5, 0, 8.4, 21.1, 0}},
    {"chip", Kind::Open, L, false, 2, {5.5, 8.4, 0, 2.9, 8.4, 0}},
    {"chip", Kind::Open, L, false, 2, {18.5, 8.4, 0, 21.1, 8.4, 0}},
    {"chip", Kind::Open, L, false, 2, {12.0, 5.5, 0, 12.0, 2.9, 0}},
    {"chip", Kind::Open, L, false, 2, {12.0, 18.5, 0, 12.0, 21.1, 0}},
    {"chip", Kind::Open, L, false, 2, {5.5, 12.0, 0, 2.9, 12.0, 0}},
    {"chip", Kind::Open, L, false, 2, {18.5, 12.0, 0, 21.1, 12.0, 0}},
    {"chip", Kind::Open, L, false, 2, {15.6, 5.5, 0, 15.6, 2.9, 0}},
    {"chip", Kind::Open, L, false, 2, {15.6, 18.5, 0, 15.6, 21.1, 0}},
    {"chip", Kind::Open, L, false, 2, {5.5, 15.6, 0, 2.9, 15.6, 0}},
    {"chip", Kind::Open, L, false, 2, {18.5, 15.6, 0, 21.1, 15.6, 0}},
    {"paperPlane", Kind::Closed, B, false, 4, {3.2, 10.8, 1.0, 20.6, 3.4, 1.0, 13.2, 20.8, 1.0, 10.6, 13.4, 0.6}},
    {"paperPlane", Kind::Open, D, false, 2, {10.6, 13.4, 0, 15.2, 8.8, 0}},
    {"openOutside", Kind::Box, B, false, 0, {3.0, 3.0, 21.0, 21.0, 3.0}},
    {"openOutside", Kind::Open, D, false, 2, {7.6, 16.4, 0, 16.4, 7.6, 0}},
    {"openOutside", Kind::Open, D, false, 3, {11.0, 7.6, 0, 16.4, 7.6, 0.4, 16.4, 13.0, 0}},
};

// Vertex i takes three numbers starting at 3 * i. The detail row of lock, count 2 with 12.0, 14.4,
// 0, 12.0, 17.0, 0, becomes (12, 14.4) and (12, 17), both with radius 0. Too few or repeated
// vertices are not noticed here but in GlyphPolyline's constructor, which throws.
std::vector<GlyphVertex> verticesOf(const Row &row) {
    std::vector<GlyphVertex> vertices;
    for (int i = 0; i < row.count; ++i) {
        vertices.push_back({row.n[size_t(3 * i)], row.n[size_t(3 * i + 1)], row.n[size_t(3 * i + 2)]});
    }
    return vertices;
}

// Makes one shape from one row, passing the numbers on without a range check, so a wrong order
// shows up as a wrong drawing unless the constructor refuses it. Polylines and links throw on bad
// points. As this runs inside the Catalogue constructor, one such row makes the whole lookup fail
// instead of losing a single glyph.
GlyphShapePtr shapeOf(const Row &row) {
    const auto &n = row.n;
    switch (row.kind) {
    // The first four numbers are edges, not a position and a size: lock's 5.0, 10.5, 19.0, 20.8 is
    // a box 14 wide and 10.3 high.
    case Kind::Box:
        return std::make_shared<GlyphBox>(row.role, row.filled, n[0], n[1], n[2], n[3], n[4]);
    case Kind::Circle:
        return std::make_shared<GlyphCircle>(row.role, row.filled, n[0], n[1], n[2]);
    case Kind::Oval:
        return std::make_shared<GlyphOval>(row.role, row.filled, n[0], n[1], n[2], n[3]);
    // Start and sweep stay in radians, and GlyphArc converts them in path(). The lan arcs start at
    // -2.35619, the upper left, and sweep 1.57080, a quarter turn over the top to the upper right.
    case Kind::Arc:
        return std::make_shared<GlyphArc>(row.role, row.filled, n[0], n[1], n[2], n[3], n[4]);
    // The pairs are the centres of two nodes, not the ends of the drawn line, which GlyphLink
    // pulls in on both sides. In proxy they repeat the centres of the circle rows, so moving a
    // node means changing its links as well.
    case Kind::Link:
        return std::make_shared<GlyphLink>(row.role, row.filled, QPointF(n[0], n[1]), QPointF(n[2], n[3]), n[4]);
    // The text is stored unread and parsed when the shape's path is first asked for. A mistake in
    // it therefore does not stop the catalogue from being built; it is logged at that first use
    // and the shape stays empty.
    case Kind::Path:
        return std::make_shared<GlyphPath>(row.role, row.filled, QString::fromLatin1(row.data));
    case Kind::Open:
    case Kind::Closed:
        return std::make_shared<GlyphPolyline>(row.role, row.filled, verticesOf(row), row.kind == Kind::Closed);
    // Carries no shape. The Catalogue constructor deals with these rows itself, so the null
    // pointer returned below does not reach a glyph. Without a default label, compilers that check
    // switches over enums can warn about a kind that has no case.
    case Kind::Mirrors:
        break;
    }
    return nullptr;
}

struct Catalogue {
    // Holds a reference to each glyph until the program ends, so a caller letting go of its
    // pointer does not destroy the glyph or its caches.
    QHash<QString, GlyphPtr> glyphs;
    // The names in order of first appearance in the table. QHash iterates in no dependable order,
    // so this list is kept beside it.
    QStringList names;

    Catalogue() {
        // Everything is collected before a Glyph is made, because a Glyph takes its shapes and its
        // direction flag in the constructor and cannot be extended later.
        QHash<QString, std::vector<GlyphShapePtr>> shapes;
        QHash<QString, bool> mirrors;
        for (const Row &row : kRows) {
            const QString name = QString::fromLatin1(row.glyph);
            // Has to be tested before shapes[name] below, which inserts an empty list for a new
            // key: after that the name would look known and would not be added to names.
            if (!shapes.contains(name)) {
                names.append(name);
            }
            // Looked up again for each row, since a later insertion can move the hash's values and
            // leave an old reference dangling. A Mirrors row creates the entry too, so it can
            // stand before the glyph's shapes.
            auto &list = shapes[name];
            // Sets a flag for the whole glyph and adds nothing to the list, so its place among the
            // glyph's rows does not matter. The null from shapeOf() has to stay out of the list
            // because Glyph::hasRole() calls through the pointers.
            if (row.kind == Kind::Mirrors) {
                mirrors[name] = true;
            } else {
                list.push_back(shapeOf(row));
            }
        }
        // mirrors.value() gives false for a name without a Mirrors row. The vector of shapes is
        // copied, but the copies point to the same shapes. For lock this makes one unmirrored
        // glyph of three shapes: the box, the path and the open line, in that order.
        for (const QString &name : names) {
            glyphs.insert(name, std::make_shared<const Glyph>(shapes.value(name), mirrors.value(name)));
        }
    }
};

// The static is built by the first call, and other threads calling meanwhile wait for it. If the
// constructor throws on a bad row, the exception reaches the caller and the next call starts
// building again. Afterwards the catalogue is const, so lookups need no lock.
const Catalogue &catalogue() {
    static const Catalogue instance;
    return instance;
}

// t is not limited here, and values outside 0 to 1 go past the ends; playPause() passes a clamped
// one.
QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

} // namespace

// An unknown name gives a null pointer, not an error, so the result has to be tested unless the
// name is sure to be in the table. Names match exactly, upper and lower case included. A known
// name gives the same object each time, which pointer comparison and the painter's caches depend
// on.
GlyphPtr catalogueGlyph(QStringView name) { return catalogue().glyphs.value(name.toString()); }

QStringList catalogueNames() { return catalogue().names; }

namespace AppGlyphs {

// Turns a point about the grid's centre, (12, 12), and gives it the corner radius 1.2, which
// turning leaves unchanged. As y points down, a positive angle turns clockwise: at a quarter turn
// (18.8, 12) has dx = 6.8 and dy = 0 and lands on (12, 18.8), so what pointed right points down.
GlyphVertex turnedVertex(QPointF point, double angle) {
    const double dx = point.x() - 12;
    const double dy = point.y() - 12;
    return {12 + dx * std::cos(angle) - dy * std::sin(angle), 12 + dx * std::sin(angle) + dy * std::cos(angle), 1.2};
}

// Morphs a triangle at t = 0 into two bars at t = 1 while turning it by a quarter turn. Points are
// blended first and turned afterwards, so the tables below describe lying bars that end up
// upright. Each call makes a new Glyph with its own caches, so drawing the same t again profits
// from them only if the caller keeps the pointer.
GlyphPtr playPause(double t) {
    // The blend is held between 0 and 1, but the angle below follows t itself: at t = 1.1 the bars
    // keep their final shape and have turned by 99 degrees. Below 0 the triangle keeps its shape
    // and turns backwards.
    const double v = std::clamp(t, 0.0, 1.0);
    const double angle = t * M_PI / 2;
    const auto polyline = [&](std::initializer_list<QPointF> points) {
        std::vector<GlyphVertex> vertices;
        for (const QPointF &p : points) {
            vertices.push_back(turnedVertex(p, angle));
        }
        return std::make_shared<GlyphPolyline>(GlyphRole::Body, false, std::move(vertices), true);
    };
    // GlyphPolyline throws on equal neighbours, so the start is drawn as one whole triangle
    // covering both halves. Values of t below 0 come here as well, since v is clamped.
    if (v == 0) {
        // The half-triangle quads have coincident vertices at 0 exactly.
        return std::make_shared<const Glyph>(
            std::vector<GlyphShapePtr>{polyline({{8.3, 5.6}, {18.8, 12.0}, {8.3, 18.4}})});
    }
    // Vertex i of the first table travels to vertex i of the second, so both have to list their
    // corners in the same order, here clockwise from the upper left. The upper half of the
    // triangle repeats its tip, (18.8, 12), because the bar it becomes has two right-hand corners.
    const QPointF upperFrom[4] = {{8.3, 5.6}, {18.8, 12.0}, {18.8, 12.0}, {8.3, 12.0}};
    // A lying bar, 12.2 wide and 2.2 high. The quarter turn takes (5.9, 6.9) to (17.1, 5.9) and
    // (18.1, 9.1) to (14.9, 18.1), so the upper half ends as the right-hand bar, between x = 14.9
    // and x = 17.1.
    const QPointF upperTo[4] = {{5.9, 6.9}, {18.1, 6.9}, {18.1, 9.1}, {5.9, 9.1}};
    // The lower half, which shares the edge y = 12 with the upper one at the start. The repeated
    // tip is again at indices 1 and 2.
    const QPointF lowerFrom[4] = {{8.3, 12.0}, {18.8, 12.0}, {18.8, 12.0}, {8.3, 18.4}};
    // Ends as the left-hand bar: (5.9, 14.9) turns to (9.1, 5.9) and (18.1, 17.1) to (6.9, 18.1).
    const QPointF lowerTo[4] = {{5.9, 14.9}, {18.1, 14.9}, {18.1, 17.1}, {5.9, 17.1}};
    // At v = 0.5 the upper quad is (7.1, 6.25), (18.45, 9.45), (18.45, 10.55), (7.1, 10.55) before
    // turning. Its right edge is 1.1 long, so GlyphPolyline limits the rounding along it to 0.55
    // although the vertices ask for 1.2.
    const auto quad = [&](const QPointF *from, const QPointF *to) {
        return polyline(
            {lerp(from[0], to[0], v), lerp(from[1], to[1], v), lerp(from[2], to[2], v), lerp(from[3], to[3], v)});
    };
    // The halves part as v grows: the gap between them is 5.8 * v, so 2.9 halfway and 5.8 between
    // the finished bars.
    return std::make_shared<const Glyph>(
        std::vector<GlyphShapePtr>{quad(upperFrom, upperTo), quad(lowerFrom, lowerTo)});
}

// Draws a rounded box whose vertical divider moves right as t grows, from x = 8.5 at 0 to 11.5 at
// 1. t is not clamped, and the short lines end at x - 2.5, so x has to stay above 8, which means t
// above about -0.17, for them to run left to right. As in playPause(), each call returns a new
// Glyph.
GlyphPtr sidebar(double t) {
    const double x = 8.5 + (11.5 - 8.5) * t;
    std::vector<GlyphShapePtr> shapes;
    shapes.push_back(std::make_shared<GlyphBox>(GlyphRole::Body, false, 3.0, 4.5, 21.0, 19.5, 3.5));
    // The divider spans 4.5 to 19.5, the box's own top and bottom, so a change to the box's height
    // has to be made here too.
    shapes.push_back(std::make_shared<GlyphPolyline>(GlyphRole::Detail, false,
                                                     std::vector<GlyphVertex>{{x, 4.5, 0}, {x, 19.5, 0}}, false));
    // Three lines in the left part, starting 2.5 inside the box's edge and stopping 2.5 before the
    // divider. They grow with it: 0.5 long at t = 0, where they end at x = 6, and 3.5 long at t =
    // 1, where they end at 9.
    for (const double y : {8.5, 11.0, 13.5}) {
        shapes.push_back(std::make_shared<GlyphPolyline>(
            GlyphRole::Detail, false, std::vector<GlyphVertex>{{5.5, y, 0}, {x - 2.5, y, 0}}, false));
    }
    // The true marks the glyph for mirroring in right-to-left text, so the coordinates above
    // describe the left-to-right layout alone.
    return std::make_shared<const Glyph>(std::move(shapes), true);
}

} // namespace AppGlyphs

} // namespace veltrin::kit
