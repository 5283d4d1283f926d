/*
 * Keeps a script-drawn pixel picture as premultiplied 0xAARRGGBB words and carries out its pixel
 * operations on them. create charges width*height*4 bytes to a shared BitmapBudget, and dispose
 * (also run by the destructor) gives them back, so the budget's used count follows the live
 * pictures. Writes go through stored(), which premultiplies for transparent pictures and forces
 * alpha to 255 otherwise; reads through unpremultiply give straight colour again. Each method that
 * changes pixels bumps m_generation. copyPixels and colorMatrix clip the same way: to the source,
 * then to this picture, moving the source's start by whatever the destination lost.
 */
#include "swf/BitmapSurface.h"

#include <algorithm>
#include <cmath>

namespace kavimo::swf {

namespace {

// Shift 24, 16, 8 or 0 picks alpha, red, green or blue.
std::uint32_t channel(std::uint32_t c, int shift) { return (c >> shift) & 0xffu; }

// Each argument must already be in 0..255; anything larger would spill into the next field up.
std::uint32_t pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Flooring before clamping turns 254.9 into 254 and pins the ends, so -3.2 gives 0 and 300 gives
// 255.
std::uint32_t clampChannel(double v) {
    return std::uint32_t(std::clamp(std::floor(v), 0.0, 255.0));
}

} // namespace

// Fully clear pixels all become 0 whatever their colour, so clear pixels compare equal as stored
// words. Rounding to nearest: alpha 128 with red 255 gives (255*128+127)/255 = 128.
std::uint32_t BitmapSurface::premultiply(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    if (a == 255)
        return argb;
    if (a == 0)
        return 0;
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return pack(a, mul(channel(argb, 16)), mul(channel(argb, 8)), mul(channel(argb, 0)));
}

// The division truncates, so colour is lost on the way back: red 200 at alpha 128 is stored as
// 100, and 100*255/128 reads back as 199. The min keeps a channel larger than its alpha from
// passing 255.
std::uint32_t BitmapSurface::unpremultiply(std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    if (a == 255 || a == 0)
        return a == 0 ? 0 : p;
    auto div = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, c * 255 / a); };
    return pack(a, div(channel(p, 16)), div(channel(p, 8)), div(channel(p, 0)));
}

std::shared_ptr<BitmapSurface> BitmapSurface::create(int width, int height, bool transparent,
                                                     std::uint32_t argb,
                                                     std::shared_ptr<BitmapBudget> budget) {
    // The sides are checked before they are multiplied, so at most 2880*2880*4 = 33,177,600 bytes
    // is ever computed. A null budget means no limit.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    const std::int64_t bytes = std::int64_t(width) * height * 4;
    if (budget && budget->used + bytes > budget->maxBytes)
        return nullptr;
    // The budget is tested before the pixels are allocated, so a refused picture allocates
    // nothing.
    std::shared_ptr<BitmapSurface> s(new BitmapSurface());
    s->m_width = width;
    s->m_height = height;
    s->m_transparent = transparent;
    // m_transparent has to be set before this line, because stored() reads it to decide between
    // premultiplying and forcing alpha to 255.
    s->m_pixels.assign(std::size_t(width) * std::size_t(height), s->stored(argb));
    s->m_budget = std::move(budget);
    if (s->m_budget) {
        // m_charged records exactly what was added, so dispose subtracts the same amount.
        s->m_charged = bytes;
        s->m_budget->used += bytes;
    }
    return s;
}

// Disposing here returns the picture's bytes to the budget when the last owner lets go.
BitmapSurface::~BitmapSurface() { dispose(); }

void BitmapSurface::dispose() {
    // Emptying the vector is what disposed() tests. A picture with zero sides makes every bounds
    // check fail, and every clip comes out empty.
    m_pixels = {};
    m_width = m_height = 0;
    if (m_budget)
        m_budget->used -= m_charged;
    // Resetting the charge means a second dispose, such as the one run by the destructor after an
    // explicit one, subtracts nothing more.
    m_charged = 0;
    ++m_generation;
}

std::shared_ptr<BitmapSurface> BitmapSurface::clone() const {
    if (disposed())
        return nullptr;
    // Going through create charges the copy to the same budget, so a clone can fail when the
    // budget is full. The fill of 0 is then overwritten by the raw stored words, which avoids a
    // premultiply round trip.
    auto copy = create(m_width, m_height, m_transparent, 0, m_budget);
    if (copy)
        copy->m_pixels = m_pixels;
    return copy;
}

