#include "swfrender/ScanlineFill.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>

namespace kavimo::swf {

namespace {

struct Line {
    double x0, y0, x1, y1;
};

void addCubic(std::vector<Line>& lines, QPointF p0, QPointF c1, QPointF c2, QPointF p3) {
    // The control polygon's bend bounds how far a chord strays; cutting into
    // n even pieces divides that by n squared. Curves are halved until flat
    // enough, so n is a power of two.
    const QPointF d1 = p0 - 2 * c1 + c2, d2 = c1 - 2 * c2 + p3;
    const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    const double pieces = std::sqrt(0.75 * bend / ScanlineFill::kCurveTolerance);
    int n = 1;
    while (n < pieces && n < 1024)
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

std::vector<Line> flatten(const QPainterPath& path, const QTransform& t) {
    std::vector<Line> lines;
    lines.reserve(std::size_t(path.elementCount()) * 2);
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
            addCubic(lines, at, p, c2, end);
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

} // namespace

QRegion ScanlineFill::region(const QPainterPath& path, const QTransform& toImage,
                             const QRect& clip) {
    const std::vector<Line> lines = flatten(path, toImage);
    if (lines.empty() || clip.isEmpty())
        return {};
    const int top = clip.top(), rows = clip.height();
    std::vector<std::vector<Crossing>> crossings;
    crossings.resize(std::size_t(rows));
    // Points sit on the 1/256 pixel grid, so crossings are worked out in
    // whole grid units: a centre exactly on an edge is decided exactly.
    // Coordinates far outside any image are held to a range where the
    // products stay within 64 bits.
    constexpr double kGrid = 256, kFar = double(1 << 22) * kGrid;
    auto unit = [&](double v) { return std::llround(std::clamp(v * kGrid, -kFar, kFar)); };
    for (const Line& l : lines) {
        if (!std::isfinite(l.x0 + l.y0 + l.x1 + l.y1))
            continue;
        std::int64_t x0 = unit(l.x0), y0 = unit(l.y0), x1 = unit(l.x1), y1 = unit(l.y1);
        if (y0 == y1)
            continue;
        int winding = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            winding = -1;
        }
        // Rows whose centre (y + 1/2 pixel) is in [y0, y1).
        const std::int64_t first = std::max<std::int64_t>(top, ceilDiv(y0 - 128, 256));
        const std::int64_t last =
            std::min<std::int64_t>(top + rows - 1, ceilDiv(y1 - 128, 256) - 1);
        const std::int64_t dx = x1 - x0, dy = y1 - y0;
        for (std::int64_t y = first; y <= last; ++y) {
            // The crossing is x0 + (yc - y0) * dx / dy grid units; the first
            // pixel whose centre is at or right of it is ceil((c - 128) / 256).
            const std::int64_t yc = y * 256 + 128;
            const std::int64_t num = x0 * dy + (yc - y0) * dx - 128 * dy;
            const std::int64_t pixel = ceilDiv(num, 256 * dy);
            crossings[std::size_t(y - top)].push_back(
                {int(std::clamp<std::int64_t>(pixel, INT_MIN / 2, INT_MAX / 2)), winding});
        }
    }
    const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
    std::vector<QRect> spans;
    for (int row = 0; row < rows; ++row) {
        auto& c = crossings[std::size_t(row)];
        if (c.size() < 2)
            continue;
        std::sort(c.begin(), c.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int winding = 0;
        for (std::size_t i = 0; i + 1 < c.size(); ++i) {
            winding += c[i].winding;
            const bool inside = evenOdd ? (winding & 1) : winding != 0;
            if (!inside)
                continue;
            // Pixels from the first whose centre is at or past this
            // crossing, up to the first at or past the next one.
            const int x0 = std::max(clip.left(), c[i].x);
            const int x1 = std::min(clip.right() + 1, c[i + 1].x);
            if (x1 <= x0)
                continue;
            const int y = top + row;
            if (!spans.empty() && spans.back().top() == y && spans.back().right() + 1 >= x0)
                spans.back().setRight(std::max(spans.back().right(), x1 - 1));
            else
                spans.push_back(QRect(x0, y, x1 - x0, 1));
        }
    }
    QRegion region;
    if (!spans.empty())
        region.setRects(spans.data(), int(spans.size()));
    return region;
}

} // namespace kavimo::swf
