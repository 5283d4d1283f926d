#include "swfrender/Fonts.h"

#include "swfrender/ShapeGeometry.h"

#include "swf/SwfRecordReader.h"

#include <QStringDecoder>
#include <cmath>

namespace kavimo::swf {

namespace {

// Reads one glyph: a shape without style tables whose edges all outline
// fill style 1. The contours are kept in drawing order; filled odd-even
// they give the glyph whichever way round each contour runs.
bool readGlyph(SwfRecordReader& in, QPainterPath& path, std::uint32_t& edgeBudget) {
    path.setFillRule(Qt::OddEvenFill);
    const int fillBits = int(in.ub(4));
    const int lineBits = int(in.ub(4));
    std::int32_t x = 0, y = 0;
    bool started = false;
    auto start = [&] {
        if (!started) {
            path.moveTo(x, y);
            started = true;
        }
    };
    while (in.ok()) {
        if (in.flag()) {
            if (edgeBudget == 0)
                return false;
            --edgeBudget;
            start();
            const bool straight = in.flag();
            const int bits = int(in.ub(4)) + 2;
            if (straight) {
                std::int32_t dx = 0, dy = 0;
                if (in.flag()) {
                    dx = in.sb(bits);
                    dy = in.sb(bits);
                } else if (in.flag()) {
                    dy = in.sb(bits);
                } else {
                    dx = in.sb(bits);
                }
                x += dx;
                y += dy;
                path.lineTo(x, y);
            } else {
                const std::int32_t cx = x + in.sb(bits);
                const std::int32_t cy = y + in.sb(bits);
                const QPointF from(x, y);
                x = cx + in.sb(bits);
                y = cy + in.sb(bits);
                // A glyph is a shape in its font's units: its curves become
                // lines as a shape's do, within two units.
                addFlattenedCurve(path, from, QPointF(cx, cy), QPointF(x, y), 2);
            }
            continue;
        }
        const std::uint32_t flags = in.ub(5);
        if (flags == 0)
            return in.ok(); // end of the glyph
        if (flags & 0x01) {
            const int bits = int(in.ub(5));
            x = in.sb(bits);
            y = in.sb(bits);
            path.moveTo(x, y);
            started = true;
        }
        // Style indices mean nothing in a glyph beyond "this is the glyph";
        // a new-styles flag cannot bring tables here and is read as unset.
        if (flags & 0x02)
            in.ub(fillBits);
        if (flags & 0x04)
            in.ub(fillBits);
        if (flags & 0x08)
            in.ub(lineBits);
    }
    return false;
}

// Font names are stored NUL-padded by some tools; they are UTF-8 in every
// movie that can hold wide codes, otherwise single-byte text.
QString fontName(QByteArrayView raw) {
    while (!raw.isEmpty() && raw.back() == '\0')
        raw.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString name = utf8.decode(raw);
    if (utf8.hasError())
        name = QString::fromLatin1(raw);
    return name;
}

// IEEE half precision, as the align zones store it.
float halfFloat(std::uint16_t h) {
    const int exponent = (h >> 10) & 0x1f;
    const int mantissa = h & 0x3ff;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa | 0x400), exponent - 25);
    return (h & 0x8000) ? -value : value;
}

std::optional<Font> parseFont1(const RawDefinition& definition, QString& error) {
    SwfRecordReader in(definition.content);
    Font font;
    font.id = in.u16();
    font.version = 1;
    // The offset table's first entry says how long the table is.
    const QByteArrayView table = definition.content.size() > 2
                                     ? QByteArrayView(definition.content).sliced(2)
                                     : QByteArrayView();
    SwfRecordReader offsets(table);
    const std::uint16_t first = offsets.u16();
    if (!in.ok() ||
        (table.size() > 0 && (!offsets.ok() || first % 2 != 0 || first > table.size()))) {
        error = QStringLiteral("a font's glyph table is damaged");
        return std::nullopt;
    }
    const std::size_t count = table.isEmpty() ? 0 : first / 2;
    std::vector<std::uint16_t> starts(count);
    if (count > 0)
        starts[0] = first;
    for (std::size_t i = 1; i < count; ++i)
        starts[i] = offsets.u16();
    if (!offsets.ok()) {
        error = QStringLiteral("a font's glyph table is damaged");
        return std::nullopt;
    }
    std::uint32_t budget = FontLimits().maxEdges;
    font.glyphs.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (starts[i] >= table.size())
            continue; // no shape where the table points: an empty glyph
        SwfRecordReader glyph(table.sliced(starts[i]));
        if (!readGlyph(glyph, font.glyphs[i].path, budget) && budget == 0) {
            error = QStringLiteral("a font has too many edges");
            return std::nullopt;
        }
    }
    return font;
}

