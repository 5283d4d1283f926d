#pragma once

#include "swf/SwfMovie.h"
#include "swf/SwfRecords.h"

#include <QPainterPath>
#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kavimo::swf {

// Tag codes of fonts and texts.
enum FontTagCode : int {
    TagDefineFont = 10,
    TagDefineText = 11,
    TagDefineFontInfo = 13,
    TagDefineText2 = 33,
    TagDefineEditText = 37,
    TagDefineFont2 = 48,
    TagDefineFontInfo2 = 62,
    TagDefineFontAlignZones = 73,
    TagDefineFont3 = 75,
    TagDefineFontName = 88,
};

struct KerningPair {
    std::uint16_t left = 0, right = 0; // character codes
    std::int16_t adjustment = 0;       // font units
};

// The hinting zones of one glyph (two values per axis, as stored in half
// floats: where the zone starts and how wide it is, in 1/1024 em).
struct AlignZone {
    float xStart = 0, xRange = 0, yStart = 0, yRange = 0;
    bool hasX = false, hasY = false;
};

struct Glyph {
    // The outline in font units (y down, origin on the baseline at the
    // pen position), filled odd-even.
    QPainterPath path;
    double advance = 0; // font units; 0 when the font has no layout
};

// One embedded font: the glyph outlines, the character code of each glyph
// and, for fonts made for text fields, the metrics to lay text out.
struct Font {
    std::uint16_t id = 0;
    int version = 1; // 1 = DefineFont, 2 = DefineFont2, 3 = DefineFont3
    QString name;
    bool bold = false, italic = false, smallText = false;
    bool shiftJis = false, ansi = false, wideCodes = false;
    std::uint8_t language = 0;
    // Units per em: glyphs of the third kind are stored at twenty times the
    // resolution of the older ones.
    double unitsPerEm = 1024;
    std::vector<Glyph> glyphs;
    std::vector<std::uint16_t> codes; // codes[i] is the character of glyphs[i]; may be empty
    bool hasLayout = false;
    double ascent = 0, descent = 0, leading = 0; // font units
    std::vector<KerningPair> kerning;            // applied where a text field asks
    std::vector<AlignZone> alignZones;           // read, not applied

    // The glyph drawn for a character, if the font has one.
    std::optional<std::size_t> glyphFor(char32_t character) const;
    // The kerning between two characters in font units (0 when none).
    double kerningBetween(char32_t left, char32_t right) const;
    // Whether any glyph has an outline to draw.
    bool hasOutlines() const;
    // Builds the lookup glyphFor uses; the readers call it after changing codes.
    void indexCodes();

  private:
    std::unordered_map<std::uint16_t, std::size_t> m_byCode;
    std::unordered_map<std::uint32_t, std::int16_t> m_kerning; // left << 16 | right
};

struct FontLimits {
    std::uint32_t maxEdges = 1'000'000; // all glyphs together
};

// Reads a DefineFont, DefineFont2 or DefineFont3 tag (content with its id).
// nullopt + error when the data is damaged or passes a limit.
std::optional<Font> parseFont(const RawDefinition& definition, QString& error);

// Adds what a DefineFontInfo (13), DefineFontInfo2 (62) or
// DefineFontAlignZones (73) says about a font read before it. Other tags are
// ignored. false + error when the tag is damaged; the font keeps what it had.
bool applyFontInfo(Font& font, const RawDefinition& extra, QString& error);

// The font with that id as the movie defines it, its infos applied.
// nullopt + error when there is no such font or it is damaged.
std::optional<Font> fontFromMovie(const SwfMovie& movie, std::uint16_t id, QString& error);

} // namespace kavimo::swf
