// The glyph model and painter without a window: path data (what it reads,
// what it refuses and why), rounded corners and links, the catalogue, the
// area at the fill levels, the cut body and mesh caches, and the
// triangulation's covered area.
#include "veltrin/kit/glyph.h"
#include "veltrin/kit/glyph_catalogue.h"
#include "veltrin/kit/glyph_painter.h"

#include <QPainterPath>
#include <cmath>
#include <gtest/gtest.h>

using namespace veltrin::kit;

namespace {

QPointF endOf(const QPainterPath &path) { return path.currentPosition(); }

::testing::AssertionResult near(QPointF a, QPointF b, double eps = 1e-6) {
    if (std::abs(a.x() - b.x()) <= eps && std::abs(a.y() - b.y()) <= eps) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ") vs (" << b.x() << ", " << b.y() << ")";
}

// The area the mesh covers fully (coverage-1 triangles).
double coveredArea(const GlyphMesh &mesh) {
    double area = 0;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const auto &a = mesh.vertices[mesh.indices[i]];
        const auto &b = mesh.vertices[mesh.indices[i + 1]];
        const auto &c = mesh.vertices[mesh.indices[i + 2]];
        if (a.coverage == 1 && b.coverage == 1 && c.coverage == 1) {
            area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        }
    }
    return area;
}

} // namespace

TEST(PathData, ReadsEveryCommandForm) {
    struct Case {
        const char *data;
        QPointF end;
        QPointF inside; // a point the closed path contains, or (-1, -1)
    };
    const Case cases[] = {
        // The padlock's shackle: the half circle reaches y = 3.5.
        {"M8.5 10.5V7A3.5 3.5 0 0 1 15.5 7V10.5", {15.5, 10.5}, {-1, -1}},
        // Relative commands, numbers run together by sign and point.
        {"m1,2l3-4.5.5.5h2v-1", {6.5, -3.0}, {-1, -1}},
        {"M0 0C0 5 5 5 5 0S10 -5 10 0", {10, 0}, {-1, -1}},
        {"M0 0Q5 10 10 0T20 0", {20, 0}, {-1, -1}},
        {"M0 0H10V10H0Z", {0, 0}, {5, 5}},
        {"M1e1 0L2E+1 1e-0", {20, 1}, {-1, -1}},
        // Further pairs after a move are lines.
        {"M0 0 10 0 10 10z", {0, 0}, {8, 2}},
    };
    for (const Case &c : cases) {
        const PathDataResult result = parsePathData(QString::fromLatin1(c.data));
        ASSERT_TRUE(result.path) << c.data << ": " << result.error.toStdString();
        EXPECT_TRUE(near(endOf(*result.path), c.end)) << c.data;
        if (c.inside.x() >= 0) {
            EXPECT_TRUE(result.path->contains(c.inside)) << c.data;
        }
    }
    const QPainterPath shackle = *parsePathData(u"M8.5 10.5V7A3.5 3.5 0 0 1 15.5 7V10.5").path;
    EXPECT_NEAR(shackle.boundingRect().top(), 3.5, 1e-3);
    EXPECT_NEAR(shackle.boundingRect().left(), 8.5, 1e-9);
}

// An arc whose ends are so far apart that the arithmetic overflows reads
// as a straight line, with no point that is not a number (its segment
// count came from a NaN: undefined behaviour, which the sanitizer build
// reports).
TEST(PathData, AnOverflowingArcIsALine) {
    const PathDataResult result = parsePathData(u"M8.5 10.5A3.5.3 15 0 0 1E155 10.5V7");
    ASSERT_TRUE(result.path) << result.error.toStdString();
    for (int i = 0; i < result.path->elementCount(); ++i) {
        const QPainterPath::Element e = result.path->elementAt(i);
        EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y)) << i;
    }
    EXPECT_TRUE(*result.path == *parsePathData(u"M8.5 10.5A3.5.3 15 0 0 1E155 10.5V7").path);
}

