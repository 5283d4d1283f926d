#pragma once

#include "swf/EditText.h"
#include "swf/SwfMovie.h"
#include "swf/SwfRecords.h"

#include <QByteArray>
#include <QLineF>
#include <QPainterPath>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavimo::swf {

class DeviceFont;

// One colour's worth of a text's drawing. Glyphs of the movie's own fonts
// fill odd-even, system font outlines by winding: the path carries its rule.
struct TextPiece {
    QPainterPath path; // in the text character's own twips (its text matrix applied)
    Rgba color;        // straight RGBA
    // For static text: where each glyph's outline starts in path (its
    // first element) and where its origin sits, in order; each glyph is
    // placed on whole twips of the stage on its own when drawn.
    struct Glyph {
        int first = 0;
        QPointF origin;
    };
    std::vector<Glyph> glyphs;
    // Outlines of a system font that are drawn as glyph pictures instead
    // (DeviceRun), kept for what needs the outline.
    bool device = false;
};

// Characters of a system font drawn as the font's hinted glyph pictures:
// from the pen at origin (field twips, on the baseline), put on the nearest
// whole pixel, each glyph the next whole-pixel advance on at the pixel
// size the field's scale gives.
struct DeviceRun {
    std::shared_ptr<const DeviceFont> font;
    double size = 240; // twips
    Rgba color;
    QPointF origin;
    std::u32string text;
};

struct TextGeometry {
    std::vector<TextPiece> pieces; // in drawing order
    // A field's pieces before its box cut them, for the field as a mask,
    // which covers with all its glyphs; empty when the box cut nothing.
    std::vector<TextPiece> uncut;
    Rect bounds;
    // A field's box (in its own twips), and what fills and edges it under the text.
    QRectF box;
    QRectF textArea; // the box less its gutters: where system-font glyphs show
    std::optional<Rgba> background, border;
    // Where typing goes on when the field has the focus: after the text,
    // from the top of its last shown line to the bottom (field twips), in
    // the colour of the text there.
    std::vector<DeviceRun> deviceRuns;
    QLineF caret;
    Rgba caretColor{0, 0, 0, 255};
};

// The drawing of a DefineText (11), DefineText2 (33) or DefineEditText (37)
// character of the movie; fonts are found in movie.characters (DefineFont 10,
// DefineFont2 48, DefineFont3 75) and movie.characterExtras (DefineFontInfo
// 13/62, DefineFontAlignZones 73). nullopt + error when the character is not
// a text or is damaged.
std::optional<TextGeometry> buildTextGeometry(const SwfMovie& movie, std::uint16_t id,
                                              QString& error);

// Static text as stored: runs of glyphs, each run may change the font,
// colour, size and pen position; what a run leaves out carries on.
struct GlyphEntry {
    std::uint32_t index = 0;
    std::int32_t advance = 0; // twips
};

struct TextRecord {
    std::optional<std::uint16_t> fontId;
    std::optional<Rgba> color;
    std::optional<std::int16_t> x, y;
    std::uint16_t height = 0; // twips; stored with the font
    std::vector<GlyphEntry> glyphs;
};

struct StaticText {
    std::uint16_t id = 0;
    int version = 1; // 1 = DefineText (colours without alpha), 2 = DefineText2
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
};

std::optional<StaticText> parseStaticText(const RawDefinition& definition, QString& error);

// Lays a field out with the text given (its initial text, or what a script
// set later; HTML when the field says so) and draws it.
TextGeometry layoutEditText(const SwfMovie& movie, const EditText& field, const QString& text);

} // namespace kavimo::swf
