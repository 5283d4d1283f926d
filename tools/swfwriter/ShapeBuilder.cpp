/*
 * Turns outlines given in absolute twip positions into shape records relative to a running pen,
 * and serialises the result as a DefineShape tag. ShapeBuilder keeps one style table whose fill
 * and line indices start at 1. Every edge is measured from a pen (m_x, m_y), and include grows the
 * bounds point by point. The polygon, curvedPolygon, rectangle, ellipse and polyline calls reduce
 * to moveTo, lineTo and curveTo. tag pads the bounds by half the widest line before encoding, and
 * free helpers build gradient fills mapped over a box and placement matrices.
 */
#include "ShapeBuilder.h"

#include "SwfWriter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavimo::swf::writer {

namespace {

std::int32_t twips(double v) {
    return std::int32_t(std::lround(v));
}

// Twice the area the outline encloses; positive when it runs clockwise on
// screen (y grows downwards).
double signedArea(const std::vector<QPointF>& points, std::size_t step) {
    // A shoelace sum over the points taken step apart, wrapping from the last taken point back to
    // index 0. With step 2 the control points of a curved outline are skipped, so only the corners
    // count. For example, the square (0,0),(10,0),(10,10),(0,10) gives 0+100+100+0 = 200, which is
    // positive.
    double sum = 0;
    for (std::size_t i = 0; i < points.size(); i += step) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + step) % points.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum;
}

} // namespace

// Creates the single style table that addFill and addLine append to and that defineShape writes as
// the shape's initial styles.
ShapeBuilder::ShapeBuilder(std::uint16_t id, int version) {
    m_shape.id = id;
    m_shape.version = version;
    m_shape.styleTables.emplace_back();
}

std::uint32_t ShapeBuilder::addFill(const FillStyle& fill) {
    m_shape.styleTables[0].fills.push_back(fill);
    // The returned index is the new size, so the first fill is 1 and 0 stays free to mean no fill
    // in moveTo.
    return std::uint32_t(m_shape.styleTables[0].fills.size());
}

std::uint32_t ShapeBuilder::addSolidFill(Rgba color) {
    FillStyle f;
    f.color = color;
    return addFill(f);
}

std::uint32_t ShapeBuilder::addLine(std::uint16_t width, Rgba color) {
    LineStyle l;
    l.width = width;
    l.color = color;
    return addLine(l);
}

std::uint32_t ShapeBuilder::addLine(const LineStyle& line) {
    m_shape.styleTables[0].lines.push_back(line);
    // Only the widest line is remembered, for the padding that tag adds to the bounds.
    m_lineWidth = std::max<int>(m_lineWidth, line.width);
    return std::uint32_t(m_shape.styleTables[0].lines.size());
}

void ShapeBuilder::include(QPointF p) {
    const std::int32_t x = twips(p.x()), y = twips(p.y());
    Rect& b = m_shape.bounds;
    // The first point replaces the bounds outright, so the default bounds never leak in. Later
    // points only widen them, and the edge bounds keep the same box without the line padding.
    if (m_empty) {
        b = Rect{x, x, y, y};
        m_empty = false;
    } else {
        b.xMin = std::min(b.xMin, x);
        b.xMax = std::max(b.xMax, x);
        b.yMin = std::min(b.yMin, y);
        b.yMax = std::max(b.yMax, y);
    }
    m_shape.edgeBounds = b;
}

void ShapeBuilder::moveTo(QPointF at, std::uint32_t leftFill, std::uint32_t rightFill,
                          std::uint32_t line) {
    // Records a move to an absolute position and sets both fills and the line even when they are
    // 0, so each outline resets the styles of the one before.
    ShapeRecord r;
    r.hasMoveTo = true;
    // The pen takes the rounded position, so the next edge's deltas are measured from exactly what
    // a reader reconstructs.
    m_x = r.moveX = twips(at.x());
    m_y = r.moveY = twips(at.y());
    r.hasFill0 = r.hasFill1 = r.hasLine = true;
    r.fill0 = leftFill;
    r.fill1 = rightFill;
    r.line = line;
    m_shape.records.push_back(r);
    include(at);
}

void ShapeBuilder::lineTo(QPointF to) {
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::StraightEdge;
    const std::int32_t x = twips(to.x()), y = twips(to.y());
    // Deltas are taken between rounded positions, so rounding errors never accumulate: the pen
    // always equals the last rounded point.
    r.dx = x - m_x;
    r.dy = y - m_y;
    m_x = x;
    m_y = y;
    // An edge that rounds to zero length is dropped, but its point still widens the bounds.
    if (r.dx != 0 || r.dy != 0)
        m_shape.records.push_back(r);
    include(to);
}

void ShapeBuilder::curveTo(QPointF control, QPointF to) {
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::CurvedEdge;
    const std::int32_t cx = twips(control.x()), cy = twips(control.y());
    const std::int32_t x = twips(to.x()), y = twips(to.y());
    // The control delta is measured from the pen and the anchor delta from the control point, both
    // in whole twips.
    r.cx = cx - m_x;
    r.cy = cy - m_y;
    r.ax = x - cx;
    r.ay = y - cy;
    m_x = x;
    m_y = y;
    m_shape.records.push_back(r);
    // The control point counts towards the bounds, so a curve's box can be larger than the curve
    // itself.
    include(control);
    include(to);
}

