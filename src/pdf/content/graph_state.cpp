/*
 * Geometry of the interpreter's graphics state: matrix products and point mappings clamped to
 * fixed bounds, paths built in page space, their closing before a fill or stroke, conversion to
 * and from Qt paths, and the clip and text-direction queries. A path keeps all points in one list,
 * with SubpathStarts holding the index of each subpath's first point, so every subpath runs from
 * its start to the next start or to the end. assignFrom recomputes Box, which clipHides reads as a
 * quick reject before it asks ClipShape.
 */
#include "pdf/content/graph_state.h"

#include <algorithm>
#include <cmath>

namespace norvelk::pdf {

// NaN is tested first because std::clamp hands NaN back unchanged; ClampValue(3e12, 1e12) gives
// 1e12.
float ClampValue(double v, double limit) {
    if (std::isnan(v))
        return 0;
    return static_cast<float>(std::clamp(v, -limit, limit));
}

// Row-vector product, a applied first: translation (1,0,0,1,5,0) then scale (2,0,0,2,0,0) gives
// (2,0,0,2,10,0), the offset scaled too.
PDF_MATRIX ConcatMatrix(const PDF_MATRIX& a, const PDF_MATRIX& b) {
    const double aa = a.a(), ab = a.b(), ac = a.c(), ad = a.d(), ae = a.e(), af = a.f();
    const double ba = b.a(), bb = b.b(), bc = b.c(), bd = b.d(), be = b.e(), bf = b.f();
    const double L = kMaxMatrixEntry;
    return PDF_MATRIX::Make(ClampValue(aa * ba + ab * bc, L), ClampValue(aa * bb + ab * bd, L),
                            ClampValue(ac * ba + ad * bc, L), ClampValue(ac * bb + ad * bd, L),
                            ClampValue(ae * ba + af * bc + be, L), ClampValue(ae * bb + af * bd + bf, L));
}

PDF_POINT MapPoint(double x, double y, const PDF_MATRIX& m) {
    return {ClampValue(m.a() * x + m.c() * y + m.e(), kMaxCoordinate),
            ClampValue(m.b() * x + m.d() * y + m.f(), kMaxCoordinate)};
}

PDF_POINT MapVector(double x, double y, const PDF_MATRIX& m) {
    return {ClampValue(m.a() * x + m.c() * y, kMaxCoordinate),
            ClampValue(m.b() * x + m.d() * y, kMaxCoordinate)};
}

// Exact float comparison: points that differ by rounding still count as distinct, so closing adds
// a point.
static bool SamePoint(PDF_POINT a, PDF_POINT b) {
    return a.x == b.x && a.y == b.y;
}

void TPdfPath::moveTo(PDF_POINT p) {
    SubpathStarts.append(pointCount());
    Points.append(p);
}

// Without a current subpath, one is started at `from`, so the segment still has both ends.
void TPdfPath::lineTo(PDF_POINT p, PDF_POINT from) {
    if (SubpathStarts.isEmpty())
        moveTo(from);
    Points.append(p);
}

// Five points are stored, the first corner repeated last, so the box is already closed.
PDF_POINT TPdfPath::addBox(double x0, double y0, double x1, double y1, const PDF_MATRIX& m) {
    const PDF_POINT c0 = MapPoint(x0, y0, m);
    moveTo(c0);
    Points.append(MapPoint(x1, y0, m));
    Points.append(MapPoint(x1, y1, m));
    Points.append(MapPoint(x0, y1, m));
    Points.append(c0);
    return c0;
}

// Points A,B,C with C unlike A become A,B,C,A; A,B stays open; a lone point and its subpath are
// removed.
void TPdfPath::closeLast() {
    if (SubpathStarts.isEmpty())
        return;
    const int32_t first = SubpathStarts.last();
    const int32_t n = pointCount() - first;
    if (n == 1) {
        Points.removeLast();
        SubpathStarts.removeLast();
    } else if (n >= 3 && !SamePoint(Points.last(), Points[first])) {
        Points.append(Points[first]);
    }
}

void TPdfPath::dropTrailingPoint() {
    if (!SubpathStarts.isEmpty() && SubpathStarts.last() == pointCount() - 1) {
        Points.removeLast();
        SubpathStarts.removeLast();
    }
}

// The lists are rebuilt rather than patched so that appended closing points never shift later
// starts: [A,B,C] and [D,E,D] become [A,B,C,A] and [D,E,D], starts 0 and 4.
void TPdfPath::closeAllForFill() {
    dropTrailingPoint();
    if (SubpathStarts.isEmpty())
        return;
    QList<PDF_POINT> closed;
    QList<int32_t> starts;
    closed.reserve(pointCount() + subpathCount());
    starts.reserve(subpathCount());
    for (int i = 0; i < subpathCount(); ++i) {
        const int32_t b = subpathBegin(i), e = subpathEnd(i);
        starts.append(static_cast<int32_t>(closed.size()));
        for (int32_t k = b; k < e; ++k)
            closed.append(Points[k]);
        if (!SamePoint(Points[e - 1], Points[b]))
            closed.append(Points[b]);
    }
    Points = std::move(closed);
    SubpathStarts = std::move(starts);
}

void TPdfPath::clear() {
    Points.clear();
    SubpathStarts.clear();
}

// An empty path gets a zero box rather than keeping an old one.
void TPdfPath::updateBox() {
    if (Points.isEmpty()) {
        std::fill(std::begin(Box), std::end(Box), 0.f);
        return;
    }
    Box[0] = Box[2] = Points[0].x;
    Box[1] = Box[3] = Points[0].y;
    for (const PDF_POINT& p : Points) {
        Box[0] = std::min(Box[0], p.x);
        Box[1] = std::min(Box[1], p.y);
        Box[2] = std::max(Box[2], p.x);
        Box[3] = std::max(Box[3], p.y);
    }
}

QPainterPath TPdfPath::toPainterPath() const {
    QPainterPath shape;
    shape.setFillRule((Flags & kPathEvenOdd) ? Qt::OddEvenFill : Qt::WindingFill);
    for (int i = 0; i < subpathCount(); ++i) {
        const int32_t b = subpathBegin(i), e = subpathEnd(i);
        shape.moveTo(Points[b].x, Points[b].y);
        for (int32_t k = b + 1; k < e; ++k)
            shape.lineTo(Points[k].x, Points[k].y);
        shape.closeSubpath();
    }
    return shape;
}

// Only the even-odd bit of Flags changes; points are clamped again, and empty polygons are skipped
// so that no subpath has zero points.
void TPdfPath::assignFrom(const QPainterPath& shape) {
    clear();
    Flags = (shape.fillRule() == Qt::OddEvenFill) ? (Flags | kPathEvenOdd) : (Flags & ~kPathEvenOdd);
    for (const QPolygonF& polygon : shape.toSubpathPolygons()) {
        if (polygon.isEmpty())
            continue;
        SubpathStarts.append(pointCount());
        for (const QPointF& q : polygon)
            Points.append({ClampValue(q.x(), kMaxCoordinate), ClampValue(q.y(), kMaxCoordinate)});
    }
    updateBox();
}

// ClipEmpty hides everything even when no clip path is in force.
bool TPdfGraphState::clipHides(PDF_POINT p) const {
    if (ClipEmpty)
        return true;
    if (!clipActive() || !ClipShape)
        return false;
    const float* b = ClipPath.Box;
    const bool inBox = p.x >= b[0] && p.x <= b[2] && p.y >= b[1] && p.y <= b[3];
    return !inBox || !ClipShape->contains(QPointF(p.x, p.y));
}

// Zeroing the translation leaves only directions: TextMatrix (0,2,-2,0,e,f) maps (1,0) to (0,2),
// so BaseDir is (0,1); a degenerate matrix gives (0,0).
void TPdfGraphState::textMatrixChanged() {
    TextLinear = TextMatrix;
    TextLinear.m[2][0] = 0;
    TextLinear.m[2][1] = 0;
    const PDF_POINT d = MapVector(1, 0, TextLinear);
    const double len = std::hypot(double(d.x), double(d.y));
    BaseDir = len > 0 ? PDF_POINT{static_cast<float>(d.x / len), static_cast<float>(d.y / len)} : PDF_POINT{};
}

} // namespace norvelk::pdf