TEST(PathData, RefusesMalformedDataWithAReason) {
    struct Case {
        QString data;
        const char *reason;
    };
    const Case cases[] = {
        {QStringLiteral("L1 2"), "must start with a move"},
        {QStringLiteral("M1"), "expected a number at offset 2"},
        {QStringLiteral("M1 2 X"), "unexpected character 'X' at offset 5"},
        {QStringLiteral("M1e 2"), "exponent without digits"},
        {QStringLiteral("M0 0A1 1 0 2 0 3 3"), "expected an arc flag"},
        {QStringLiteral("M0 0L1,,2"), "expected a number"},
        {QStringLiteral("M0 0L1 ."), "expected a number"},
        {QStringLiteral("M0 0L1 1e999"), "number out of range"},
        {QStringLiteral("M1e308 0l1e308 0"), "coordinates out of range"},
        {QStringLiteral("M0 0") + QString(kMaxPathDataLength, QLatin1Char(' ')), "longer than 4096"},
    };
    for (const Case &c : cases) {
        const PathDataResult result = parsePathData(c.data);
        EXPECT_FALSE(result.path) << c.data.left(40).toStdString();
        EXPECT_TRUE(result.error.contains(QLatin1String(c.reason)))
            << c.data.left(40).toStdString() << ": " << result.error.toStdString();
    }
    // A malformed shape paints nothing (and is read once).
    const GlyphPath broken(GlyphRole::Line, false, QStringLiteral("M0 0L"));
    EXPECT_TRUE(broken.path().isEmpty());
    EXPECT_TRUE(broken.path().isEmpty());
    EXPECT_EQ(broken.readCount(), 1);
}

