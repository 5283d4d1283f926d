#include "swfrender/Text.h"
#include "swfrender/Fonts.h"
#include "swfrender/SwfPlayer.h"

#include "SwfWriter.h"
#include "support/SwfCorpus.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

ShapeRecord moveTo(int x, int y, bool fill = true) {
    ShapeRecord r;
    r.hasMoveTo = true;
    r.moveX = x;
    r.moveY = y;
    if (fill) {
        r.hasFill1 = true;
        r.fill1 = 1;
    }
    return r;
}

ShapeRecord lineBy(int dx, int dy) {
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::StraightEdge;
    r.dx = dx;
    r.dy = dy;
    return r;
}

// A square contour from (x, y) up (toward negative y) by size, scaled by k.
void square(std::vector<ShapeRecord>& out, int x, int y, int size) {
    out.push_back(moveTo(x, y));
    out.push_back(lineBy(size, 0));
    out.push_back(lineBy(0, -size));
    out.push_back(lineBy(-size, 0));
    out.push_back(lineBy(0, size));
}

// Glyphs in 1024-unit ems (k = 20 for the third font kind): 'A' a full
// square standing on the baseline, 'B' a half-height square, 'O' a square
// ring (two contours the same way round: the hole needs odd-even), ' ' and
// '&' nothing but an advance.
w::FontData testFont(std::uint16_t id, int version, int k = 1) {
    w::FontData font;
    font.id = id;
    font.version = version;
    font.name = "Test Font";
    auto glyph = [&](char16_t code, std::int16_t advance, std::vector<ShapeRecord> records) {
        w::FontGlyph g;
        g.code = code;
        g.advance = std::int16_t(advance * k);
        g.records = std::move(records);
        font.glyphs.push_back(g);
    };
    std::vector<ShapeRecord> a, b, o;
    square(a, 0, 0, 1024 * k);
    square(b, 0, 0, 512 * k);
    square(o, 0, 0, 1024 * k);
    square(o, 256 * k, -256 * k, 512 * k);
    glyph(u'A', 1200, a);
    glyph(u'B', 600, b);
    glyph(u'O', 1100, o);
    glyph(u' ', 300, {});
    glyph(u'&', 500, {});
    font.ascent = std::uint16_t(1024 * k);
    font.descent = std::uint16_t(256 * k);
    font.leading = 0;
    font.kerning = {{u'A', u'B', std::int16_t(-100 * k)}};
    return font;
}

std::shared_ptr<const SwfMovie> makeMovie(const QByteArray& tags, int version = 10) {
    QString error;
    auto movie = readSwfMovie(w::movie(tags, 1, version), &error);
    EXPECT_TRUE(movie) << qPrintable(error);
    return movie;
}

QByteArray fontTag(const w::FontData& font) {
    return w::tag(w::defineFontCode(font.version), w::defineFont(font));
}

QRectF boxOf(const TextGeometry& g) {
    QRectF box;
    for (const TextPiece& p : g.pieces)
        box = box.united(p.path.boundingRect());
    return box;
}

bool anyPieceContains(const TextGeometry& g, QPointF point) {
    for (const TextPiece& p : g.pieces)
        if (p.path.contains(point))
            return true;
    return false;
}

} // namespace