PixelRect BitmapSurface::clipped(PixelRect r) const {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    // The far edges are added in 64 bits so x + width cannot overflow int. Example: {-5, 2, 10, 3}
    // on an 8 x 4 picture gives x 0..5 and y 2..4, so {0, 2, 5, 2}.
    const int x1 = int(std::min<std::int64_t>(std::int64_t(r.x) + r.width, m_width));
    const int y1 = int(std::min<std::int64_t>(std::int64_t(r.y) + r.height, m_height));
    // A rectangle wholly outside the picture gets width or height 0 rather than a negative size.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

std::uint32_t BitmapSurface::pixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return unpremultiply(m_pixels[std::size_t(y) * m_width + x]);
}

void BitmapSurface::setPixel32(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    m_pixels[std::size_t(y) * m_width + x] = stored(argb);
    ++m_generation;
}

void BitmapSurface::setPixel(int x, int y, std::uint32_t rgb) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    // The stored alpha byte equals the straight alpha, so the new colour is premultiplied by the
    // alpha the pixel already had. On an opaque picture that alpha is always 0xff.
    const std::uint32_t alpha = m_pixels[std::size_t(y) * m_width + x] & 0xff000000u;
    m_pixels[std::size_t(y) * m_width + x] = stored(alpha | (rgb & 0xffffffu));
    ++m_generation;
}

void BitmapSurface::fillRect(PixelRect r, std::uint32_t argb) {
    // A rectangle of negative size reaches back from its corner.
    if (r.width < 0)
        r.x += r.width, r.width = -r.width;
    if (r.height < 0)
        r.y += r.height, r.height = -r.height;
    r = clipped(r);
    const std::uint32_t v = stored(argb);
    for (int y = r.y; y < r.y + r.height; ++y)
        std::fill_n(m_pixels.begin() + std::ptrdiff_t(y) * m_width + r.x, r.width, v);
    ++m_generation;
}

void BitmapSurface::floodFill(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    const std::uint32_t from = m_pixels[std::size_t(y) * m_width + x];
    const std::uint32_t to = stored(argb);
    // The comparison is on stored words, so only exact premultiplied matches are filled. When the
    // target equals the origin colour, filled pixels would still match from and be reseeded
    // forever.
    if (from == to)
        return;
    // Runs of a row, each filled whole, with the rows above and below
    // looked at for more: the stack holds seeds, never a pixel twice over.
    std::vector<std::pair<int, int>> seeds{{x, y}};
    auto at = [&](int px, int py) -> std::uint32_t& { return m_pixels[std::size_t(py) * m_width + px]; };
    while (!seeds.empty()) {
        auto [sx, sy] = seeds.back();
        seeds.pop_back();
        // A seed can already have been painted by a run filled after it was pushed.
        if (at(sx, sy) != from)
            continue;
        int left = sx, right = sx;
        while (left > 0 && at(left - 1, sy) == from)
            --left;
        while (right + 1 < m_width && at(right + 1, sy) == from)
            ++right;
        for (int i = left; i <= right; ++i)
            at(i, sy) = to;
        // Each maximal run of matching pixels under left..right gets one seed, and that seed
        // widens past left and right when it is popped. For example, a row below reading from,
        // from, other, from yields two seeds.
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= m_height)
                continue;
            bool inRun = false;
            for (int i = left; i <= right; ++i) {
                const bool match = at(i, ny) == from;
                if (match && !inRun)
                    seeds.emplace_back(i, ny);
                inRun = match;
            }
        }
    }
    ++m_generation;
}

