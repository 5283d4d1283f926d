#include "swfrender/ScanlineFill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavimo::swf {

namespace {

struct Line {
    double x0, y0, x1, y1;
};

void addCubic(std::vector<Line>& lines, QPointF p0, QPointF c1, QPointF c2, QPointF p3,
              int maxPieces) {
    // The control polygon's bend bounds how far a chord strays; cutting into
    // n even pieces divides that by n squared. Curves are halved until flat
    // enough, so n is a power of two.
    const QPointF d1 = p0 - 2 * c1 + c2, d2 = c1 - 2 * c2 + p3;
    const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    const double pieces = std::sqrt(0.75 * bend / ScanlineFill::kCurveTolerance);
    int n = 1;
    while (n < pieces && n < maxPieces)
        n *= 2;
    QPointF last = p0;
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const QPointF p = u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
        lines.push_back({last.x(), last.y(), p.x(), p.y()});
        last = p;
    }
}

// Points are placed on a grid of 1/256 pixel before edges are crossed with
// pixel centres, so an edge meant to run through a centre does so exactly,
// whatever rounding the transforms left in its ends.
QPointF snap(QPointF p) {
    constexpr double grid = 256;
    return QPointF(std::round(p.x() * grid) / grid, std::round(p.y() * grid) / grid);
}

// Lines a path's curves may be cut into, all together: a path of very many
// curves gets coarser ones instead of taking unbounded memory.
constexpr int kMaxCurvePieces = 1 << 20;

// Whether the curve's control points (which hold the curve) all lie where
// no pixel of clip can tell the curve from its chord: above or below its
// rows, past its right side, or left of it, where only the winding the
// curve adds up to counts, and the chord adds up the same.
bool outside(const QRectF& clip, QPointF a, QPointF b, QPointF c, QPointF d) {
    const auto [x0, x1] = std::minmax({a.x(), b.x(), c.x(), d.x()});
    const auto [y0, y1] = std::minmax({a.y(), b.y(), c.y(), d.y()});
    return x1 < clip.left() || x0 > clip.right() + 2 || y1 < clip.top() || y0 > clip.bottom() + 2;
}

std::vector<Line> flatten(const QPainterPath& path, const QTransform& t, const QRect& clip) {
    std::vector<Line> lines;
    lines.reserve(std::size_t(path.elementCount()) * 2);
    int curves = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        curves += path.elementAt(i).type == QPainterPath::CurveToElement;
    const int maxPieces = std::clamp(kMaxCurvePieces / std::max(1, curves), 1, 1024);
    const QRectF area(clip);
    QPointF start, at;
    bool open = false;
    auto close = [&] {
        if (open && at != start)
            lines.push_back({at.x(), at.y(), start.x(), start.y()});
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        const QPointF p = snap(t.map(QPointF(e.x, e.y)));
        switch (e.type) {
        case QPainterPath::MoveToElement:
            close();
            start = at = p;
            open = true;
            break;
        case QPainterPath::LineToElement:
            lines.push_back({at.x(), at.y(), p.x(), p.y()});
            at = p;
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= path.elementCount())
                return lines;
            const QPointF c2 = snap(t.map(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y)));
            const QPointF end = snap(t.map(QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y)));
            if (outside(area, at, p, c2, end))
                lines.push_back({at.x(), at.y(), end.x(), end.y()});
            else
                addCubic(lines, at, p, c2, end, maxPieces);
            at = end;
            i += 2;
            break;
        }
        default:
            break;
        }
    }
    close();
    return lines;
}

} // namespace

namespace {

// Floor and ceiling of a / b for b > 0, exactly, also for negative a.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && (a < 0));
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

// Points sit on the 1/256 pixel grid, so crossings are worked out in whole
// grid units: a centre exactly on an edge is decided exactly. Coordinates
// far outside any picture are held to a range where products of two stay
// within 64 bits.
constexpr std::int64_t kGrid = 256;
constexpr double kFar = double(std::int64_t(1) << 30);

std::int64_t toGrid(double v) { return std::llround(std::clamp(v * kGrid, -kFar, kFar)); }

// The first pixel (row or column) whose centre is at or past the value
// numerator / denominator grid units (denominator > 0), held to [lo, hi].
int firstCentreFrom(std::int64_t numerator, std::int64_t denominator, int lo, int hi) {
    const std::int64_t pixel = ceilDiv(numerator - kGrid / 2 * denominator, kGrid * denominator);
    return int(std::clamp<std::int64_t>(pixel, lo, hi));
}

} // namespace

