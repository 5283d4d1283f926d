#pragma once

#include <cstdint>

namespace kavimo::swf {

enum class Compression { None, Zlib, Lzma };

// The fixed part at the start of every movie: signature FWS, CWS (zlib) or
// ZWS (LZMA), version, file length, stage rectangle, frame rate and count.
struct SwfHeader {
    Compression compression = Compression::None;
    int version = 0;
    // Length of the whole movie once uncompressed, these 8 header bytes included.
    std::uint32_t fileLength = 0;
    // Stage rectangle in twips (1/20 pixel).
    std::int32_t xMin = 0;
    std::int32_t xMax = 0;
    std::int32_t yMin = 0;
    std::int32_t yMax = 0;
    // Frames per second as 8.8 fixed point.
    std::uint16_t frameRateFixed = 0;
    std::uint16_t frameCount = 0;

    double frameRate() const { return frameRateFixed / 256.0; }
    double widthPixels() const { return (double(xMax) - xMin) / 20.0; }
    double heightPixels() const { return (double(yMax) - yMin) / 20.0; }
};

} // namespace kavimo::swf