// Static text: records set font, height, colour and pen position; what they
// leave out carries on, each glyph moves the pen by its own advance, and the
// text matrix moves the whole. Fonts of the third kind store 20x units and
// must draw at the same size.
TEST(StaticText, GlyphPositionsAdvancesColoursAndMatrix) {
    for (int fontVersion : {2, 3}) {
        for (int textVersion : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "font " << fontVersion << " text " << textVersion);
            w::TextData text;
            text.id = 2;
            text.version = textVersion;
            text.bounds = {0, 5000, 0, 3000};
            text.matrix.translateX = 1000;
            w::TextRecordData first;
            first.fontId = 1;
            first.height = 2048; // twice the em
            first.color = Rgba{255, 0, 0, 128};
            first.x = 100;
            first.y = 2048;
            first.glyphs = {{0, 3000}, {1, 1000}}; // A, then B
            w::TextRecordData second;              // colour only: pen and font carry on
            second.color = Rgba{0, 0, 255, 255};
            second.glyphs = {{0, 500}};
            text.records = {first, second};
            auto movie = makeMovie(fontTag(testFont(1, fontVersion, fontVersion == 3 ? 20 : 1)) +
                                   w::tag(w::defineTextCode(textVersion), w::defineText(text)));
            QString error;
            auto g = buildTextGeometry(*movie, 2, error);
            ASSERT_TRUE(g) << qPrintable(error);
            EXPECT_EQ(g->bounds, text.bounds);
            ASSERT_EQ(g->pieces.size(), 2u);
            // DefineText has no alpha: its colours are opaque.
            EXPECT_EQ(g->pieces[0].color,
                      (Rgba{255, 0, 0, std::uint8_t(textVersion == 2 ? 128 : 255)}));
            EXPECT_EQ(g->pieces[1].color, (Rgba{0, 0, 255, 255}));
            EXPECT_EQ(g->pieces[0].path.boundingRect(), QRectF(1100, 0, 3000 + 1024, 2048));
            EXPECT_TRUE(g->pieces[0].path.contains(QPointF(1100 + 3000 + 500, 1500))); // B
            EXPECT_FALSE(g->pieces[0].path.contains(QPointF(1100 + 3000 + 500, 500))); // above B
            EXPECT_EQ(g->pieces[1].path.boundingRect(), QRectF(1100 + 4000, 0, 2048, 2048));
        }
    }
}

// Odd-even inside a glyph keeps the ring's hole; glyphs that overlap (a
// zero advance) must each stay filled rather than cancel out.
TEST(StaticText, HolesStayOpenAndOverlappingGlyphsStayFilled) {
    w::TextData text;
    text.id = 2;
    text.bounds = {0, 3000, 0, 3000};
    w::TextRecordData r;
    r.fontId = 1;
    r.height = 1024;
    r.y = 1024;
    r.glyphs = {{2, 2000}, {0, 0}, {0, 1200}};
    text.records = {r};
    auto movie = makeMovie(fontTag(testFont(1, 2)) + w::tag(11, w::defineText(text)));
    QString error;
    auto g = buildTextGeometry(*movie, 2, error);
    ASSERT_TRUE(g) << qPrintable(error);
    EXPECT_TRUE(anyPieceContains(*g, {100, 900}));  // the ring
    EXPECT_FALSE(anyPieceContains(*g, {512, 512})); // its hole
    EXPECT_TRUE(anyPieceContains(*g, {2512, 512})); // two A's on top of each other
}

// A glyph index the font lacks, or a font the movie lacks, draws nothing
// but still moves the pen, so the glyphs after it stay where they belong.
TEST(StaticText, MissingGlyphsAndFontsKeepTheLineInPlace) {
    w::TextData text;
    text.id = 2;
    text.bounds = {0, 9000, 0, 3000};
    w::TextRecordData r;
    r.fontId = 1;
    r.height = 1024;
    r.y = 1024;
    r.glyphs = {{40, 2000}, {0, 1200}};
    w::TextRecordData other;
    other.fontId = 9; // no such font
    other.height = 1024;
    other.glyphs = {{0, 1000}};
    w::TextRecordData back;
    back.fontId = 1;
    back.height = 1024;
    back.glyphs = {{1, 600}};
    text.records = {r, other, back};
    auto movie = makeMovie(fontTag(testFont(1, 2)) + w::tag(11, w::defineText(text)));
    QString error;
    auto g = buildTextGeometry(*movie, 2, error);
    ASSERT_TRUE(g) << qPrintable(error);
    EXPECT_EQ(boxOf(*g), QRectF(2000, 0, 1200 + 1000 + 512, 1024));
    EXPECT_FALSE(anyPieceContains(*g, {3500, 900}));
}

