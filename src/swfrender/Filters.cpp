#include "swfrender/Filters.h"

#include "swf/SwfRecordReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace kavimo::swf {

namespace {

// The player draws no blur wider than 255 pixels and no more than 15 passes.
constexpr double kMaxBlur = 255;
constexpr int kMaxPasses = 15;
// The largest convolution matrix the player applies; a bigger one is read
// and left out, so that a hostile list cannot ask for 65,025 taps a pixel.
constexpr int kMaxConvolutionSide = 15;

double readBlur(SwfRecordReader& in) {
    const double v = in.fixed();
    return std::clamp(v, 0.0, kMaxBlur);
}

float readFloat(SwfRecordReader& in) {
    const float v = std::bit_cast<float>(in.u32());
    // NaN and infinities would poison every sum they enter.
    return std::isfinite(v) ? v : 0.0f;
}

void readGradient(SwfRecordReader& in, Filter& f) {
    const int count = in.u8();
    f.gradient.resize(count);
    for (GradientStop& stop : f.gradient)
        stop.color = in.rgba();
    for (GradientStop& stop : f.gradient)
        stop.ratio = in.u8();
}

} // namespace

std::optional<std::vector<Filter>> parseFilters(QByteArrayView list, QString& error) {
    SwfRecordReader in(list);
    const int count = in.u8();
    std::vector<Filter> filters;
    filters.reserve(count);
    for (int i = 0; i < count && in.ok(); ++i) {
        const int kind = in.u8();
        if (!in.ok())
            break;
        if (kind > 7) {
            error = QStringLiteral("filter %1 of %2 has the unknown kind %3")
                        .arg(i + 1)
                        .arg(count)
                        .arg(kind);
            return std::nullopt;
        }
        Filter f;
        f.type = Filter::Type(kind);
        switch (f.type) {
        case Filter::Type::DropShadow:
        case Filter::Type::Glow:
            f.color = in.rgba();
            f.blurX = readBlur(in);
            f.blurY = readBlur(in);
            if (f.type == Filter::Type::DropShadow) {
                f.angle = in.fixed();
                f.distance = in.fixed();
            }
            f.strength = in.fixed8();
            f.inner = in.flag();
            f.knockout = in.flag();
            f.compositeSource = in.flag();
            f.passes = int(in.ub(5));
            break;
        case Filter::Type::Blur:
            f.blurX = readBlur(in);
            f.blurY = readBlur(in);
            f.passes = int(in.ub(5));
            in.ub(3);
            break;
        case Filter::Type::Bevel:
        case Filter::Type::GradientGlow:
        case Filter::Type::GradientBevel:
            if (f.type == Filter::Type::Bevel) {
                // Files store the highlight before the shadow.
                f.highlightColor = in.rgba();
                f.color = in.rgba();
            } else {
                readGradient(in, f);
            }
            f.blurX = readBlur(in);
            f.blurY = readBlur(in);
            f.angle = in.fixed();
            f.distance = in.fixed();
            f.strength = in.fixed8();
            f.inner = in.flag();
            f.knockout = in.flag();
            f.compositeSource = in.flag();
            f.onTop = in.flag();
            f.passes = int(in.ub(4));
            break;
        case Filter::Type::Convolution: {
            f.matrixX = in.u8();
            f.matrixY = in.u8();
            f.divisor = readFloat(in);
            f.bias = readFloat(in);
            const qsizetype taps = qsizetype(f.matrixX) * f.matrixY;
            if (in.remaining() < taps * 4) {
                in.fail();
                break;
            }
            f.matrix.resize(taps);
            for (float& v : f.matrix)
                v = readFloat(in);
            f.defaultColor = in.rgba();
            in.ub(6);
            f.clamp = in.flag();
            f.preserveAlpha = in.flag();
            break;
        }
        case Filter::Type::ColorMatrix:
            f.matrix.resize(20);
            for (float& v : f.matrix)
                v = readFloat(in);
            break;
        }
        f.passes = std::min(f.passes, kMaxPasses);
        if (!std::isfinite(f.angle))
            f.angle = 0;
        filters.push_back(std::move(f));
    }
    if (!in.ok()) {
        error = QStringLiteral("the filter list ends inside filter %1 of %2")
                    .arg(filters.size() + 1)
                    .arg(count);
        return std::nullopt;
    }
    return filters;
}

