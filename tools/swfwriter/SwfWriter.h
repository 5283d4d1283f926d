#pragma once

#include "swf/MorphShape.h"
#include "swf/SwfButton.h"
#include "swf/SwfMovie.h"
#include "swf/SwfRecords.h"
#include "swf/SwfShape.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavimo::swf::writer {

// Writes the movie's basic types: bytes little-endian, bit fields most
// significant first, packed until a byte field (or flush) pads them.
class BitWriter {
  public:
    void ub(int count, std::uint32_t value);
    void sb(int count, std::int32_t value) { ub(count, std::uint32_t(value)); }
    void flag(bool value) { ub(1, value ? 1 : 0); }
    void flush() { m_bit = 0; }
    void u8(std::uint8_t v);
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void bytes(QByteArrayView v);
    void string(QByteArrayView v); // with its NUL
    void rgb(Rgba c);
    void rgba(Rgba c);
    void argb(Rgba c);
    void rect(const Rect& r);
    void matrix(const Matrix& m);
    void cxform(const ColorTransform& c, bool withAlpha);
    const QByteArray& data() const { return m_out; }

    // Bits needed to hold every value given as a signed field.
    static int signedBits(std::initializer_list<std::int32_t> values);
    static int unsignedBits(std::uint32_t value);

  private:
    QByteArray m_out;
    int m_bit = 0; // bits used in the last byte (0 = none open)
};

// One tag with its header; the long form when asked or when needed.
QByteArray tag(int code, QByteArrayView content, bool longForm = false);

// A whole file: header, then the tags as given, then End.
QByteArray movie(const QByteArray& tags, std::uint16_t frameCount, int version = 10,
                 Compression compression = Compression::None, Rect stage = {0, 11000, 0, 8000},
                 std::uint16_t frameRate = 24 * 256);

// The contents of a DefineShape tag of shape.version for shape; the records
// use styleTables[0] first and one more table per new-styles record, in order.
QByteArray defineShape(const Shape& shape);
// Tag code of DefineShape of a given version (1..4).
int defineShapeCode(int version);

// The contents of DefineMorphShape (morph.version 1) or DefineMorphShape2
// (2). The end edges are written with no style index bits, as authoring
// tools do: their style changes keep only their moves.
QByteArray defineMorphShape(const MorphShape& morph);
int defineMorphShapeCode(int version);

// The contents of PlaceObject (version 1), PlaceObject2 or PlaceObject3.
// Filters and clip actions are written as the raw bytes given.
QByteArray placeObject(const PlaceObject& p);
int placeObjectCode(int version);

// The contents of DefineButton (button.version 1: the first action block's
// bytes follow the records) or DefineButton2 (2: every block with its
// conditions and key). Filters are written as the raw bytes given; the
// looks' timelines are not read.
QByteArray defineButton(const Button& button);
int defineButtonCode(int version);

// DefineSprite contents: id, frame count, then the inner tags (End added).
QByteArray defineSprite(std::uint16_t id, std::uint16_t frameCount, const QByteArray& tags);

// zlib-compressed bytes, as the bitmap tags store their pixels and alpha.
QByteArray zlibCompress(QByteArrayView data);

// DefineBitsLossless or DefineBitsLossless2 contents (the same layout; the
// tag code, defineBitsLosslessCode(1 or 2), tells them apart).
// pixels is the bitmap data as stored before compression: for format 3 the
// palette (RGB entries, RGBA for version 2) then rows of indices padded to
// 32 bits, for format 4 rows of 15-bit pixels padded to 32 bits, for format
// 5 the 32-bit XRGB (version 1) or premultiplied ARGB (version 2) pixels.
// colorCount is the palette's size (format 3 only, 1 to 256).
QByteArray defineBitsLossless(std::uint16_t id, int format, std::uint16_t width,
                              std::uint16_t height, QByteArrayView pixels, int colorCount = 0);
int defineBitsLosslessCode(int version);

// DefineBits (code 6) and DefineBitsJPEG2 (code 21) contents: the id, then the
// image data as given (JPEG, or PNG or GIF for JPEG2).
QByteArray defineBitsJpeg2(std::uint16_t id, QByteArrayView imageData);
// DefineBitsJPEG3 contents; alpha is the uncompressed plane (one byte a pixel),
// written compressed, or nothing when empty.
QByteArray defineBitsJpeg3(std::uint16_t id, QByteArrayView imageData, QByteArrayView alpha = {});
// DefineBitsJPEG4 contents: as JPEG3 with the deblocking strength (8.8 fixed).
QByteArray defineBitsJpeg4(std::uint16_t id, QByteArrayView imageData, QByteArrayView alpha,
                           std::uint16_t deblocking);

// --- Fonts and texts ---

