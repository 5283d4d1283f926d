#pragma once

#include "swf/BitmapSurface.h"
#include "swf/SwfMovie.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace kavimo::swf {

// Tag codes of the bitmap definitions.
enum BitmapTag : int {
    TagDefineBits = 6,
    TagJpegTables = 8,
    TagDefineBitsLossless = 20,
    TagDefineBitsJpeg2 = 21,
    TagDefineBitsJpeg3 = 35,
    TagDefineBitsLossless2 = 36,
    TagDefineBitsJpeg4 = 90,
};

// Bounds that keep a hostile bitmap from taking the client down. They are
// checked before any pixel memory is taken.
struct BitmapLimits {
    int maxSide = 8191;                                 // pixels, either side
    std::int64_t maxPixels = 16'777'215;                // width * height
    std::int64_t maxInflatedBytes = 72ll * 1024 * 1024; // one zlib stream's output
};

bool isBitmapTag(int code);

// Decodes a bitmap definition into a premultiplied ARGB image: DefineBits
// (with the movie's shared JPEG tables), DefineBitsJPEG2/3/4 (JPEG, or PNG or
// GIF data, with the zlib alpha plane of 3 and 4) and DefineBitsLossless 1/2.
// def.content is the whole tag content, the character id included. Returns
// nothing, with a one-line reason in error, when the bitmap cannot be drawn.
std::optional<QImage> decodeBitmap(const RawDefinition& def,
                                   const std::optional<QByteArray>& jpegTables, QString& error,
                                   const BitmapLimits& limits = {});

// A bitmap character as a picture a script can change (BitmapData.loadBitmap):
// transparent when the character has an alpha plane. nullptr when id is no
// bitmap, cannot be decoded, or is larger than a script's picture may be.
std::shared_ptr<BitmapSurface> loadScriptBitmap(const SwfMovie& movie, std::uint16_t id,
                                                std::shared_ptr<BitmapBudget> budget);

// The deblocking strength a DefineBitsJPEG4 asks for (an 8.8 fixed-point
// value as stored, 0 = none); nothing for other tags or a damaged header.
std::optional<double> bitmapDeblocking(const RawDefinition& def);

// One JPEG stream made from the pieces a movie may store: the shared tables
// and the image data, either of which may carry its own start and end
// markers (and some encoders put an end marker before the first start).
// The result has one start, the segments of both in order, and one end.
QByteArray joinJpegStreams(QByteArrayView tables, QByteArrayView image);

} // namespace kavimo::swf
