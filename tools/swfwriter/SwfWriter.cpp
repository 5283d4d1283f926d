/*
 * Encodes SWF structures into bytes. BitWriter packs bit fields most significant bit first and
 * flushes before each whole-byte write. The free functions build the bodies of shape, font, text,
 * morph, bitmap, video, button and placement tags on top of it. tag wraps a body in its header,
 * and movie wraps the tag stream in the file header, optionally compressing everything after the
 * first eight bytes with zlib. Shape-like tags share styles and shapeRecords, which derive the bit
 * widths of style indices from the table sizes, and the actions namespace assembles action
 * bytecode from opcodes and pushes.
 */
#include "SwfWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <cmath>

namespace kavimo::swf::writer {

// Writes the low count bits of value, most significant first, starting a new zero byte whenever
// the bit position is 0. For example, ub(3, 5) on a fresh byte sets its top three bits to 101,
// giving 0xA0.
void BitWriter::ub(int count, std::uint32_t value) {
    for (int i = count - 1; i >= 0; --i) {
        if (m_bit == 0)
            m_out.append('\0');
        if ((value >> i) & 1)
            m_out[m_out.size() - 1] = char(std::uint8_t(m_out.back()) | (0x80 >> m_bit));
        // m_bit is the next free bit in the last byte. When it wraps to 0, that byte is full and
        // the next bit starts a new one.
        m_bit = (m_bit + 1) % 8;
    }
}

void BitWriter::u8(std::uint8_t v) {
    // Calls flush before appending, so this byte does not share one with a pending bit field.
    flush();
    m_out.append(char(v));
}

void BitWriter::u16(std::uint16_t v) {
    // Little-endian: the low byte comes first.
    u8(std::uint8_t(v));
    u8(std::uint8_t(v >> 8));
}

void BitWriter::u32(std::uint32_t v) {
    // Low half first, each half little-endian, so the four bytes run from least to most
    // significant.
    u16(std::uint16_t(v));
    u16(std::uint16_t(v >> 16));
}

void BitWriter::bytes(QByteArrayView v) {
    flush();
    m_out.append(v);
}

void BitWriter::string(QByteArrayView v) {
    // Null-terminated: the bytes, then one zero byte.
    bytes(v);
    u8(0);
}

void BitWriter::rgb(Rgba c) {
    u8(c.r);
    u8(c.g);
    u8(c.b);
}

void BitWriter::rgba(Rgba c) {
    rgb(c);
    u8(c.a);
}

void BitWriter::argb(Rgba c) {
    // ARGB puts alpha first, the reverse of rgba.
    u8(c.a);
    rgb(c);
}

int BitWriter::unsignedBits(std::uint32_t value) {
    // Counts the bits up to and including the highest set bit: 0 needs 0, 1 needs 1, 5 needs 3,
    // and values with bit 31 set need 32.
    int bits = 0;
    while (bits < 32 && (value >> bits) != 0)
        ++bits;
    return bits;
}

int BitWriter::signedBits(std::initializer_list<std::int32_t> values) {
    int bits = 0;
    for (std::int32_t v : values) {
        // For a negative v, ~v is its magnitude minus one, so -1 needs 1 bit and -4 needs 3 (~-4 =
        // 3 takes 2 bits, plus the sign). 0 needs 1. The widest value sets the shared width, and
        // an empty list gives 0.
        const std::uint32_t magnitude = v < 0 ? ~std::uint32_t(v) : std::uint32_t(v);
        bits = std::max(bits, unsignedBits(magnitude) + 1);
    }
    return bits;
}

void BitWriter::rect(const Rect& r) {
    flush();
    // A RECT is a 5-bit width, then four signed fields of that width, flushed before and after.
    // For example, (0, 11000, 0, 8000): 11000 needs 14 bits plus a sign, so 5 + 4×15 = 65 bits,
    // padded to 9 bytes.
    const int bits = signedBits({r.xMin, r.xMax, r.yMin, r.yMax});
    ub(5, std::uint32_t(bits));
    sb(bits, r.xMin);
    sb(bits, r.xMax);
    sb(bits, r.yMin);
    sb(bits, r.yMax);
    flush();
}

namespace {
std::int32_t fixed16(double v) {
    // 16.16 fixed point: 1.0 becomes 65536 and 0.5 becomes 32768.
    return std::int32_t(std::lround(v * 65536.0));
}
} // namespace

void BitWriter::matrix(const Matrix& m) {
    flush();
    // A scale of exactly 1 on both axes is omitted. The comparison is on doubles, so 1.0000001
    // still writes a scale field.
    const bool hasScale = m.scaleX != 1 || m.scaleY != 1;
    flag(hasScale);
    if (hasScale) {
        const int bits = signedBits({fixed16(m.scaleX), fixed16(m.scaleY)});
        ub(5, std::uint32_t(bits));
        sb(bits, fixed16(m.scaleX));
        sb(bits, fixed16(m.scaleY));
    }
    const bool hasRotate = m.rotateSkew0 != 0 || m.rotateSkew1 != 0;
    flag(hasRotate);
    if (hasRotate) {
        const int bits = signedBits({fixed16(m.rotateSkew0), fixed16(m.rotateSkew1)});
        ub(5, std::uint32_t(bits));
        sb(bits, fixed16(m.rotateSkew0));
        sb(bits, fixed16(m.rotateSkew1));
    }
    // The translation is always present. A zero translation writes a width of 0.
    const int bits =
        (m.translateX == 0 && m.translateY == 0) ? 0 : signedBits({m.translateX, m.translateY});
    ub(5, std::uint32_t(bits));
    sb(bits, m.translateX);
    sb(bits, m.translateY);
    flush();
}

void BitWriter::cxform(const ColorTransform& c, bool withAlpha) {
    flush();
    // 256 is the neutral multiplier and 0 the neutral add, so only groups that change something
    // are written. Alpha terms count only when withAlpha is set.
    const bool hasMult = c.redMult != 256 || c.greenMult != 256 || c.blueMult != 256 ||
                         (withAlpha && c.alphaMult != 256);
    const bool hasAdd =
        c.redAdd != 0 || c.greenAdd != 0 || c.blueAdd != 0 || (withAlpha && c.alphaAdd != 0);
    // bits starts at 1, so the 4-bit width is never 0. The widths still include the alpha values
    // even when withAlpha is false.
    int bits = 1;
    if (hasMult)
        bits = std::max(bits, signedBits({c.redMult, c.greenMult, c.blueMult, c.alphaMult}));
    if (hasAdd)
        bits = std::max(bits, signedBits({c.redAdd, c.greenAdd, c.blueAdd, c.alphaAdd}));
    // In the flags, add comes before mult, but the multiplier fields are written first.
    flag(hasAdd);
    flag(hasMult);
    ub(4, std::uint32_t(bits));
    if (hasMult) {
        sb(bits, c.redMult);
        sb(bits, c.greenMult);
        sb(bits, c.blueMult);
        if (withAlpha)
            sb(bits, c.alphaMult);
    }
    if (hasAdd) {
        sb(bits, c.redAdd);
        sb(bits, c.greenAdd);
        sb(bits, c.blueAdd);
        if (withAlpha)
            sb(bits, c.alphaAdd);
    }
    flush();
}

QByteArray tag(int code, QByteArrayView content, bool longForm) {
    BitWriter w;
    // The short header packs the code into the top 10 bits and the length into the low 6. A length
    // of 63 or more, or longForm, sets the low bits to 0x3f and appends a 32-bit length. For
    // example, code 12 with 5 bytes gives 12<<6 | 5 = 0x0305.
    if (longForm || content.size() >= 0x3f) {
        w.u16(std::uint16_t((code << 6) | 0x3f));
        w.u32(std::uint32_t(content.size()));
    } else {
        w.u16(std::uint16_t((code << 6) | content.size()));
    }
    w.bytes(content);
    return w.data();
}

QByteArray movie(const QByteArray& tags, std::uint16_t frameCount, int version,
                 Compression compression, Rect stage, std::uint16_t frameRate) {
    BitWriter body;
    body.rect(stage);
    body.u16(frameRate);
    body.u16(frameCount);
    body.bytes(tags);
    // The End tag is a 16-bit zero header.
    body.u16(0); // End
    QByteArray rest = body.data();
    BitWriter head;
    head.u8(compression == Compression::Zlib ? 'C' : 'F');
    head.u8('W');
    head.u8('S');
    head.u8(std::uint8_t(version));
    // The file length counts the uncompressed total, the 8 header bytes plus the body, and is
    // computed before compression. With Zlib only the part after these 8 bytes is compressed, and
    // the signature becomes CWS.
    head.u32(std::uint32_t(rest.size() + 8));
    if (compression == Compression::Zlib)
        rest = zlibCompress(rest);
    return head.data() + rest;
}

int defineShapeCode(int version) {
    // Any version other than 1, 2 or 3 is encoded as DefineShape4.
    return version == 1   ? TagDefineShape
           : version == 2 ? TagDefineShape2
           : version == 3 ? TagDefineShape3
                          : TagDefineShape4;
}

namespace {

void color(BitWriter& w, Rgba c, int version) {
    // From version 3 on, colours carry alpha; earlier versions write RGB only.
    if (version >= 3)
        w.rgba(c);
    else
        w.rgb(c);
}

void fillStyle(BitWriter& w, const FillStyle& f, int version) {
    // Types that are neither solid nor gradient are written as bitmap fills: an id and a matrix.
    // The gradient record count occupies 4 bits, and a focal point is stored as 8.8 fixed point,
    // so 0.5 becomes 128.
    w.u8(f.type);
    if (f.type == FillStyle::Solid) {
        color(w, f.color, version);
    } else if (f.isGradient()) {
        w.matrix(f.matrix);
        w.ub(2, std::uint32_t(f.gradient.spread));
        w.ub(2, std::uint32_t(f.gradient.interpolation));
        w.ub(4, std::uint32_t(f.gradient.records.size()));
        for (const GradientRecord& r : f.gradient.records) {
            w.u8(r.ratio);
            color(w, r.color, version);
        }
        if (f.type == FillStyle::FocalGradient)
            w.u16(std::uint16_t(std::lround(f.gradient.focalPoint * 256)));
    } else {
        w.u16(f.bitmapId);
        w.matrix(f.matrix);
    }
}

void styleCount(BitWriter& w, std::size_t n) {
    // Counts of 255 or more take the escape byte 0xff and a 16-bit count. For example, 300 fills
    // write ff 2c 01.
    if (n >= 0xff) {
        w.u8(0xff);
        w.u16(std::uint16_t(n));
    } else {
        w.u8(std::uint8_t(n));
    }
}

void styles(BitWriter& w, const StyleTable& t, int version) {
    styleCount(w, t.fills.size());
    for (const FillStyle& f : t.fills)
        fillStyle(w, f, version);
    styleCount(w, t.lines.size());
    // Before version 4 a line is a width and a colour. From version 4 a packed flag word follows
    // the width, a miter join adds an 8.8 limit, and then comes either a fill style or an RGBA
    // colour.
    for (const LineStyle& l : t.lines) {
        w.u16(l.width);
        if (version < 4) {
            color(w, l.color, version);
            continue;
        }
        w.ub(2, std::uint32_t(l.startCap));
        w.ub(2, std::uint32_t(l.join));
        w.flag(l.fill.has_value());
        w.flag(l.noHScale);
        w.flag(l.noVScale);
        w.flag(l.pixelHinting);
        w.ub(5, 0);
        w.flag(l.noClose);
        w.ub(2, std::uint32_t(l.endCap));
        if (l.join == JoinStyle::Miter)
            w.u16(std::uint16_t(std::lround(l.miterLimit * 256)));
        if (l.fill)
            fillStyle(w, *l.fill, version);
        else
            w.rgba(l.color);
    }
}

std::pair<int, int> indexBits(const StyleTable& t) {
    // The index widths come from the table sizes, since indices run from 1 to the size. For
    // example, 3 fills need 2 bits and 0 lines need 0 bits.
    return {BitWriter::unsignedBits(std::uint32_t(t.fills.size())),
            BitWriter::unsignedBits(std::uint32_t(t.lines.size()))};
}

// The bit widths of the style indices, then the records and the end mark.
// New-styles records take their tables from shape.
void shapeRecords(BitWriter& w, const std::vector<ShapeRecord>& records, int fillBits, int lineBits,
                  const Shape* shape) {
    // These widths apply until a new-styles record replaces them for the records after it.
    w.ub(4, std::uint32_t(fillBits));
    w.ub(4, std::uint32_t(lineBits));
    for (const ShapeRecord& r : records) {
        switch (r.kind) {
        case ShapeRecord::Kind::StraightEdge: {
            // Edge fields are at least 2 bits because the 4-bit field stores bits minus 2. For
            // example, dx = 100, dy = 0 needs 7 bits plus a sign, so 8 bits and a stored 6, and a
            // single horizontal delta is written.
            const int bits = std::max(2, BitWriter::signedBits({r.dx, r.dy}));
            w.ub(2, 0b11);
            w.ub(4, std::uint32_t(bits - 2));
            // A general line stores both deltas; an axis-aligned one stores a vertical flag and
            // one delta. A zero-length edge lands in the second branch as a horizontal delta of 0.
            const bool general = r.dx != 0 && r.dy != 0;
            w.flag(general);
            if (general) {
                w.sb(bits, r.dx);
                w.sb(bits, r.dy);
            } else {
                w.flag(r.dx == 0); // vertical
                w.sb(bits, r.dx == 0 ? r.dy : r.dx);
            }
            break;
        }
        case ShapeRecord::Kind::CurvedEdge: {
            const int bits = std::max(2, BitWriter::signedBits({r.cx, r.cy, r.ax, r.ay}));
            w.ub(2, 0b10);
            w.ub(4, std::uint32_t(bits - 2));
            w.sb(bits, r.cx);
            w.sb(bits, r.cy);
            w.sb(bits, r.ax);
            w.sb(bits, r.ay);
            break;
        }
        case ShapeRecord::Kind::StyleChange: {
            // New styles are written only when a shape is given. Glyphs and morph edges pass null,
            // so their records never carry new styles.
            const bool newStyles = r.hasNewStyles && shape;
            // The leading 0 marks a non-edge record. The flags follow from high to low: new
            // styles, line, fill1, fill0, move.
            w.flag(false);
            w.flag(newStyles);
            w.flag(r.hasLine);
            w.flag(r.hasFill1);
            w.flag(r.hasFill0);
            w.flag(r.hasMoveTo);
            if (r.hasMoveTo) {
                // The move uses its own 5-bit width, independent of the style index widths.
                const int bits = BitWriter::signedBits({r.moveX, r.moveY});
                w.ub(5, std::uint32_t(bits));
                w.sb(bits, r.moveX);
                w.sb(bits, r.moveY);
            }
            if (r.hasFill0)
                w.ub(fillBits, r.fill0);
            if (r.hasFill1)
                w.ub(fillBits, r.fill1);
            if (r.hasLine)
                w.ub(lineBits, r.line);
            if (newStyles) {
                // at throws when newStylesIndex is out of range. The widths read from the new
                // table govern every record after this one.
                const StyleTable& t = shape->styleTables.at(r.newStylesIndex);
                styles(w, t, shape->version);
                std::tie(fillBits, lineBits) = indexBits(t);
                w.ub(4, std::uint32_t(fillBits));
                w.ub(4, std::uint32_t(lineBits));
            }
            break;
        }
        }
    }
    // Six zero bits form a non-edge record with every style-change flag clear, which marks the
    // end; flush then pads to a byte.
    w.ub(6, 0); // end of shape
    w.flush();
}

} // namespace

QByteArray defineShape(const Shape& shape) {
    BitWriter w;
    w.u16(shape.id);
    w.rect(shape.bounds);
    // DefineShape4 adds edge bounds and a byte of 5 reserved bits followed by the winding-rule,
    // non-scaling and scaling stroke flags.
    if (shape.version >= 4) {
        w.rect(shape.edgeBounds);
        w.ub(5, 0);
        w.flag(shape.usesFillWindingRule);
        w.flag(shape.usesNonScalingStrokes);
        w.flag(shape.usesScalingStrokes);
    }
    const StyleTable empty;
    // A shape with no style tables writes empty style counts and index widths of 0.
    const StyleTable& first = shape.styleTables.empty() ? empty : shape.styleTables[0];
    styles(w, first, shape.version);
    auto [fillBits, lineBits] = indexBits(first);
    shapeRecords(w, shape.records, fillBits, lineBits, &shape);
    return w.data();
}

int placeObjectCode(int version) {
    return version == 1 ? TagPlaceObject : version == 2 ? TagPlaceObject2 : TagPlaceObject3;
}

QByteArray placeObject(const PlaceObject& p) {
    BitWriter w;
    // Version 1 always writes id, depth and matrix, using 0 and a default Matrix when they are
    // absent, plus a colour transform without alpha when one is given.
    if (p.version == 1) {
        w.u16(p.characterId.value_or(0));
        w.u16(p.depth);
        w.matrix(p.matrix.value_or(Matrix()));
        if (p.colorTransform)
            w.cxform(*p.colorTransform, false);
        return w.data();
    }
    // From version 2, each optional field is announced by a bit here. The fields then follow in a
    // fixed order that differs from the bit order: class name, id, matrix, colour transform,
    // ratio, name, clip depth, then the version 3 extras.
    std::uint8_t flags = 0;
    flags |= p.clipActions ? 0x80 : 0;
    flags |= p.clipDepth ? 0x40 : 0;
    flags |= p.name ? 0x20 : 0;
    flags |= p.ratio ? 0x10 : 0;
    flags |= p.colorTransform ? 0x08 : 0;
    flags |= p.matrix ? 0x04 : 0;
    flags |= p.characterId ? 0x02 : 0;
    flags |= p.move ? 0x01 : 0;
    w.u8(flags);
    if (p.version >= 3) {
        // The version 3 flags byte; bit 0x80 stays 0.
        std::uint8_t flags3 = 0;
        flags3 |= p.backgroundColor ? 0x40 : 0;
        flags3 |= p.visible ? 0x20 : 0;
        flags3 |= p.hasImage ? 0x10 : 0;
        flags3 |= p.className ? 0x08 : 0;
        flags3 |= p.cacheAsBitmap ? 0x04 : 0;
        flags3 |= p.blendMode ? 0x02 : 0;
        flags3 |= p.filters ? 0x01 : 0;
        w.u8(flags3);
    }
    w.u16(p.depth);
    if (p.className)
        w.string(*p.className);
    if (p.characterId)
        w.u16(*p.characterId);
    if (p.matrix)
        w.matrix(*p.matrix);
    if (p.colorTransform)
        w.cxform(*p.colorTransform, true);
    if (p.ratio)
        w.u16(*p.ratio);
    if (p.name)
        w.string(*p.name);
    if (p.clipDepth)
        w.u16(*p.clipDepth);
    if (p.filters)
        w.bytes(*p.filters);
    if (p.blendMode)
        w.u8(*p.blendMode);
    if (p.cacheAsBitmap)
        w.u8(*p.cacheAsBitmap ? 1 : 0);
    if (p.visible)
        w.u8(*p.visible ? 1 : 0);
    if (p.backgroundColor)
        w.rgba(*p.backgroundColor);
    if (p.clipActions)
        w.bytes(*p.clipActions);
    return w.data();
}

// The sprite body is the id, the frame count, the nested tags, then a 16-bit End tag.
QByteArray defineSprite(std::uint16_t id, std::uint16_t frameCount, const QByteArray& tags) {
    BitWriter w;
    w.u16(id);
    w.u16(frameCount);
    w.bytes(tags);
    w.u16(0);
    return w.data();
}

QByteArray glyphShape(const std::vector<ShapeRecord>& records) {
    BitWriter w;
    // Glyph records use 1-bit fill indices and no line bits.
    shapeRecords(w, records, 1, 0, nullptr);
    return w.data();
}

int defineFontCode(int version) {
    return version == 1 ? 10 : version == 2 ? 48 : 75;
}

// Version 1 writes only a table of 16-bit offsets followed by the glyph shapes. Later versions add
// flags, the name, the glyph count, offsets, codes and an optional layout block.
QByteArray defineFont(const FontData& font) {
    std::vector<QByteArray> shapes;
    for (const FontGlyph& g : font.glyphs)
        shapes.push_back(glyphShape(g.records));
    BitWriter w;
    w.u16(font.id);
    if (font.version == 1) {
        // Offsets from the start of the offset table.
        std::uint32_t offset = std::uint32_t(2 * shapes.size());
        for (const QByteArray& shape : shapes) {
            w.u16(std::uint16_t(offset));
            offset += std::uint32_t(shape.size());
        }
        for (const QByteArray& shape : shapes)
            w.bytes(shape);
        return w.data();
    }
    w.flag(font.hasLayout);
    w.flag(false); // Shift-JIS
    w.flag(false); // small text
    w.flag(false); // ANSI
    w.flag(font.wideOffsets);
    w.flag(font.wideCodes);
    w.flag(font.italic);
    w.flag(font.bold);
    w.u8(font.language);
    // The name length is stored in one byte.
    w.u8(std::uint8_t(font.name.size()));
    w.bytes(font.name);
    w.u16(std::uint16_t(shapes.size()));
    const std::uint32_t offsetSize = font.wideOffsets ? 4 : 2;
    // There are count+1 offsets, the last pointing at the code table. For example, 2 glyphs with
    // narrow offsets put the first glyph at 6.
    std::uint32_t offset = offsetSize * std::uint32_t(shapes.size() + 1);
    auto writeOffset = [&](std::uint32_t v) {
        if (font.wideOffsets)
            w.u32(v);
        else
            w.u16(std::uint16_t(v));
    };
    for (const QByteArray& shape : shapes) {
        writeOffset(offset);
        offset += std::uint32_t(shape.size());
    }
    writeOffset(offset); // the code table
    for (const QByteArray& shape : shapes)
        w.bytes(shape);
    for (const FontGlyph& g : font.glyphs) {
        if (font.wideCodes)
            w.u16(g.code);
        else
            w.u8(std::uint8_t(g.code));
    }
    if (font.hasLayout) {
        w.u16(font.ascent);
        w.u16(font.descent);
        w.u16(std::uint16_t(font.leading));
        for (const FontGlyph& g : font.glyphs)
            w.u16(std::uint16_t(g.advance));
        for (const FontGlyph& g : font.glyphs)
            w.rect(g.bounds);
        // Kerning codes follow the font's code width, and each record ends with a 16-bit
        // adjustment.
        w.u16(std::uint16_t(font.kerning.size()));
        for (const KerningRecord& k : font.kerning) {
            if (font.wideCodes) {
                w.u16(k.left);
                w.u16(k.right);
            } else {
                w.u8(std::uint8_t(k.left));
                w.u8(std::uint8_t(k.right));
            }
            w.u16(std::uint16_t(k.adjustment));
        }
    }
    return w.data();
}

QByteArray defineFontInfo(std::uint16_t fontId, const QByteArray& name,
                          const std::vector<std::uint16_t>& codes, bool wideCodes, int version) {
    BitWriter w;
    w.u16(fontId);
    w.u8(std::uint8_t(name.size()));
    w.bytes(name);
    // Seven zero bits put the wide-codes flag in the lowest bit of the flags byte. Version 2 adds
    // a language byte after it.
    w.ub(7, 0); // reserved, small text, Shift-JIS, ANSI, italic, bold
    w.flag(wideCodes);
    if (version >= 2)
        w.u8(0); // language
    for (std::uint16_t code : codes) {
        if (wideCodes)
            w.u16(code);
        else
            w.u8(std::uint8_t(code));
    }
    return w.data();
}

int defineTextCode(int version) {
    // Versions 2 and up use code 33, whose record colours carry alpha, matching defineText.
    return version >= 2 ? 33 : 11;
}

QByteArray defineText(const TextData& text) {
    // The widths are the largest any glyph needs across all records and are shared by every
    // record. Indices are unsigned and advances signed, and with no glyphs both widths stay 0.
    int glyphBits = 0, advanceBits = 0;
    for (const TextRecordData& r : text.records)
        for (const TextGlyph& g : r.glyphs) {
            glyphBits = std::max(glyphBits, BitWriter::unsignedBits(g.index));
            advanceBits = std::max(advanceBits, BitWriter::signedBits({g.advance}));
        }
    BitWriter w;
    w.u16(text.id);
    w.rect(text.bounds);
    w.matrix(text.matrix);
    w.u8(std::uint8_t(glyphBits));
    w.u8(std::uint8_t(advanceBits));
    for (const TextRecordData& r : text.records) {
        // The top bit marks a style record; the low bits announce font, colour, y and x. A font id
        // also brings a height after the offsets.
        std::uint8_t flags = 0x80;
        flags |= r.fontId ? 0x08 : 0;
        flags |= r.color ? 0x04 : 0;
        flags |= r.y ? 0x02 : 0;
        flags |= r.x ? 0x01 : 0;
        w.u8(flags);
        if (r.fontId)
            w.u16(*r.fontId);
        if (r.color) {
            if (text.version >= 2)
                w.rgba(*r.color);
            else
                w.rgb(*r.color);
        }
        if (r.x)
            w.u16(std::uint16_t(*r.x));
        if (r.y)
            w.u16(std::uint16_t(*r.y));
        if (r.fontId)
            w.u16(r.height);
        w.u8(std::uint8_t(r.glyphs.size()));
        for (const TextGlyph& g : r.glyphs) {
            w.ub(glyphBits, g.index);
            w.sb(advanceBits, g.advance);
        }
        // Each record's glyph bit fields end on a byte boundary before the next record.
        w.flush();
    }
    // A zero byte ends the record list.
    w.u8(0);
    return w.data();
}

QByteArray defineEditText(const EditTextData& f) {
    BitWriter w;
    w.u16(f.id);
    w.rect(f.bounds);
    // Sixteen flag bits, high to low. The optional fields then follow in a different order: font
    // id, font class, height, colour, max length, layout, variable name, initial text.
    w.flag(f.initialText.has_value());
    w.flag(f.wordWrap);
    w.flag(f.multiline);
    w.flag(f.password);
    w.flag(f.readOnly);
    w.flag(f.color.has_value());
    w.flag(f.maxLength.has_value());
    w.flag(f.fontId.has_value());
    w.flag(f.fontClass.has_value());
    w.flag(f.autoSize);
    w.flag(f.hasLayout);
    w.flag(f.noSelect);
    w.flag(f.border);
    w.flag(f.wasStatic);
    w.flag(f.html);
    w.flag(f.useOutlines);
    if (f.fontId)
        w.u16(*f.fontId);
    if (f.fontClass)
        w.string(*f.fontClass);
    // The height is written once when either a font id or a font class is given.
    if (f.fontId || f.fontClass)
        w.u16(f.height);
    if (f.color)
        w.rgba(*f.color);
    if (f.maxLength)
        w.u16(*f.maxLength);
    if (f.hasLayout) {
        w.u8(f.align);
        w.u16(f.leftMargin);
        w.u16(f.rightMargin);
        w.u16(f.indent);
        w.u16(std::uint16_t(f.leading));
    }
    w.string(f.variableName);
    if (f.initialText)
        w.string(*f.initialText);
    return w.data();
}



int defineMorphShapeCode(int version) {
    return version >= 2 ? TagDefineMorphShape2 : TagDefineMorphShape;
}

namespace {

void morphFillStyle(BitWriter& w, const MorphFillStyle& f) {
    // Type, spread, interpolation and bitmap id come from the start style. Colours are always
    // RGBA, start/end gradient pairs are interleaved, and only as many pairs as the shorter list
    // has are written.
    const FillStyle& s = f.start;
    const FillStyle& e = f.end;
    w.u8(s.type);
    if (s.type == FillStyle::Solid) {
        w.rgba(s.color);
        w.rgba(e.color);
    } else if (s.isGradient()) {
        w.matrix(s.matrix);
        w.matrix(e.matrix);
        w.ub(2, std::uint32_t(s.gradient.spread));
        w.ub(2, std::uint32_t(s.gradient.interpolation));
        const std::size_t n = std::min(s.gradient.records.size(), e.gradient.records.size());
        w.ub(4, std::uint32_t(n));
        for (std::size_t i = 0; i < n; ++i) {
            w.u8(s.gradient.records[i].ratio);
            w.rgba(s.gradient.records[i].color);
            w.u8(e.gradient.records[i].ratio);
            w.rgba(e.gradient.records[i].color);
        }
        if (s.type == FillStyle::FocalGradient) {
            w.u16(std::uint16_t(std::lround(s.gradient.focalPoint * 256)));
            w.u16(std::uint16_t(std::lround(e.gradient.focalPoint * 256)));
        }
    } else {
        w.u16(s.bitmapId);
        w.matrix(s.matrix);
        w.matrix(e.matrix);
    }
}

QByteArray morphEdges(const std::vector<ShapeRecord>& records, int fillBits, int lineBits) {
    BitWriter w;
    // Returns the records as whole bytes, so the start edges can be measured for the offset in
    // defineMorphShape.
    shapeRecords(w, records, fillBits, lineBits, nullptr); // morph edges take no new styles
    return w.data();
}

} // namespace

QByteArray defineMorphShape(const MorphShape& morph) {
    // The head holds the id, the bounds and, in version 2, the edge bounds and stroke flags. The
    // body holds the styles and start edges, and its length is written as the 32-bit offset in
    // front of it so the end edges can be found.
    BitWriter head;
    head.u16(morph.id);
    head.rect(morph.startBounds);
    head.rect(morph.endBounds);
    if (morph.version >= 2) {
        head.rect(morph.startEdgeBounds);
        head.rect(morph.endEdgeBounds);
        head.ub(6, 0);
        head.flag(morph.usesNonScalingStrokes);
        head.flag(morph.usesScalingStrokes);
    }
    BitWriter body;
    styleCount(body, morph.fills.size());
    for (const MorphFillStyle& f : morph.fills)
        morphFillStyle(body, f);
    styleCount(body, morph.lines.size());
    for (const MorphLineStyle& l : morph.lines) {
        body.u16(l.start.width);
        body.u16(l.end.width);
        if (morph.version >= 2) {
            const LineStyle& s = l.start;
            body.ub(2, std::uint32_t(s.startCap));
            body.ub(2, std::uint32_t(s.join));
            body.flag(s.fill.has_value());
            body.flag(s.noHScale);
            body.flag(s.noVScale);
            body.flag(s.pixelHinting);
            body.ub(5, 0);
            body.flag(s.noClose);
            body.ub(2, std::uint32_t(s.endCap));
            if (s.join == JoinStyle::Miter)
                body.u16(std::uint16_t(std::lround(s.miterLimit * 256)));
            if (s.fill) {
                // A line with a fill takes its end fill from the end style, or repeats the start
                // fill when the end has none.
                morphFillStyle(body, {*s.fill, l.end.fill.value_or(*s.fill)});
                continue;
            }
        }
        // Reached for version 1 lines and for version 2 lines without a fill; both colours are
        // RGBA.
        body.rgba(l.start.color);
        body.rgba(l.end.color);
    }
    body.bytes(morphEdges(morph.startEdges,
                          BitWriter::unsignedBits(std::uint32_t(morph.fills.size())),
                          BitWriter::unsignedBits(std::uint32_t(morph.lines.size()))));
    // The end edges give positions only; their style changes carry moves.
    head.u32(std::uint32_t(body.data().size()));
    head.bytes(body.data());
    // End edges are written with index widths of 0, so fill and line indices take no bits.
    head.bytes(morphEdges(morph.endEdges, 0, 0));
    return head.data();
}

QByteArray zlibCompress(QByteArrayView data) {
    // compressBound gives the worst-case size, and compress shrinks size to the bytes actually
    // used, which the resize then keeps.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray packed(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()));
    packed.resize(qsizetype(size));
    return packed;
}

int defineBitsLosslessCode(int version) {
    return version >= 2 ? 36 : 20;
}

QByteArray defineBitsLossless(std::uint16_t id, int format, std::uint16_t width,
                              std::uint16_t height, QByteArrayView pixels, int colorCount) {
    BitWriter w;
    w.u16(id);
    w.u8(std::uint8_t(format));
    w.u16(width);
    w.u16(height);
    // Format 3 adds one byte holding colorCount - 1; for example, 256 colours write 255. All of
    // pixels is then zlib-compressed.
    if (format == 3)
        w.u8(std::uint8_t(colorCount - 1));
    w.bytes(zlibCompress(pixels));
    return w.data();
}

QByteArray defineBitsJpeg2(std::uint16_t id, QByteArrayView imageData) {
    BitWriter w;
    w.u16(id);
    w.bytes(imageData);
    return w.data();
}

QByteArray defineBitsJpeg3(std::uint16_t id, QByteArrayView imageData, QByteArrayView alpha) {
    BitWriter w;
    w.u16(id);
    // The 32-bit image size tells a reader where the alpha data begins. Alpha is compressed and
    // appended only when given.
    w.u32(std::uint32_t(imageData.size()));
    w.bytes(imageData);
    if (!alpha.isEmpty())
        w.bytes(zlibCompress(alpha));
    return w.data();
}

QByteArray defineBitsJpeg4(std::uint16_t id, QByteArrayView imageData, QByteArrayView alpha,
                           std::uint16_t deblocking) {
    BitWriter w;
    w.u16(id);
    w.u32(std::uint32_t(imageData.size()));
    // As in defineBitsJpeg3, but a 16-bit deblocking value sits between the size and the image.
    w.u16(deblocking);
    w.bytes(imageData);
    if (!alpha.isEmpty())
        w.bytes(zlibCompress(alpha));
    return w.data();
}

QByteArray defineVideoStream(std::uint16_t id, std::uint16_t frameCount, std::uint16_t width,
                             std::uint16_t height, int deblocking, bool smoothing, int codec) {
    BitWriter w;
    w.u16(id);
    w.u16(frameCount);
    w.u16(width);
    w.u16(height);
    // The flags byte is 4 reserved bits, a 3-bit deblocking value and the smoothing flag.
    w.ub(4, 0); // reserved
    w.ub(3, std::uint32_t(deblocking));
    w.flag(smoothing);
    w.u8(std::uint8_t(codec));
    return w.data();
}

QByteArray videoFrame(std::uint16_t streamId, std::uint16_t frame, QByteArrayView data) {
    BitWriter w;
    w.u16(streamId);
    w.u16(frame);
    w.bytes(data);
    return w.data();
}

int defineButtonCode(int version) { return version == 2 ? 34 : 7; }

QByteArray defineButton(const Button& button) {
    BitWriter w;
    w.u16(button.id);
    // Version 2 writes a track-as-menu byte after the id. The records are built separately first
    // so their size is known for the action offset.
    if (button.version == 2)
        w.u8(button.trackAsMenu ? 1 : 0);
    QByteArray records;
    {
        BitWriter r;
        for (const ButtonRecord& b : button.records) {
            const bool v2 = button.version == 2;
            // The low four bits are the states the record appears in; version 2 adds the filter
            // and blend-mode bits.
            r.u8(std::uint8_t((b.looks & 0x0f) | (v2 && b.filters ? 0x10 : 0) |
                              (v2 && b.blendMode ? 0x20 : 0)));
            r.u16(b.characterId);
            r.u16(b.depth);
            r.matrix(b.matrix);
            if (v2) {
                r.cxform(b.colorTransform, true);
                if (b.filters)
                    r.bytes(*b.filters);
                if (b.blendMode)
                    r.u8(b.blendMode);
            }
        }
        // A zero byte ends the record list.
        r.u8(0);
        records = r.data();
    }
    // For versions other than 2, only the first action block is written, without conditions, and
    // any others are left out.
    if (button.version != 2) {
        w.bytes(records);
        if (!button.actions.empty())
            w.bytes(button.actions.front().actions);
        return w.data();
    }
    // The offset counts from its own field to the first block.
    w.u16(button.actions.empty() ? 0 : std::uint16_t(2 + records.size()));
    w.bytes(records);
    for (std::size_t i = 0; i < button.actions.size(); ++i) {
        const ButtonAction& a = button.actions[i];
        const bool last = i + 1 == button.actions.size();
        // Each block's size counts its own field, the two condition bytes and the actions, so 4
        // plus the action length; the last block writes 0.
        w.u16(last ? 0 : std::uint16_t(4 + a.actions.size()));
        w.u8(std::uint8_t(a.conditions & 0xff));
        // Bit 8 of conditions goes into the lowest bit of the second byte, with the key code
        // shifted above it.
        w.u8(std::uint8_t((a.keyCode << 1) | ((a.conditions >> 8) & 1)));
        w.bytes(a.actions);
    }
    return w.data();
}

} // namespace kavimo::swf::writer