// One glyph of a font: its outline as shape records (fill style 1 is the
// glyph), the character it draws and, for fonts with layout, its advance.
struct FontGlyph {
    std::uint16_t code = 0;
    std::vector<ShapeRecord> records;
    std::int16_t advance = 0;
    Rect bounds;
};

struct KerningRecord {
    std::uint16_t left = 0, right = 0;
    std::int16_t adjustment = 0;
};

struct FontData {
    std::uint16_t id = 0;
    int version = 2; // 1 = DefineFont (outlines only), 2 = DefineFont2, 3 = DefineFont3
    QByteArray name;
    bool hasLayout = true;
    bool wideCodes = true;
    bool wideOffsets = false;
    bool bold = false, italic = false;
    std::uint8_t language = 0;
    std::vector<FontGlyph> glyphs;
    std::uint16_t ascent = 0, descent = 0;
    std::int16_t leading = 0;
    std::vector<KerningRecord> kerning;
};

// A glyph's SHAPE: one fill index bit, no line bits, the records, the end.
QByteArray glyphShape(const std::vector<ShapeRecord>& records);
// The contents of DefineFont, DefineFont2 or DefineFont3 (by font.version).
QByteArray defineFont(const FontData& font);
int defineFontCode(int version);
// DefineFontInfo (version 1) or DefineFontInfo2 (version 2) for a font's codes.
QByteArray defineFontInfo(std::uint16_t fontId, const QByteArray& name,
                          const std::vector<std::uint16_t>& codes, bool wideCodes, int version = 1);

struct TextGlyph {
    std::uint32_t index = 0;
    std::int32_t advance = 0;
};

struct TextRecordData {
    std::optional<std::uint16_t> fontId; // written with height
    std::uint16_t height = 0;
    std::optional<Rgba> color;
    std::optional<std::int16_t> x, y;
    std::vector<TextGlyph> glyphs;
};

struct TextData {
    std::uint16_t id = 0;
    int version = 1; // 1 = DefineText (RGB), 2 = DefineText2 (RGBA)
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecordData> records;
};

// DefineText / DefineText2 contents; the index and advance widths are the
// least that hold every entry.
QByteArray defineText(const TextData& text);
int defineTextCode(int version);

struct EditTextData {
    std::uint16_t id = 0;
    Rect bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = false;
    bool autoSize = false, noSelect = false, border = false, wasStatic = false;
    bool html = false, useOutlines = false;
    std::optional<std::uint16_t> fontId;
    std::optional<QByteArray> fontClass;
    std::uint16_t height = 240;
    std::optional<Rgba> color;
    std::optional<std::uint16_t> maxLength;
    bool hasLayout = false;
    std::uint8_t align = 0; // 0 left, 1 right, 2 centre, 3 justify
    std::uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    std::int16_t leading = 0;
    QByteArray variableName;
    std::optional<QByteArray> initialText; // UTF-8
};

// DefineEditText contents (tag code 37).
QByteArray defineEditText(const EditTextData& field);

// DefineVideoStream contents (tag code 60). deblocking is the 3-bit field
// (0 = as each frame says, 1 = off, 2.. = on); codec 2 = Sorenson H.263,
// 3 = screen video, 4 = VP6, 5 = VP6 with alpha.
QByteArray defineVideoStream(std::uint16_t id, std::uint16_t frameCount, std::uint16_t width,
                             std::uint16_t height, int deblocking, bool smoothing, int codec);
// VideoFrame contents (tag code 61): the stream, the frame number, the data.
QByteArray videoFrame(std::uint16_t streamId, std::uint16_t frame, QByteArrayView data);

} // namespace kavimo::swf::writer

namespace kavimo::swf::writer::actions {

// A small assembler for action records, for fixtures: each call gives the
// bytes of one action; concatenate them and end with end().
QByteArray op(std::uint8_t code, QByteArrayView payload = {});
QByteArray pushString(QByteArrayView s);
QByteArray pushNumber(double d); // as a double
QByteArray pushInt(std::int32_t i);
QByteArray pushBool(bool b);
QByteArray pushNull();
QByteArray pushUndefined();
QByteArray pushRegister(std::uint8_t r);
QByteArray jump(std::int16_t offset);
QByteArray ifTrue(std::int16_t offset);
QByteArray getVariable(QByteArrayView name); // push name, GetVariable
QByteArray setVariable(QByteArrayView name, const QByteArray& pushValue);
QByteArray trace(const QByteArray& pushValue);
// object.name = value, the object and value given as code that pushes them.
QByteArray setMember(const QByteArray& pushObject, QByteArrayView name, const QByteArray& pushValue);
QByteArray gotoLabel(QByteArrayView label);
QByteArray end();
// DoAction tag contents are the actions themselves; this makes the whole tag.
QByteArray doAction(const QByteArray& code);

} // namespace kavimo::swf::writer::actions