std::optional<Font> parseFont23(const RawDefinition& definition, QString& error) {
    SwfRecordReader in(definition.content);
    Font font;
    font.version = definition.code == TagDefineFont3 ? 3 : 2;
    font.unitsPerEm = font.version == 3 ? 20480 : 1024;
    font.id = in.u16();
    font.hasLayout = in.flag();
    font.shiftJis = in.flag();
    font.smallText = in.flag();
    font.ansi = in.flag();
    const bool wideOffsets = in.flag();
    font.wideCodes = in.flag();
    font.italic = in.flag();
    font.bold = in.flag();
    font.language = in.u8();
    font.name = fontName(in.bytes(in.u8()));
    const std::uint16_t count = in.u16();
    if (!in.ok()) {
        error = QStringLiteral("a font's header is damaged");
        return std::nullopt;
    }
    // Offsets count from the start of the offset table, the code table's too.
    const qsizetype tableStart = in.position();
    const QByteArrayView table = QByteArrayView(definition.content).sliced(tableStart);
    const int offsetSize = wideOffsets ? 4 : 2;
    std::vector<std::uint32_t> starts(count);
    for (std::uint32_t& s : starts)
        s = wideOffsets ? in.u32() : in.u16();
    // A font without glyphs (a device font named for text fields) may leave
    // out the code table offset; it is there when the bytes left say so.
    std::uint32_t codeTableOffset = 0;
    const qsizetype layoutWithoutGlyphs = font.hasLayout ? 8 : 0;
    if (count > 0 || in.remaining() >= offsetSize + layoutWithoutGlyphs)
        codeTableOffset = wideOffsets ? in.u32() : in.u16();
    else
        codeTableOffset = std::uint32_t(in.position() - tableStart);
    if (!in.ok() || codeTableOffset > table.size() ||
        codeTableOffset < std::uint32_t(in.position() - tableStart)) {
        error = QStringLiteral("a font's glyph table is damaged");
        return std::nullopt;
    }
    std::uint32_t budget = FontLimits().maxEdges;
    font.glyphs.resize(count);
    const QByteArrayView shapes = table.first(codeTableOffset);
    for (std::size_t i = 0; i < count; ++i) {
        if (starts[i] >= shapes.size())
            continue; // no shape where the table points: an empty glyph
        SwfRecordReader glyph(shapes.sliced(starts[i]));
        if (!readGlyph(glyph, font.glyphs[i].path, budget) && budget == 0) {
            error = QStringLiteral("a font has too many edges");
            return std::nullopt;
        }
    }

    SwfRecordReader rest(table.sliced(codeTableOffset));
    font.codes.resize(count);
    for (std::uint16_t& code : font.codes)
        code = font.wideCodes ? rest.u16() : rest.u8();
    if (!rest.ok()) {
        error = QStringLiteral("a font's code table ends early");
        return std::nullopt;
    }
    if (font.hasLayout) {
        font.ascent = rest.u16();
        font.descent = rest.u16();
        font.leading = rest.s16();
        // Flash reads the advances unsigned: a "negative" one moves far right.
        for (Glyph& g : font.glyphs)
            g.advance = rest.u16();
        if (!rest.ok()) {
            // Metrics cut short: the outlines still serve static text, but
            // text fields must not lay out with made-up advances.
            font.hasLayout = false;
            font.ascent = font.descent = font.leading = 0;
            for (Glyph& g : font.glyphs)
                g.advance = 0;
        }
        for (std::size_t i = 0; i < count && rest.ok(); ++i)
            rest.rect(); // glyph bounds: the outlines say as much
        const std::uint16_t pairs = rest.u16();
        // Some tools end the tag before the kerning table; that loses nothing.
        if (rest.ok() && qsizetype(pairs) * (font.wideCodes ? 6 : 4) <= rest.remaining()) {
            font.kerning.resize(pairs);
            for (KerningPair& k : font.kerning) {
                k.left = font.wideCodes ? rest.u16() : rest.u8();
                k.right = font.wideCodes ? rest.u16() : rest.u8();
                k.adjustment = rest.s16();
            }
        }
    }
    font.indexCodes();
    return font;
}

} // namespace

