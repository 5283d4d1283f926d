#include "swfrender/ShapeGeometry.h"

#include <gtest/gtest.h>

using namespace kavimo::swf;

namespace {

ShapeRecord style(std::optional<std::uint32_t> f0, std::optional<std::uint32_t> f1,
                  std::optional<std::pair<int, int>> move = {}) {
    ShapeRecord r;
    if (f0) {
        r.hasFill0 = true;
        r.fill0 = *f0;
    }
    if (f1) {
        r.hasFill1 = true;
        r.fill1 = *f1;
    }
    if (move) {
        r.hasMoveTo = true;
        r.moveX = move->first;
        r.moveY = move->second;
    }
    return r;
}

ShapeRecord line(int dx, int dy) {
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::StraightEdge;
    r.dx = dx;
    r.dy = dy;
    return r;
}

Shape twoStyles() {
    Shape s;
    StyleTable t;
    FillStyle red;
    red.color = {255, 0, 0, 255};
    FillStyle blue;
    blue.color = {0, 0, 255, 255};
    t.fills = {red, blue};
    s.styleTables.push_back(t);
    return s;
}

} // namespace

// Two squares side by side drawn as a tool would: the left one clockwise
// (on screen, y down) with its fill on the right of each edge (fill1), the
// shared edge once with both fills, and the right square's other edges
// anticlockwise with its fill on their left (fill0).
TEST(ShapeGeometry, SharedEdgeBoundsBothFills) {
    Shape s = twoStyles();
    s.records = {style(0, 1, std::pair{0, 0}), line(100, 0), style(2, 1), line(0, 100),
                 style(0, 1), line(-100, 0), line(0, -100),
                 style(2, 0, std::pair{100, 100}), line(100, 0), line(0, -100), line(-100, 0)};
    ShapeGeometry g = buildShapeGeometry(s);
    ASSERT_EQ(g.layers.size(), 1u);
    ASSERT_EQ(g.layers[0].fills.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const QPainterPath& p = g.layers[0].fills[std::size_t(i)].path;
        QRectF box = p.boundingRect();
        EXPECT_EQ(box, QRectF(100 * i, 0, 100, 100)) << i;
        EXPECT_TRUE(p.contains(QPointF(100 * i + 50, 50))) << i;
        EXPECT_FALSE(p.contains(QPointF(100 * (1 - i) + 50, 50))) << i;
    }
}

// A hole: the outer square and an inner square drawn in the same fill with
// edges in any order still leave the inside unfilled, and edges given out
// of order are linked into the right contours.
TEST(ShapeGeometry, ScatteredEdgesLinkIntoContoursWithAHole) {
    Shape s = twoStyles();
    s.records = {style(std::nullopt, 1, std::pair{0, 0}),
                 line(300, 0),
                 style(std::nullopt, std::nullopt, std::pair{100, 100}), // inner square, reversed
                 line(0, 100),
                 line(100, 0),
                 style(std::nullopt, std::nullopt, std::pair{300, 0}),
                 line(0, 300),
                 line(-300, 0),
                 line(0, -300),
                 style(std::nullopt, std::nullopt, std::pair{200, 200}),
                 line(0, -100),
                 line(-100, 0)};
    ShapeGeometry g = buildShapeGeometry(s);
    ASSERT_EQ(g.layers.at(0).fills.size(), 1u);
    const QPainterPath& p = g.layers[0].fills[0].path;
    EXPECT_TRUE(p.contains(QPointF(50, 50)));
    EXPECT_TRUE(p.contains(QPointF(250, 250)));
    EXPECT_FALSE(p.contains(QPointF(150, 150)));
    // Two closed contours, not one with a stray line across.
    int moves = 0;
    for (int i = 0; i < p.elementCount(); ++i)
        moves += p.elementAt(i).isMoveTo();
    EXPECT_EQ(moves, 2);
}

TEST(ShapeGeometry, NewStylesStartALayerAndBadIndicesDrawNothing) {
    Shape s = twoStyles();
    s.styleTables.push_back(s.styleTables.front());
    ShapeRecord fresh = style(std::nullopt, 9, std::pair{0, 0}); // past the table
    s.records = {fresh, line(10, 0), line(0, 10), line(-10, 0), line(0, -10)};
    ShapeRecord next = style(std::nullopt, 1, std::pair{0, 0});
    next.hasNewStyles = true;
    next.newStylesIndex = 1;
    for (const ShapeRecord& r : {next, line(10, 0), line(0, 10), line(-10, 0), line(0, -10)})
        s.records.push_back(r);
    ShapeGeometry g = buildShapeGeometry(s);
    ASSERT_EQ(g.layers.size(), 2u);
    EXPECT_TRUE(g.layers[0].fills.empty());
    ASSERT_EQ(g.layers[1].fills.size(), 1u);
}

// A curve bent less than the tolerance away from its chord is drawn as the
// chord, however unevenly its control point spaces it (the one below runs
// almost straight but slows down near its end); one that strays further is
// cut, and every cut point lies on the curve.
TEST(ShapeGeometry, CurveWithinToleranceOfItsChordIsOneLine) {
    struct Case {
        QPointF from, control, to;
        bool oneLine;
    };
    const Case cases[] = {
        {{7755, 6025}, {7714, 5801}, {7705, 5775}, true},  // strays 1.86 twips
        {{0, 0}, {50, 3.9}, {100, 0}, true},               // strays 1.95
        {{0, 0}, {50, 4.2}, {100, 0}, false},              // strays 2.1
        {{7755, 6025}, {7715, 5801}, {7705, 5775}, false}, // strays 2.35
    };
    for (const Case& c : cases) {
        QPainterPath path(c.from);
        addFlattenedCurve(path, c.from, c.control, c.to, 2);
        EXPECT_EQ(path.elementCount() == 2, c.oneLine) << c.control.x() << "," << c.control.y();
        EXPECT_EQ(path.currentPosition(), c.to);
    }
}
