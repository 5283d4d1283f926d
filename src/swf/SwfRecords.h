#pragma once

#include <cstdint>

namespace kavimo::swf {

// Basic records shared by shapes, placements and the header. Coordinates are
// twips (1/20 pixel); colours are straight (not premultiplied) RGBA.

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

struct Rect {
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool operator==(const Rect&) const = default;
};

// x' = scaleX*x + rotateSkew1*y + translateX; y' = rotateSkew0*x + scaleY*y + translateY.
struct Matrix {
    double scaleX = 1, scaleY = 1;
    double rotateSkew0 = 0, rotateSkew1 = 0;
    std::int32_t translateX = 0, translateY = 0; // twips
    bool operator==(const Matrix&) const = default;
};

// channel' = channel * mult / 256 + add, clamped by whoever applies it.
// Multipliers are 8.8 fixed point, so 256 keeps a channel as it is.
struct ColorTransform {
    std::int16_t redMult = 256, greenMult = 256, blueMult = 256, alphaMult = 256;
    std::int16_t redAdd = 0, greenAdd = 0, blueAdd = 0, alphaAdd = 0;
    bool operator==(const ColorTransform&) const = default;
};

} // namespace kavimo::swf