namespace {

// Filters are drawn at the stage's scale, and no blur or offset reaches
// further than this on the image, so that a hostile movie drawn at a large
// zoom cannot ask for a layer of gigabytes.
constexpr double kMaxScaledBlur = 1024;
constexpr int kMaxMargin = 2048;

// One pass of the box blur along a line: the box is blur pixels wide and
// centred on the pixel, so a pixel it covers only in part counts by the
// part it covers (a 2 px blur weighs 1/4, 1/2, 1/4). Sums stay in integers
// and every pass rounds down, as the player does.
struct BoxKernel {
    int radius = 0;          // taps of full weight on either side
    std::uint32_t edge = 0;  // weight of the two outer taps, in 1/256
    std::uint32_t total = 0; // sum of the weights, in 1/256
    std::uint32_t reciprocal = 0;
    int shift = 0;

    explicit BoxKernel(double width) {
        width = std::clamp(width, 1.0, kMaxScaledBlur);
        const double half = width / 2;
        radius = int(std::floor(half - 0.5));
        edge = std::uint32_t(std::lround((half - 0.5 - radius) * 256));
        if (edge >= 256) { // a full-weight tap after all
            ++radius;
            edge = 0;
        }
        total = 256 * std::uint32_t(2 * radius + 1) + 2 * edge;
        // Division by multiplication with a 32-bit multiplier, which vector
        // units do well. A weighted sum of bytes is below 255 * total < 2^27;
        // with l bits for total, the reciprocal 2^(27+l) / total rounded up
        // gives the exact quotient for every such sum.
        int l = 0;
        while ((std::uint32_t(1) << l) < total)
            ++l;
        shift = 27 + l;
        reciprocal = std::uint32_t(((std::uint64_t(1) << shift) + total - 1) / total);
    }
    bool identity() const { return radius == 0 && edge == 0; }
    int reach() const { return radius + (edge ? 1 : 0); }
    std::uint8_t divide(std::uint32_t sum) const {
        return std::uint8_t((std::uint64_t(sum) * reciprocal) >> shift);
    }
};

// How wide the player blurs on the image for a blur of blur movie pixels at
// scale: the first pixel of the box does not scale with the stage.
double scaledBlur(double blur, double scale) {
    scale = std::isfinite(scale) ? std::clamp(std::abs(scale), 0.0, 1024.0) : 1.0;
    const double w = blur <= 1 ? blur * scale : (blur - 1) * scale + 1;
    return std::min(w, kMaxScaledBlur);
}

// An 8-bit image of channels interleaved bytes per pixel; what lies outside
// it reads as border.
struct Plane {
    int width = 0, height = 0, channels = 1;
    std::uint8_t border = 0;
    std::vector<std::uint8_t> data;

