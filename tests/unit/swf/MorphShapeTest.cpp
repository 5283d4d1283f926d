/*
 * Tests reading morph shapes and interpolating them. Helpers build shape records, and sample()
 * builds one morph per version with solid, gradient and bitmap fills and one or two lines. Each
 * morph is written with the test writer and read back with parseMorphShape. morphShapeAt then
 * gives the plain Shape at a ratio from 0 to 65535. visits() turns an edge list into absolute
 * points, so that outlines written with different records can still be compared. The tests check
 * the round trip, linear interpolation of every value, how straight and curved edges pair up,
 * closed outlines, extra moves in the end edges, rejection of damaged bytes, and a corpus of real
 * files.
 */
#include "swf/MorphShape.h"

#include "swf/SwfMovie.h"
#include "swf/SwfRecordReader.h"

#include "SwfWriter.h"
#include "support/SwfCorpus.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

// A style change that only moves the pen to an absolute point.
ShapeRecord move(int x, int y) {
    ShapeRecord r;
    r.hasMoveTo = true;
    r.moveX = x;
    r.moveY = y;
    return r;
}

// Sets fill 1 and line style indexes, moving first only when a point is given.
ShapeRecord styles(std::optional<std::pair<int, int>> to, std::uint32_t fill1, std::uint32_t line) {
    ShapeRecord r = to ? move(to->first, to->second) : ShapeRecord();
    r.hasFill1 = true;
    r.fill1 = fill1;
    r.hasLine = true;
    r.line = line;
    return r;
}

// Straight edges and curves hold deltas; a curve's anchor delta is relative to its control point.
ShapeRecord line(int dx, int dy) {
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::StraightEdge;
    r.dx = dx;
    r.dy = dy;
    return r;
}

ShapeRecord curve(int cx, int cy, int ax, int ay) {
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::CurvedEdge;
    r.cx = cx;
    r.cy = cy;
    r.ax = ax;
    r.ay = ay;
    return r;
}

FillStyle solid(Rgba c) {
    FillStyle f;
    f.color = c;
    return f;
}

// Spread and interpolation are fixed, so the tests can check that both survive writing and
// reading.
FillStyle gradient(FillStyle::Type type, Matrix m, std::vector<GradientRecord> records,
                   double focal = 0) {
    FillStyle f;
    f.type = type;
    f.matrix = m;
    f.gradient.spread = SpreadMode::Reflect;
    f.gradient.interpolation = InterpolationMode::Linear;
    f.gradient.records = std::move(records);
    f.gradient.focalPoint = focal;
    return f;
}

// A square that grows, moves and changes colour, with a gradient, a bitmap
// and two lines, one of them filled (version 2 only).
MorphShape sample(int version) {
    // Start is a 2000-twip square at the origin, end a 4000-twip square at (1000, 2000), matching
    // startBounds and endBounds.
    MorphShape m;
    m.id = 12;
    m.version = version;
    m.startBounds = {0, 2000, 0, 2000};
    m.endBounds = {1000, 5000, 2000, 6000};
    if (version == 2) {
        m.startEdgeBounds = {10, 1990, 10, 1990};
        m.endEdgeBounds = {1010, 4990, 2010, 5990};
        m.usesScalingStrokes = true;
    }
    m.fills.push_back({solid({255, 0, 0, 255}), solid({0, 0, 255, 55})});
    // Version 1 has no focal gradient, so it uses a radial one and a focal point of 0.
    const FillStyle::Type gradientType =
        version == 2 ? FillStyle::FocalGradient : FillStyle::RadialGradient;
    m.fills.push_back(
        {gradient(gradientType, {0.5, 0.5, 0.25, 0, 100, -100},
                  {{0, {0, 0, 0, 255}}, {200, {255, 255, 255, 0}}}, version == 2 ? -0.5 : 0),
         gradient(gradientType, {1.5, 0.5, 0, -0.25, 300, 100},
                  {{100, {100, 0, 0, 255}}, {255, {255, 255, 255, 255}}}, version == 2 ? 0.5 : 0)});
    FillStyle bitmap;
    bitmap.type = FillStyle::ClippedBitmap;
    bitmap.bitmapId = 4;
    bitmap.matrix = {20, 20, 0, 0, 0, 0};
    FillStyle bitmapEnd = bitmap;
    // The end matrix changes scale and translation, so the bitmap fill also has values to
    // interpolate.
    bitmapEnd.matrix = {40, 10, 0, 0, 2000, -2000};
    m.fills.push_back({bitmap, bitmapEnd});
    MorphLineStyle thin;
    thin.start.width = 20;
    thin.end.width = 120;
    thin.start.color = {0, 0, 0, 255};
    thin.end.color = {200, 100, 50, 0};
    if (version == 2) {
        // Join, caps, miter limit and noVScale are set alike at both ends, because the reading
        // test expects a single value to hold for both.
        thin.start.join = thin.end.join = JoinStyle::Miter;
        thin.start.miterLimit = thin.end.miterLimit = 2.5;
        thin.start.startCap = thin.end.startCap = CapStyle::Square;
        thin.start.endCap = thin.end.endCap = CapStyle::None;
        thin.start.noVScale = thin.end.noVScale = true;
    }
    m.lines.push_back(thin);
    if (version == 2) {
        MorphLineStyle filled;
        filled.start.width = 40;
        filled.end.width = 0;
        // The filled line reuses the gradient fills, so its fill is checked against fills[1] after
        // reading.
        filled.start.fill = m.fills[1].start;
        filled.end.fill = m.fills[1].end;
        m.lines.push_back(filled);
    }
    // Only the start carries styles; the end edges begin with a bare move to the end square's
    // corner.
    m.startEdges = {styles(std::pair{0, 0}, 1, 1), line(2000, 0), line(0, 2000), line(-2000, 0),
                    line(0, -2000)};
    m.endEdges = {move(1000, 2000), line(4000, 0), line(0, 4000), line(-4000, 0), line(0, -4000)};
    return m;
}

