#include "swf/MorphShape.h"

#include "swf/SwfRecordReader.h"

#include <algorithm>
#include <cmath>

namespace kavimo::swf {

namespace {

bool isEdge(const ShapeRecord& r) {
    return r.kind != ShapeRecord::Kind::StyleChange;
}

// The gradient header byte is laid out as in ordinary shapes (spread,
// interpolation, count); each record holds its start and end values.
bool readMorphGradient(SwfRecordReader& in, bool focal, Gradient& start, Gradient& end) {
    in.align();
    start.spread = end.spread = SpreadMode(in.ub(2));
    start.interpolation = end.interpolation = InterpolationMode(in.ub(2));
    const int count = int(in.ub(4));
    start.records.resize(count);
    end.records.resize(count);
    for (int i = 0; i < count; ++i) {
        start.records[i].ratio = in.u8();
        start.records[i].color = in.rgba();
        end.records[i].ratio = in.u8();
        end.records[i].color = in.rgba();
    }
    if (focal) {
        start.focalPoint = in.fixed8();
        end.focalPoint = in.fixed8();
    }
    return in.ok();
}

bool readMorphFillStyle(SwfRecordReader& in, MorphFillStyle& f) {
    const std::uint8_t type = in.u8();
    switch (type) {
    case FillStyle::Solid:
        f.start.type = f.end.type = FillStyle::Solid;
        f.start.color = in.rgba();
        f.end.color = in.rgba();
        break;
    case FillStyle::LinearGradient:
    case FillStyle::RadialGradient:
    case FillStyle::FocalGradient:
        f.start.type = f.end.type = FillStyle::Type(type);
        f.start.matrix = in.matrix();
        f.end.matrix = in.matrix();
        readMorphGradient(in, type == FillStyle::FocalGradient, f.start.gradient, f.end.gradient);
        break;
    case FillStyle::RepeatingBitmap:
    case FillStyle::ClippedBitmap:
    case FillStyle::RepeatingBitmapHard:
    case FillStyle::ClippedBitmapHard:
        f.start.type = f.end.type = FillStyle::Type(type);
        f.start.bitmapId = f.end.bitmapId = in.u16();
        f.start.matrix = in.matrix();
        f.end.matrix = in.matrix();
        break;
    default:
        in.fail(); // the record's length depends on its type
        return false;
    }
    return in.ok();
}

// Morph style counts always allow the extended form.
bool readStyleCount(SwfRecordReader& in, const ShapeLimits& limits, std::uint32_t& count) {
    count = in.u8();
    if (count == 0xff)
        count = in.u16();
    // Each style takes at least a byte, so a count past the data is damage.
    if (count > limits.maxStyles || count > std::uint32_t(in.remaining())) {
        in.fail();
        return false;
    }
    return in.ok();
}

bool readMorphFillStyles(SwfRecordReader& in, std::vector<MorphFillStyle>& out,
                         const ShapeLimits& limits) {
    std::uint32_t count = 0;
    if (!readStyleCount(in, limits, count))
        return false;
    out.resize(count);
    for (MorphFillStyle& f : out)
        if (!readMorphFillStyle(in, f))
            return false;
    return in.ok();
}

bool readMorphLineStyles(SwfRecordReader& in, int version, std::vector<MorphLineStyle>& out,
                         const ShapeLimits& limits) {
    std::uint32_t count = 0;
    if (!readStyleCount(in, limits, count))
        return false;
    out.resize(count);
    for (MorphLineStyle& l : out) {
        l.start.width = in.u16();
        l.end.width = in.u16();
        if (version >= 2) {
            LineStyle& s = l.start;
            s.startCap = CapStyle(in.ub(2));
            s.join = JoinStyle(in.ub(2));
            const bool hasFill = in.flag();
            s.noHScale = in.flag();
            s.noVScale = in.flag();
            s.pixelHinting = in.flag();
            in.ub(5); // reserved
            s.noClose = in.flag();
            s.endCap = CapStyle(in.ub(2));
            if (s.join == JoinStyle::Miter)
                s.miterLimit = in.u16() / 256.0; // unsigned 8.8
            // Everything but width, colour and fill is the same at both ends.
            const std::uint16_t endWidth = l.end.width;
            l.end = s;
            l.end.width = endWidth;
            if (hasFill) {
                MorphFillStyle fill;
                if (!readMorphFillStyle(in, fill))
                    return false;
                l.start.fill = std::move(fill.start);
                l.end.fill = std::move(fill.end);
                continue;
            }
        }
        l.start.color = in.rgba();
        l.end.color = in.rgba();
    }
    return in.ok();
}

// Reads one SHAPE (index widths and records). Morph edges never hold new
// styles: read as version 1, a stray new-styles flag means nothing.
bool readEdges(SwfRecordReader& in, std::vector<ShapeRecord>& out, const ShapeLimits& limits,
               QString& error) {
    Shape edges;
    edges.version = 1;
    if (!readShapeRecords(in, edges, limits, error))
        return false;
    out = std::move(edges.records);
    return true;
}

// Interpolation. t runs from 0 (start) to 1 (end).

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// Rounded to twips, and kept where every difference of two positions still
// fits an edge's 32-bit delta (hostile edges can run the pen far out).
std::int32_t twips(double v) {
    constexpr double limit = 1 << 30;
    return std::int32_t(std::lround(std::clamp(v, -limit, limit)));
}

std::uint8_t lerpByte(std::uint8_t a, std::uint8_t b, double t) {
    return std::uint8_t(std::clamp(std::lround(lerp(a, b, t)), 0L, 255L));
}

// Colours blend in single precision and are cut off, not rounded: two
// thirds of the way from 255 to 0 is 84 (85 less a little), as the movies' own
// pictures show.
std::uint8_t lerpChannel(std::uint8_t a, std::uint8_t b, double t) {
    const float v = float(a) + float(int(b) - int(a)) * float(t);
    return std::uint8_t(std::clamp(int(v), 0, 255));
}

Rgba lerpColor(Rgba a, Rgba b, double t) {
    return {lerpChannel(a.r, b.r, t), lerpChannel(a.g, b.g, t), lerpChannel(a.b, b.b, t),
            lerpChannel(a.a, b.a, t)};
}

Rect lerpRect(const Rect& a, const Rect& b, double t) {
    return {twips(lerp(a.xMin, b.xMin, t)), twips(lerp(a.xMax, b.xMax, t)),
            twips(lerp(a.yMin, b.yMin, t)), twips(lerp(a.yMax, b.yMax, t))};
}

Matrix lerpMatrix(const Matrix& a, const Matrix& b, double t) {
    Matrix m;
    m.scaleX = lerp(a.scaleX, b.scaleX, t);
    m.scaleY = lerp(a.scaleY, b.scaleY, t);
    m.rotateSkew0 = lerp(a.rotateSkew0, b.rotateSkew0, t);
    m.rotateSkew1 = lerp(a.rotateSkew1, b.rotateSkew1, t);
    m.translateX = twips(lerp(a.translateX, b.translateX, t));
    m.translateY = twips(lerp(a.translateY, b.translateY, t));
    return m;
}

FillStyle lerpFill(const FillStyle& a, const FillStyle& b, double t) {
    FillStyle f = a;
    f.color = lerpColor(a.color, b.color, t);
    f.matrix = lerpMatrix(a.matrix, b.matrix, t);
    f.gradient.focalPoint = lerp(a.gradient.focalPoint, b.gradient.focalPoint, t);
    const std::size_t n = std::min(a.gradient.records.size(), b.gradient.records.size());
    f.gradient.records.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const GradientRecord& ra = a.gradient.records[i];
        const GradientRecord& rb = b.gradient.records[i];
        f.gradient.records[i] = {lerpByte(ra.ratio, rb.ratio, t), lerpColor(ra.color, rb.color, t)};
    }
    return f;
}

LineStyle lerpLine(const LineStyle& a, const LineStyle& b, double t) {
    LineStyle l = a;
    l.width = std::uint16_t(std::clamp(std::lround(lerp(a.width, b.width, t)), 0L, 65535L));
    l.color = lerpColor(a.color, b.color, t);
    if (a.fill && b.fill)
        l.fill = lerpFill(*a.fill, *b.fill, t);
    return l;
}

struct Pen {
    double x = 0, y = 0;
};

// An edge in absolute positions; a straight edge as a curve whose control
// point lies halfway, so that it can pair with a curve.
struct AbsoluteEdge {
    Pen control, to;
};

AbsoluteEdge absolute(const ShapeRecord& r, Pen from) {
    if (r.kind == ShapeRecord::Kind::StraightEdge) {
        const Pen to{from.x + r.dx, from.y + r.dy};
        return {{(from.x + to.x) / 2, (from.y + to.y) / 2}, to};
    }
    const Pen control{from.x + r.cx, from.y + r.cy};
    return {control, {control.x + r.ax, control.y + r.ay}};
}

// Turns the paired edge lists into one. Positions are interpolated as
// absolute points and rounded before the deltas are taken, so every point
// that the start and the end reach twice (a closed outline, two fills
// meeting) is reached twice in the result as well: the fills still close.
void interpolateEdges(const MorphShape& morph, double t, std::vector<ShapeRecord>& out) {
    const std::vector<ShapeRecord>& starts = morph.startEdges;
    const std::vector<ShapeRecord>& ends = morph.endEdges;
    out.reserve(starts.size());
    Pen startPen, endPen;
    std::int32_t x = 0, y = 0; // the result's pen
    std::size_t e = 0;
    auto moveTo = [&](ShapeRecord& r) {
        r.hasMoveTo = true;
        r.moveX = x = twips(lerp(startPen.x, endPen.x, t));
        r.moveY = y = twips(lerp(startPen.y, endPen.y, t));
    };
    // The end's style changes at this point; only their moves matter.
    auto endMoves = [&] {
        bool moved = false;
        for (; e < ends.size() && !isEdge(ends[e]); ++e) {
            if (ends[e].hasMoveTo) {
                endPen = {double(ends[e].moveX), double(ends[e].moveY)};
                moved = true;
            }
        }
        return moved;
    };
    for (const ShapeRecord& s : starts) {
        if (!isEdge(s)) {
            ShapeRecord r = s;
            r.hasNewStyles = false;
            r.newStylesIndex = 0;
            r.hasMoveTo = false;
            if (s.hasMoveTo)
                startPen = {double(s.moveX), double(s.moveY)};
            if (endMoves() || s.hasMoveTo)
                moveTo(r);
            out.push_back(r);
            continue;
        }
        if (endMoves()) {
            // The end lifts its pen where the start does not.
            ShapeRecord r;
            moveTo(r);
            out.push_back(r);
        }
        // A start edge with no partner (only in a morph built by hand)
        // keeps its own shape.
        const ShapeRecord& pair = e < ends.size() ? ends[e++] : s;
        const AbsoluteEdge a = absolute(s, startPen);
        const AbsoluteEdge b = absolute(pair, endPen);
        startPen = a.to;
        endPen = b.to;
        const std::int32_t toX = twips(lerp(a.to.x, b.to.x, t));
        const std::int32_t toY = twips(lerp(a.to.y, b.to.y, t));
        ShapeRecord r;
        if (s.kind == ShapeRecord::Kind::StraightEdge &&
            pair.kind == ShapeRecord::Kind::StraightEdge) {
            r.kind = ShapeRecord::Kind::StraightEdge;
            r.dx = toX - x;
            r.dy = toY - y;
        } else {
            const std::int32_t cX = twips(lerp(a.control.x, b.control.x, t));
            const std::int32_t cY = twips(lerp(a.control.y, b.control.y, t));
            r.kind = ShapeRecord::Kind::CurvedEdge;
            r.cx = cX - x;
            r.cy = cY - y;
            r.ax = toX - cX;
            r.ay = toY - cY;
        }
        x = toX;
        y = toY;
        out.push_back(r);
    }
}

} // namespace

