#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kavimo::swf {

class MovieClip;

// What all the pixel pictures scripts make in one movie may hold together,
// so that a script making them in a loop cannot take the client's memory.
struct BitmapBudget {
    std::int64_t maxBytes = 512ll * 1024 * 1024;
    std::int64_t used = 0;
};

// A rectangle of whole pixels; empty when a side is 0 or less.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// A picture a script draws into pixel by pixel. The pixels are stored as
// 0xAARRGGBB words with the colour multiplied by alpha (what the renderer
// draws without converting); reading a pixel back divides again, so a
// half-transparent colour comes back rounded. A picture without
// transparency keeps every alpha at 255.
class BitmapSurface {
  public:
    // The largest side a script may ask for.
    static constexpr int kMaxSide = 2880;

    // A picture of width x height filled with argb (straight colour); nullptr
    // when a side is outside 1..kMaxSide or the budget has no room.
    static std::shared_ptr<BitmapSurface> create(int width, int height, bool transparent,
                                                 std::uint32_t argb,
                                                 std::shared_ptr<BitmapBudget> budget);
    ~BitmapSurface();
    BitmapSurface(const BitmapSurface&) = delete;
    BitmapSurface& operator=(const BitmapSurface&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool transparent() const { return m_transparent; }
    bool disposed() const { return m_pixels.empty(); }
    // Changes whenever a pixel may have changed, for whoever keeps a copy.
    std::uint64_t generation() const { return m_generation; }
    const std::uint32_t* pixels() const { return m_pixels.data(); }
    // For drawing into: the caller marks it changed when done.
    std::uint32_t* pixels() { return m_pixels.data(); }
    void changed() { ++m_generation; }
    // Lets the pixels go; the picture reads as disposed from then on.
    void dispose();

    std::shared_ptr<BitmapSurface> clone() const;

    // Straight colour; 0 outside the picture.
    std::uint32_t pixel32(int x, int y) const;
    // Sets a pixel from straight colour (alpha ignored without transparency).
    void setPixel32(int x, int y, std::uint32_t argb);
    // Sets a pixel's colour and keeps its alpha.
    void setPixel(int x, int y, std::uint32_t rgb);
    void fillRect(PixelRect r, std::uint32_t argb);
    // Fills the 4-connected area of the colour at (x, y) with argb.
    void floodFill(int x, int y, std::uint32_t argb);
    // Copies source's r to at. alpha (and its point) scales the source's
    // alpha; merge lays the source over what is here instead of replacing it
    // (always so here without transparency).
    void copyPixels(const BitmapSurface& source, PixelRect r, int atX, int atY,
                    const BitmapSurface* alpha, int alphaX, int alphaY, bool merge);
    // channel' = channel * mult + add on straight colour, clamped (r, g, b, a).
    void colorTransform(PixelRect r, const std::array<double, 4>& mult,
                        const std::array<double, 4>& add);
    // The 4 x 5 colour matrix of a colour-matrix filter applied to source's r,
    // written at (atX, atY).
    void colorMatrix(const BitmapSurface& source, PixelRect r, int atX, int atY,
                     const std::array<double, 20>& matrix);

    // The part of r inside the picture.
    PixelRect clipped(PixelRect r) const;

    static std::uint32_t premultiply(std::uint32_t argb);
    static std::uint32_t unpremultiply(std::uint32_t premultiplied);

  private:
    BitmapSurface() = default;
    std::uint32_t stored(std::uint32_t argb) const {
        return m_transparent ? premultiply(argb) : (argb | 0xff000000u);
    }

    int m_width = 0, m_height = 0;
    bool m_transparent = true;
    std::vector<std::uint32_t> m_pixels;
    std::uint64_t m_generation = 0;
    std::shared_ptr<BitmapBudget> m_budget;
    std::int64_t m_charged = 0;
};

// What a script asks to draw into a picture: a clip (as its own content, without
// its place in its parent) or another picture, through a matrix in pixels
// (a, b, c, d, tx, ty) and a colour transform, within an optional rectangle.
struct BitmapDraw {
    MovieClip* clip = nullptr;
    std::shared_ptr<const BitmapSurface> bitmap;
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
    std::array<double, 4> mult{1, 1, 1, 1}; // r, g, b, a
    std::array<double, 4> add{0, 0, 0, 0};
    std::optional<PixelRect> clipRect;
    bool smoothing = false;
};

} // namespace kavimo::swf