QRegion ScanlineFill::region(const QPainterPath& path, const QTransform& toImage,
                             const QRect& clip) {
    if (clip.isEmpty())
        return {};
    const std::vector<Line> lines = flatten(path, toImage, clip);
    if (lines.empty())
        return {};
    const int top = clip.top(), rows = clip.height();
    const int left = clip.left(), width = clip.width();
    // Each line crosses the centres of the rows from first to last.
    struct Span {
        int first, last;
    };
    std::vector<Span> spanOf(lines.size());
    std::size_t crossingCount = 0;
    int minRow = top + rows, maxRow = top - 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        spanOf[i] = {0, -1};
        if (!std::isfinite(l.x0 + l.y0 + l.x1 + l.y1))
            continue;
        // Rows whose centre y + 0.5 is in [ya, yb).
        const std::int64_t ya = toGrid(std::min(l.y0, l.y1)), yb = toGrid(std::max(l.y0, l.y1));
        if (ya == yb)
            continue;
        const int first = firstCentreFrom(ya, 1, top, top + rows);
        const int last = firstCentreFrom(yb, 1, top, top + rows) - 1;
        if (last < first)
            continue;
        spanOf[i] = {first, last};
        crossingCount += std::size_t(last - first + 1);
        minRow = std::min(minRow, first);
        maxRow = std::max(maxRow, last);
    }
    if (maxRow < minRow)
        return {};
    // A crossing is kept as the first column at or past it. Many crossings
    // (a shape of very many edges, each over many rows) are added up in a
    // table of winding changes per pixel instead, which never takes more
    // than a picture's worth of memory.
    const std::size_t tableRows = std::size_t(maxRow - minRow + 1);
    const bool dense = crossingCount * 2 > tableRows * std::size_t(width);
    std::vector<std::vector<Crossing>> crossings;
    std::vector<std::int32_t> table;
    if (dense)
        table.assign(tableRows * std::size_t(width), 0);
    else
        crossings.resize(tableRows);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        const auto [first, last] = spanOf[i];
        if (last < first)
            continue;
        std::int64_t x0 = toGrid(l.x0), y0 = toGrid(l.y0), x1 = toGrid(l.x1), y1 = toGrid(l.y1);
        int winding = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            winding = -1;
        }
        const std::int64_t dx = x1 - x0, dy = y1 - y0;
        for (int y = first; y <= last; ++y) {
            // Pixels whose centre x + 0.5 is at or past the crossing, which
            // lies x0 + (yc - y0) * dx / dy grid units across.
            const std::int64_t yc = std::int64_t(y) * kGrid + kGrid / 2;
            const int column = firstCentreFrom(x0 * dy + (yc - y0) * dx, dy, left, left + width);
            const std::size_t row = std::size_t(y - minRow);
            if (!dense)
                crossings[row].push_back({column, winding});
            else if (column < left + width) // past the right side changes nothing
                table[row * std::size_t(width) + std::size_t(column - left)] += winding;
        }
    }
    const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
    auto inside = [evenOdd](std::int64_t winding) {
        return evenOdd ? (winding & 1) != 0 : winding != 0;
    };
    std::vector<QRect> spans;
    auto add = [&spans](int y, int x0, int x1) { // pixels [x0, x1) of row y
        if (!spans.empty() && spans.back().top() == y && spans.back().right() + 1 >= x0)
            spans.back().setRight(std::max(spans.back().right(), x1 - 1));
        else
            spans.push_back(QRect(x0, y, x1 - x0, 1));
    };
    for (std::size_t row = 0; row < tableRows; ++row) {
        const int y = minRow + int(row);
        if (dense) {
            const std::int32_t* changes = table.data() + row * std::size_t(width);
            std::int64_t winding = 0;
            int runStart = -1;
            for (int x = 0; x < width; ++x) {
                winding += changes[x];
                if (inside(winding) && runStart < 0)
                    runStart = x;
                else if (!inside(winding) && runStart >= 0) {
                    add(y, left + runStart, left + x);
                    runStart = -1;
                }
            }
            if (runStart >= 0)
                add(y, left + runStart, left + width);
            continue;
        }
        auto& c = crossings[row];
        if (c.size() < 2)
            continue;
        std::sort(c.begin(), c.end(),
                  [](const Crossing& a, const Crossing& b) { return a.column < b.column; });
        std::int64_t winding = 0;
        for (std::size_t i = 0; i + 1 < c.size(); ++i) {
            winding += c[i].winding;
            if (inside(winding) && c[i + 1].column > c[i].column)
                add(y, c[i].column, c[i + 1].column);
        }
    }
    QRegion region;
    if (!spans.empty())
        region.setRects(spans.data(), int(spans.size()));
    return region;
}

} // namespace kavimo::swf