namespace kavimo::swf::writer::actions {

QByteArray op(std::uint8_t code, QByteArrayView payload) {
    BitWriter w;
    w.u8(code);
    // Opcodes from 0x80 up carry a 16-bit length and a payload. Lower ones are a single byte, and
    // any payload is ignored.
    if (code >= 0x80) {
        w.u16(std::uint16_t(payload.size()));
        w.bytes(payload);
    }
    return w.data();
}

namespace {
QByteArray push(std::uint8_t type, QByteArrayView value) {
    // Push data is one type byte followed by the value.
    QByteArray p(1, char(type));
    p += value.toByteArray();
    return op(0x96, p);
}
} // namespace

QByteArray pushString(QByteArrayView s) { return push(0, s.toByteArray() + '\0'); }
QByteArray pushNumber(double d) {
    // Type 6: the double's bits as two little-endian 32-bit halves, high half first. For example,
    // 1.0 (bits 0x3FF0000000000000) gives 00 00 f0 3f 00 00 00 00.
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    BitWriter w;
    w.u32(std::uint32_t(bits >> 32));
    w.u32(std::uint32_t(bits));
    return push(6, w.data());
}
QByteArray pushInt(std::int32_t i) {
    BitWriter w;
    // Type 7: a little-endian 32-bit integer.
    w.u32(std::uint32_t(i));
    return push(7, w.data());
}
QByteArray pushBool(bool b) { return push(5, QByteArray(1, b ? 1 : 0)); }
QByteArray pushNull() { return push(2, {}); }
QByteArray pushUndefined() { return push(3, {}); }
QByteArray pushRegister(std::uint8_t r) { return push(4, QByteArray(1, char(r))); }
QByteArray jump(std::int16_t offset) {
    BitWriter w;
    // The signed offset is stored as 16-bit two's complement.
    w.u16(std::uint16_t(offset));
    return op(0x99, w.data());
}
QByteArray ifTrue(std::int16_t offset) {
    BitWriter w;
    w.u16(std::uint16_t(offset));
    return op(0x9D, w.data());
}
// Pushes the name, then GetVariable replaces it with the variable's value.
QByteArray getVariable(QByteArrayView name) { return pushString(name) + op(0x1C); }
QByteArray setVariable(QByteArrayView name, const QByteArray& pushValue) {
    // Pushes name then value, the stack order SetVariable expects.
    return pushString(name) + pushValue + op(0x1D);
}
QByteArray trace(const QByteArray& pushValue) { return pushValue + op(0x26); }
QByteArray setMember(const QByteArray& pushObject, QByteArrayView name, const QByteArray& pushValue) {
    // Pushes object, name, value, the stack order SetMember expects.
    return pushObject + pushString(name) + pushValue + op(0x4F);
}
QByteArray gotoLabel(QByteArrayView label) { return op(0x8C, label.toByteArray() + '\0'); }
// A single zero byte ends an action list.
QByteArray end() { return QByteArray(1, '\0'); }
// DoAction is always written in the long tag form.
QByteArray doAction(const QByteArray& code) { return tag(12, code, true); }

} // namespace kavimo::swf::writer::actions
