/*
 * Builds the bytes of a minimal uncompressed movie: the "FWS" signature, a version byte and a
 * little-endian total length, followed by a body. The body holds the bit-packed stage rectangle,
 * the frame rate, a frame count of 1, and the SetBackgroundColor, ShowFrame and End tags. Pixel
 * sizes become twips by multiplying by 20, with negative sizes treated as 0.
 */
#include "swf/BlankMovie.h"

#include <algorithm>
#include <bit>

namespace kavimo::swf {

namespace {

// Values are written little-endian, low byte first.
void putU16(QByteArray& out, std::uint32_t value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void putU32(QByteArray& out, std::uint32_t value) {
    putU16(out, value & 0xffff);
    putU16(out, value >> 16);
}

// The stage rectangle 0..width, 0..height in twips, most significant bit first.
QByteArray stageRect(std::int32_t widthTwips, std::int32_t heightTwips) {
    // The 1 in the max keeps the field at least 2 bits wide for a 0 x 0 stage. Example: 550 pixels
    // is 11000 twips, bit_width is 14, so every field is 15 bits.
    const std::uint32_t largest = std::uint32_t(std::max({widthTwips, heightTwips, 1}));
    const int nbits = std::bit_width(largest) + 1; // one more for the sign
    const std::int32_t values[4] = {0, widthTwips, 0, heightTwips};
    QByteArray out;
    std::uint32_t acc = 0;
    int filled = 0;
    // put appends the low count bits of value, most significant first, and flushes each completed
    // byte.
    auto put = [&](std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc = (acc << 1) | ((value >> i) & 1);
            if (++filled == 8) {
                out.append(char(acc));
                acc = 0;
                filled = 0;
            }
        }
    };
    put(std::uint32_t(nbits), 5);
    for (std::int32_t v : values)
        put(std::uint32_t(v), nbits);
    // A partial last byte is padded with zero bits on the right.
    if (filled > 0)
        out.append(char(acc << (8 - filled)));
    return out;
}

} // namespace

QByteArray makeBlankMovie(int widthPixels, int heightPixels, std::uint16_t frameRateFixed,
                          std::uint32_t rgb, int version) {
    QByteArray body = stageRect(std::max(0, widthPixels) * 20, std::max(0, heightPixels) * 20);
    putU16(body, frameRateFixed);
    putU16(body, 1); // one frame
    // A short tag header packs the code into the upper 10 bits and the length into the lower 6.
    // Code 9 with length 3 gives 0x0243.
    putU16(body, (9u << 6) | 3); // SetBackgroundColor
    body.append(char((rgb >> 16) & 0xff));
    body.append(char((rgb >> 8) & 0xff));
    body.append(char(rgb & 0xff));
    putU16(body, 1u << 6); // ShowFrame
    putU16(body, 0);       // End

    QByteArray movie("FWS");
    movie.append(char(version));
    // The length counts the 8 header bytes (3 signature, 1 version, 4 length) plus the body.
    putU32(movie, std::uint32_t(8 + body.size()));
    movie.append(body);
    return movie;
}

} // namespace kavimo::swf