// The code table maps characters to glyphs: one or two bytes per code as
// the font's flags say, and for the oldest fonts through a font info.
// Each glyph is placed like an object of its own: its origin, through the
// text's placement, lands on the nearest whole twip of the stage. Two
// squares 800 twips wide in a text drawn at a quarter size 210 twips in,
// one pen a twip in (its edges land on 10.5 and 20.5 pixels: column 10 in,
// 20 out), the next 1203 twips in (on 511 twips: column 25 out, 35 in).
TEST(StaticText, EachGlyphLandsOnWholeTwips) {
    w::TextData text;
    text.id = 2;
    text.bounds = {0, 4000, 0, 1000};
    w::TextRecordData record;
    record.fontId = 1;
    record.height = 800;
    record.color = Rgba{0, 0, 0, 255};
    record.x = 1;
    record.y = 800;
    record.glyphs = {{0, 1202}, {0, 0}};
    text.records = {record};
    PlaceObject place;
    place.version = 2;
    place.depth = 1;
    place.characterId = 2;
    place.matrix = Matrix{0.25, 0.25, 0, 0, 210, 200};
    w::BitWriter white;
    white.rgb(Rgba{255, 255, 255, 255});
    const QByteArray tags = w::tag(TagSetBackgroundColor, white.data()) +
                            fontTag(testFont(1, 2)) + w::tag(11, w::defineText(text)) +
                            w::tag(w::placeObjectCode(2), w::placeObject(place)) +
                            w::tag(TagShowFrame, {});
    QString error;
    auto movie = readSwfMovie(w::movie(tags, 1, 10, Compression::None, {0, 800, 0, 600}), &error);
    ASSERT_TRUE(movie) << qPrintable(error);
    const QImage image = SwfPlayer(movie).render(QSize(), RenderQuality::Low);
    auto inked = [&](int x) { return image.pixelColor(x, 15) == QColor(Qt::black); };
    EXPECT_FALSE(inked(9));
    EXPECT_TRUE(inked(10));
    EXPECT_TRUE(inked(19));
    EXPECT_FALSE(inked(20));
    EXPECT_FALSE(inked(25));
    EXPECT_TRUE(inked(26));
    EXPECT_TRUE(inked(35));
    EXPECT_FALSE(inked(36));
}

TEST(Fonts, CodeTablesMapCharactersToGlyphs) {
    struct Case {
        const char* name;
        int version;
        bool wide;
        bool info;
    };
    for (const Case c : {Case{"font2 wide", 2, true, false}, Case{"font2 bytes", 2, false, false},
                         Case{"font3", 3, true, false}, Case{"font1 + info", 1, false, true},
                         Case{"font1 + info wide", 1, true, true}}) {
        SCOPED_TRACE(c.name);
        w::FontData written = testFont(1, c.version);
        written.wideCodes = c.wide;
        written.glyphs[1].code = c.wide ? 0x62fc : 0xe9; // 拼 or é
        QByteArray tags = fontTag(written);
        if (c.info) {
            std::vector<std::uint16_t> codes;
            for (const w::FontGlyph& g : written.glyphs)
                codes.push_back(g.code);
            tags += w::tag(13, w::defineFontInfo(1, "Info Name", codes, c.wide));
        }
        auto movie = makeMovie(tags);
        QString error;
        auto font = fontFromMovie(*movie, 1, error);
        ASSERT_TRUE(font) << qPrintable(error);
        EXPECT_EQ(font->glyphs.size(), written.glyphs.size());
        EXPECT_EQ(font->glyphFor(U'A'), 0u);
        EXPECT_EQ(font->glyphFor(c.wide ? U'拼' : U'é'), 1u);
        EXPECT_EQ(font->glyphFor(U'O'), 2u);
        EXPECT_FALSE(font->glyphFor(U'Z'));
        EXPECT_FALSE(font->glyphFor(c.wide ? U'\U0001F600' : U'拼'));
        EXPECT_EQ(font->name, QString::fromLatin1(c.info ? "Info Name" : "Test Font"));
        EXPECT_EQ(font->unitsPerEm, c.version == 3 ? 20480 : 1024);
        EXPECT_EQ(font->glyphs[2].path.boundingRect(), QRectF(0, -1024, 1024, 1024));
        if (c.version >= 2) {
            EXPECT_EQ(font->glyphs[0].advance, 1200);
            EXPECT_EQ(font->ascent, 1024);
            EXPECT_EQ(font->kerningBetween(U'A', U'B'), -100);
        }
    }
}

