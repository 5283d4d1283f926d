#include "swfrender/ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace kavimo::swf {

namespace {

struct Point {
    std::int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct PointHash {
    std::size_t operator()(const Point& p) const {
        return std::hash<std::uint64_t>()((std::uint64_t(std::uint32_t(p.x)) << 32) |
                                          std::uint32_t(p.y));
    }
};

struct Edge {
    Point from, control, to;
    bool curved = false;

    Edge reversed() const { return {to, control, from, curved}; }
};

// Curves are cut into lines no further than tolerance twips from the curve, with the pieces spaced by how sharply
// the curve bends there (the parabola arc-length approximation: equal steps
// of its integral give pieces of equal error).

double parabolaIntegral(double x) {
    constexpr double d = 0.67;
    return x / (1 - d + std::sqrt(std::sqrt(d * d * d * d + 0.25 * x * x)));
}

double parabolaIntegralInverse(double x) {
    constexpr double b = 0.39;
    return x * (1 - b + std::sqrt(b * b + 0.25 * x * x));
}

// Lines a shape's curves may be cut into, all together: a shape of very many
// curves gets coarser ones instead of taking unbounded memory.
constexpr int kMaxCurvePieces = 1 << 21;

struct Detail {
    double tolerance; // twips
    int maxPieces;    // for one curve
};

void addCurve(QPainterPath& path, const Edge& e, const Detail& detail) {
    addFlattenedCurve(path, QPointF(e.from.x, e.from.y), QPointF(e.control.x, e.control.y),
                      QPointF(e.to.x, e.to.y), detail.tolerance, detail.maxPieces);
}

void addEdge(QPainterPath& path, const Edge& e, const Detail& detail) {
    if (e.curved)
        addCurve(path, e, detail);
    else
        path.lineTo(e.to.x, e.to.y);
}

// Links directed edges into contours: from each unused edge, follow unused
// edges that start where the last one ended. Where several contours touch
// at one point any choice gives the same area, since all edges of a fill
// run the same way round it.
QPainterPath linkContours(const std::vector<Edge>& edges, const Detail& detail) {
    QPainterPath path;
    // The edges starting at each point, in order, with how many of them
    // have been looked at: each edge is looked at once, however many edges
    // share a point (a damaged shape may run back and forth between two).
    struct Starts {
        std::vector<std::size_t> edges;
        std::size_t next = 0;
    };
    std::unordered_map<Point, Starts, PointHash> byStart;
    byStart.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i)
        byStart[edges[i].from].edges.push_back(i);
    std::vector<bool> used(edges.size(), false);
    auto takeFrom = [&](Point p) -> std::ptrdiff_t {
        auto found = byStart.find(p);
        if (found == byStart.end())
            return -1;
        Starts& starts = found->second;
        while (starts.next < starts.edges.size()) {
            const std::size_t i = starts.edges[starts.next++];
            if (!used[i]) {
                used[i] = true;
                return std::ptrdiff_t(i);
            }
        }
        return -1;
    };
    for (std::size_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        const Point start = edges[first].from;
        path.moveTo(start.x, start.y);
        addEdge(path, edges[first], detail);
        Point at = edges[first].to;
        while (!(at == start)) {
            std::ptrdiff_t next = takeFrom(at);
            if (next < 0)
                break; // an open outline; the fill closes it
            addEdge(path, edges[std::size_t(next)], detail);
            at = edges[std::size_t(next)].to;
        }
        path.closeSubpath();
    }
    return path;
}

// Strokes keep the drawing order: edges that follow on from the last one
// continue its subpath; an outline that comes back to its start is closed
// so that its corner gets a join, not two caps.
QPainterPath strokeOutline(const std::vector<Edge>& edges, bool mayClose, const Detail& detail) {
    QPainterPath path;
    Point start, at;
    bool open = false;
    auto finish = [&] {
        if (open && mayClose && at == start && path.elementCount() > 2)
            path.closeSubpath();
    };
    for (const Edge& e : edges) {
        if (!open || !(e.from == at)) {
            finish();
            path.moveTo(e.from.x, e.from.y);
            start = e.from;
            open = true;
        }
        addEdge(path, e, detail);
        at = e.to;
    }
    finish();
    return path;
}

struct LayerEdges {
    const StyleTable* table = nullptr;
    std::vector<std::vector<Edge>> fills; // by style index - 1
    std::vector<std::vector<Edge>> lines;
};

} // namespace

