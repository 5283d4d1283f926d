/*
 * Checks parseShape, which turns the bytes of a DefineShape tag of versions 1 to 4 into a Shape
 * with bounds, style tables and shape records. Most checks build a Shape with squares(), write it
 * with the test writer's defineShape() and compare what parseShape reads back field by field. One
 * test assembles the bits by hand to pin the exact layout. Others cut the tag short, lower
 * ShapeLimits or use an unknown fill type, and expect no result and a non-empty error. The version
 * passed to parseShape must match the tag, since it decides which fields are read.
 */
#include "swf/SwfShape.h"

#include "SwfWriter.h"

#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

FillStyle solid(Rgba c) {
    FillStyle f;
    f.color = c;
    return f;
}

// An empty optional leaves its has-flag false and its value 0. A style change can therefore set a
// style to index 0, or leave it alone with nullopt.
ShapeRecord styleChange(std::optional<std::pair<int, int>> move, std::optional<std::uint32_t> fill0,
                        std::optional<std::uint32_t> fill1, std::optional<std::uint32_t> line) {
    ShapeRecord r;
    if (move) {
        r.hasMoveTo = true;
        r.moveX = move->first;
        r.moveY = move->second;
    }
    r.hasFill0 = fill0.has_value();
    r.fill0 = fill0.value_or(0);
    r.hasFill1 = fill1.has_value();
    r.fill1 = fill1.value_or(0);
    r.hasLine = line.has_value();
    r.line = line.value_or(0);
    return r;
}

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

// A 100-pixel square filled with red on the left of its edges, a second square
// after new styles filled with a gradient, and one curve.
Shape squares(int version) {
    Shape s;
    s.id = 7;
    s.version = version;
    s.bounds = {-2000, 2000, -2000, 2000};
    // Only version 4 writes edge bounds and the winding and scaling flags; other versions keep the
    // defaults on both sides.
    if (version == 4) {
        s.edgeBounds = {-1990, 1990, -1990, 1990};
        s.usesFillWindingRule = true;
        s.usesScalingStrokes = true;
    }
    StyleTable first;
    // Red gets alpha 128 only from version 3. Earlier versions store colours without alpha, which
    // read back as 255.
    first.fills = {solid({255, 0, 0, std::uint8_t(version >= 3 ? 128 : 255)}),
                   solid({0, 0, 255, 255})};
    LineStyle thin;
    thin.width = 20;
    thin.color = {0, 0, 0, 255};
    first.lines = {thin};
    s.styleTables.push_back(first);
    s.records = {styleChange(std::pair{-2000, -2000}, std::nullopt, 1u, 1u),
                 line(4000, 0),
                 line(0, 4000),
                 line(-4000, 0),
                 line(0, -4000),
                 styleChange(std::nullopt, 2u, 0u, std::nullopt),
                 line(7, -3),
                 curve(100, 50, -100, 50)};
    // Version 1 gets one table only. The new-styles record and the second table start at version
    // 2.
    if (version >= 2) {
        StyleTable second;
        FillStyle gradient;
        // Focal gradients and a focal point exist only in version 4; other versions write a radial
        // gradient with the default focal point.
        gradient.type = version == 4 ? FillStyle::FocalGradient : FillStyle::RadialGradient;
        gradient.matrix = {0.0625, 0.0625, 0, 0, 10, -10};
        gradient.gradient.spread = SpreadMode::Reflect;
        gradient.gradient.interpolation = InterpolationMode::Linear;
        gradient.gradient.records = {
            {0, {1, 2, 3, 255}}, {128, {4, 5, 6, 255}}, {255, {7, 8, 9, 255}}};
        if (version == 4)
            gradient.gradient.focalPoint = -0.5;
        FillStyle bitmap;
        bitmap.type = FillStyle::ClippedBitmapHard;
        bitmap.bitmapId = 3;
        bitmap.matrix = {20, 20, 0, 0, 0, 0};
        // More than 255 styles: the counts take the extended form.
        second.fills.assign(300, solid({9, 9, 9, 255}));
        second.fills[0] = gradient;
        // The gradient sits at index 1 and the bitmap at index 300, the last valid one, both used
        // by the style change below.
        second.fills[299] = bitmap;
        LineStyle wide;
        wide.width = 400;
        wide.color = {1, 1, 1, 255};
        // Only version 4 gives the wide line caps, a join, a miter limit, flags and a gradient
        // fill; other versions keep a plain colour.
        if (version == 4) {
            wide.startCap = CapStyle::None;
            wide.endCap = CapStyle::Square;
            wide.join = JoinStyle::Miter;
            wide.miterLimit = 2.5;
            wide.noHScale = true;
            wide.pixelHinting = true;
            wide.noClose = true;
            wide.fill = gradient;
        }
        second.lines = {wide, thin};
        s.styleTables.push_back(second);
        // This change moves to (0, 0) and switches to styleTables[1], which newStylesIndex names.
        ShapeRecord fresh = styleChange(std::pair{0, 0}, std::nullopt, std::nullopt, std::nullopt);
        fresh.hasNewStyles = true;
        fresh.newStylesIndex = 1;
        s.records.push_back(fresh);
        // Indices wider than the first table's bit fields.
        s.records.push_back(styleChange(std::nullopt, 300u, 1u, 2u));
        s.records.push_back(line(0, 100));
    }
    return s;
}