void ShapeBuilder::polygon(const std::vector<QPointF>& points, std::uint32_t fill,
                           std::uint32_t line) {
    // Fewer than two points draw nothing. The outline is closed by a final edge back to the first
    // point, which lineTo skips if it has zero length.
    if (points.size() < 2)
        return;
    // The orientation decides which side gets the fill; an area of zero counts as clockwise.
    const bool clockwise = signedArea(points, 1) >= 0;
    // A clockwise outline has its inside on the right of each edge.
    moveTo(points[0], clockwise ? 0 : fill, clockwise ? fill : 0, line);
    for (std::size_t i = 1; i < points.size(); ++i)
        lineTo(points[i]);
    lineTo(points[0]);
}

void ShapeBuilder::curvedPolygon(const std::vector<QPointF>& points, std::uint32_t fill,
                                 std::uint32_t line) {
    // Needs at least two corner/control pairs and an even count; otherwise nothing is drawn.
    if (points.size() < 4 || points.size() % 2 != 0)
        return;
    const bool clockwise = signedArea(points, 2) >= 0;
    moveTo(points[0], clockwise ? 0 : fill, clockwise ? fill : 0, line);
    // Each step curves through the control point at i+1 to the next corner, wrapping to points[0]
    // at the end so the outline closes.
    for (std::size_t i = 0; i < points.size(); i += 2)
        curveTo(points[i + 1], points[(i + 2) % points.size()]);
}

// Corners in this order run clockwise on screen when xMin < xMax and yMin < yMax; polygon still
// checks the orientation.
void ShapeBuilder::rectangle(const Rect& r, std::uint32_t fill, std::uint32_t line) {
    polygon({QPointF(r.xMin, r.yMin), QPointF(r.xMax, r.yMin), QPointF(r.xMax, r.yMax),
             QPointF(r.xMin, r.yMax)},
            fill, line);
}

void ShapeBuilder::ellipse(QPointF centre, double rx, double ry, std::uint32_t fill,
                           std::uint32_t line) {
    // Eight quadratic arcs; each control point lies where the tangents at
    // the arc's ends meet.
    constexpr int kArcs = 8;
    // half is 22.5 degrees. The tangents at two points 45 degrees apart meet on the bisecting ray
    // at 1/cos(22.5°) ≈ 1.0824 times the radius, scaled by rx and ry for an ellipse.
    const double half = std::numbers::pi / kArcs;
    const double reach = 1 / std::cos(half);
    std::vector<QPointF> points;
    // Corners at 0°, 45° … 315° alternate with controls at 22.5°, 67.5° …, which is the start,
    // control order curvedPolygon expects.
    for (int i = 0; i < kArcs; ++i) {
        const double a = 2 * half * i;
        points.emplace_back(centre.x() + rx * std::cos(a), centre.y() + ry * std::sin(a));
        points.emplace_back(centre.x() + rx * reach * std::cos(a + half),
                            centre.y() + ry * reach * std::sin(a + half));
    }
    curvedPolygon(points, fill, line);
}

void ShapeBuilder::polyline(const std::vector<QPointF>& points, std::uint32_t line) {
    if (points.size() < 2)
        return;
    // Both fills are 0, so only the line is drawn and the path is not closed.
    moveTo(points[0], 0, 0, line);
    for (std::size_t i = 1; i < points.size(); ++i)
        lineTo(points[i]);
}

QByteArray ShapeBuilder::tag() const {
    // Works on a copy, so the builder's own bounds stay unpadded and tag can be called again. pad
    // is half the widest line rounded up: a width of 25 gives 13 twips on each side. The tag is
    // always written in the long form.
    Shape s = m_shape;
    const std::int32_t pad = (m_lineWidth + 1) / 2;
    s.bounds =
        Rect{s.bounds.xMin - pad, s.bounds.xMax + pad, s.bounds.yMin - pad, s.bounds.yMax + pad};
    return writer::tag(defineShapeCode(s.version), defineShape(s), true);
}

FillStyle linearGradient(const Rect& box, std::vector<GradientRecord> records, double angle) {
    FillStyle f;
    f.type = FillStyle::LinearGradient;
    f.gradient.records = std::move(records);
    // The gradient square spans 32768 twips, so sx and sy scale it to the box's width and height.
    // For example, a box 6400 twips wide gives sx ≈ 0.195. The angle rotates the square, and the
    // translation is the box centre, computed with integer division.
    const double sx = (double(box.xMax) - box.xMin) / 32768.0;
    const double sy = (double(box.yMax) - box.yMin) / 32768.0;
    const double a = angle * std::numbers::pi / 180;
    f.matrix.scaleX = sx * std::cos(a);
    f.matrix.rotateSkew0 = sx * std::sin(a);
    f.matrix.rotateSkew1 = -sy * std::sin(a);
    f.matrix.scaleY = sy * std::cos(a);
    f.matrix.translateX = (box.xMin + box.xMax) / 2;
    f.matrix.translateY = (box.yMin + box.yMax) / 2;
    return f;
}

FillStyle radialGradient(const Rect& box, std::vector<GradientRecord> records) {
    // Reuses the linear mapping at angle 0, so the radial gradient's square covers the box and its
    // circle touches the box edges.
    FillStyle f = linearGradient(box, std::move(records));
    f.type = FillStyle::RadialGradient;
    return f;
}

Matrix placement(std::int32_t x, std::int32_t y, double degrees, double scale) {
    Matrix m;
    const double a = degrees * std::numbers::pi / 180;
    // Rotation and a uniform scale share one 2x2 part. For example, 90 degrees at scale 2 give
    // scaleX ≈ 0, rotateSkew0 = 2, rotateSkew1 = -2 and scaleY ≈ 0.
    m.scaleX = scale * std::cos(a);
    m.rotateSkew0 = scale * std::sin(a);
    m.rotateSkew1 = -scale * std::sin(a);
    m.scaleY = scale * std::cos(a);
    m.translateX = x;
    m.translateY = y;
    return m;
}

} // namespace kavimo::swf::writer
