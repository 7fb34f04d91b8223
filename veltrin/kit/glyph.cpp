/*
 * Turns glyph shapes given in grid units into QPainterPath outlines, and reads SVG path data into
 * the same form. Constructors store their numbers, and those of polylines and links also refuse
 * equal points that would leave an edge without direction. path() does the geometry on each call,
 * except in GlyphPath, which parses once and keeps the result. There parsePathData() runs a
 * PathReader over the text, and the reader hands absolute points to a PathWriter. A Glyph groups
 * the shapes and owns the painter's cache object.
 */
#include "veltrin/kit/glyph.h"

#include "veltrin/common/logger.h"
#include "veltrin/kit/glyph_painter.h"
#include "veltrin/ui/superellipse.h"

#include <QtMath>
#include <cmath>
#include <stdexcept>

namespace veltrin::kit {

namespace {

// A zero vector has no direction and comes back as (0, 0), so callers add no offset instead of
// dividing by zero.
QPointF unit(QPointF v) {
    const double length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

// The two points where the rounded corner at vertex k meets its edges.
std::pair<QPointF, QPointF> cornerOf(const std::vector<GlyphVertex> &v, size_t k) {
    const size_t n = v.size();
    const QPointF at = v[k].offset();
    // Adding n before subtracting 1 keeps the unsigned index from wrapping: k = 0 with n = 3 gives
    // 2, the last vertex.
    const QPointF d1 = v[(k + n - 1) % n].offset() - at;
    const QPointF d2 = v[(k + 1) % n].offset() - at;
    // Each side is cut at half its own edge at most, so the roundings at both ends of a short edge
    // meet in its middle instead of overlapping. With radius 2.5 and edges of 3 and 10, in lies
    // 1.5 from the vertex and out 2.5.
    const QPointF in = at + unit(d1) * std::min(v[k].radius, length(d1) / 2);
    const QPointF out = at + unit(d2) * std::min(v[k].radius, length(d2) / 2);
    return {in, out};
}

} // namespace

GlyphPolyline::GlyphPolyline(GlyphRole role, bool filled, std::vector<GlyphVertex> vertices, bool closed)
    : GlyphShape(role, filled), vertices_(std::move(vertices)), closed_(closed) {
    if (vertices_.size() < (closed_ ? 3u : 2u)) {
        throw std::invalid_argument("a glyph polyline needs at least two vertices, three when closed");
    }
    // An open list of three compares the pairs 0-1 and 1-2; a closed one also compares 2-0, its
    // closing edge. QPointF's == allows a tiny tolerance, so vertices that differ by rounding
    // alone are refused too.
    for (size_t i = 0; i + 1 < vertices_.size() + (closed_ ? 1 : 0); ++i) {
        if (vertices_[i].offset() == vertices_[(i + 1) % vertices_.size()].offset()) {
            throw std::invalid_argument("a glyph polyline has two equal consecutive vertices");
        }
    }
}

QPainterPath GlyphPolyline::path() const {
    QPainterPath path;
    const size_t n = vertices_.size();
    if (closed_) {
        // Starts where corner 0 ends and leaves that corner for the last turn, when i % n is 0, so
        // its curve ends on the starting point. For the triangle (5.2, 8), (18.8, 8), (12, 16)
        // with radius 1 the path starts at (6.2, 8) and runs to (17.8, 8) before the first curve.
        path.moveTo(cornerOf(vertices_, 0).second);
        for (size_t i = 1; i <= n; ++i) {
            const auto [in, out] = cornerOf(vertices_, i % n);
            path.lineTo(in);
            path.quadTo(vertices_[i % n].offset(), out);
        }
        path.closeSubpath();
        return path;
    }
    // The end points are used as they are, so a radius on the first or last vertex has no effect.
    path.moveTo(vertices_.front().offset());
    for (size_t i = 1; i + 1 < n; ++i) {
        const auto [in, out] = cornerOf(vertices_, i);
        path.lineTo(in);
        path.quadTo(vertices_[i].offset(), out);
    }
    path.lineTo(vertices_.back().offset());
    return path;
}

GlyphPath::GlyphPath(GlyphRole role, bool filled, QString data) : GlyphShape(role, filled), data_(std::move(data)) {}

QPainterPath GlyphPath::path() const {
    // If several threads make the first call together, one parses while the others wait, and
    // parsed_ is not written again afterwards. Refused data counts as done too: it leaves the
    // empty path in place and is not tried again.
    std::call_once(once_, [this] {
        ++reads_;
        PathDataResult result = parsePathData(data_);
        if (result.path) {
            parsed_ = *result.path;
        } else {
            commonPrint().log(QStringLiteral("glyph path data refused: ") + result.error, LogLevel::error);
        }
    });
    return parsed_;
}

int GlyphPath::readCount() const { return reads_; }

GlyphBox::GlyphBox(GlyphRole role, bool filled, double left, double top, double right, double bottom, double radius)
    : GlyphShape(role, filled), left_(left), top_(top), right_(right), bottom_(bottom), radius_(radius) {}

QPainterPath GlyphBox::path() const {
    const QList<QPointF> outline =
        superellipseOutline(QRectF(QPointF(left_, top_), QPointF(right_, bottom_)), AppRadius::all(radius_));
    QPainterPath path;
    // addPolygon() leaves the outline open, so it has to be closed for a stroke to join at the
    // starting point.
    path.addPolygon(QPolygonF(outline));
    path.closeSubpath();
    return path;
}

GlyphCircle::GlyphCircle(GlyphRole role, bool filled, double cx, double cy, double radius)
    : GlyphShape(role, filled), cx_(cx), cy_(cy), radius_(radius) {}

QPainterPath GlyphCircle::path() const {
    QPainterPath path;
    path.addEllipse(QPointF(cx_, cy_), radius_, radius_);
    return path;
}

GlyphArc::GlyphArc(GlyphRole role, bool filled, double cx, double cy, double radius, double start, double sweep)
    : GlyphShape(role, filled), cx_(cx), cy_(cy), radius_(radius), start_(start), sweep_(sweep) {}

QPainterPath GlyphArc::path() const {
    // QPainterPath's angles are degrees, counter-clockwise on a y-down
    // surface: the negation of the grid's clockwise radians.
    const QRectF box(cx_ - radius_, cy_ - radius_, 2 * radius_, 2 * radius_);
    QPainterPath path;
    // Goes to the arc's starting point first; without this arcTo() would draw a line there from
    // the origin. A start of -1.2 and a sweep of 5.2 radians become about 68.8 and -297.9 degrees.
    path.arcMoveTo(box, -qRadiansToDegrees(start_));
    path.arcTo(box, -qRadiansToDegrees(start_), -qRadiansToDegrees(sweep_));
    return path;
}

GlyphOval::GlyphOval(GlyphRole role, bool filled, double left, double top, double right, double bottom)
    : GlyphShape(role, filled), left_(left), top_(top), right_(right), bottom_(bottom) {}

QPainterPath GlyphOval::path() const {
    QPainterPath path;
    path.addEllipse(QRectF(QPointF(left_, top_), QPointF(right_, bottom_)));
    return path;
}

GlyphLink::GlyphLink(GlyphRole role, bool filled, QPointF from, QPointF to, double nodeRadius)
    : GlyphShape(role, filled), from_(from), to_(to), nodeRadius_(nodeRadius) {
    if (from_ == to_) {
        throw std::invalid_argument("a glyph link joins two different points");
    }
}

QPainterPath GlyphLink::path() const {
    // u has length 1, so kShortening is a distance in grid units at whatever angle. From (5.2,
    // 17.6) to (18.8, 17.6) the line runs from x = 9.4 to x = 14.6. Ends less than 8.4 apart would
    // pass each other and turn the line round.
    const QPointF u = unit(to_ - from_);
    QPainterPath path;
    path.moveTo(from_ + u * kShortening);
    path.lineTo(to_ - u * kShortening);
    return path;
}

// The cache object is created with the glyph because caches() dereferences it without a test. The
// shape pointers must not be null: hasRole() calls through them.
Glyph::Glyph(std::vector<GlyphShapePtr> shapes, bool matchTextDirection)
    : shapes_(std::move(shapes)), matchTextDirection_(matchTextDirection), caches_(std::make_unique<GlyphCaches>()) {}

// Defined here because the header only declares GlyphCaches, and destroying the unique_ptr needs
// the complete type.
Glyph::~Glyph() = default;

bool Glyph::hasRole(GlyphRole role) const {
    for (const auto &shape : shapes_) {
        if (shape->role() == role) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Path data.

namespace {

// Hands the four normalised operations to the path being built.
class PathWriter {
public:
    void moveTo(QPointF p) { path_.moveTo(keep(p)); }
    void lineTo(QPointF p) { path_.lineTo(keep(p)); }
    void cubicTo(QPointF c1, QPointF c2, QPointF p) { path_.cubicTo(keep(c1), keep(c2), keep(p)); }
    void close() { path_.closeSubpath(); }
    QPainterPath take() { return std::move(path_); }
    // Whether every point was finite (sums of huge numbers, arcs of huge
    // radii are not).
    bool finite() const { return finite_; }

private:
    // Puts (0, 0) in place of a point with an infinite or NaN coordinate and clears finite_, which
    // is not set again. Commands can go on without checking each sum, and read() refuses the whole
    // path at the end.
    QPointF keep(QPointF p) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            finite_ = false;
            return {};
        }
        return p;
    }

    QPainterPath path_;
    bool finite_ = true;
};

// Single-use reader whose helpers share one cursor, i_. A helper that fails sets error_ and
// returns false or nullopt, command() passes that on, and read() turns it into a result with the
// cursor's offset. Relative commands are resolved here, before the writer sees them. s_ is a view,
// so the text has to outlive the reader.
class PathReader {
public:
    explicit PathReader(QStringView data) : s_(data) {}

    PathDataResult read() {
        skipSpace();
        // Blank data is valid and gives an empty path, unlike refused data, where path is nullopt.
        if (atEnd()) {
            return {QPainterPath(), {}};
        }
        if (s_[i_] != u'M' && s_[i_] != u'm') {
            return fail(QStringLiteral("path data must start with a move"));
        }
        while (true) {
            skipSpace();
            if (atEnd()) {
                break;
            }
            const QChar c = s_[i_];
            if (!isCommand(c)) {
                return fail(QStringLiteral("unexpected character '%1'").arg(c));
            }
            ++i_;
            if (!command(c.toLatin1())) {
                return fail(error_);
            }
        }
        if (!out_.finite()) {
            return fail(QStringLiteral("coordinates out of range"));
        }
        return {out_.take(), {}};
    }

private:
    static bool isCommand(QChar c) { return QStringView(u"MmLlHhVvCcSsQqTtAaZz").contains(c); }
    bool atEnd() const { return i_ >= s_.size(); }
    void skipSpace() {
        while (!atEnd() &&
               (s_[i_] == u' ' || s_[i_] == u'\t' || s_[i_] == u'\n' || s_[i_] == u'\r' || s_[i_] == u'\f')) {
            ++i_;
        }
    }
    // White space and at most one comma.
    void skipSeparator() {
        skipSpace();
        if (!atEnd() && s_[i_] == u',') {
            ++i_;
            skipSpace();
        }
    }
    bool startsNumber() const {
        if (atEnd()) {
            return false;
        }
        const QChar c = s_[i_];
        return c.isDigit() || c == u'+' || c == u'-' || c == u'.';
    }

    std::optional<double> number() {
        skipSpace();
        const qsizetype start = i_;
        if (!atEnd() && (s_[i_] == u'+' || s_[i_] == u'-')) {
            ++i_;
        }
        qsizetype digits = 0;
        while (!atEnd() && s_[i_].isDigit() && s_[i_].unicode() < 128) {
            ++i_;
            ++digits;
        }
        // A number holds one point, so 1.5.5 is read as 1.5 and then .5. Digits on either side
        // count together: .5 has enough, a lone point does not.
        if (!atEnd() && s_[i_] == u'.') {
            ++i_;
            while (!atEnd() && s_[i_].isDigit() && s_[i_].unicode() < 128) {
                ++i_;
                ++digits;
            }
        }
        if (digits == 0) {
            i_ = start;
            error_ = QStringLiteral("expected a number");
            return std::nullopt;
        }
        // Looks ahead with j and moves the cursor once the exponent has digits, so for 2e the
        // reported offset is that of the e.
        if (!atEnd() && (s_[i_] == u'e' || s_[i_] == u'E')) {
            qsizetype j = i_ + 1;
            if (j < s_.size() && (s_[j] == u'+' || s_[j] == u'-')) {
                ++j;
            }
            qsizetype expDigits = 0;
            while (j < s_.size() && s_[j].isDigit() && s_[j].unicode() < 128) {
                ++j;
                ++expDigits;
            }
            if (expDigits == 0) {
                error_ = QStringLiteral("exponent without digits");
                return std::nullopt;
            }
            i_ = j;
        }
        bool ok = false;
        const double value = s_.sliced(start, i_ - start).toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            i_ = start;
            error_ = QStringLiteral("number out of range");
            return std::nullopt;
        }
        skipSeparator();
        return value;
    }

    // Flags are one character each and cannot go through number(): in A5 5 0 0110 5 the flags are
    // 0 and 1 and the end point is (10, 5), while number() would take 0110 as one value.
    std::optional<bool> flag() {
        skipSpace();
        if (atEnd() || (s_[i_] != u'0' && s_[i_] != u'1')) {
            error_ = QStringLiteral("expected an arc flag 0 or 1");
            return std::nullopt;
        }
        const bool value = s_[i_] == u'1';
        ++i_;
        skipSeparator();
        return value;
    }

    // Reads `count` numbers into `values`.
    bool numbers(double *values, int count) {
        for (int k = 0; k < count; ++k) {
            const auto v = number();
            if (!v) {
                return false;
            }
            values[k] = *v;
        }
        return true;
    }

    bool command(char c) {
        const bool relative = c >= 'a' && c <= 'z';
        const char op = relative ? char(c - 32) : c;
        const QPointF base = relative ? current_ : QPointF();
        // Takes no arguments. The current point returns to the start of the subpath, so a relative
        // command after z counts from there.
        if (op == 'Z') {
            out_.close();
            current_ = subpathStart_;
            lastControl_.reset();
            return true;
        }
        // Tells a move's first pair from those that follow: M1 1 5 5 moves to (1, 1) and draws a
        // line to (5, 5).
        bool first = true;
        // Each command takes at least one argument set, then repeats while
        // numbers follow.
        do {
            // Taken anew on each repeat, because a relative set counts from the end of the set
            // before it: l1 0 1 0 ends 2 to the right of its start.
            const QPointF origin = relative ? current_ : QPointF();
            double a[7];
            switch (op) {
            case 'M':
                if (!numbers(a, 2)) {
                    return false;
                }
                current_ = origin + QPointF(a[0], a[1]);
                if (first) {
                    out_.moveTo(current_);
                    subpathStart_ = current_;
                } else {
                    out_.lineTo(current_);
                }
                lastControl_.reset();
                break;
            case 'L':
                if (!numbers(a, 2)) {
                    return false;
                }
                current_ = origin + QPointF(a[0], a[1]);
                out_.lineTo(current_);
                lastControl_.reset();
                break;
            case 'H':
                if (!numbers(a, 1)) {
                    return false;
                }
                current_.setX(origin.x() + a[0]);
                out_.lineTo(current_);
                lastControl_.reset();
                break;
            case 'V':
                if (!numbers(a, 1)) {
                    return false;
                }
                current_.setY(origin.y() + a[0]);
                out_.lineTo(current_);
                lastControl_.reset();
                break;
            case 'C': {
                if (!numbers(a, 6)) {
                    return false;
                }
                const QPointF c1 = origin + QPointF(a[0], a[1]);
                const QPointF c2 = origin + QPointF(a[2], a[3]);
                current_ = origin + QPointF(a[4], a[5]);
                out_.cubicTo(c1, c2, current_);
                lastControl_ = {c2, 'C'};
                break;
            }
            case 'S': {
                if (!numbers(a, 4)) {
                    return false;
                }
                // Mirrors the previous cubic's second control point about the current point: with
                // current (10, 0) and control (8, 3) it is (12, -3). After a command that is not C
                // or S it is the current point itself. This has to be computed before current_
                // moves on.
                const QPointF c1 =
                    lastControl_ && lastControl_->second == 'C' ? 2 * current_ - lastControl_->first : current_;
                const QPointF c2 = origin + QPointF(a[0], a[1]);
                current_ = origin + QPointF(a[2], a[3]);
                out_.cubicTo(c1, c2, current_);
                lastControl_ = {c2, 'C'};
                break;
            }
            case 'Q':
            case 'T': {
                QPointF q;
                if (op == 'Q') {
                    if (!numbers(a, 4)) {
                        return false;
                    }
                    q = origin + QPointF(a[0], a[1]);
                    a[0] = a[2];
                    a[1] = a[3];
                } else {
                    if (!numbers(a, 2)) {
                        return false;
                    }
                    q = lastControl_ && lastControl_->second == 'Q' ? 2 * current_ - lastControl_->first : current_;
                }
                const QPointF end = origin + QPointF(a[0], a[1]);
                // Raises the quadratic to a cubic of the same shape: each control point lies two
                // thirds of the way from an end to q. From (0, 0) by (3, 3) to (6, 0) they are (2,
                // 2) and (4, 2).
                out_.cubicTo(current_ + 2.0 / 3.0 * (q - current_), end + 2.0 / 3.0 * (q - end), end);
                current_ = end;
                // Stores the quadratic's own control point, since that is what a following T
                // mirrors; the tag keeps S from using it.
                lastControl_ = {q, 'Q'};
                break;
            }
            case 'A': {
                if (!numbers(a, 3)) {
                    return false;
                }
                const auto large = flag();
                if (!large) {
                    return false;
                }
                const auto sweep = flag();
                if (!sweep) {
                    return false;
                }
                if (!numbers(a + 3, 2)) {
                    return false;
                }
                const QPointF end = origin + QPointF(a[3], a[4]);
                // Has to come before current_ changes, as arcTo() takes the arc's start from it.
                arcTo(a[0], a[1], a[2], *large, *sweep, end);
                current_ = end;
                lastControl_.reset();
                break;
            }
            default:
                error_ = QStringLiteral("unknown command");
                return false;
            }
            first = false;
            skipSpace();
        } while (startsNumber());
        Q_UNUSED(base);
        return true;
    }

    // SVG's endpoint arc, converted to its centre form and split into
    // cubics of at most a quarter turn each.
    void arcTo(double rx, double ry, double rotationDegrees, bool large, bool sweep, QPointF end) {
        const QPointF start = current_;
        rx = std::abs(rx);
        ry = std::abs(ry);
        if (start == end) {
            return;
        }
        if (rx == 0 || ry == 0) {
            out_.lineTo(end);
            return;
        }
        const double phi = qDegreesToRadians(rotationDegrees);
        const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        const QPointF half = (start - end) / 2;
        const double x1 = cosPhi * half.x() + sinPhi * half.y();
        const double y1 = -sinPhi * half.x() + cosPhi * half.y();
        const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        // Radii too small to reach both ends are enlarged in proportion until they just do. From
        // (0, 0) to (4, 0) with radii of 1, lambda is 4 and both become 2, a half circle.
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // After enlarging, num is 0 in theory but rounding can push it just below, where the
        // square root would give NaN; hence the max.
        double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
        // Two centres fit the ends and the radii; the flags choose one of them through the sign.
        if (large == sweep) {
            coef = -coef;
        }
        const double cx1 = coef * rx * y1 / ry;
        const double cy1 = -coef * ry * x1 / rx;
        const QPointF mid = (start + end) / 2;
        const QPointF centre(cosPhi * cx1 - sinPhi * cy1 + mid.x(), sinPhi * cx1 + cosPhi * cy1 + mid.y());
        const auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        // theta1 is where the start lies on the ellipse, measured as on a unit circle. delta is
        // the turn from there to the end, at first the shorter way round.
        const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
        double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
        // Ends so far apart that their squares overflow leave no arc to
        // speak of: the straight line is what the data can mean.
        if (!std::isfinite(theta1) || !std::isfinite(delta) || !std::isfinite(centre.x()) ||
            !std::isfinite(centre.y()) || !std::isfinite(rx) || !std::isfinite(ry)) {
            out_.lineTo(end);
            return;
        }
        // A delta whose sign contradicts sweep is replaced by the turn the other way round: with
        // sweep set, -90 degrees becomes 270.
        if (!sweep && delta > 0) {
            delta -= 2 * M_PI;
        } else if (sweep && delta < 0) {
            delta += 2 * M_PI;
        }
        // A turn of 90 degrees needs one cubic and 270 needs three. The 1e-9 keeps a quarter turn
        // that rounding made slightly longer from being split in two.
        const int segments = std::max(1, int(std::ceil(std::abs(delta) / (M_PI / 2) - 1e-9)));
        const double step = delta / segments;
        // Handle length for an arc drawn as a cubic, about 0.5523 for a quarter turn. It takes the
        // sign of step, so the handles also point along the path when the angle decreases.
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        const auto point = [&](double t) {
            return QPointF(centre.x() + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                           centre.y() + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi);
        };
        const auto derivative = [&](double t) {
            return QPointF(-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                           -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi);
        };
        double t = theta1;
        for (int s = 0; s < segments; ++s) {
            const double t2 = t + step;
            // The last piece ends on the given point itself, so rounding leaves no gap before the
            // next command, which starts from end.
            const QPointF p1 = point(t), p2 = s + 1 == segments ? end : point(t2);
            out_.cubicTo(p1 + k * derivative(t), point(t2) - k * derivative(t2), p2);
            t = t2;
        }
    }

    PathDataResult fail(const QString &why) {
        // The offset counts from 0 and is where reading stopped: M5 x gives "expected a number at
        // offset 3".
        return {std::nullopt, QStringLiteral("%1 at offset %2").arg(why).arg(i_)};
    }

    QStringView s_;
    qsizetype i_ = 0;
    PathWriter out_;
    QPointF current_;
    QPointF subpathStart_;
    // Absolute control point of the last curve and its kind, for the mirrored start of S and T.
    // The commands that are not C, S, Q or T clear it.
    std::optional<std::pair<QPointF, char>> lastControl_;
    QString error_;
};

} // namespace

PathDataResult parsePathData(QStringView data) {
    if (data.size() > kMaxPathDataLength) {
        return {std::nullopt, QStringLiteral("path data longer than %1 characters").arg(kMaxPathDataLength)};
    }
    return PathReader(data).read();
}

} // namespace veltrin::kit