// Compares every FillStyle field and each gradient stop. The ASSERT on the stop count ends only
// this helper, before the loop could index past the shorter list.
void expectSameFill(const FillStyle& a, const FillStyle& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.matrix, b.matrix);
    EXPECT_EQ(a.bitmapId, b.bitmapId);
    EXPECT_EQ(a.gradient.spread, b.gradient.spread);
    EXPECT_EQ(a.gradient.interpolation, b.gradient.interpolation);
    EXPECT_DOUBLE_EQ(a.gradient.focalPoint, b.gradient.focalPoint);
    ASSERT_EQ(a.gradient.records.size(), b.gradient.records.size());
    for (std::size_t i = 0; i < a.gradient.records.size(); ++i) {
        EXPECT_EQ(a.gradient.records[i].ratio, b.gradient.records[i].ratio);
        EXPECT_EQ(a.gradient.records[i].color, b.gradient.records[i].color);
    }
}

} // namespace

// Each version is written with defineShape and read back by parseShape with that same version.
TEST(SwfShape, EveryVersionReadsBackWhatWasWritten) {
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        const Shape want = squares(version);
        QString error;
        const std::optional<Shape> got = parseShape(w::defineShape(want), version, error);
        ASSERT_TRUE(got) << error.toStdString();
        EXPECT_EQ(got->id, 7);
        EXPECT_EQ(got->bounds, want.bounds);
        EXPECT_EQ(got->edgeBounds, want.edgeBounds);
        EXPECT_EQ(got->usesFillWindingRule, want.usesFillWindingRule);
        EXPECT_EQ(got->usesScalingStrokes, want.usesScalingStrokes);
        EXPECT_EQ(got->usesNonScalingStrokes, want.usesNonScalingStrokes);
        ASSERT_EQ(got->styleTables.size(), want.styleTables.size());
        for (std::size_t t = 0; t < want.styleTables.size(); ++t) {
            const StyleTable& a = got->styleTables[t];
            const StyleTable& b = want.styleTables[t];
            ASSERT_EQ(a.fills.size(), b.fills.size());
            for (std::size_t i = 0; i < a.fills.size(); ++i)
                expectSameFill(a.fills[i], b.fills[i]);
            ASSERT_EQ(a.lines.size(), b.lines.size());
            for (std::size_t i = 0; i < a.lines.size(); ++i) {
                EXPECT_EQ(a.lines[i].width, b.lines[i].width);
                EXPECT_EQ(a.lines[i].startCap, b.lines[i].startCap);
                EXPECT_EQ(a.lines[i].endCap, b.lines[i].endCap);
                EXPECT_EQ(a.lines[i].join, b.lines[i].join);
                EXPECT_DOUBLE_EQ(a.lines[i].miterLimit, b.lines[i].miterLimit);
                EXPECT_EQ(a.lines[i].noHScale, b.lines[i].noHScale);
                EXPECT_EQ(a.lines[i].pixelHinting, b.lines[i].pixelHinting);
                EXPECT_EQ(a.lines[i].noClose, b.lines[i].noClose);
                EXPECT_EQ(a.lines[i].fill.has_value(), b.lines[i].fill.has_value());
                // Fills are compared when both lines have one; otherwise the plain colours are
                // compared.
                if (a.lines[i].fill && b.lines[i].fill)
                    expectSameFill(*a.lines[i].fill, *b.lines[i].fill);
                else
                    EXPECT_EQ(a.lines[i].color, b.lines[i].color);
            }
        }
        // The end marker is not stored as a record, so the counts match those built in squares().
        ASSERT_EQ(got->records.size(), want.records.size());
        for (std::size_t i = 0; i < want.records.size(); ++i) {
            SCOPED_TRACE(i);
            const ShapeRecord& a = got->records[i];
            const ShapeRecord& b = want.records[i];
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_EQ(std::tie(a.hasMoveTo, a.moveX, a.moveY),
                      std::tie(b.hasMoveTo, b.moveX, b.moveY));
            EXPECT_EQ(std::tie(a.hasFill0, a.fill0, a.hasFill1, a.fill1, a.hasLine, a.line),
                      std::tie(b.hasFill0, b.fill0, b.hasFill1, b.fill1, b.hasLine, b.line));
            EXPECT_EQ(std::tie(a.hasNewStyles, a.newStylesIndex),
                      std::tie(b.hasNewStyles, b.newStylesIndex));
            EXPECT_EQ(std::tie(a.dx, a.dy, a.cx, a.cy, a.ax, a.ay),
                      std::tie(b.dx, b.dy, b.cx, b.cy, b.ax, b.ay));
        }
    }
}

