// Aliased filling against the rule it keeps: a pixel is in when its centre
// is, a centre on an edge belonging to the area on its right or below.
// Outlines of a few edges and of thousands (whose crossings are added up
// per pixel instead of kept one by one) must give the same pixels.
#include "swfrender/ScanlineFill.h"

#include <QPolygonF>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using kavimo::swf::ScanlineFill;

namespace {

// The pixels of clip whose centres the closed polygons hold, counted edge by
// edge. Corners lie on a grid of 1/16 pixel so that nothing moves them.
std::vector<std::string> expected(const std::vector<QPolygonF>& polygons, Qt::FillRule rule,
                                  const QRect& clip) {
    std::vector<std::string> rows;
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        std::string row;
        const double cy = y + 0.5;
        for (int x = clip.left(); x <= clip.right(); ++x) {
            const double cx = x + 0.5;
            int winding = 0;
            for (const QPolygonF& polygon : polygons) {
                for (qsizetype i = 0; i < polygon.size(); ++i) {
                    const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
                    if (a.y() == b.y() || cy < std::min(a.y(), b.y()) ||
                        cy >= std::max(a.y(), b.y()))
                        continue;
                    const double at = a.x() + (cy - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
                    if (at <= cx)
                        winding += b.y() > a.y() ? 1 : -1;
                }
            }
            row += (rule == Qt::OddEvenFill ? (winding & 1) : winding != 0) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> drawn(const QPainterPath& path, const QRect& clip) {
    std::vector<std::string> rows(std::size_t(clip.height()),
                                  std::string(std::size_t(clip.width()), '.'));
    const QRegion region = ScanlineFill::region(path, QTransform(), clip);
    for (const QRect& r : region)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                EXPECT_TRUE(clip.contains(x, y)) << x << "," << y;
                if (clip.contains(x, y))
                    rows[std::size_t(y - clip.top())][std::size_t(x - clip.left())] = '#';
            }
    return rows;
}

QPainterPath pathOf(const std::vector<QPolygonF>& polygons, Qt::FillRule rule) {
    QPainterPath path;
    for (const QPolygonF& polygon : polygons)
        path.addPolygon(polygon); // left open: the fill closes it
    path.setFillRule(rule);
    return path;
}

// A five-pointed star drawn in one stroke: its middle is inside twice.
QPolygonF star(QPointF centre, double radius) {
    QPolygonF p;
    for (int i = 0; i < 5; ++i) {
        const double a = (i * 144 - 90) * M_PI / 180;
        p << QPointF(std::round((centre.x() + radius * std::cos(a)) * 16) / 16,
                     std::round((centre.y() + radius * std::sin(a)) * 16) / 16);
    }
    return p;
}

// Teeth from top to bottom and back, sweeping across width in steps of
// step pixels and back again a few times: every edge crosses every row.
QPolygonF comb(double left, double width, double top, double height, double step, int sweeps) {
    QPolygonF p;
    bool down = false;
    for (int s = 0; s < sweeps; ++s)
        for (double x = 0; x <= width; x += step) {
            const double at = s % 2 ? left + width - x : left + x;
            p << QPointF(at, down ? top + height : top);
            down = !down;
        }
    return p;
}

} // namespace

TEST(ScanlineFillTest, PixelsAreTheCentresTheOutlineHolds) {
    struct Case {
        const char* name;
        std::vector<QPolygonF> polygons;
        QRect clip;
    };
    const std::vector<Case> cases = {
        {"star", {star({20, 15}, 14.3)}, QRect(0, 0, 40, 30)},
        {"star cut by the clip", {star({20, 15}, 14.3)}, QRect(9, 4, 17, 13)},
        {"square with edges through centres",
         {QPolygonF({{2.5, 2.5}, {12.5, 2.5}, {12.5, 9.5}, {2.5, 9.5}})},
         QRect(0, 0, 16, 12)},
        // Thousands of edges over each row: their crossings are added up
        // in a table per pixel.
        {"comb", {comb(3.0625, 30, 1.5625, 20, 0.0625, 3)}, QRect(0, 0, 40, 24)},
        {"comb past every side of the clip",
         {comb(-20.0625, 70, -5.3125, 40, 0.125, 4)},
         QRect(5, 3, 20, 15)},
        {"comb and star",
         {comb(0.1875, 25, 0.4375, 25, 0.0625, 2), star({12, 12}, 11.2)},
         QRect(0, 0, 26, 26)},
    };
    for (const Case& c : cases) {
        for (Qt::FillRule rule : {Qt::OddEvenFill, Qt::WindingFill}) {
            SCOPED_TRACE(std::string(c.name) +
                         (rule == Qt::OddEvenFill ? ", even-odd" : ", winding"));
            const std::vector<std::string> want = expected(c.polygons, rule, c.clip);
            const std::vector<std::string> got = drawn(pathOf(c.polygons, rule), c.clip);
            EXPECT_EQ(got, want);
        }
    }
}

TEST(ScanlineFillTest, CurvesOutsideTheClipStillCountTowardsItsWinding) {
    // A ring far larger than the clip, whose curves left of, above and
    // below the clip only pass their winding on to it.
    QPainterPath ring;
    ring.addEllipse(QPointF(0, 0), 5000, 5000);
    ring.addEllipse(QPointF(0, 0), 4000, 4000);
    ring.setFillRule(Qt::OddEvenFill);
    const QRect clip(4400, -10, 30, 20); // inside the ring, near its right
    const QRegion region = ScanlineFill::region(ring, QTransform(), clip);
    EXPECT_TRUE(region.xored(QRegion(clip)).isEmpty());
    const QRect hole(3990, -10, 20, 20); // across the hole's edge
    const QRegion inHole = ScanlineFill::region(ring, QTransform(), hole);
    EXPECT_TRUE(inHole.xored(QRegion(QRect(4000, -10, 10, 20))).isEmpty());
}