std::optional<std::size_t> Font::glyphFor(char32_t character) const {
    if (character > 0xffff || (!wideCodes && character > 0xff))
        return std::nullopt;
    const auto it = m_byCode.find(std::uint16_t(character));
    if (it == m_byCode.end())
        return std::nullopt;
    return it->second;
}

double Font::kerningBetween(char32_t left, char32_t right) const {
    if (left > 0xffff || right > 0xffff || m_kerning.empty())
        return 0;
    const auto it = m_kerning.find((std::uint32_t(left) << 16) | std::uint32_t(right));
    return it == m_kerning.end() ? 0 : it->second;
}

bool Font::hasOutlines() const {
    for (const Glyph& g : glyphs)
        if (!g.path.isEmpty())
            return true;
    return false;
}

void Font::indexCodes() {
    m_byCode.clear();
    const std::size_t n = std::min(codes.size(), glyphs.size());
    for (std::size_t i = 0; i < n; ++i)
        m_byCode.emplace(codes[i], i); // the first glyph of a code wins
    m_kerning.clear();
    for (const KerningPair& k : kerning)
        m_kerning.emplace((std::uint32_t(k.left) << 16) | k.right, k.adjustment);
}

std::optional<Font> parseFont(const RawDefinition& definition, QString& error) {
    switch (definition.code) {
    case TagDefineFont:
        return parseFont1(definition, error);
    case TagDefineFont2:
    case TagDefineFont3:
        return parseFont23(definition, error);
    default:
        error = QStringLiteral("character %1 is not a font").arg(definition.id);
        return std::nullopt;
    }
}

bool applyFontInfo(Font& font, const RawDefinition& extra, QString& error) {
    SwfRecordReader in(extra.content);
    if (extra.code == TagDefineFontInfo || extra.code == TagDefineFontInfo2) {
        in.u16(); // font id
        const QString name = fontName(in.bytes(in.u8()));
        in.ub(2);
        const bool smallText = in.flag();
        const bool shiftJis = in.flag();
        const bool ansi = in.flag();
        const bool italic = in.flag();
        const bool bold = in.flag();
        const bool wide = in.flag();
        const std::uint8_t language = extra.code == TagDefineFontInfo2 ? in.u8() : 0;
        std::vector<std::uint16_t> codes(font.glyphs.size());
        for (std::uint16_t& code : codes)
            code = wide ? in.u16() : in.u8();
        if (!in.ok()) {
            error = QStringLiteral("a font's info is damaged");
            return false;
        }
        font.name = name;
        font.smallText = smallText;
        font.shiftJis = shiftJis;
        font.ansi = ansi;
        font.italic = italic;
        font.bold = bold;
        font.wideCodes = wide;
        font.language = language;
        font.codes = std::move(codes);
        font.indexCodes();
        return true;
    }
    if (extra.code == TagDefineFontAlignZones) {
        in.u16(); // font id
        in.u8();  // hint strength
        std::vector<AlignZone> zones(font.glyphs.size());
        for (AlignZone& zone : zones) {
            const std::uint8_t n = in.u8();
            float values[4] = {};
            for (int i = 0; i < n; ++i) {
                const float start = halfFloat(in.u16());
                const float range = halfFloat(in.u16());
                if (i < 2) {
                    values[2 * i] = start;
                    values[2 * i + 1] = range;
                }
            }
            zone.hasY = in.flag();
            zone.hasX = in.flag();
            in.ub(6);
            zone.xStart = values[0];
            zone.xRange = values[1];
            zone.yStart = values[2];
            zone.yRange = values[3];
        }
        if (!in.ok()) {
            error = QStringLiteral("a font's align zones are damaged");
            return false;
        }
        font.alignZones = std::move(zones);
        return true;
    }
    return true;
}

std::optional<Font> fontFromMovie(const SwfMovie& movie, std::uint16_t id, QString& error) {
    const auto* definition = std::get_if<RawDefinition>(movie.character(id));
    if (!definition) {
        error = QStringLiteral("the movie has no font %1").arg(id);
        return std::nullopt;
    }
    std::optional<Font> font = parseFont(*definition, error);
    if (!font)
        return std::nullopt;
    if (const auto it = movie.characterExtras.find(id); it != movie.characterExtras.end()) {
        for (const RawDefinition& extra : it->second) {
            QString ignored; // a damaged info leaves the font as its own tag made it
            applyFontInfo(*font, extra, ignored);
        }
    }
    return font;
}

} // namespace kavimo::swf
