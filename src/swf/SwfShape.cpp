/*
 * Turns a DefineShape tag's bytes into a Shape. parseShape reads the id, the bounds and (version
 * 4) the edge bounds and flags, then the first fill and line style arrays, and hands the same
 * reader to readShapeRecords for the edge and style-change records. All reads go through one
 * SwfRecordReader whose sticky failure lets a loop read a whole record and check ok() once. The
 * version decides RGB or RGBA colours, whether a style count may be extended, and which line style
 * layout is read. ShapeLimits caps every vector the data can grow.
 */
#include "swf/SwfShape.h"

#include "swf/SwfRecordReader.h"

namespace kavimo::swf {

namespace {

// Shapes 3 and 4 store colours with alpha.
Rgba shapeColor(SwfRecordReader& in, int version) {
    return version >= 3 ? in.rgba() : in.rgb();
}

// Spread, interpolation and count share one aligned byte, so a gradient holds at most 15 records.
bool readGradient(SwfRecordReader& in, int version, bool focal, Gradient& g) {
    in.align();
    g.spread = SpreadMode(in.ub(2));
    g.interpolation = InterpolationMode(in.ub(2));
    const int count = int(in.ub(4));
    // The records are sized before reading; on a short read the rest are left zero and the
    // reader's failure reports it.
    g.records.resize(count);
    for (GradientRecord& r : g.records) {
        r.ratio = in.u8();
        r.color = shapeColor(in, version);
    }
    if (focal)
        g.focalPoint = in.fixed8();
    return in.ok();
}

// The type byte decides the layout: bitmap fills store the id before the matrix, gradients the
// matrix before the gradient.
bool readFillStyle(SwfRecordReader& in, int version, FillStyle& f) {
    const std::uint8_t type = in.u8();
    switch (type) {
    case FillStyle::Solid:
        f.type = FillStyle::Solid;
        f.color = shapeColor(in, version);
        break;
    case FillStyle::LinearGradient:
    case FillStyle::RadialGradient:
    case FillStyle::FocalGradient:
        // Only listed type values reach here, so the cast keeps a named enum value.
        f.type = FillStyle::Type(type);
        f.matrix = in.matrix();
        readGradient(in, version, type == FillStyle::FocalGradient, f.gradient);
        break;
    case FillStyle::RepeatingBitmap:
    case FillStyle::ClippedBitmap:
    case FillStyle::RepeatingBitmapHard:
    case FillStyle::ClippedBitmapHard:
        f.type = FillStyle::Type(type);
        f.bitmapId = in.u16();
        f.matrix = in.matrix();
        break;
    default:
        in.fail(); // the record's length depends on its type: nothing after it can be read
        return false;
    }
    return in.ok();
}

// A style count: one byte, or 0xff followed by 16 bits where the tag allows.
std::uint32_t styleCount(SwfRecordReader& in, int version) {
    // For example, 0xff in a version 2 tag followed by bytes 0x2c 0x01 gives 300; in version 1 the
    // same 0xff is a count of 255.
    std::uint32_t n = in.u8();
    if (n == 0xff && version >= 2)
        n = in.u16();
    return n;
}

} // namespace

// Reads the 4-bit fill and line index widths, then records until a non-edge record whose five
// flags are all clear. Each pass checks ok() and the record limit first, so damaged or endless
// data stops.
bool readShapeRecords(SwfRecordReader& in, Shape& shape, const ShapeLimits& limits,
                      QString& error) {
    in.align();
    int fillBits = int(in.ub(4));
    int lineBits = int(in.ub(4));
    for (;;) {
        if (!in.ok()) {
            error = QStringLiteral("a shape's edges end early");
            return false;
        }
        if (shape.records.size() >= limits.maxRecords) {
            error = QStringLiteral("a shape has too many edges");
            return false;
        }
        ShapeRecord r;
        // A first bit of 1 marks an edge; a second bit of 1 makes it straight, 0 curved.
        if (in.flag()) {
            if (in.flag()) {
                r.kind = ShapeRecord::Kind::StraightEdge;
                // The stored width is two less than the real one: 0 to 15 gives 2 to 17 bits.
                const int bits = int(in.ub(4)) + 2;
                // A set general-line flag gives both deltas; otherwise the vertical flag picks the
                // one delta stored and the other stays 0.
                if (in.flag()) {
                    r.dx = in.sb(bits);
                    r.dy = in.sb(bits);
                } else if (in.flag()) {
                    r.dy = in.sb(bits);
                } else {
                    r.dx = in.sb(bits);
                }
            } else {
                r.kind = ShapeRecord::Kind::CurvedEdge;
                const int bits = int(in.ub(4)) + 2;
                r.cx = in.sb(bits);
                r.cy = in.sb(bits);
                r.ax = in.sb(bits);
                r.ay = in.sb(bits);
            }
            shape.records.push_back(r);
            continue;
        }
        // Flag bits, low first: move-to, fill0, fill1, line, new styles.
        const int flags = int(in.ub(5));
        if (flags == 0)
            break; // end of shape
        r.kind = ShapeRecord::Kind::StyleChange;
        if (flags & 0x01) {
            // The move-to fields carry their own 5-bit width, unrelated to fillBits and lineBits.
            const int bits = int(in.ub(5));
            r.hasMoveTo = true;
            r.moveX = in.sb(bits);
            r.moveY = in.sb(bits);
        }
        if (flags & 0x02) {
            r.hasFill0 = true;
            r.fill0 = in.ub(fillBits);
        }
        if (flags & 0x04) {
            r.hasFill1 = true;
            r.fill1 = in.ub(fillBits);
        }
        if (flags & 0x08) {
            r.hasLine = true;
            r.line = in.ub(lineBits);
        }
        // New styles exist only in DefineShape2 and later; in version 1
        // the flag is read but means nothing.
        if ((flags & 0x10) && shape.version >= 2) {
            // The table limit is checked before any style of the new table is read.
            if (shape.styleTables.size() >= limits.maxStyleTables) {
                error = QStringLiteral("a shape has too many style tables");
                return false;
            }
            StyleTable table;
            if (!readFillStyles(in, shape.version, table.fills, limits) ||
                !readLineStyles(in, shape.version, table.lines, limits)) {
                error = QStringLiteral("a shape's styles are damaged");
                return false;
            }
            // The new index widths follow the style arrays in a whole byte; every later record's
            // indices are read with them.
            in.align();
            fillBits = int(in.ub(4));
            lineBits = int(in.ub(4));
            r.hasNewStyles = true;
            // Taken before the push, so it equals the new table's position in styleTables.
            r.newStylesIndex = std::uint32_t(shape.styleTables.size());
            shape.styleTables.push_back(std::move(table));
        }
        shape.records.push_back(r);
    }
    if (!in.ok()) {
        error = QStringLiteral("a shape's edges end early");
        return false;
    }
    return true;
}

bool readFillStyles(SwfRecordReader& in, int version, std::vector<FillStyle>& out,
                    const ShapeLimits& limits) {
    const std::uint32_t count = styleCount(in, version);
    // A count larger than the bytes left cannot be real: 300 styles with 120 bytes left fail here,
    // before resize allocates them.
    if (count > limits.maxStyles || count > std::uint32_t(in.remaining())) {
        in.fail(); // each style takes at least a byte
        return false;
    }
    out.resize(count);
    for (FillStyle& f : out)
        if (!readFillStyle(in, version, f))
            return false;
    return in.ok();
}

bool readLineStyles(SwfRecordReader& in, int version, std::vector<LineStyle>& out,
                    const ShapeLimits& limits) {
    const std::uint32_t count = styleCount(in, version);
    if (count > limits.maxStyles || count > std::uint32_t(in.remaining())) {
        in.fail();
        return false;
    }
    out.resize(count);
    // Versions 1 to 3 store width and colour; version 4 packs caps, join and flags into two bytes.
    for (LineStyle& l : out) {
        l.width = in.u16();
        if (version < 4) {
            l.color = shapeColor(in, version);
            continue;
        }
        // These fields total exactly 16 bits, so the reader is back on a byte boundary when the
        // miter limit or colour is read.
        l.startCap = CapStyle(in.ub(2));
        l.join = JoinStyle(in.ub(2));
        const bool hasFill = in.flag();
        l.noHScale = in.flag();
        l.noVScale = in.flag();
        l.pixelHinting = in.flag();
        in.ub(5); // reserved
        l.noClose = in.flag();
        l.endCap = CapStyle(in.ub(2));
        // Only a miter join stores a limit; other joins keep the default of 3.
        if (l.join == JoinStyle::Miter)
            l.miterLimit = in.u16() / 256.0; // unsigned 8.8
        if (hasFill) {
            FillStyle f;
            if (!readFillStyle(in, version, f))
                return false;
            l.fill = f;
        } else {
            // A version 4 line without a fill always has an alpha colour, whatever shapeColor
            // would pick.
            l.color = in.rgba();
        }
    }
    return in.ok();
}

std::optional<Shape> parseShape(QByteArrayView content, int version, QString& error,
                                const ShapeLimits& limits) {
    SwfRecordReader in(content);
    Shape shape;
    shape.version = version;
    // The reader covers only the tag's contents, so no read can run into the next tag.
    shape.id = in.u16();
    shape.bounds = in.rect();
    if (version >= 4) {
        shape.edgeBounds = in.rect();
        in.ub(5); // reserved
        shape.usesFillWindingRule = in.flag();
        shape.usesNonScalingStrokes = in.flag();
        shape.usesScalingStrokes = in.flag();
    }
    StyleTable table;
    if (!readFillStyles(in, version, table.fills, limits) ||
        !readLineStyles(in, version, table.lines, limits)) {
        error = QStringLiteral("a shape's styles are damaged");
        return std::nullopt;
    }
    // The first table goes in at index 0 before the records are read, so new-styles records get
    // indices from 1 up.
    shape.styleTables.push_back(std::move(table));
    if (!readShapeRecords(in, shape, limits, error))
        return std::nullopt;
    return shape;
}

} // namespace kavimo::swf