    Plane(int w, int h, int ch, std::uint8_t fill)
        : width(w), height(h), channels(ch), border(fill),
          data(std::size_t(w) * std::size_t(h) * std::size_t(ch), fill) {}
    std::uint8_t* row(int y) { return data.data() + std::size_t(y) * width * channels; }
    const std::uint8_t* row(int y) const { return data.data() + std::size_t(y) * width * channels; }
};

// Channels are summed side by side, so one walk along the row serves all.
template <int Channels> void blurHorizontal(Plane& p, const BoxKernel& k) {
    const int n = p.width, pad = k.reach() + 1;
    std::vector<std::uint8_t> line(std::size_t(n + 2 * pad) * Channels, p.border);
    for (int y = 0; y < p.height; ++y) {
        std::uint8_t* out = p.row(y);
        std::copy(out, out + std::size_t(n) * Channels, line.begin() + std::size_t(pad) * Channels);
        const std::uint8_t* in = line.data() + std::size_t(pad) * Channels;
        std::uint32_t sum[Channels] = {};
        for (int x = -k.radius; x <= k.radius; ++x)
            for (int c = 0; c < Channels; ++c)
                sum[c] += in[std::ptrdiff_t(x) * Channels + c];
        for (int x = 0; x < n; ++x) {
            const std::uint8_t* before = in + std::ptrdiff_t(x - k.radius - 1) * Channels;
            const std::uint8_t* after = in + std::ptrdiff_t(x + k.radius + 1) * Channels;
            const std::uint8_t* leaving = in + std::ptrdiff_t(x - k.radius) * Channels;
            for (int c = 0; c < Channels; ++c) {
                out[std::size_t(x) * Channels + c] =
                    k.divide(256 * sum[c] + k.edge * (std::uint32_t(before[c]) + after[c]));
                sum[c] += std::uint32_t(after[c]) - leaving[c];
            }
        }
    }
}

void blurVertical(Plane& p, const BoxKernel& k) {
    const std::size_t rowBytes = std::size_t(p.width) * p.channels;
    const std::vector<std::uint8_t> source = p.data;
    const std::vector<std::uint8_t> borderRow(rowBytes, p.border);
    auto at = [&](int y) {
        return y < 0 || y >= p.height ? borderRow.data()
                                      : source.data() + std::size_t(y) * rowBytes;
    };
    std::vector<std::uint32_t> sum(rowBytes, 0);
    for (int y = -k.radius; y <= k.radius; ++y) {
        const std::uint8_t* r = at(y);
        for (std::size_t i = 0; i < rowBytes; ++i)
            sum[i] += r[i];
    }
    for (int y = 0; y < p.height; ++y) {
        std::uint8_t* out = p.row(y);
        const std::uint8_t* above = at(y - k.radius - 1);
        const std::uint8_t* below = at(y + k.radius + 1);
        const std::uint8_t* leaving = at(y - k.radius);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            out[i] = k.divide(256 * sum[i] + k.edge * (std::uint32_t(above[i]) + below[i]));
            sum[i] += std::uint32_t(below[i]) - leaving[i];
        }
    }
}

void blur(Plane& p, double widthX, double widthY, int passes) {
    const BoxKernel kx(widthX), ky(widthY);
    for (int i = 0; i < passes; ++i) {
        if (!kx.identity())
            p.channels == 4 ? blurHorizontal<4>(p, kx) : blurHorizontal<1>(p, kx);
        if (!ky.identity())
            blurVertical(p, ky);
    }
}

// Whole-pixel offset of a shadow or bevel on the image.
QPoint offsetOf(const Filter& f, double scaleX, double scaleY) {
    const double dx = std::cos(f.angle) * f.distance * scaleX;
    const double dy = std::sin(f.angle) * f.distance * scaleY;
    auto bound = [](double v) {
        return std::isfinite(v)
                   ? int(std::lround(std::clamp(v, -double(kMaxMargin), double(kMaxMargin))))
                   : 0;
    };
    return {bound(dx), bound(dy)};
}

// The plane moved by offset; what comes in from outside is its border.
Plane shifted(const Plane& p, QPoint offset) {
    Plane out(p.width, p.height, 1, p.border);
    for (int y = 0; y < p.height; ++y) {
        const int sy = y - offset.y();
        if (sy < 0 || sy >= p.height)
            continue;
        const int from = std::max(0, offset.x()), to = std::min(p.width, p.width + offset.x());
        if (from < to)
            std::copy(p.row(sy) + (from - offset.x()), p.row(sy) + (to - offset.x()),
                      out.row(y) + from);
    }
    return out;
}

inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

Plane alphaOf(const QImage& layer, bool inverted) {
    Plane out(layer.width(), layer.height(), 1, inverted ? 255 : 0);
    for (int y = 0; y < layer.height(); ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        std::uint8_t* a = out.row(y);
        for (int x = 0; x < layer.width(); ++x)
            a[x] = std::uint8_t(inverted ? 255 - qAlpha(px[x]) : qAlpha(px[x]));
    }
    return out;
}

// Strength is 8.8 fixed point; the blurred alpha times it is clamped.
void strengthen(Plane& p, double strength) {
    const auto s = std::uint32_t(std::clamp(std::lround(strength * 256), 0L, 255L * 256));
    if (s == 256)
        return;
    for (std::uint8_t& v : p.data)
        v = std::uint8_t(std::min<std::uint32_t>(255, (v * s) >> 8));
}

// A premultiplied colour for each alpha: the shadow's colour, or the
// gradient's colour at that index.
using Palette = std::array<QRgb, 256>;

Palette solidPalette(Rgba c) {
    Palette out;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t a = mul255(i, c.a);
        out[i] = qRgba(int(mul255(c.r, a)), int(mul255(c.g, a)), int(mul255(c.b, a)), int(a));
    }
    return out;
}