QPainterPath ShapeGeometry::fillArea() const {
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    for (const ShapeLayer& layer : layers)
        for (const FillPath& fill : layer.fills) {
            QPainterPath p = fill.path;
            p.setFillRule(fillRule);
            area.addPath(p.simplified());
        }
    return area;
}

ShapeGeometry buildShapeGeometry(const Shape& shape, double curveTolerance) {
    ShapeGeometry geometry;
    geometry.fillRule = shape.usesFillWindingRule ? Qt::WindingFill : Qt::OddEvenFill;
    if (shape.styleTables.empty())
        return geometry;

    std::size_t curves = 0;
    for (const ShapeRecord& r : shape.records)
        curves += r.kind == ShapeRecord::Kind::CurvedEdge;
    const Detail detail{
        curveTolerance,
        int(std::clamp<std::size_t>(kMaxCurvePieces / std::max<std::size_t>(1, curves), 1, 1000))};

    std::vector<LayerEdges> layers;
    auto openLayer = [&](const StyleTable& table) {
        LayerEdges layer;
        layer.table = &table;
        layer.fills.resize(table.fills.size());
        layer.lines.resize(table.lines.size());
        layers.push_back(std::move(layer));
    };
    openLayer(shape.styleTables.front());

    Point at;
    std::uint32_t fill0 = 0, fill1 = 0, line = 0;
    for (const ShapeRecord& r : shape.records) {
        if (r.kind == ShapeRecord::Kind::StyleChange) {
            if (r.hasNewStyles && r.newStylesIndex < shape.styleTables.size()) {
                openLayer(shape.styleTables[r.newStylesIndex]);
                fill0 = fill1 = line = 0;
            }
            if (r.hasMoveTo)
                at = {r.moveX, r.moveY};
            if (r.hasFill0)
                fill0 = r.fill0;
            if (r.hasFill1)
                fill1 = r.fill1;
            if (r.hasLine)
                line = r.line;
            continue;
        }
        // Positions wrap round at 32 bits (as a sum of many long edges of a
        // damaged shape could pass them) instead of overflowing.
        auto step = [](Point p, std::int32_t dx, std::int32_t dy) {
            return Point{std::int32_t(std::int64_t(p.x) + dx),
                         std::int32_t(std::int64_t(p.y) + dy)};
        };
        Edge e;
        e.from = at;
        if (r.kind == ShapeRecord::Kind::StraightEdge) {
            e.to = step(at, r.dx, r.dy);
        } else {
            e.curved = true;
            e.control = step(at, r.cx, r.cy);
            e.to = step(e.control, r.ax, r.ay);
        }
        at = e.to;
        LayerEdges& layer = layers.back();
        // Indices past the table are damage; such edges draw nothing.
        if (fill1 > 0 && fill1 <= layer.fills.size())
            layer.fills[fill1 - 1].push_back(e);
        if (fill0 > 0 && fill0 <= layer.fills.size())
            layer.fills[fill0 - 1].push_back(e.reversed());
        if (line > 0 && line <= layer.lines.size())
            layer.lines[line - 1].push_back(e);
    }

    for (const LayerEdges& edges : layers) {
        ShapeLayer layer;
        for (std::size_t i = 0; i < edges.fills.size(); ++i) {
            if (edges.fills[i].empty())
                continue;
            FillPath fill{edges.table->fills[i], linkContours(edges.fills[i], detail)};
            fill.path.setFillRule(geometry.fillRule);
            layer.fills.push_back(std::move(fill));
        }
        for (std::size_t i = 0; i < edges.lines.size(); ++i) {
            if (edges.lines[i].empty())
                continue;
            const LineStyle& style = edges.table->lines[i];
            layer.strokes.push_back({style, strokeOutline(edges.lines[i], !style.noClose, detail)});
        }
        geometry.layers.push_back(std::move(layer));
    }
    return geometry;
}