std::optional<MorphShape> parseMorphShape(QByteArrayView content, int version, QString& error,
                                          const ShapeLimits& limits) {
    if (version != 1 && version != 2) {
        error = QStringLiteral("a morph shape of unknown version %1").arg(version);
        return std::nullopt;
    }
    SwfRecordReader in(content);
    MorphShape morph;
    morph.version = version;
    morph.id = in.u16();
    morph.startBounds = in.rect();
    morph.endBounds = in.rect();
    if (version >= 2) {
        morph.startEdgeBounds = in.rect();
        morph.endEdgeBounds = in.rect();
        in.ub(6); // reserved
        morph.usesNonScalingStrokes = in.flag();
        morph.usesScalingStrokes = in.flag();
    }
    // Where the end edges start, counted from just after this field.
    const std::uint32_t offset = in.u32();
    const qsizetype afterOffset = in.position();
    if (!in.ok()) {
        error = QStringLiteral("a morph shape ends in its header");
        return std::nullopt;
    }
    if (!readMorphFillStyles(in, morph.fills, limits) ||
        !readMorphLineStyles(in, version, morph.lines, limits)) {
        error = QStringLiteral("a morph shape's styles are damaged");
        return std::nullopt;
    }
    if (!readEdges(in, morph.startEdges, limits, error))
        return std::nullopt;
    in.align();
    // An offset of zero is taken to mean "right after the start edges".
    const qsizetype endAt = offset == 0 ? in.position() : afterOffset + qsizetype(offset);
    if (endAt > content.size()) {
        error = QStringLiteral("a morph shape's end edges lie past its end");
        return std::nullopt;
    }
    SwfRecordReader endIn(content.sliced(endAt));
    if (!readEdges(endIn, morph.endEdges, limits, error))
        return std::nullopt;
    const auto startCount = std::count_if(morph.startEdges.begin(), morph.startEdges.end(), isEdge);
    const auto endCount = std::count_if(morph.endEdges.begin(), morph.endEdges.end(), isEdge);
    if (startCount != endCount) {
        error = QStringLiteral("a morph shape has %1 start edges but %2 end edges")
                    .arg(startCount)
                    .arg(endCount);
        return std::nullopt;
    }
    return morph;
}

Shape morphShapeAt(const MorphShape& morph, std::uint16_t ratio) {
    const double t = ratio / 65535.0;
    Shape shape;
    shape.id = morph.id;
    shape.version = morph.version >= 2 ? 4 : 3;
    shape.bounds = lerpRect(morph.startBounds, morph.endBounds, t);
    if (morph.version >= 2) {
        shape.edgeBounds = lerpRect(morph.startEdgeBounds, morph.endEdgeBounds, t);
        shape.usesNonScalingStrokes = morph.usesNonScalingStrokes;
        shape.usesScalingStrokes = morph.usesScalingStrokes;
    }
    StyleTable table;
    table.fills.reserve(morph.fills.size());
    for (const MorphFillStyle& f : morph.fills)
        table.fills.push_back(lerpFill(f.start, f.end, t));
    table.lines.reserve(morph.lines.size());
    for (const MorphLineStyle& l : morph.lines)
        table.lines.push_back(lerpLine(l.start, l.end, t));
    shape.styleTables.push_back(std::move(table));
    interpolateEdges(morph, t, shape.records);
    return shape;
}

} // namespace kavimo::swf