Palette gradientPalette(const std::vector<GradientStop>& stops) {
    Palette out{};
    if (stops.empty())
        return out;
    std::size_t next = 0;
    for (int i = 0; i < 256; ++i) {
        while (next < stops.size() && stops[next].ratio < i)
            ++next;
        Rgba c;
        if (next == 0) {
            c = stops.front().color;
        } else if (next == stops.size()) {
            c = stops.back().color;
        } else {
            const GradientStop& a = stops[next - 1];
            const GradientStop& b = stops[next];
            const int span = b.ratio - a.ratio;
            const int t = span > 0 ? (i - a.ratio) * 256 / span : 256;
            auto mix = [t](int u, int v) { return std::uint8_t(u + ((v - u) * t) / 256); };
            c = {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
                 mix(a.color.a, b.color.a)};
        }
        out[i] = qRgba(int(mul255(c.r, c.a)), int(mul255(c.g, c.a)), int(mul255(c.b, c.a)), c.a);
    }
    return out;
}

QRgb scale(QRgb c, std::uint32_t by) {
    if (by == 255)
        return c;
    return qRgba(int(mul255(qRed(c), by)), int(mul255(qGreen(c), by)), int(mul255(qBlue(c), by)),
                 int(mul255(qAlpha(c), by)));
}

QRgb over(QRgb top, QRgb under) {
    const std::uint32_t keep = 255 - qAlpha(top);
    return qRgba(int(std::min<std::uint32_t>(255, qRed(top) + mul255(qRed(under), keep))),
                 int(std::min<std::uint32_t>(255, qGreen(top) + mul255(qGreen(under), keep))),
                 int(std::min<std::uint32_t>(255, qBlue(top) + mul255(qBlue(under), keep))),
                 int(std::min<std::uint32_t>(255, qAlpha(top) + mul255(qAlpha(under), keep))));
}

// Where the effect is drawn against the object.
enum class Placement {
    Outer, // outside the object, under it
    Inner, // inside the object, over it
    Full,  // everywhere, over it
};

// Puts an effect (one premultiplied colour per pixel) together with the
// object in layer: knockout keeps only the effect, hiding keeps the effect
// but not the object.
void composite(QImage& layer, const std::vector<QRgb>& effect, Placement placement, bool knockout,
               bool showObject) {
    for (int y = 0; y < layer.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(layer.scanLine(y));
        const QRgb* fx = effect.data() + std::size_t(y) * layer.width();
        for (int x = 0; x < layer.width(); ++x) {
            const QRgb object = px[x];
            const std::uint32_t a = qAlpha(object);
            QRgb e = fx[x];
            switch (placement) {
            case Placement::Outer:
                e = scale(e, 255 - a);
                px[x] = knockout ? e : showObject ? over(object, e) : fx[x];
                break;
            case Placement::Inner:
                e = scale(e, a);
                px[x] = knockout || !showObject ? e : over(e, object);
                break;
            case Placement::Full:
                px[x] = knockout || !showObject ? e : over(e, object);
                break;
            }
        }
    }
}

void applyShadow(QImage& layer, const Filter& f, double scaleX, double scaleY) {
    const bool gradient = f.type == Filter::Type::GradientGlow;
    // An inner shadow is the shadow of the space around the object, seen
    // through the object.
    Plane alpha = alphaOf(layer, f.inner);
    blur(alpha, scaledBlur(f.blurX, scaleX), scaledBlur(f.blurY, scaleY), f.passes);
    strengthen(alpha, f.strength);
    const QPoint offset = offsetOf(f, scaleX, scaleY);
    if (!offset.isNull())
        alpha = shifted(alpha, offset);
    const Palette palette = gradient ? gradientPalette(f.gradient) : solidPalette(f.color);
    std::vector<QRgb> effect(alpha.data.size());
    std::transform(alpha.data.begin(), alpha.data.end(), effect.begin(),
                   [&](std::uint8_t v) { return palette[v]; });
    composite(layer, effect, f.inner ? Placement::Inner : Placement::Outer, f.knockout,
              f.compositeSource);
}