void BitmapSurface::copyPixels(const BitmapSurface& source, PixelRect r, int atX, int atY,
                               const BitmapSurface* alpha, int alphaX, int alphaY, bool merge) {
    if (disposed() || source.disposed())
        return;
    // Clip the source rectangle to the source, then what lands outside here.
    PixelRect s = source.clipped(r);
    // The destination moves by as much as clipping moved the source's start. r.x = -3 clipped to 0
    // pushes atX and alphaX right by 3.
    atX += s.x - r.x;
    atY += s.y - r.y;
    alphaX += s.x - r.x;
    alphaY += s.y - r.y;
    const PixelRect d = clipped({atX, atY, s.width, s.height});
    if (d.empty())
        return;
    // The second clip trims the source by the same amount the destination lost, so both rectangles
    // keep an equal size.
    s = {s.x + d.x - atX, s.y + d.y - atY, d.width, d.height};
    alphaX += d.x - atX;
    alphaY += d.y - atY;
    // A copy within one picture may overlap itself: read from a copy.
    std::vector<std::uint32_t> rows(std::size_t(s.width) * std::size_t(s.height));
    for (int y = 0; y < s.height; ++y)
        std::copy_n(source.m_pixels.begin() + std::ptrdiff_t(s.y + y) * source.m_width + s.x,
                    s.width, rows.begin() + std::ptrdiff_t(y) * s.width);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            std::uint32_t p = rows[std::size_t(y) * s.width + x];
            if (!source.m_transparent)
                p |= 0xff000000u;
            if (alpha) {
                // The alpha picture's alpha scales the source, outside it none shows.
                const int ax = alphaX + x, ay = alphaY + y;
                // k is the alpha picture's stored alpha byte, which equals its straight alpha; an
                // opaque alpha picture gives 255 and points outside it give 0. All four
                // premultiplied channels are scaled by k, so colour and alpha stay consistent.
                const std::uint32_t k =
                    ax < 0 || ay < 0 || ax >= alpha->m_width || ay >= alpha->m_height
                        ? 0
                        : (alpha->m_transparent
                               ? alpha->m_pixels[std::size_t(ay) * alpha->m_width + ax] >> 24
                               : 255);
                auto scale = [k](std::uint32_t c) { return (c * k + 127) / 255; };
                p = pack(scale(p >> 24), scale(channel(p, 16)), scale(channel(p, 8)),
                         scale(channel(p, 0)));
            }
            std::uint32_t& out = m_pixels[std::size_t(d.y + y) * m_width + d.x + x];
            // Without transparency here there is nothing to replace alpha
            // with: the source is laid over what is here.
            if (merge || !m_transparent) {
                // This is the premultiplied over operator: out = src + dst*(255 - srcA)/255.
                // Example: red 128 at alpha 128 over opaque white gives red 128 + 127 = 255 and
                // alpha 255.
                const std::uint32_t keep = 255 - (p >> 24);
                auto over = [&](int shift) {
                    return std::min<std::uint32_t>(
                        255, channel(p, shift) + (channel(out, shift) * keep + 127) / 255);
                };
                p = pack(over(24), over(16), over(8), over(0));
            }
            // An opaque picture keeps alpha 255 whatever the blend produced.
            out = m_transparent ? p : (p | 0xff000000u);
        }
    }
    ++m_generation;
}

void BitmapSurface::colorTransform(PixelRect r, const std::array<double, 4>& mult,
                                   const std::array<double, 4>& add) {
    // Clipping against a disposed picture is empty, so nothing is touched then.
    r = clipped(r);
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            std::uint32_t& p = m_pixels[std::size_t(y) * m_width + x];
            const std::uint32_t c = unpremultiply(p);
            // The transform works on straight colour. mult and add are indexed r, g, b, a while
            // alpha sits at shift 24. Example: red 200 with mult 0.5 and add 10 gives 110.
            const std::uint32_t out =
                pack(clampChannel(channel(c, 24) * mult[3] + add[3]),
                     clampChannel(channel(c, 16) * mult[0] + add[0]),
                     clampChannel(channel(c, 8) * mult[1] + add[1]),
                     clampChannel(channel(c, 0) * mult[2] + add[2]));
            // Storing again premultiplies, so a half-transparent result reads back rounded.
            p = stored(out);
        }
    }
    ++m_generation;
}

void BitmapSurface::colorMatrix(const BitmapSurface& source, PixelRect r, int atX, int atY,
                                const std::array<double, 20>& m) {
    if (disposed() || source.disposed())
        return;
    // The clipping follows the same sequence as copyPixels, without the alpha picture.
    PixelRect s = source.clipped(r);
    atX += s.x - r.x;
    atY += s.y - r.y;
    const PixelRect d = clipped({atX, atY, s.width, s.height});
    if (d.empty())
        return;
    s = {s.x + d.x - atX, s.y + d.y - atY, d.width, d.height};
    // The snapshot is taken in straight colour, which also lets source be this picture. An opaque
    // source gets alpha 255 ORed in.
    std::vector<std::uint32_t> in(std::size_t(s.width) * std::size_t(s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            in[std::size_t(y) * s.width + x] =
                unpremultiply(source.m_pixels[std::size_t(s.y + y) * source.m_width + s.x + x]) |
                (source.m_transparent ? 0 : 0xff000000u);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const std::uint32_t c = in[std::size_t(y) * s.width + x];
            // v is ordered r, g, b, a to match the matrix columns. Each 5-wide row holds four
            // weights and an offset, and the rows produce r, g, b, a; an identity red row is {1,
            // 0, 0, 0, 0}.
            const double v[4] = {double(channel(c, 16)), double(channel(c, 8)),
                                 double(channel(c, 0)), double(channel(c, 24))};
            std::uint32_t o[4];
            for (int row = 0; row < 4; ++row) {
                const double* k = &m[std::size_t(row) * 5];
                o[row] = clampChannel(k[0] * v[0] + k[1] * v[1] + k[2] * v[2] + k[3] * v[3] + k[4]);
            }
            // o is reordered from r, g, b, a into pack's a, r, g, b, and stored() premultiplies it
            // or forces alpha to 255.
            m_pixels[std::size_t(d.y + y) * m_width + d.x + x] = stored(pack(o[3], o[0], o[1], o[2]));
        }
    }
    ++m_generation;
}

} // namespace kavimo::swf
