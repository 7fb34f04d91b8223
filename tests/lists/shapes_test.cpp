// The pictures' shapes and poses: every shape in the unit square and
// centred, morph ends equal to the circle and the shape, the poses at rest
// at t = 1, the orbit glyph hidden at 0 and overshoot left unclamped.
#include "veltrin/lists/illustration_art.h"
#include "veltrin/lists/rounded_polygon.h"

#include <QLineF>
#include <QRectF>
#include <cmath>
#include <gtest/gtest.h>

using namespace veltrin::lists;

namespace {
// The limits start inverted so that the first point replaces all four. An empty list would leave
// them inverted, so callers must pass at least one point.
QRectF boundsOf(const QList<QPointF> &points) {
    double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
    for (const QPointF &p : points) {
        l = std::min(l, p.x());
        t = std::min(t, p.y());
        r = std::max(r, p.x());
        b = std::max(b, p.y());
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}
} // namespace

TEST(Shapes, EveryShapeFillsTheUnitSquareAroundItsCentre) {
    // The loop ends at flower, so a kind declared after it is not tested until this bound moves.
    for (int kind = 0; kind <= int(ShapeKind::flower); ++kind) {
        const RoundedPolygonPtr shape = shapeOf(ShapeKind(kind));
        // Compares pointers, not outlines: a second call must hand back the same object.
        EXPECT_EQ(shape, shapeOf(ShapeKind(kind))); // made once
        const QRectF box = boundsOf(shape->outline());
        // Only the longer side has to reach 1; the shorter may be less, as a shape keeps its
        // proportions.
        EXPECT_NEAR(std::max(box.width(), box.height()), 1.0, 1e-9) << kind;
        EXPECT_NEAR(box.center().x(), 0.5, 1e-9) << kind;
        EXPECT_NEAR(box.center().y(), 0.5, 1e-9) << kind;
        EXPECT_TRUE(shape->path().contains(QPointF(0.5, 0.5))) << kind;
        const QList<QPointF> samples = shape->resample(kMorphSamples);
        ASSERT_EQ(samples.size(), kMorphSamples);
        // Equal arc lengths: neighbouring samples about the same distance apart.
        const double step = QLineF(samples[0], samples[1]).length();
        // Chords are measured, not arcs, and a chord that cuts a corner is shorter than the arc it
        // spans, hence the tolerance of half a step. The closing gap from the last sample to the
        // first is not checked.
        for (int i = 1; i + 1 < samples.size(); ++i)
            EXPECT_NEAR(QLineF(samples[i], samples[i + 1]).length(), step, step * 0.5 + 1e-3) << kind << " " << i;
        // The first sample is straight above the centre.
        EXPECT_NEAR(samples[0].x(), 0.5, 1e-6) << kind;
        // The y axis points down, so a smaller y is higher up.
        EXPECT_LT(samples[0].y(), 0.5) << kind;
    }
}

TEST(Shapes, AMorphRunsFromTheCircleToTheShape) {
    const auto morph = morphFromCircle(ShapeKind::cookie9);
    EXPECT_EQ(morph, morphFromCircle(ShapeKind::cookie9));
    const QList<QPointF> start = morph->outlineAt(0);
    const QList<QPointF> end = morph->outlineAt(1);
    // At 0 the outline is a circle of radius 0.5 about the centre of the unit square.
    for (const QPointF &p : start)
        EXPECT_NEAR(QLineF(p, QPointF(0.5, 0.5)).length(), 0.5, 0.002);
    const QPainterPath shape = shapeOf(ShapeKind::cookie9)->path();
    // Every end point lies on the shape's outline (inside a hair's breadth
    // grown outline, outside a shrunk one).
    for (const QPointF &p : end) {
        // One percent of the way out from the centre. A point on the outline moved in by this much
        // must be inside the shape and moved out by it must be outside, which avoids asking
        // contains about a point exactly on the edge.
        const QPointF outward = (p - QPointF(0.5, 0.5)) * 0.01;
        EXPECT_TRUE(shape.contains(p - outward)) << p.x() << "," << p.y();
        EXPECT_FALSE(shape.contains(p + outward)) << p.x() << "," << p.y();
    }
    const QList<QPointF> middle = morph->outlineAt(0.5);
    // A morph pairs the samples by index and blends them linearly, so at 0.5 a point lies midway
    // between its two ends. One index stands in for the rest here.
    EXPECT_NEAR(middle[3].x(), (start[3].x() + end[3].x()) / 2, 1e-12);
}

TEST(Poses, EveryEntranceRestsAtOne) {
    for (const Entrance entrance : {Illustrations::Spin, Illustrations::Morph, Illustrations::Orbit}) {
        // Whichever entrance was picked, the last frame must equal the resting picture, or the
        // picture would jump when the animation ends.
        const IllustrationPoses p = poseAt(entrance, 1.0);
        for (const ShapePose &s : {p.halo, p.front}) {
            EXPECT_NEAR(s.opacity, 1, 1e-9);
            EXPECT_NEAR(s.morph, 1, 1e-9);
            EXPECT_NEAR(s.scale, 1, 1e-9);
            EXPECT_NEAR(s.rotation, 0, 1e-9);
        }
        EXPECT_NEAR(p.glyph.opacity, 1, 1e-9);
        EXPECT_NEAR(p.glyph.fill, 1, 1e-9);
        EXPECT_NEAR(p.glyph.lift, 0, 1e-9);
        EXPECT_NEAR(p.glyph.scale, 1, 1e-9);
        // The accents are posed separately from the halo, front and glyph, one call for each index
        // from 0 to 2.
        for (int i = 0; i < 3; ++i) {
            const AccentPose a = accentAt(entrance, i, 1.0);
            EXPECT_NEAR(a.distance, 1, 1e-9);
            EXPECT_NEAR(a.angleOffset, 0, 1e-9);
            EXPECT_NEAR(a.scale, 1, 1e-9);
            EXPECT_NEAR(a.rotation, 0, 1e-9);
        }
    }
}

TEST(Poses, StartsAndOvershoot) {
    EXPECT_DOUBLE_EQ(poseAt(Illustrations::Orbit, 0).glyph.scale, 0); // not drawn at all
    EXPECT_DOUBLE_EQ(poseAt(Illustrations::Spin, 0).glyph.opacity, 0);
    EXPECT_GT(poseAt(Illustrations::Spin, 0).glyph.scale, 0); // drawn, invisible
    EXPECT_DOUBLE_EQ(poseAt(Illustrations::Orbit, 0).halo.scale, 6.0 / 7.0);
    // The peak falls between the ends, so the run is sampled in steps of 0.01. A scale clamped to
    // 1 would never pass the check below.
    double most = 0;
    for (int k = 0; k <= 100; ++k)
        most = std::max(most, poseAt(Illustrations::Spin, k / 100.0).front.scale);
    EXPECT_GT(most, 1.0);
    // Morph: the ring comes first; spin: the blob.
    EXPECT_GT(accentAt(Illustrations::Morph, 2, 0.5).scale, accentAt(Illustrations::Morph, 0, 0.5).scale);
    // At the halfway point the accents are out of step: accent 0 is ahead in Spin, accent 2 in
    // Morph.
    EXPECT_GT(accentAt(Illustrations::Spin, 0, 0.5).scale, accentAt(Illustrations::Spin, 2, 0.5).scale);
    EXPECT_NEAR(elasticOut(0, 0.5), 0, 1e-12);
}

TEST(Pictures, ArtOfEachPicture) {
    EXPECT_EQ(backdropOf(Illustrations::Ntp), ShapeKind::pentagon);
    EXPECT_EQ(backdropOf(Illustrations::Requests), ShapeKind::softBurst);
    EXPECT_EQ(backdropOf(Illustrations::Search), ShapeKind::flower);
    EXPECT_TRUE(usesErrorPalette(Illustrations::Error));
    EXPECT_FALSE(usesErrorPalette(Illustrations::Data));
    // Every picture must have a glyph, and asking twice must return the same object. Only the
    // Rules glyph may report that it follows the text direction, so a new picture that does so has
    // to be added to this check.
    for (int i = 0; i < kIllustrationCount; ++i) {
        const auto glyph = glyphOf(Illustration(i));
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph, glyphOf(Illustration(i)));
        EXPECT_EQ(glyph->matchTextDirection(), i == Illustrations::Rules);
    }
}