// A bevel lights the edge facing the angle's opposite and shades the edge
// facing it: the blurred object moved towards the light, less the one moved
// away from it.
void applyBevel(QImage& layer, const Filter& f, double scaleX, double scaleY) {
    Plane alpha = alphaOf(layer, false);
    blur(alpha, scaledBlur(f.blurX, scaleX), scaledBlur(f.blurY, scaleY), f.passes);
    const QPoint offset = offsetOf(f, scaleX, scaleY);
    const Plane lit = shifted(alpha, -offset);
    const Plane shaded = shifted(alpha, offset);
    const auto s = std::int32_t(std::clamp(std::lround(f.strength * 256), 0L, 255L * 256));
    const bool gradient = f.type == Filter::Type::GradientBevel;
    const Palette highlight = solidPalette(f.highlightColor);
    const Palette shadow = solidPalette(f.color);
    const Palette ramp = gradient ? gradientPalette(f.gradient) : Palette{};
    std::vector<QRgb> effect(alpha.data.size());
    for (std::size_t i = 0; i < effect.size(); ++i) {
        const std::int32_t d = std::clamp(
            (std::int32_t(lit.data[i]) - std::int32_t(shaded.data[i])) * s / 256, -255, 255);
        if (gradient)
            effect[i] = ramp[std::size_t(std::clamp(128 + d / 2, 0, 255))];
        else
            effect[i] = d >= 0 ? highlight[std::size_t(d)] : shadow[std::size_t(-d)];
    }
    const Placement placement = f.onTop   ? Placement::Full
                                : f.inner ? Placement::Inner
                                          : Placement::Outer;
    composite(layer, effect, placement, f.knockout, f.compositeSource);
}

void applyBlur(QImage& layer, const Filter& f, double scaleX, double scaleY) {
    Plane p(layer.width(), layer.height(), 4, 0);
    for (int y = 0; y < layer.height(); ++y)
        std::memcpy(p.row(y), layer.constScanLine(y), std::size_t(layer.width()) * 4);
    blur(p, scaledBlur(f.blurX, scaleX), scaledBlur(f.blurY, scaleY), f.passes);
    for (int y = 0; y < layer.height(); ++y)
        std::memcpy(layer.scanLine(y), p.row(y), std::size_t(layer.width()) * 4);
}

std::uint8_t toByte(double v) {
    return std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Straight colour from premultiplied, and back.
std::array<double, 4> unpremultiplied(QRgb c) {
    const int a = qAlpha(c);
    if (a == 0)
        return {0, 0, 0, 0};
    return {qRed(c) * 255.0 / a, qGreen(c) * 255.0 / a, qBlue(c) * 255.0 / a, double(a)};
}

QRgb premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return qRgba(int(mul255(r, a)), int(mul255(g, a)), int(mul255(b, a)), a);
}

void applyColorMatrix(QImage& layer, const Filter& f) {
    if (f.matrix.size() != 20)
        return;
    const float* m = f.matrix.data();
    // Drawings are mostly runs of one colour: the last result is reused.
    bool havePrevious = false;
    QRgb previousIn = 0, previousOut = 0;
    for (int y = 0; y < layer.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if (havePrevious && px[x] == previousIn) {
                px[x] = previousOut;
                continue;
            }
            havePrevious = true;
            previousIn = px[x];
            const auto [r, g, b, a] = unpremultiplied(px[x]);
            std::uint8_t out[4];
            for (int i = 0; i < 4; ++i) {
                const float* row = m + 5 * i;
                // The offset is in 0-255 units, as the channels are.
                out[i] = toByte(row[0] * r + row[1] * g + row[2] * b + row[3] * a + row[4]);
            }
            px[x] = previousOut = premultiplied(out[0], out[1], out[2], out[3]);
        }
    }
}