TEST(GlyphShapes, PathStringsAreReadOncePerShapeObject) {
    const GlyphPath a(GlyphRole::Line, false, QStringLiteral("M8.5 10.5V7"));
    const GlyphPath b(GlyphRole::Line, false, QStringLiteral("M8.5 10.5V7"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(a.path().isEmpty());
        EXPECT_FALSE(b.path().isEmpty());
    }
    EXPECT_EQ(a.readCount(), 1);
    EXPECT_EQ(b.readCount(), 1);
}

TEST(GlyphShapes, RoundedCornersAndLinks) {
    // A closed triangle starts and ends at vertex 0's outgoing corner point,
    // 1.2 from the vertex along the edge to vertex 1.
    const GlyphPolyline triangle(GlyphRole::Body, false, {{0, 0, 1.2}, {10, 0, 1.2}, {0, 10, 1.2}}, true);
    const QPainterPath path = triangle.path();
    EXPECT_TRUE(near(path.elementAt(0), QPointF(1.2, 0)));
    EXPECT_TRUE(near(endOf(path), QPointF(1.2, 0)));
    // The corner at (10, 0) touches its edges 1.2 from the vertex.
    EXPECT_TRUE(near(path.elementAt(1), QPointF(8.8, 0)));

    // A radius beyond half an edge is cut to half that edge, on that side only.
    const GlyphPolyline corner(GlyphRole::Line, false, {{0, 0, 0}, {2, 0, 5}, {2, 20, 0}}, false);
    const QPainterPath bent = corner.path();
    EXPECT_TRUE(near(bent.elementAt(1), QPointF(1, 0)));
    EXPECT_TRUE(near(bent.elementAt(4), QPointF(2, 5)));

    // Two vertices: one straight segment whatever the radii.
    const GlyphPolyline segment(GlyphRole::Line, false, {{1, 1, 3}, {5, 1, 3}}, false);
    EXPECT_EQ(segment.path().elementCount(), 2);

    const GlyphLink link(GlyphRole::Line, false, {12.0, 5.2}, {5.2, 17.6}, 2.4);
    const QPainterPath linked = link.path();
    EXPECT_NEAR(QLineF(QPointF(12.0, 5.2), linked.elementAt(0)).length(), 4.2, 1e-9);
    EXPECT_NEAR(QLineF(QPointF(5.2, 17.6), linked.elementAt(1)).length(), 4.2, 1e-9);

    EXPECT_THROW(GlyphPolyline(GlyphRole::Line, false, {{1, 1, 0}, {1, 1, 0}}, false), std::invalid_argument);
    EXPECT_THROW(GlyphPolyline(GlyphRole::Body, false, {{1, 1, 0}, {2, 2, 0}}, true), std::invalid_argument);
}

TEST(GlyphCatalogue, EveryGlyphBuildsInsideTheGrid) {
    const QStringList names = catalogueNames();
    ASSERT_GE(names.size(), 20);
    for (const QString &name : names) {
        const GlyphPtr glyph = catalogueGlyph(name);
        ASSERT_TRUE(glyph) << name.toStdString();
        EXPECT_EQ(glyph, catalogueGlyph(name)) << "one object per name";
        for (const auto &shape : glyph->shapes()) {
            const QRectF bounds = shape->path().controlPointRect();
            EXPECT_FALSE(shape->path().isEmpty()) << name.toStdString();
            EXPECT_GE(bounds.left(), 1.6 - 1e-9) << name.toStdString();
            EXPECT_GE(bounds.top(), 1.6 - 1e-9) << name.toStdString();
            EXPECT_LE(bounds.right(), 21.9 + 1e-9) << name.toStdString();
            EXPECT_LE(bounds.bottom(), 21.9 + 1e-9) << name.toStdString();
        }
    }
    EXPECT_FALSE(catalogueGlyph(u"noSuchGlyph"));
    EXPECT_TRUE(catalogueGlyph(u"back")->matchTextDirection());
    EXPECT_FALSE(catalogueGlyph(u"lock")->matchTextDirection());
}

TEST(AppGlyphs, PlayPauseAndSidebarGeometry) {
    EXPECT_EQ(AppGlyphs::playPause(0)->shapes().size(), 1u);
    const GlyphPtr pause = AppGlyphs::playPause(1);
    ASSERT_EQ(pause->shapes().size(), 2u);
    const auto *bar = dynamic_cast<const GlyphPolyline *>(pause->shapes()[0].get());
    ASSERT_TRUE(bar);
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const GlyphVertex &v : bar->vertices()) {
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
    }
    // Upright: 2.2 wide, from x 14.9 to 17.1 and y 5.9 to 18.1.
    EXPECT_NEAR(left, 14.9, 1e-9);
    EXPECT_NEAR(right, 17.1, 1e-9);
    EXPECT_NEAR(top, 5.9, 1e-9);
    EXPECT_NEAR(bottom, 18.1, 1e-9);
    EXPECT_FALSE(pause->matchTextDirection());

    for (const auto &[t, divider, rowEnd] : {std::tuple{0.0, 8.5, 6.0}, std::tuple{1.0, 11.5, 9.0}}) {
        const GlyphPtr glyph = AppGlyphs::sidebar(t);
        EXPECT_TRUE(glyph->matchTextDirection());
        const auto *line = dynamic_cast<const GlyphPolyline *>(glyph->shapes()[1].get());
        const auto *row = dynamic_cast<const GlyphPolyline *>(glyph->shapes()[2].get());
        EXPECT_DOUBLE_EQ(line->vertices()[0].x, divider);
        EXPECT_DOUBLE_EQ(row->vertices()[1].x, rowEnd);
    }
}

