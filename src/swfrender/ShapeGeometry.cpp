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

void addCurve(QPainterPath& path, const Edge& e, double tolerance) {
    const double ddx = 2.0 * e.control.x - e.from.x - e.to.x;
    const double ddy = 2.0 * e.control.y - e.from.y - e.to.y;
    const double u0 =
        (double(e.control.x) - e.from.x) * ddx + (double(e.control.y) - e.from.y) * ddy;
    const double u2 = (double(e.to.x) - e.control.x) * ddx + (double(e.to.y) - e.control.y) * ddy;
    const double cross = (double(e.to.x) - e.from.x) * ddy - (double(e.to.y) - e.from.y) * ddx;
    const double x0 = cross != 0 ? u0 / cross : 0, x2 = cross != 0 ? u2 / cross : 0;
    if (cross == 0 || x0 == x2) { // a straight curve
        path.lineTo(e.to.x, e.to.y);
        return;
    }
    const double scale = std::abs(cross) / (std::hypot(ddx, ddy) * std::abs(x2 - x0));
    const double a0 = parabolaIntegral(x0), a2 = parabolaIntegral(x2);
    const double pieces = 0.5 * std::abs(a2 - a0) * std::sqrt(scale / tolerance);
    const int n = std::isfinite(pieces) ? std::clamp(int(std::ceil(pieces)), 1, 1000) : 1;
    const double v0 = parabolaIntegralInverse(a0), v2 = parabolaIntegralInverse(a2);
    for (int i = 1; i < n; ++i) {
        const double v = parabolaIntegralInverse(a0 + (a2 - a0) * i / n);
        const double t = (v - v0) / (v2 - v0), w = 1 - t;
        path.lineTo(w * w * e.from.x + 2 * w * t * e.control.x + t * t * e.to.x,
                    w * w * e.from.y + 2 * w * t * e.control.y + t * t * e.to.y);
    }
    path.lineTo(e.to.x, e.to.y);
}

void addEdge(QPainterPath& path, const Edge& e, double tolerance) {
    if (e.curved)
        addCurve(path, e, tolerance);
    else
        path.lineTo(e.to.x, e.to.y);
}

// Links directed edges into contours: from each unused edge, follow unused
// edges that start where the last one ended. Where several contours touch
// at one point any choice gives the same area, since all edges of a fill
// run the same way round it.
QPainterPath linkContours(const std::vector<Edge>& edges, double tolerance) {
    QPainterPath path;
    std::unordered_multimap<Point, std::size_t, PointHash> byStart;
    byStart.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i)
        byStart.emplace(edges[i].from, i);
    std::vector<bool> used(edges.size(), false);
    auto takeFrom = [&](Point p) -> std::ptrdiff_t {
        auto [begin, end] = byStart.equal_range(p);
        for (auto it = begin; it != end; ++it) {
            if (!used[it->second]) {
                std::size_t i = it->second;
                used[i] = true;
                byStart.erase(it);
                return std::ptrdiff_t(i);
            }
        }
        return -1;
    };
    for (std::size_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        {
            auto [begin, end] = byStart.equal_range(edges[first].from);
            for (auto it = begin; it != end; ++it)
                if (it->second == first) {
                    byStart.erase(it);
                    break;
                }
        }
        const Point start = edges[first].from;
        path.moveTo(start.x, start.y);
        addEdge(path, edges[first], tolerance);
        Point at = edges[first].to;
        while (!(at == start)) {
            std::ptrdiff_t next = takeFrom(at);
            if (next < 0)
                break; // an open outline; the fill closes it
            addEdge(path, edges[std::size_t(next)], tolerance);
            at = edges[std::size_t(next)].to;
        }
        path.closeSubpath();
    }
    return path;
}

// Strokes keep the drawing order: edges that follow on from the last one
// continue its subpath; an outline that comes back to its start is closed
// so that its corner gets a join, not two caps.
QPainterPath strokeOutline(const std::vector<Edge>& edges, bool mayClose, double tolerance) {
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
        addEdge(path, e, tolerance);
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
        Edge e;
        e.from = at;
        if (r.kind == ShapeRecord::Kind::StraightEdge) {
            e.to = {at.x + r.dx, at.y + r.dy};
        } else {
            e.curved = true;
            e.control = {at.x + r.cx, at.y + r.cy};
            e.to = {e.control.x + r.ax, e.control.y + r.ay};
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
            FillPath fill{edges.table->fills[i], linkContours(edges.fills[i], curveTolerance)};
            fill.path.setFillRule(geometry.fillRule);
            layer.fills.push_back(std::move(fill));
        }
        for (std::size_t i = 0; i < edges.lines.size(); ++i) {
            if (edges.lines[i].empty())
                continue;
            const LineStyle& style = edges.table->lines[i];
            layer.strokes.push_back({style, strokeOutline(edges.lines[i], !style.noClose, curveTolerance)});
        }
        geometry.layers.push_back(std::move(layer));
    }
    return geometry;
}

} // namespace kavimo::swf