// Round trip through the writer, so each test works on what the parser actually returns.
std::optional<MorphShape> reparse(const MorphShape& m, QString& error) {
    return parseMorphShape(w::defineMorphShape(m), m.version, error);
}

// The points an edge list visits, starting at the origin.
struct Visit {
    bool moved;
    std::int64_t x, y;
    bool operator==(const Visit&) const = default;
};

// Returns one point per move and per edge end, so the same path written with other records still
// compares equal.
std::vector<Visit> visits(const std::vector<ShapeRecord>& records) {
    std::vector<Visit> out;
    std::int64_t x = 0, y = 0;
    for (const ShapeRecord& r : records) {
        if (r.kind == ShapeRecord::Kind::StyleChange) {
            if (r.hasMoveTo) {
                x = r.moveX;
                y = r.moveY;
                out.push_back({true, x, y});
            }
        } else if (r.kind == ShapeRecord::Kind::StraightEdge) {
            x += r.dx;
            y += r.dy;
            out.push_back({false, x, y});
        } else {
            // A curve ends at its control delta plus its anchor delta, e.g. curve(500, 400, 500,
            // -400) ends 1000 right and level.
            x += r.cx + r.ax;
            y += r.cy + r.ay;
            out.push_back({false, x, y});
        }
    }
    return out;
}

} // namespace