// Damaged or cut-short definitions are refused with a reason or read as
// far as they make sense; none may crash or read past their bytes.
TEST(Fonts, CutShortDefinitionsNeverCrash) {
    w::TextData text;
    text.id = 2;
    text.version = 2;
    text.bounds = {0, 3000, 0, 3000};
    w::TextRecordData r;
    r.fontId = 1;
    r.height = 1024;
    r.color = Rgba{1, 2, 3, 4};
    r.glyphs = {{0, 2000}, {1, 1200}};
    text.records = {r};
    w::EditTextData field;
    field.id = 3;
    field.bounds = {0, 4000, 0, 2000};
    field.fontId = 1;
    field.hasLayout = true;
    field.color = Rgba{0, 0, 0, 255};
    field.useOutlines = true;
    field.initialText = "AB";
    const std::vector<std::pair<int, QByteArray>> definitions = {
        {48, w::defineFont(testFont(1, 2))}, {75, w::defineFont(testFont(1, 3, 20))},
        {10, w::defineFont(testFont(1, 1))}, {33, w::defineText(text)},
        {37, w::defineEditText(field)},
    };
    for (const auto& [code, content] : definitions) {
        for (qsizetype n = 0; n < content.size(); ++n) {
            RawDefinition d{code, 1, content.first(n)};
            QString error;
            if (code == 48 || code == 75 || code == 10)
                (void)parseFont(d, error);
            else if (code == 37)
                EXPECT_FALSE(parseEditText(d, error)) << n;
            else
                EXPECT_FALSE(parseStaticText(d, error)) << n;
        }
    }
    // A whole text drawn with a cut-short font, and a text cut short.
    const QByteArray font = w::defineFont(testFont(1, 2));
    auto movie = makeMovie(
        w::tag(48, font.first(font.size() / 2)) + w::tag(33, w::defineText(text)) +
        w::tag(33, w::defineText(text).chopped(3).replace(0, 2, QByteArray("\x04\x00", 2))));
    QString error;
    EXPECT_TRUE(buildTextGeometry(*movie, 2, error)) << qPrintable(error);
    EXPECT_FALSE(buildTextGeometry(*movie, 4, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(buildTextGeometry(*movie, 1, error));  // a font is not a text
    EXPECT_FALSE(buildTextGeometry(*movie, 77, error)); // nothing there
}

namespace {

w::EditTextData embeddedField(const QByteArray& text) {
    w::EditTextData field;
    field.id = 3;
    field.bounds = {1000, 1000 + 80 + 2500, 2000, 6000}; // 2500 twips inside the gutters
    field.fontId = 1;
    field.height = 1024;
    field.color = Rgba{0, 128, 0, 255};
    field.useOutlines = true;
    field.hasLayout = true;
    field.leading = 100;
    field.initialText = text;
    return field;
}

std::optional<TextGeometry> drawField(const w::EditTextData& field, int version = 10) {
    auto movie =
        makeMovie(fontTag(testFont(1, 3, 20)) + w::tag(37, w::defineEditText(field)), version);
    QString error;
    auto g = buildTextGeometry(*movie, field.id, error);
    EXPECT_TRUE(g) << qPrintable(error);
    return g;
}

// The left edges of the glyphs whose tops are at the given height, sorted.
std::vector<double> glyphLefts(const TextGeometry& g, double top) {
    std::vector<double> lefts;
    for (const TextPiece& p : g.pieces)
        for (const QPolygonF& poly : p.path.toSubpathPolygons()) {
            const QRectF box = poly.boundingRect();
            if (std::abs(box.top() - top) < 0.5 && box.height() > 300)
                lefts.push_back(box.left());
        }
    std::sort(lefts.begin(), lefts.end());
    return lefts;
}

} // namespace

// Text fields lay out lines from the top left inside a 2 px gutter, one
// line's height (ascent + descent + leading) below the other, breaking
// where a word would pass the right edge when the field wraps.
TEST(EditText, WrapsWordsAndStacksLines) {
    w::EditTextData field = embeddedField("AA AA AB");
    field.wordWrap = true;
    field.multiline = true;
    field.bounds.yMax = 7000; // room for three lines
    auto g = drawField(field);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bounds, (Rect{1000, 3580, 2000, 7000}));
    const double left = 1000 + 40;
    const double firstTop = 2000 + 40;                    // baseline - ascent
    const double secondTop = firstTop + 1024 + 256 + 100; // one line lower
    // "AA AA" (5100 twips) does not fit in 2500: each word gets a line.
    EXPECT_EQ(glyphLefts(*g, firstTop), (std::vector<double>{left, left + 1200}));
    EXPECT_EQ(glyphLefts(*g, secondTop), (std::vector<double>{left, left + 1200}));
    EXPECT_EQ(glyphLefts(*g, secondTop + 1380), (std::vector<double>{left}));
    for (const TextPiece& p : g->pieces)
        EXPECT_EQ(p.color, (Rgba{0, 128, 0, 255}));

    // A line that would reach into the bottom gutter is not shown at all.
    field.bounds.yMax = 6000;
    g = drawField(field);
    ASSERT_TRUE(g);
    EXPECT_EQ(glyphLefts(*g, secondTop), (std::vector<double>{left, left + 1200}));
    EXPECT_TRUE(glyphLefts(*g, secondTop + 1380).empty());
    field.bounds.yMax = 7000;

    // Without wrapping the text stays on one line; the field clips it.
    field.wordWrap = false;
    g = drawField(field);
    ASSERT_TRUE(g);
    EXPECT_EQ(glyphLefts(*g, firstTop), (std::vector<double>{left, left + 1200}));
    EXPECT_LE(boxOf(*g).right(), 3580);
    EXPECT_TRUE(glyphLefts(*g, secondTop).empty());
}

// Alignment, margins and the first line's indent move each line as a whole.
TEST(EditText, AlignmentMarginsAndIndent) {
    struct Case {
        std::uint8_t align;
        std::uint16_t leftMargin, rightMargin, indent;
        double firstLine, secondLine; // left edge of each line's first glyph
    };
    const double inner = 1000 + 40;
    // The field's text room is 2500 twips; "AA" is 2400 wide (its last
    // advance counts), "A" 1200 after a wrap.
    for (const Case c :
         {Case{0, 0, 0, 0, inner, inner}, Case{0, 100, 0, 50, inner + 150, inner + 100},
          Case{1, 0, 0, 0, inner + 100, inner + 1300}, Case{1, 0, 60, 0, inner + 40, inner + 1240},
          Case{2, 0, 0, 0, inner + 50, inner + 650}}) {
        SCOPED_TRACE(testing::Message() << "align " << int(c.align) << " margins " << c.leftMargin
                                        << "/" << c.rightMargin << " indent " << c.indent);
        w::EditTextData field = embeddedField("AA\rA");
        field.align = c.align;
        field.leftMargin = c.leftMargin;
        field.rightMargin = c.rightMargin;
        field.indent = c.indent;
        field.multiline = true;
        auto g = drawField(field);
        ASSERT_TRUE(g);
        const auto first = glyphLefts(*g, 2040);
        const auto second = glyphLefts(*g, 2040 + 1380);
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        EXPECT_DOUBLE_EQ(first.front(), c.firstLine);
        // Each paragraph's first line is indented.
        EXPECT_DOUBLE_EQ(second.front(), c.secondLine + (c.align == 0 ? c.indent : 0));
    }
}

// HTML: paragraphs with their alignment, font colour and size, line breaks
// and entities; unknown tags go, their text stays. Kerning applies only
// where the text asks for it.
TEST(EditText, HtmlTextKeepsParagraphsColoursAndSizes) {
    w::EditTextData field = embeddedField(
        "<p align=\"right\"><font color=\"#FF0000\" size=\"25.6\">A</font><u>B</u></p>"
        "<p><font kerning=\"1\">AB</font><br>A&amp;A<unknown>B</unknown></p>");
    field.html = true;
    field.multiline = true;
    field.bounds.yMax = 7000; // room for three lines
    auto g = drawField(field);
    ASSERT_TRUE(g);
    const double inner = 1000 + 40;
    std::vector<Rgba> colours;
    for (const TextPiece& p : g->pieces)
        colours.push_back(p.color);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front(), (Rgba{255, 0, 0, 255}));
    // Line 1 (right aligned): A at 512 twips (25.6 px) then B at 1024.
    // Its ascent is the larger font's.
    const double top1 = 2040;
    const double baseline1 = top1 + 1024;
    QRectF big;
    for (const TextPiece& p : g->pieces)
        if (p.color == Rgba{255, 0, 0, 255})
            big = big.united(p.path.boundingRect());
    EXPECT_DOUBLE_EQ(big.width(), 512);
    EXPECT_DOUBLE_EQ(big.bottom(), baseline1);
    // Right aligned: the line ends at the text room's right edge (B's
    // advance, 600, included), so A starts 600 (A at half size) + 600 before.
    EXPECT_DOUBLE_EQ(big.left(), inner + 2500 - 600 - 600);
    // Line 2: "AB" kerned by -100.
    const double top2 = baseline1 + 256 + 100 + 1024 - 1024;
    const auto line2 = glyphLefts(*g, top2);
    ASSERT_EQ(line2.size(), 1u); // B is half height: only A's top is there
    EXPECT_DOUBLE_EQ(line2[0], inner);
    EXPECT_TRUE(anyPieceContains(*g, {inner + 1100 + 10, top2 + 1024 - 10})); // kerned B
    EXPECT_FALSE(anyPieceContains(*g, {inner + 1650, top2 + 1024 - 10}));     // not at 1200
    // Line 3 after <br>: A, &, A, B with '&' an empty glyph of 500.
    const double top3 = top2 + 1380;
    EXPECT_EQ(glyphLefts(*g, top3), (std::vector<double>{inner, inner + 1700}));
}

