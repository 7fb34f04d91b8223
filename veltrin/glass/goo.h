#pragma once

// Merged outlines of glass shapes that come close ("goo"): pills in a row
// joined by smooth necks, and a rounded rectangle (a popup) joined to a pill
// (its anchor) by a bridge. Built on the CPU from signed distance fields and
// a polynomial smooth minimum, as paths (non-zero fill); the results are
// cached by their inputs.

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace veltrin::glass {

// The pills of `rects` (each a superellipse with half its shorter side as
// radius), neighbouring pairs joined by a neck where `necks` (one per pair)
// gives a blend width and the pills are closer than it.
QPainterPath gooOutline(const QList<QRectF> &rects, const QList<double> &necks);

// How deep `b` lies inside `a` rounded by `radius`: the largest signed
// distance of b's corners to a, negated, minus `reach` (>= 0: every corner
// at least `reach` inside).
double gooPairDepth(const QRectF &a, const QRectF &b, double radius, double reach);

// `a` rounded by `radius` merged with the pill of `b` through a bridge of
// blend width `reach`; `coarse` casts 64 rays (tolerance 0.15) instead of
// 128 (0.05).
QPainterPath gooPairOutline(const QRectF &a, const QRectF &b, bool coarse, double radius, double reach);

namespace goo {
// Signed distance to `rect` with circular corners of radius r (negative
// inside).
double roundedDistance(const QRectF &rect, QPointF p, double r);
double pillDistance(const QRectF &rect, QPointF p);
double smoothMin(double a, double b, double k);
// The neck between pill a (left) and pill b (right); empty when none.
QPainterPath neck(const QRectF &a, const QRectF &b, double k);
// The bridge fans from b's centre; empty when none.
QPainterPath bridge(const QRectF &a, const QRectF &b, int rays, double radius, double reach, double tolerance);
QList<QPointF> douglasPeucker(const QList<QPointF> &points, double tolerance);
double offChord(QPointF a, QPointF b, QPointF q);
// Cache lookups so far that found their result (for tests).
int cacheHits();
} // namespace goo

} // namespace veltrin::glass