TEST(MorphShape, WrittenMorphsReadBackWithEveryStyleKind) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const MorphShape m = sample(version);
        QString error;
        const auto read = reparse(m, error);
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_EQ(read->id, 12);
        EXPECT_EQ(read->startBounds, m.startBounds);
        EXPECT_EQ(read->endBounds, m.endBounds);
        EXPECT_EQ(read->startEdgeBounds, m.startEdgeBounds);
        EXPECT_EQ(read->endEdgeBounds, m.endEdgeBounds);
        // Only version 2 stores the scaling flag, so version 1 reads back false.
        EXPECT_EQ(read->usesScalingStrokes, version == 2);
        ASSERT_EQ(read->fills.size(), 3u);
        EXPECT_EQ(read->fills[0].end.color, (Rgba{0, 0, 255, 55}));
        const Gradient& g = read->fills[1].end.gradient;
        EXPECT_EQ(read->fills[1].end.type, m.fills[1].end.type);
        EXPECT_EQ(read->fills[1].end.matrix, m.fills[1].end.matrix);
        EXPECT_EQ(g.spread, SpreadMode::Reflect);
        EXPECT_EQ(g.interpolation, InterpolationMode::Linear);
        ASSERT_EQ(g.records.size(), 2u);
        EXPECT_EQ(g.records[0].ratio, 100);
        EXPECT_EQ(g.records[0].color, (Rgba{100, 0, 0, 255}));
        // The focal point round-trips only for version 2; version 1 reads back 0.
        EXPECT_EQ(read->fills[1].start.gradient.focalPoint, version == 2 ? -0.5 : 0);
        EXPECT_EQ(g.focalPoint, version == 2 ? 0.5 : 0);
        EXPECT_EQ(read->fills[2].end.bitmapId, 4);
        EXPECT_EQ(read->fills[2].end.matrix, m.fills[2].end.matrix);
        ASSERT_EQ(read->lines.size(), m.lines.size());
        EXPECT_EQ(read->lines[0].end.width, 120);
        EXPECT_EQ(read->lines[0].end.color, (Rgba{200, 100, 50, 0}));
        // Caps, joins and flags are stored once and hold at both ends.
        EXPECT_EQ(read->lines[0].end.join, m.lines[0].start.join);
        EXPECT_EQ(read->lines[0].end.miterLimit, m.lines[0].start.miterLimit);
        EXPECT_EQ(read->lines[0].end.startCap, m.lines[0].start.startCap);
        EXPECT_EQ(read->lines[0].end.endCap, m.lines[0].start.endCap);
        // Only version 2 carries noVScale; version 1 reads it back false.
        EXPECT_EQ(read->lines[0].end.noVScale, version == 2);
        if (version == 2) {
            ASSERT_TRUE(read->lines[1].end.fill);
            EXPECT_EQ(read->lines[1].end.fill->matrix, m.fills[1].end.matrix);
            EXPECT_EQ(read->lines[1].start.fill->gradient.focalPoint, -0.5);
        }
        // Edges are compared by the points they visit, not record by record.
        EXPECT_EQ(visits(read->startEdges), visits(m.startEdges));
        EXPECT_EQ(visits(read->endEdges), visits(m.endEdges));
        EXPECT_EQ(read->startEdges[0].fill1, 1u);
    }
}