// A bordered field as stored has a white background and a black edge,
// which the renderer draws under the text on the stage's pixels.
TEST(EditText, BorderDrawsBackgroundAndEdge) {
    w::EditTextData field = embeddedField("A");
    field.border = true;
    auto g = drawField(field);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->pieces.size(), 1u);
    EXPECT_EQ(g->background, (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(g->border, (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(g->box, QRectF(1000, 2000, 2580, 4000));
    EXPECT_EQ(g->pieces[0].color, (Rgba{0, 128, 0, 255}));
    // Without a border, neither.
    field.border = false;
    g = drawField(field);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->background);
    EXPECT_FALSE(g->border);
}

// Where the movie gives no outlines (the field does not ask for them, the
// font has none, or there is no font at all) a system font draws, and
// Chinese text finds its glyphs.
TEST(EditText, SystemFontDrawsChineseWhenTheMovieHasNoOutlines) {
    struct Case {
        const char* name;
        bool useOutlines;
        bool withFont;
        bool fontWithGlyphs;
    };
    for (const Case c :
         {Case{"outlines not asked", false, true, true},
          Case{"font without glyphs", true, true, false}, Case{"no font", false, false, false}}) {
        SCOPED_TRACE(c.name);
        w::FontData font = testFont(1, 2);
        font.name = "_sans";
        if (!c.fontWithGlyphs)
            font.glyphs.clear();
        w::EditTextData field = embeddedField("学拼音 AB");
        field.useOutlines = c.useOutlines;
        if (!c.withFont)
            field.fontId.reset();
        field.height = 480;
        field.color = Rgba{10, 20, 30, 255};
        field.bounds = {0, 8000, 0, 2000};
        auto movie = makeMovie(fontTag(font) + w::tag(37, w::defineEditText(field)));
        QString error;
        auto g = buildTextGeometry(*movie, 3, error);
        ASSERT_TRUE(g) << qPrintable(error);
        ASSERT_FALSE(g->pieces.empty());
        const QRectF box = boxOf(*g);
        EXPECT_GT(box.width(), 3 * 300); // three CJK characters of 24 px at least
        EXPECT_LT(box.width(), 8000);
        EXPECT_GT(box.height(), 200);
        EXPECT_GE(box.top(), 40);
        EXPECT_LT(box.bottom(), 40 + 480 * 1.5);
        EXPECT_EQ(g->pieces.front().color, (Rgba{10, 20, 30, 255}));
    }
}

// A field in a system font draws the font's hinted glyphs on whole pixels:
// the stems of "Hello World" at 12 px are columns of black pixels, the pen
// moves by whole-pixel advances, and a field stretched across keeps its
// glyphs as they are (only its gutter grows).
TEST(EditText, SystemFontGlyphsAreHintedOnWholePixels) {
    if (!QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    struct Case {
        const char* name;
        RenderQuality quality;
        double scaleX;
        std::vector<int> stems; // columns fully black from top to bottom of the stem
    };
    const std::vector<int> upright{3, 9, 20, 23, 62};
    std::vector<int> stretched;
    for (int x : upright)
        stretched.push_back(x + 2); // a gutter of 2 px becomes 4
    for (const Case& c : {Case{"high quality", RenderQuality::High, 1, upright},
                          Case{"low quality", RenderQuality::Low, 1, upright},
                          Case{"stretched twice across", RenderQuality::High, 2, stretched}}) {
        SCOPED_TRACE(c.name);
        w::FontData font;
        font.id = 1;
        font.version = 2;
        font.name = "_sans"; // a device font: no glyphs of its own
        w::EditTextData field;
        field.id = 3;
        field.bounds = {0, 1800, 0, 500};
        field.fontId = 1;
        field.height = 240;
        field.color = Rgba{0, 0, 0, 255};
        field.readOnly = true;
        field.initialText = "Hello World";
        PlaceObject place;
        place.version = 2;
        place.depth = 1;
        place.characterId = 3;
        place.matrix = Matrix{c.scaleX, 1, 0, 0, 0, 0};
        w::BitWriter white;
        white.rgb(Rgba{255, 255, 255, 255});
        const QByteArray tags = w::tag(TagSetBackgroundColor, white.data()) + fontTag(font) +
                                w::tag(37, w::defineEditText(field)) +
                                w::tag(w::placeObjectCode(2), w::placeObject(place)) +
                                w::tag(TagShowFrame, {});
        QString error;
        auto movie =
            readSwfMovie(w::movie(tags, 1, 10, Compression::None, {0, 4000, 0, 600}), &error);
        ASSERT_TRUE(movie) << qPrintable(error);
        const QImage image = SwfPlayer(movie).render(QSize(), c.quality);
        ASSERT_EQ(image.size(), QSize(200, 30));
        // Rows 5 to 12 hold the stems of H, l, l and l (the baseline is at 13).
        std::vector<int> black;
        for (int x = 0; x < 90; ++x) {
            bool all = true;
            for (int y = 5; y <= 12 && all; ++y)
                all = qGray(image.pixel(x, y)) == 0;
            if (all)
                black.push_back(x);
        }
        for (int x : c.stems)
            EXPECT_NE(std::find(black.begin(), black.end(), x), black.end()) << "column " << x;
        // Nothing grey-smeared next to a stem: the stems are one pixel wide.
        for (int x : c.stems)
            EXPECT_EQ(std::find(black.begin(), black.end(), x + 1), black.end()) << "column " << x + 1;
    }
}

// Movies before version 6 store text in the author's code page; from 6 on
// it is UTF-8.
TEST(EditText, TextEncodingFollowsTheMovieVersion) {
    const QByteArray gbk("\xd1\xa7\xc6\xb4\xd2\xf4"); // 学拼音
    EXPECT_EQ(decodeMovieText(QByteArray("\xe5\xad\xa6"), 6), u"学");
    EXPECT_EQ(decodeMovieText(QByteArray("\xe5\xad\xa6"), 5), u"学");
    EXPECT_EQ(decodeMovieText(gbk, 5), u"学拼音");
    EXPECT_NE(decodeMovieText(gbk, 8), u"学拼音");
}

// A field that sizes itself grows to its text from the side its alignment
// holds; a password field shows stars.
TEST(EditText, AutoSizeAndPassword) {
    w::EditTextData field = embeddedField("AAAA");
    field.autoSize = true;
    auto g = drawField(field);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bounds.xMin, 1000);
    EXPECT_EQ(g->bounds.xMax, 1000 + 80 + 4800);
    EXPECT_EQ(g->bounds.yMax, 2000 + 80 + 1024 + 256);
    EXPECT_EQ(glyphLefts(*g, 2040).size(), 4u);

    // Empty, it keeps only its gutters, not a line's height.
    field.initialText = QByteArray();
    g = drawField(field);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bounds.yMax - g->bounds.yMin, 80);
    EXPECT_EQ(g->bounds.xMax - g->bounds.xMin, 80);

    field.initialText = QByteArray("AAAA");
    field.autoSize = false;
    field.password = true; // the font has no '*': nothing may show
    g = drawField(field);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->pieces.empty());
}

// Every text of the shared corpus reads without a complaint.
TEST(TextCorpus, EveryTextReads) {
    const QString root = QStringLiteral(KAVIMO_SWF_CORPUS);
    KAVIMO_REQUIRE_SWF_CORPUS(root + "/cases.tsv");
    int texts = 0;
    QDirIterator it(root, {QStringLiteral("*.swf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        auto movie = readSwfMovie(file.readAll(), &error);
        if (!movie)
            continue;
        for (const auto& [id, character] : movie->characters) {
            const auto* d = std::get_if<RawDefinition>(character.get());
            if (!d || (d->code != 11 && d->code != 33 && d->code != 37))
                continue;
            ++texts;
            auto g = buildTextGeometry(*movie, id, error);
            EXPECT_TRUE(g) << qPrintable(path) << " " << id << ": " << qPrintable(error);
        }
        for (const auto& [id, character] : movie->characters) {
            const auto* d = std::get_if<RawDefinition>(character.get());
            if (d && (d->code == 10 || d->code == 48 || d->code == 75)) {
                EXPECT_TRUE(fontFromMovie(*movie, id, error))
                    << qPrintable(path) << " " << id << ": " << qPrintable(error);
            }
        }
    }
    EXPECT_GT(texts, 0);
}