// 300a00a0 holds a 5-bit size of 6 followed by 0, 20, 0, 20. 00ff0000 is fill type 0 with red, and
// 10 gives 1 fill bit and 0 line bits.
TEST(SwfShape, KnownBytesOfASquare) {
    // DefineShape by hand: id 1, bounds 0..20 twips in 6-bit fields, one
    // solid red fill, no line styles, 1 fill index bit and 0 line bits.
    const QByteArray content = QByteArray::fromHex("0100"
                                                   "300a00a0"
                                                   "01"
                                                   "00ff0000"
                                                   "00"
                                                   "10");
    w::BitWriter bits;
    bits.bytes(content);
    bits.ub(6, 0b000101); // style change: fill1 + moveTo
    bits.ub(5, 0);        // moveTo with 0-bit fields: (0, 0)
    bits.ub(1, 1);        // fill1 = 1
    bits.ub(2, 0b11);
    // The stored count is 2 less than the field width: 4 here means 6-bit deltas, and 0 at the
    // curve means 2-bit fields.
    bits.ub(4, 4); // 6-bit deltas
    // 0 means not a general line, so only one delta follows.
    bits.ub(1, 0);
    bits.ub(1, 0);    // horizontal
    bits.sb(6, 20);   // dx = 20
    bits.ub(2, 0b10); // curve
    bits.ub(4, 0);    // 2-bit deltas
    bits.sb(2, -2);
    bits.sb(2, 1);
    bits.sb(2, -1);
    bits.sb(2, 0);
    bits.ub(6, 0); // end
    QString error;
    const std::optional<Shape> shape = parseShape(bits.data(), 1, error);
    ASSERT_TRUE(shape) << error.toStdString();
    EXPECT_EQ(shape->bounds, (Rect{0, 20, 0, 20}));
    ASSERT_EQ(shape->styleTables[0].fills.size(), 1u);
    EXPECT_EQ(shape->styleTables[0].fills[0].color, (Rgba{255, 0, 0, 255}));
    // The three records are the style change, the line and the curve; the end marker is not
    // returned.
    ASSERT_EQ(shape->records.size(), 3u);
    EXPECT_TRUE(shape->records[0].hasMoveTo);
    EXPECT_EQ(shape->records[0].fill1, 1u);
    EXPECT_FALSE(shape->records[0].hasFill0);
    EXPECT_EQ(shape->records[1].dx, 20);
    EXPECT_EQ(shape->records[1].dy, 0);
    EXPECT_EQ(std::tie(shape->records[2].cx, shape->records[2].cy, shape->records[2].ax,
                       shape->records[2].ay),
              std::make_tuple(-2, 1, -1, 0));
}