TEST(MorphShape, EverythingMovesLinearlyWithTheRatio) {
    QString error;
    const auto m = reparse(sample(2), error);
    ASSERT_TRUE(m) << error.toStdString();
    struct Case {
        std::uint16_t ratio;
        Rect bounds;
        Rgba fill;
        std::uint8_t gradientRatio;
        Rgba gradientColor;
        double scaleX, rotateSkew0, focal;
        std::int32_t translateX;
        std::uint16_t width;
    };
    // Halfway is 32768 / 65535, a hair over 0.5: red 255 → 127.49 is cut to 127, alpha 255 −
    // 100.0015 is 154, width 20 + 50.0008 is 70, and scaleX 0.5 → 1.5 gives 1.0.
    const std::vector<Case> cases = {
        {0, {0, 2000, 0, 2000}, {255, 0, 0, 255}, 0, {0, 0, 0, 255}, 0.5, 0.25, -0.5, 100, 20},
        // A quarter: 16384 / 65535 is a hair over 0.25. Colours are cut
        // off (63.75 is 63, 205 less a hair is 204).
        {16384,
         {250, 2750, 500, 3000},
         {191, 0, 63, 204},
         25,
         {25, 0, 0, 255},
         0.75,
         0.1875,
         -0.25,
         150,
         45},
        {32768,
         {500, 3500, 1000, 4000},
         {127, 0, 127, 154},
         50,
         {50, 0, 0, 255},
         1.0,
         0.125,
         0,
         200,
         70},
        {65535,
         {1000, 5000, 2000, 6000},
         {0, 0, 255, 55},
         100,
         {100, 0, 0, 255},
         1.5,
         0,
         0.5,
         300,
         120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const Shape s = morphShapeAt(*m, c.ratio);
        EXPECT_EQ(s.version, 4);
        EXPECT_EQ(s.id, 12);
        EXPECT_EQ(s.bounds, c.bounds);
        EXPECT_TRUE(s.usesScalingStrokes);
        ASSERT_EQ(s.styleTables.size(), 1u);
        const StyleTable& t = s.styleTables[0];
        ASSERT_EQ(t.fills.size(), 3u);
        EXPECT_EQ(t.fills[0].color, c.fill);
        const FillStyle& g = t.fills[1];
        EXPECT_EQ(g.type, FillStyle::FocalGradient);
        EXPECT_EQ(g.gradient.spread, SpreadMode::Reflect);
        ASSERT_EQ(g.gradient.records.size(), 2u);
        EXPECT_EQ(g.gradient.records[0].ratio, c.gradientRatio);
        EXPECT_EQ(g.gradient.records[0].color, c.gradientColor);
        EXPECT_NEAR(g.matrix.scaleX, c.scaleX, 1e-4);
        EXPECT_NEAR(g.matrix.rotateSkew0, c.rotateSkew0, 1e-4);
        EXPECT_EQ(g.matrix.translateX, c.translateX);
        EXPECT_NEAR(g.gradient.focalPoint, c.focal, 1e-4);
        EXPECT_EQ(t.fills[2].bitmapId, 4);
        ASSERT_EQ(t.lines.size(), 2u);
        EXPECT_EQ(t.lines[0].width, c.width);
        EXPECT_EQ(t.lines[0].join, JoinStyle::Miter);
        ASSERT_TRUE(t.lines[1].fill);
        EXPECT_EQ(t.lines[1].fill->gradient.records[0].color, c.gradientColor);
        // The square's outline follows its bounds.
        const Rect& b = c.bounds;
        // At the quarter, the bounds {250, 2750, 500, 3000} give corners that lie a quarter of the
        // way from the start square to the end square.
        const std::vector<Visit> outline = {{true, b.xMin, b.yMin},
                                            {false, b.xMax, b.yMin},
                                            {false, b.xMax, b.yMax},
                                            {false, b.xMin, b.yMax},
                                            {false, b.xMin, b.yMin}};
        EXPECT_EQ(visits(s.records), outline);
        // The start's styles go with the edges.
        ASSERT_EQ(s.records[0].kind, ShapeRecord::Kind::StyleChange);
        EXPECT_EQ(s.records[0].fill1, 1u);
        EXPECT_EQ(s.records[0].line, 1u);
    }
    EXPECT_EQ(morphShapeAt(sample(1), 0).version, 3);
}

// A straight edge that pairs with a curve becomes a curve whose control
// point starts (or ends) halfway along the straight edge.
TEST(MorphShape, StraightEdgesPairWithCurvesThroughTheirMiddle) {
    struct Case {
        const char* name;
        ShapeRecord start, end;
        std::uint16_t ratio;
        ShapeRecord::Kind kind;
        int cx, cy, ax, ay; // or dx, dy in cx, cy for a straight result
    };
    // Pairing traced: line(1000, 0) is taken as curve(500, 0, 500, 0), so halfway to curve(500,
    // 400, 500, -400) gives (500, 200, 500, -200), and halfway from curve(0, 600, 1000, -600)
    // gives (250, 300, 750, -300).
    const std::vector<Case> cases = {
        {"straight to curve, at the start", line(1000, 0), curve(500, 400, 500, -400), 0,
         ShapeRecord::Kind::CurvedEdge, 500, 0, 500, 0},
        {"straight to curve, halfway", line(1000, 0), curve(500, 400, 500, -400), 32768,
         ShapeRecord::Kind::CurvedEdge, 500, 200, 500, -200},
        {"curve to straight, at the end", curve(0, 600, 1000, -600), line(1000, 0), 65535,
         ShapeRecord::Kind::CurvedEdge, 500, 0, 500, 0},
        {"curve to straight, halfway", curve(0, 600, 1000, -600), line(1000, 0), 32768,
         ShapeRecord::Kind::CurvedEdge, 250, 300, 750, -300},
        {"curve to curve", curve(0, 600, 1000, -600), curve(1000, -600, 0, 600), 32768,
         ShapeRecord::Kind::CurvedEdge, 500, 0, 500, 0},
        {"straight to straight stays straight", line(1000, 0), line(0, 1000), 32768,
         ShapeRecord::Kind::StraightEdge, 500, 500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorphShape m;
        // The morph carries one fill pair; the edge's start style points at fill 1 and at no line.
        m.fills.push_back({solid({}), solid({})});
        m.startEdges = {styles(std::pair{0, 0}, 1, 0), c.start};
        m.endEdges = {move(0, 0), c.end};
        QString error;
        const auto read = reparse(m, error);
        ASSERT_TRUE(read) << error.toStdString();
        const Shape s = morphShapeAt(*read, c.ratio);
        ASSERT_EQ(s.records.size(), 2u);
        const ShapeRecord& r = s.records[1];
        ASSERT_EQ(r.kind, c.kind);
        if (c.kind == ShapeRecord::Kind::StraightEdge) {
            EXPECT_EQ(r.dx, c.cx);
            EXPECT_EQ(r.dy, c.cy);
        } else {
            EXPECT_EQ(r.cx, c.cx);
            EXPECT_EQ(r.cy, c.cy);
            EXPECT_EQ(r.ax, c.ax);
            EXPECT_EQ(r.ay, c.ay);
        }
    }
}

// Positions are interpolated as points, not as deltas: rounding each delta
// on its own would leave outlines a twip open, and the fills would leak.
TEST(MorphShape, OutlinesStayClosedAtEveryRatio) {
    MorphShape m;
    m.fills.push_back({solid({}), solid({})});
    // Traced: the start goes from (1,1) through (8,4) and (14,18) back to (1,1); the end goes from
    // (-3,5) through (8,7) and (9,19) back to (-3,5). Both are closed, so every blend must be
    // closed too.
    m.startEdges = {styles(std::pair{1, 1}, 1, 0), line(7, 3), curve(5, 5, 1, 9), line(-13, -17)};
    m.endEdges = {move(-3, 5), curve(11, 1, 0, 1), line(1, 12), line(-12, -14)};
    // The ratios, such as a third (21845) and two thirds (43690), make the blended values
    // fractional, so rounding is exercised.
    for (std::uint16_t ratio : {1, 3, 21845, 32767, 43690, 65534}) {
        SCOPED_TRACE(ratio);
        const std::vector<Visit> points = visits(morphShapeAt(m, ratio).records);
        ASSERT_EQ(points.size(), 4u);
        EXPECT_EQ(points.front().x, points.back().x);
        EXPECT_EQ(points.front().y, points.back().y);
    }
}

// The end edges carry their own moves: a move in the end where the start
// has a style change moves that change; one where the start draws on lifts
// the pen there too, so both outlines of the end come out closed.
TEST(MorphShape, MovesInTheEndEdgesPairWithTheStart) {
    MorphShape m;
    m.fills.push_back({solid({}), solid({})});
    // Start: one outline of two triangles meeting at (0, 0), drawn on.
    m.startEdges = {styles(std::pair{0, 0}, 1, 0),
                    line(100, 0),
                    line(0, 100),
                    line(-100, -100),
                    line(-100, 0),
                    line(0, -100),
                    line(100, 100)};
    // End: the two triangles apart.
    m.endEdges = {move(0, 0),   line(100, 0),  line(0, 100),  line(-100, -100),
                  move(-50, 0), line(-100, 0), line(0, -100), line(100, 100)};
    QString error;
    const auto read = reparse(m, error);
    ASSERT_TRUE(read) << error.toStdString();
    // Halfway, the added move at the end's (-50, 0) pairs with the start's pen position (0, 0) and
    // lands at (-25, 0); the second triangle follows it, shifted by the same amount.
    const Shape s = morphShapeAt(*read, 32768);
    const std::vector<Visit> expected = {{true, 0, 0},        {false, 100, 0}, {false, 100, 100},
                                         {false, 0, 0},       {true, -25, 0},  {false, -125, 0},
                                         {false, -125, -100}, {false, -25, 0}};
    EXPECT_EQ(visits(s.records), expected);
    // The style change keeps its styles; the added move sets none.
    EXPECT_TRUE(s.records[0].hasFill1);
    ASSERT_EQ(s.records[4].kind, ShapeRecord::Kind::StyleChange);
    // The move added from the end edges sets no fill or line, so the styles chosen by the start
    // stay in force.
    EXPECT_FALSE(s.records[4].hasFill0 || s.records[4].hasFill1 || s.records[4].hasLine);
    // At the start the added move goes back onto the start's own path.
    EXPECT_EQ(visits(morphShapeAt(*read, 0).records)[4], (Visit{true, 0, 0}));
}

TEST(MorphShape, DamagedMorphsAreRefusedWithAReason) {
    const QByteArray good = w::defineMorphShape(sample(2));
    QString error;
    ASSERT_TRUE(parseMorphShape(good, 2, error)) << error.toStdString();

    // Every cut of a good morph is refused, never read past its end.
    for (qsizetype n = 0; n < good.size(); ++n) {
        error.clear();
        EXPECT_FALSE(parseMorphShape(QByteArrayView(good).first(n), 2, error)) << n;
        EXPECT_FALSE(error.isEmpty()) << n;
    }

    // The end edges' offset, just before the styles.
    const auto offsetPosition = [](const QByteArray& bytes, int version) {
        // Skips the id, the two rects (four for version 2) and version 2's flag byte, which leaves
        // the reader at the 32-bit end-edge offset.
        SwfRecordReader in(bytes);
        in.u16();
        for (int i = 0; i < (version == 2 ? 4 : 2); ++i)
            in.rect();
        if (version == 2)
            in.u8();
        return in.position();
    };
    const qsizetype offsetAt = offsetPosition(good, 2);
    // Writes the offset little-endian over the four offset bytes of a copy.
    const auto withOffset = [&](std::uint32_t offset) {
        QByteArray bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offsetAt + i] = char(offset >> (8 * i));
        return bytes;
    };

    MorphShape fewerEnds = sample(2);
    fewerEnds.endEdges.pop_back();
    MorphShape curveMore = sample(1);
    curveMore.endEdges.push_back(curve(1, 1, 1, 1));
    // The first fill's type byte follows the offset and the fill count.
    QByteArray badFillType = w::defineMorphShape(sample(1));
    // Offset position plus 4 offset bytes plus 1 fill-count byte is the first fill's type byte.
    badFillType[offsetPosition(badFillType, 1) + 5] = char(0x33);

    struct Case {
        const char* name;
        QByteArray bytes;
        int version;
        const char* reason;
    };
    // Each damage must be refused with a message that contains the given fragment.
    const std::vector<Case> cases = {
        {"an end edge missing", w::defineMorphShape(fewerEnds), 2, "start edges but"},
        {"an end edge too many", w::defineMorphShape(curveMore), 1, "start edges but"},
        {"end edges past the end", withOffset(std::uint32_t(good.size())), 2, "past its end"},
        {"an offset of -1", withOffset(0xffffffffu), 2, "past its end"},
        {"an unknown fill type", badFillType, 1, "styles"},
        {"a fill count past the data", QByteArray(good).insert(offsetAt + 4, "\xff\xff\xff", 3), 2,
         "styles"},
        {"an unknown version", good, 3, "version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(parseMorphShape(c.bytes, c.version, error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }

    // An offset that skips a gap is followed; zero means right after the
    // start edges.
    QByteArray gap = good;
    // The offset counts from the byte after itself, so two bytes inserted at offsetAt + 4 + offset
    // sit just before the end edges, and raising the offset by 2 skips them.
    SwfRecordReader offsetReader(QByteArrayView(good).sliced(offsetAt));
    const std::uint32_t offset = offsetReader.u32();
    gap.insert(offsetAt + 4 + offset, "\x7f\x7f", 2);
    for (int i = 0; i < 4; ++i)
        gap[offsetAt + i] = char((offset + 2) >> (8 * i));
    error.clear();
    EXPECT_TRUE(parseMorphShape(gap, 2, error)) << error.toStdString();
    EXPECT_TRUE(parseMorphShape(withOffset(0), 2, error)) << error.toStdString();

    // Limits hold for both edge lists.
    ShapeLimits tight;
    // Each edge list of sample(2) has five records, one more than this limit.
    tight.maxRecords = 4;
    error.clear();
    EXPECT_FALSE(parseMorphShape(good, 2, error, tight));
    EXPECT_TRUE(error.contains(QLatin1String("too many"))) << error.toStdString();
}

// Every morph of the corpus reads, and its two ends are its two shapes.
TEST(MorphShape, CorpusMorphsRead) {
    const QString root = QStringLiteral(KAVIMO_SWF_CORPUS);
    // The check names one known morph file of the corpus before the walk over it begins.
    KAVIMO_REQUIRE_SWF_CORPUS(root + QStringLiteral("/swfdec/morph-end-4.swf"));
    int morphs = 0;
    QDirIterator it(root, {QStringLiteral("*.swf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto movie = readSwfMovie(file.readAll());
        // Files that do not read as movies are skipped; only the morphs inside movies that do read
        // are checked.
        if (!movie)
            continue;
        for (const auto& [id, character] : movie->characters) {
            const auto* raw = std::get_if<RawDefinition>(character.get());
            if (!raw || (raw->code != TagDefineMorphShape && raw->code != TagDefineMorphShape2))
                continue;
            SCOPED_TRACE(path.toStdString());
            QString error;
            const auto m =
                parseMorphShape(raw->content, raw->code == TagDefineMorphShape ? 1 : 2, error);
            ASSERT_TRUE(m) << error.toStdString();
            ++morphs;
            EXPECT_EQ(m->id, id);
            EXPECT_EQ(morphShapeAt(*m, 0).bounds, m->startBounds);
            EXPECT_EQ(morphShapeAt(*m, 65535).bounds, m->endBounds);
            // Each end is its own outline, point for point.
            EXPECT_EQ(visits(morphShapeAt(*m, 65535).records), visits(m->endEdges));
        }
    }
    // The walk must find at least one morph, so an empty corpus cannot pass.
    EXPECT_GT(morphs, 0);
}
