/*
 * Shared drawing helpers: colour blends, a round pen, and shapes (discs, rounded rectangles and
 * triangles, arrows, a speaker) that the art files put together. Every helper that paints sets the
 * painter's pen and brush itself and leaves them set. A caller that draws afterwards must
 * therefore set its own pen and brush.
 */
#include "Kit.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace kavimo::artgen {

QColor mix(const QColor& a, const QColor& b, qreal t) {
    // Each channel, alpha included, is blended linearly: t 0 gives a, t 1 gives b, and 0.5 gives
    // the midpoint.
    auto m = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QColor::fromRgbF(m(a.redF(), b.redF()), m(a.greenF(), b.greenF()),
                            m(a.blueF(), b.blueF()), m(a.alphaF(), b.alphaF()));
}

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

QPen roundPen(const QColor& c, qreal width) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void disc(QPainter& p, QPointF centre, qreal radius, const QColor& base) {
    // The gradient's centre sits up and to the left of the disc's centre and reaches 1.6 radii, so
    // the light comes from the upper left.
    QRadialGradient g(centre.x() - radius * 0.35, centre.y() - radius * 0.45, radius * 1.6);
    g.setColorAt(0, mix(base, Qt::white, 0.35));
    g.setColorAt(0.6, base);
    g.setColorAt(1, base.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

void softRect(QPainter& p, const QRectF& r, qreal radius, const QColor& base, const QColor& edge,
              qreal edgeWidth) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, mix(base, Qt::white, 0.3));
    g.setColorAt(1, base.darker(106));
    p.setBrush(g);
    p.setPen(edge.isValid() ? QPen(edge, edgeWidth) : QPen(Qt::NoPen));
    p.drawRoundedRect(r, radius, radius);
}

QPainterPath roundTriangle(QPointF tip, qreal length, qreal halfBase, qreal roundness) {
    // Direction from base to tip is taken as +x, then rotated to the tip's
    // side by the caller's transform; here the triangle points right.
    const QPointF a = tip, b(tip.x() - length, tip.y() - halfBase),
                  c(tip.x() - length, tip.y() + halfBase);
    QPainterPath path;
    const QPointF pts[3] = {a, b, c};
    auto lerp = [](QPointF u, QPointF v, qreal t) { return u + (v - u) * t; };
    for (int i = 0; i < 3; ++i) {
        const QPointF prev = pts[(i + 2) % 3], cur = pts[i], next = pts[(i + 1) % 3];
        // Each corner is cut at the fraction roundness along both of its edges and replaced by a
        // quadratic curve with the corner as control point. With roundness 0.25, a quarter of each
        // edge is trimmed at each end.
        const QPointF in = lerp(cur, prev, roundness), out = lerp(cur, next, roundness);
        if (i == 0)
            path.moveTo(in);
        else
            path.lineTo(in);
        path.quadTo(cur, out);
    }
    path.closeSubpath();
    return path;
}

void arcArrow(QPainter& p, QPointF centre, qreal radius, qreal startDeg, qreal sweepDeg,
              const QColor& c, qreal width) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Leave room for the head so the line does not poke out of its tip.
    const qreal headDeg = std::copysign(width * 1.1 / radius * 180 / std::numbers::pi, sweepDeg);
    QPainterPath arc;
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, sweepDeg - headDeg);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.drawPath(arc);

    const qreal end = (startDeg + sweepDeg - headDeg) * std::numbers::pi / 180;
    // Qt's angles turn counter-clockwise while y grows downwards, which is why the sine is
    // subtracted.
    const QPointF at(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    // Tangent in screen coordinates (y grows downwards).
    const qreal dir = sweepDeg > 0 ? 1 : -1;
    // (-sin, -cos) is the direction of travel for a growing angle in screen coordinates; dir
    // reverses it for a negative sweep.
    const QPointF tangent(-std::sin(end) * dir, -std::cos(end) * dir);
    const QPointF normal(-tangent.y(), tangent.x());
    const qreal len = width * 2.0, half = width * 1.35;
    QPolygonF head;
    // The tip lies 2 widths ahead of the arc's end along the tangent, and the base reaches 1.35
    // widths to either side of it.
    head << at + tangent * len << at + normal * half << at - normal * half;
    p.setPen(roundPen(c, width * 0.45));
    p.setBrush(c);
    p.drawPolygon(head);
}

void lineArrow(QPainter& p, QPointF a, QPointF b, const QColor& c, qreal width, qreal head) {
    const QPointF d = b - a;
    const qreal len = std::hypot(d.x(), d.y());
    // a and b must differ, since d is divided by its length. u is the unit direction and n its
    // normal.
    const QPointF u = d / len, n(-u.y(), u.x());
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shaft stops 0.8 head lengths short of b, so it ends under the head instead of poking
    // through its tip.
    p.drawLine(a, b - u * head * 0.8);
    QPolygonF tri;
    tri << b << b - u * head + n * head * 0.7 << b - u * head - n * head * 0.7;
    p.setPen(roundPen(c, width * 0.5));
    p.setBrush(c);
    p.drawPolygon(tri);
}

void speaker(QPainter& p, const QColor& c) {
    QPainterPath body;
    // The box spans x 3 to 7 and y 9 to 15. The cone widens to x 12, where it spans y 4.5 to 19.5.
    body.moveTo(3, 9);
    body.lineTo(7, 9);
    body.lineTo(12, 4.5);
    body.lineTo(12, 19.5);
    body.lineTo(7, 15);
    body.lineTo(3, 15);
    body.closeSubpath();
    QLinearGradient g(0, 4, 0, 20);
    g.setColorAt(0, mix(c, Qt::white, 0.3));
    g.setColorAt(1, c.darker(110));
    p.setPen(roundPen(c.darker(110), 1.6));
    p.setBrush(g);
    p.drawPath(body);
}

} // namespace kavimo::artgen