void addFlattenedCurve(QPainterPath& path, QPointF from, QPointF control, QPointF to,
                       double tolerance, int maxPieces) {
    const double ddx = 2.0 * control.x() - from.x() - to.x();
    const double ddy = 2.0 * control.y() - from.y() - to.y();
    const double u0 = (control.x() - from.x()) * ddx + (control.y() - from.y()) * ddy;
    const double u2 = (to.x() - control.x()) * ddx + (to.y() - control.y()) * ddy;
    const double cross = (to.x() - from.x()) * ddy - (to.y() - from.y()) * ddx;
    const double x0 = cross != 0 ? u0 / cross : 0, x2 = cross != 0 ? u2 / cross : 0;
    if (cross == 0 || x0 == x2) { // a straight curve
        path.lineTo(to);
        return;
    }
    // The curve strays from its chord at most half as far as its control
    // point does: a curve that close to its chord is one line.
    const double chord = std::hypot(to.x() - from.x(), to.y() - from.y());
    if (std::abs(cross) <= 4 * tolerance * chord) {
        path.lineTo(to);
        return;
    }
    const double scale = std::abs(cross) / (std::hypot(ddx, ddy) * std::abs(x2 - x0));
    const double a0 = parabolaIntegral(x0), a2 = parabolaIntegral(x2);
    const double pieces = 0.5 * std::abs(a2 - a0) * std::sqrt(scale / tolerance);
    const int n = std::isfinite(pieces)
                      ? int(std::clamp(std::ceil(pieces), 1.0, double(std::max(1, maxPieces))))
                      : 1;
    const double v0 = parabolaIntegralInverse(a0), v2 = parabolaIntegralInverse(a2);
    for (int i = 1; i < n; ++i) {
        const double v = parabolaIntegralInverse(a0 + (a2 - a0) * i / n);
        const double t = (v - v0) / (v2 - v0), w = 1 - t;
        path.lineTo(w * w * from + 2 * w * t * control + t * t * to);
    }
    path.lineTo(to);
}

QPainterPath flattenStrokeArcs(const QPainterPath& outline, double radius, double tolerance) {
    QPainterPath path;
    path.setFillRule(outline.fillRule());
    const int count = outline.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = outline.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            path.moveTo(e.x, e.y);
            continue;
        }
        if (e.type != QPainterPath::CurveToElement || i + 2 >= count || radius <= 0) {
            path.lineTo(e.x, e.y);
            continue;
        }
        const QPointF from = path.currentPosition(), c1(e.x, e.y);
        const QPointF to(outline.elementAt(i + 2).x, outline.elementAt(i + 2).y);
        i += 2;
        // The centre lies a radius away from the start, square to the
        // curve's first direction, on the side the curve turns to.
        QPointF along = c1 - from;
        const double length = std::hypot(along.x(), along.y());
        if (length == 0) {
            path.lineTo(to);
            continue;
        }
        along /= length;
        const QPointF chord = to - from;
        const double turn = along.x() * chord.y() - along.y() * chord.x();
        const QPointF normal = turn >= 0 ? QPointF(-along.y(), along.x()) : QPointF(along.y(), -along.x());
        const QPointF centre = from + radius * normal;
        const double a0 = std::atan2(from.y() - centre.y(), from.x() - centre.x());
        double sweep = std::atan2(to.y() - centre.y(), to.x() - centre.x()) - a0;
        const double direction = turn >= 0 ? 1 : -1;
        sweep = std::remainder(sweep, 2 * M_PI);
        if (sweep * direction < 0)
            sweep += direction * 2 * M_PI;
        const double eighth = M_PI / 4;
        QPointF at = from;
        for (double done = 0; std::abs(sweep - done) > 1e-9;) {
            const double step = direction * std::min(eighth, std::abs(sweep - done));
            const double mid = a0 + done + step / 2, end = a0 + done + step;
            const bool last = std::abs(sweep - done - step) <= 1e-9;
            const QPointF next = last ? to : centre + radius * QPointF(std::cos(end), std::sin(end));
            const double reach = radius / std::cos(step / 2);
            addFlattenedCurve(path, at, centre + reach * QPointF(std::cos(mid), std::sin(mid)), next,
                              tolerance);
            at = next;
            done += step;
        }
    }
    return path;
}

} // namespace kavimo::swf