TEST(GlyphPainter, AreaFollowsTheFillLevel) {
    const GlyphPtr lock = catalogueGlyph(u"lock");
    const QPointF slit(12.0, 15.7);      // on the key slit (a detail)
    const QPointF caseInside(7.6, 15.7); // inside the case, off the outline band at fill 0
    const QPointF caseEdge(5.2, 15.7);   // on the case's outline
    struct Case {
        double fill;
        bool slit;
        bool inside;
    };
    // Fill 0: outline and slit; 0.5: details gone, band 3.0 deep (the point
    // 2.6 in is covered); 1: solid with the slit cut out.
    for (const Case &c : {Case{0, true, false}, Case{0.5, false, true}, Case{1, false, true}}) {
        const QPainterPath area = glyphArea(*lock, c.fill);
        EXPECT_EQ(area.contains(slit), c.slit) << c.fill;
        EXPECT_EQ(area.contains(caseInside), c.inside) << c.fill;
        EXPECT_TRUE(area.contains(caseEdge)) << c.fill;
    }
    // Lines widen with the fill.
    EXPECT_DOUBLE_EQ(glyphLineWidth(0), 1.8);
    EXPECT_DOUBLE_EQ(glyphLineWidth(0.5), 2.0);
    EXPECT_DOUBLE_EQ(glyphLineWidth(3), 2.2);
    const QPainterPath thin = glyphArea(*catalogueGlyph(u"close"), 0);
    const QPainterPath thick = glyphArea(*catalogueGlyph(u"close"), 1);
    // The crossed lines span 12 plus the round caps' half widths.
    EXPECT_NEAR(thin.boundingRect().width(), 12 + 1.8, 0.05);
    EXPECT_NEAR(thick.boundingRect().width(), 12 + 2.2, 0.05);
}

TEST(GlyphPainter, CutBodyAndMeshesAreComputedOncePerGlyph) {
    // A glyph of its own, so that no other test shares its caches.
    const auto glyph = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
        std::make_shared<GlyphBox>(GlyphRole::Body, false, 5.0, 10.5, 19.0, 20.8, 2.5),
        std::make_shared<GlyphPolyline>(GlyphRole::Detail, false, std::vector<GlyphVertex>{{12, 14.4, 0}, {12, 17, 0}},
                                        false)});
    glyphArea(*glyph, 1);
    glyphArea(*glyph, 1);
    EXPECT_EQ(glyph->caches().cutComputations, 1);
    ASSERT_TRUE(glyphCutBody(*glyph));
    EXPECT_FALSE(glyphCutBody(*glyph)->contains(QPointF(12, 15.7)));

    // Fill levels within one step share a mesh; crossing a step builds one.
    const auto first = glyphMesh(*glyph, 0.30, 24);
    const auto same = glyphMesh(*glyph, 0.30 + 0.4 / kGlyphFillSteps, 24);
    EXPECT_EQ(first, same);
    EXPECT_EQ(glyph->caches().meshBuilds, 1);
    const auto next = glyphMesh(*glyph, 0.30 + 1.0 / kGlyphFillSteps, 24);
    EXPECT_NE(first, next);
    EXPECT_EQ(glyph->caches().meshBuilds, 2);
    // Another size is another mesh.
    EXPECT_NE(glyphMesh(*glyph, 0.30, 48), first);
}

TEST(GlyphPainter, TriangulationCoversTheAreaByItsFillRule) {
    struct Case {
        QPainterPath path;
        double area;
    };
    QPainterPath square;
    square.addRect(0, 0, 10, 10);
    QPainterPath ring = square;
    ring.addRect(3, 3, 4, 4);
    ring.setFillRule(Qt::OddEvenFill);
    QPainterPath crossing; // a bow tie: two triangles meeting at the centre
    crossing.moveTo(0, 0);
    crossing.lineTo(10, 10);
    crossing.lineTo(10, 0);
    crossing.lineTo(0, 10);
    crossing.closeSubpath();
    QPainterPath overlapping = square; // winding: the overlap counts once
    overlapping.addRect(5, 5, 10, 10);
    overlapping.setFillRule(Qt::WindingFill);
    for (const Case &c : {Case{square, 100}, Case{ring, 84}, Case{crossing, 50}, Case{overlapping, 175}}) {
        const GlyphMesh mesh = triangulateArea(c.path, 2.0);
        EXPECT_NEAR(coveredArea(mesh), c.area * 4, 1e-6);
        // Every edge has a fringe: vertices at coverage 0 exist.
        EXPECT_TRUE(std::any_of(mesh.vertices.begin(), mesh.vertices.end(),
                                [](const GlyphMesh::Vertex &v) { return v.coverage == 0; }));
    }
}