// squares(4) has 11 records and 300 fills in its second table, so maxRecords 5 and maxStyles 100
// each hit a limit. The last case is id 1, a one-byte rect of 0-bit fields, then a count of 0xff
// with 0xffff after it: 65535 fills and no bytes left.
TEST(SwfShape, DamageAndLimitsAreRefused) {
    const QByteArray whole = w::defineShape(squares(4));
    QString error;
    // Every cut short of the whole tag is an error, never a read past the end.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        error.clear();
        EXPECT_FALSE(parseShape(whole.first(cut), 4, error)) << cut;
        EXPECT_FALSE(error.isEmpty());
    }
    ShapeLimits few;
    few.maxRecords = 5;
    EXPECT_FALSE(parseShape(whole, 4, error, few));
    EXPECT_EQ(error, QStringLiteral("a shape has too many edges"));
    ShapeLimits narrow;
    narrow.maxStyles = 100;
    EXPECT_FALSE(parseShape(whole, 4, error, narrow)); // the second table has 300 fills

    // A fill type the format does not have makes the rest unreadable.
    Shape odd = squares(1);
    odd.styleTables[0].fills[1].type = FillStyle::Type(0x11);
    EXPECT_FALSE(parseShape(w::defineShape(odd), 1, error));
    // A count far beyond the bytes left is refused before anything is allocated.
    EXPECT_FALSE(parseShape(QByteArray::fromHex("0100"
                                                "00"
                                                "ffffff"),
                            3, error));
}

// With 0 fill and 0 line bits, the change carries no index fields. Had the parser read style
// arrays after the flag, it would have taken the edge bits that follow as counts.
TEST(SwfShape, NewStylesFlagMeansNothingInTheFirstVersion) {
    // In DefineShape the new-styles flag bit is read but ignores what follows.
    w::BitWriter bits;
    bits.u16(1);
    bits.rect({0, 0, 0, 0});
    bits.u8(0); // fills
    bits.u8(0); // lines
    bits.ub(4, 0);
    bits.ub(4, 0);
    bits.ub(6, 0b010000); // style change with only the new-styles flag
    bits.ub(2, 0b11);     // then a straight edge
    bits.ub(4, 0);
    // A general line: dx and dy both follow, each 0 + 2 = 2 bits wide.
    bits.ub(1, 1);
    bits.sb(2, 1);
    bits.sb(2, -1);
    bits.ub(6, 0);
    QString error;
    const std::optional<Shape> shape = parseShape(bits.data(), 1, error);
    ASSERT_TRUE(shape) << error.toStdString();
    // dy comes out as -1 only if no bits were spent on new styles.
    ASSERT_EQ(shape->records.size(), 2u);
    EXPECT_FALSE(shape->records[0].hasNewStyles);
    EXPECT_EQ(shape->styleTables.size(), 1u);
    EXPECT_EQ(shape->records[1].dy, -1);
}
