#pragma once

#include "swf/MorphShape.h"
#include "swf/SwfMovie.h"
#include "swf/SwfRecords.h"
#include "swf/SwfShape.h"

#include <QByteArray>
#include <cstdint>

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

} // namespace kavimo::swf::writer