void applyConvolution(QImage& layer, const Filter& f) {
    if (f.matrixX < 1 || f.matrixY < 1 || f.matrixX > kMaxConvolutionSide ||
        f.matrixY > kMaxConvolutionSide || f.matrix.size() != std::size_t(f.matrixX) * f.matrixY)
        return;
    const QImage source = layer.copy();
    const int w = layer.width(), h = layer.height();
    const double divisor = f.divisor == 0 ? 1.0 : double(f.divisor);
    const std::array<double, 4> outside = {double(f.defaultColor.r), double(f.defaultColor.g),
                                           double(f.defaultColor.b), double(f.defaultColor.a)};
    const int cx = f.matrixX / 2, cy = f.matrixY / 2;
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < f.matrixY; ++j) {
                const int sy = y + j - cy;
                const bool rowOut = sy < 0 || sy >= h;
                const auto* in =
                    reinterpret_cast<const QRgb*>(source.constScanLine(std::clamp(sy, 0, h - 1)));
                for (int i = 0; i < f.matrixX; ++i) {
                    const float k = f.matrix[std::size_t(j) * f.matrixX + i];
                    if (k == 0)
                        continue;
                    const int sx = x + i - cx;
                    // Beyond the edge: the nearest edge pixel, or the default colour.
                    const bool useDefault = !f.clamp && (rowOut || sx < 0 || sx >= w);
                    const std::array<double, 4> c =
                        useDefault ? outside : unpremultiplied(in[std::clamp(sx, 0, w - 1)]);
                    for (int ch = 0; ch < 4; ++ch)
                        sum[ch] += k * c[ch];
                }
            }
            const auto self = unpremultiplied(out[x]);
            std::uint8_t v[4];
            for (int ch = 0; ch < 4; ++ch)
                v[ch] = toByte(sum[ch] / divisor + f.bias);
            if (f.preserveAlpha)
                v[3] = toByte(self[3]);
            out[x] = premultiplied(v[0], v[1], v[2], v[3]);
        }
    }
}

// How far one filter reaches on each side: left, top, right, bottom.
QMargins marginsOf(const Filter& f, double scaleX, double scaleY) {
    switch (f.type) {
    case Filter::Type::Convolution:
    case Filter::Type::ColorMatrix:
        return {};
    default:
        break;
    }
    if (f.passes == 0 && f.type == Filter::Type::Blur)
        return {};
    const int bx = BoxKernel(scaledBlur(f.blurX, scaleX)).reach() * f.passes;
    const int by = BoxKernel(scaledBlur(f.blurY, scaleY)).reach() * f.passes;
    if (f.type == Filter::Type::Blur)
        return {bx, by, bx, by};
    if (f.inner && !f.onTop && f.type != Filter::Type::Bevel &&
        f.type != Filter::Type::GradientBevel)
        return {}; // an inner shadow or glow stays inside the object
    const QPoint d = offsetOf(f, scaleX, scaleY);
    if (f.type == Filter::Type::Bevel || f.type == Filter::Type::GradientBevel) {
        if (f.inner && !f.onTop)
            return {};
        const int ox = std::abs(d.x()), oy = std::abs(d.y());
        return {bx + ox, by + oy, bx + ox, by + oy};
    }
    return {bx + std::max(0, -d.x()), by + std::max(0, -d.y()), bx + std::max(0, d.x()),
            by + std::max(0, d.y())};
}

} // namespace

QMargins filterMargins(const std::vector<Filter>& filters, double scaleX, double scaleY) {
    QMargins total;
    for (const Filter& f : filters)
        total += marginsOf(f, scaleX, scaleY);
    auto cap = [](int v) { return std::min(v, kMaxMargin); };
    return {cap(total.left()), cap(total.top()), cap(total.right()), cap(total.bottom())};
}

void applyFilters(QImage& layer, const std::vector<Filter>& filters, double scaleX, double scaleY) {
    if (layer.isNull() || filters.empty())
        return;
    if (layer.format() != QImage::Format_ARGB32_Premultiplied)
        layer.convertTo(QImage::Format_ARGB32_Premultiplied);
    for (const Filter& f : filters) {
        switch (f.type) {
        case Filter::Type::Blur:
            if (f.passes > 0)
                applyBlur(layer, f, scaleX, scaleY);
            break;
        case Filter::Type::DropShadow:
        case Filter::Type::Glow:
        case Filter::Type::GradientGlow:
            applyShadow(layer, f, scaleX, scaleY);
            break;
        case Filter::Type::Bevel:
        case Filter::Type::GradientBevel:
            applyBevel(layer, f, scaleX, scaleY);
            break;
        case Filter::Type::ColorMatrix:
            applyColorMatrix(layer, f);
            break;
        case Filter::Type::Convolution:
            applyConvolution(layer, f);
            break;
        }
    }
}

} // namespace kavimo::swf
