#include "swfrender/Renderer.h"

#include "swf/MorphShape.h"
#include "swf/SwfRecordReader.h"
#include "swfrender/Bitmaps.h"
#include "swfrender/Filters.h"
#include "swfrender/ScanlineFill.h"
#include "swfrender/DeviceFonts.h"
#include "swfrender/Text.h"
#include "swfrender/Video.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

namespace kavimo::swf {

// ---------------------------------------------------------------------------
// Colour transforms

ColorFactors ColorFactors::from(const ColorTransform& c) {
    ColorFactors f;
    const std::int16_t mult[4] = {c.redMult, c.greenMult, c.blueMult, c.alphaMult};
    const std::int16_t add[4] = {c.redAdd, c.greenAdd, c.blueAdd, c.alphaAdd};
    for (int i = 0; i < 4; ++i) {
        f.mult[i] = mult[i] / 256.0;
        f.add[i] = add[i];
    }
    return f;
}

ColorFactors ColorFactors::after(const ColorFactors& inner) const {
    ColorFactors f;
    for (int i = 0; i < 4; ++i) {
        f.mult[i] = inner.mult[i] * mult[i];
        f.add[i] = inner.add[i] * mult[i] + add[i];
    }
    return f;
}

Rgba ColorFactors::apply(Rgba c) const {
    auto channel = [&](std::uint8_t v, int i) {
        return std::uint8_t(std::clamp(std::floor(v * mult[i] + add[i]), 0.0, 255.0));
    };
    return {channel(c.r, 0), channel(c.g, 1), channel(c.b, 2), channel(c.a, 3)};
}

bool ColorFactors::isIdentity() const {
    for (int i = 0; i < 4; ++i)
        if (mult[i] != 1 || add[i] != 0)
            return false;
    return true;
}

namespace {

QTransform toQt(const Matrix& m) {
    return QTransform(m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX,
                      m.translateY);
}

QColor toQt(Rgba c) { return QColor(c.r, c.g, c.b, c.a); }

QGradient::Spread spreadOf(SpreadMode mode) {
    switch (mode) {
    case SpreadMode::Reflect:
        return QGradient::ReflectSpread;
    case SpreadMode::Repeat:
        return QGradient::RepeatSpread;
    default:
        return QGradient::PadSpread;
    }
}

double toLinear(double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double c) {
    c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return std::clamp(c * 255.0, 0.0, 255.0);
}

// Lays a premultiplied pixel over another, each channel cut down to 8 bits.
inline void paintOver(QRgb& d, QRgb src) {
    const int sa = qAlpha(src);
    if (sa == 255) {
        d = src;
    } else if (src) {
        auto over = [sa](int sc, int dc) { return sc + dc * (255 - sa) / 255; };
        d = qRgba(over(qRed(src), qRed(d)), over(qGreen(src), qGreen(d)), over(qBlue(src), qBlue(d)),
                  over(sa, qAlpha(d)));
    }
}

// A focal point goes no nearer to the circle than this; nearer ones draw as
// if they were here.
constexpr double kFocalLimit = 0.98;

// A gradient is drawn from a table of 256 colours (straight RGBA, under cx),
// one per ratio, each at the middle of its 1/256 of the gradient's length.
std::array<Rgba, 256> gradientTable(const Gradient& g, const ColorFactors& cx) {
    std::array<Rgba, 256> table;
    if (g.records.empty()) { // a gradient without colours draws black
        table.fill(cx.apply(Rgba{0, 0, 0, 255}));
        return table;
    }
    std::vector<GradientRecord> records = g.records;
    for (auto& r : records)
        r.color = cx.apply(r.color);
    const bool linearRgb = g.interpolation == InterpolationMode::Linear;
    for (int i = 0; i < 256; ++i) {
        // The colour of ratio i comes from the first record at or past it
        // and the one before, in the order stored: before the first record
        // its colour holds, past the last one the last colour.
        std::size_t k = 0;
        while (k < records.size() && records[k].ratio < i)
            ++k;
        const GradientRecord& b = records[std::min(k, records.size() - 1)];
        const GradientRecord& a = k == 0 || k == records.size() ? b : records[k - 1];
        // Between two records a colour is the share of each, cut down to
        // a whole step (never rounded up).
        const int span = b.ratio > a.ratio ? b.ratio - a.ratio : 0;
        const int along = span ? std::clamp(i - int(a.ratio), 0, span) : 0;
        const double f = span ? along / double(span) : 1;
        auto mix = [&](std::uint8_t x, std::uint8_t y) {
            if (linearRgb) {
                // The colours are carried in linear light with 8 bits, cut
                // down, which darkens the dimmest channels a little.
                auto down = [](std::uint8_t c) { return std::floor(toLinear(c) * 255) / 255; };
                return std::uint8_t(std::lround(fromLinear(down(x) * (1 - f) + down(y) * f)));
            }
            if (!span)
                return y;
            return std::uint8_t((x * (span - along) + y * along) / span);
        };
        auto mixAlpha = [&](std::uint8_t x, std::uint8_t y) {
            return span ? std::uint8_t((x * (span - along) + y * along) / span) : y;
        };
        table[std::size_t(i)] = Rgba{mix(a.color.r, b.color.r), mix(a.color.g, b.color.g),
                                     mix(a.color.b, b.color.b), mixAlpha(a.color.a, b.color.a)};
    }
    // Records sharing a ratio take one entry each just past that ratio, all
    // but the last, which only starts the ramp after them: the ratio's own
    // entry keeps the colour of the first of them.
    for (std::size_t k = 0; k + 1 < records.size();) {
        std::size_t end = k + 1;
        while (end < records.size() && records[end].ratio == records[k].ratio)
            ++end;
        // A group that steps back below the record before it takes none:
        // the ramp before it already holds those entries.
        const bool stepsBack = k > 0 && records[k].ratio < records[k - 1].ratio;
        for (std::size_t j = k; !stepsBack && j + 1 < end && records[k].ratio + 1 + (j - k) < 256; ++j)
            table[records[k].ratio + 1 + (j - k)] = records[j].color;
        k = end;
    }
    return table;
}

// The same table as stops for the painter's own gradients (one-pass quality).
QGradientStops gradientStops(const Gradient& g, const ColorFactors& cx) {
    const std::array<Rgba, 256> table = gradientTable(g, cx);
    QGradientStops stops;
    stops.reserve(512);
    for (int i = 0; i < 256; ++i) {
        const QColor c = toQt(table[std::size_t(i)]);
        stops.append({i / 256.0, c});
        stops.append({(i + 1) / 256.0 - 1e-9, c});
    }
    return stops;
}

} // namespace

// The pixels of a script's picture as an image that shares them (read only).
static QImage surfaceImage(const BitmapSurface& pixels) {
    return QImage(reinterpret_cast<const uchar*>(pixels.pixels()), pixels.width(), pixels.height(),
                  pixels.width() * 4, QImage::Format_ARGB32_Premultiplied);
}

// A picture under a colour transform, which works on straight colour. A
// pixel with no colour at all (fully transparent) stays so: adding to
// alpha does not bring up a colour it never had.
static void tintStraight(QImage& argb32, const ColorFactors& cx) {
    for (int y = 0; y < argb32.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb32.scanLine(y));
        for (int x = 0; x < argb32.width(); ++x) {
            const QRgb c = line[x];
            if (qAlpha(c) == 0)
                continue;
            const Rgba t = cx.apply(Rgba{std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)),
                                         std::uint8_t(qBlue(c)), std::uint8_t(qAlpha(c))});
            line[x] = qRgba(t.r, t.g, t.b, t.a);
        }
    }
}

static QImage tint(const QImage& image, const ColorFactors& cx) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    tintStraight(out, cx);
    out.convertTo(QImage::Format_ARGB32_Premultiplied);
    return out;
}

// The same for a layer in place (premultiplied ARGB32).
static void tintLayer(QImage& layer, const ColorFactors& cx) {
    layer.convertTo(QImage::Format_ARGB32);
    tintStraight(layer, cx);
    layer.convertTo(QImage::Format_ARGB32_Premultiplied);
}

// A cached bitmap under its colour transform (premultiplied ARGB32 in
// place): channels are rounded, not cut off, unlike the colours of shapes.
static void tintCached(QImage& layer, const ColorFactors& cx) {
    const QRect box = layer.rect();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            const QRgb c = qUnpremultiply(line[x]);
            auto channel = [&](int v, int i) {
                return int(std::clamp(std::round(v * cx.mult[i] + cx.add[i]), 0.0, 255.0));
            };
            line[x] = qPremultiply(qRgba(channel(qRed(c), 0), channel(qGreen(c), 1), channel(qBlue(c), 2),
                                         channel(qAlpha(c), 3)));
        }
    }
}

// ---------------------------------------------------------------------------
// What the renderer derives from characters, kept between frames.

struct SwfRenderer::Resources {
    // Outlines by shape and by how far the shape is enlarged: curves are cut
    // finer for a shape drawn larger, in steps of twice the size.
    std::map<std::pair<std::uint16_t, int>, std::shared_ptr<const ShapeGeometry>> shapes;

    static int detailFor(const QTransform& world) {
        const double enlarged = std::sqrt(std::abs(world.determinant())) * 20;
        int level = 0;
        while (level < 8 && enlarged > (1 << level) * 1.5)
            ++level;
        return level;
    }

    const ShapeGeometry* shape(const Shape& s, const QTransform& world) {
        const int level = detailFor(world);
        auto& slot = shapes[{s.id, level}];
        if (!slot)
            slot = std::make_shared<ShapeGeometry>(buildShapeGeometry(s, 2.0 / (1 << level)));
        return slot.get();
    }

    // Outlines of what scripts drew, by the drawing's serial and detail;
    // a drawing that changes every frame leaves old ones, which go.
    std::map<std::pair<std::uint64_t, int>, std::shared_ptr<const ShapeGeometry>> drawings;

    const ShapeGeometry* drawing(const Drawing& d, const QTransform& world) {
        const int level = detailFor(world);
        auto found = drawings.find({d.serial(), level});
        if (found != drawings.end())
            return found->second.get();
        if (drawings.size() > 256)
            drawings.clear();
        auto geometry = std::make_shared<ShapeGeometry>(buildShapeGeometry(d.shape(), 2.0 / (1 << level)));
        return drawings.emplace(std::pair{d.serial(), level}, std::move(geometry)).first->second.get();
    }

    // Bitmaps decoded once; a bitmap that cannot be decoded stays empty.
    // Decoded and tinted bitmaps are kept while they hold less than
    // keptBudget bytes; past it the kept ones are let go, so that a movie
    // of many large bitmaps (which compress to almost nothing) decodes them
    // again when it draws them instead of holding them all.
    std::map<std::uint16_t, QImage> bitmaps;
    std::int64_t keptBudget = 0;
    std::int64_t bitmapBytes = 0, tintedBytes = 0;

    QImage bitmap(const SwfMovie& movie, std::uint16_t id) {
        if (auto found = bitmaps.find(id); found != bitmaps.end())
            return found->second;
        QImage decoded;
        const Character* c = movie.character(id);
        const auto* raw = c ? std::get_if<RawDefinition>(c) : nullptr;
        QString error;
        if (raw && isBitmapTag(raw->code))
            if (auto image = decodeBitmap(*raw, movie.jpegTables, error))
                decoded = std::move(*image);
        if (bitmapBytes + decoded.sizeInBytes() > keptBudget) {
            bitmaps.clear();
            bitmapBytes = 0;
        }
        bitmapBytes += decoded.sizeInBytes();
        return bitmaps.emplace(id, std::move(decoded)).first->second;
    }

    // Bitmaps under a colour transform, for the transforms in use.
    std::map<std::pair<std::uint16_t, std::vector<double>>, QImage> tinted;

    QImage bitmap(const SwfMovie& movie, std::uint16_t id, const ColorFactors& cx) {
        QImage image = bitmap(movie, id);
        if (image.isNull() || cx.isIdentity())
            return image;
        std::vector<double> key(cx.mult, cx.mult + 4);
        key.insert(key.end(), cx.add, cx.add + 4);
        auto found = tinted.find({id, key});
        if (found != tinted.end())
            return found->second;
        if (tinted.size() > 64 || tintedBytes + image.sizeInBytes() > keptBudget) {
            tinted.clear();
            tintedBytes = 0;
        }
        tintedBytes += image.sizeInBytes();
        return tinted.emplace(std::pair{id, key}, tint(image, cx)).first->second;
    }

    // Embedded video: the streams' decoders and their last pictures.
    VideoStreams videos;
    std::map<std::uint16_t, std::optional<VideoStreamInfo>> videoInfo;

    const VideoStreamInfo* video(const RawDefinition& def) {
        auto [slot, fresh] = videoInfo.try_emplace(def.id);
        if (fresh) {
            QString error;
            slot->second = readVideoStream(def, error);
        }
        return slot->second ? &*slot->second : nullptr;
    }

    // Texts laid out once.
    std::map<std::uint16_t, std::optional<TextGeometry>> texts;

    const TextGeometry* text(const SwfMovie& movie, std::uint16_t id) {
        auto [slot, fresh] = texts.try_emplace(id);
        if (fresh) {
            QString error;
            slot->second = buildTextGeometry(movie, id, error);
        }
        return slot->second ? &*slot->second : nullptr;
    }

    // Text fields laid out with what they hold now, by object, until they change.
    std::map<std::uint64_t, std::pair<std::uint64_t, TextGeometry>> fields;

    const TextGeometry* field(const SwfMovie& movie, const DisplayObject& object) {
        auto found = fields.find(object.serial);
        if (found != fields.end() && found->second.first == object.field->revision)
            return &found->second.second;
        if (fields.size() > 1024)
            fields.clear(); // fields come and go; the ones shown now come back
        EditText field = object.field->field;
        field.html = field.html && object.field->textIsHtml;
        auto& slot = fields[object.serial];
        slot = {object.field->revision, layoutEditText(movie, field, object.field->text)};
        return &slot.second;
    }

    // Morph shapes, read once; their outlines by ratio for the ratios in use.
    std::map<std::uint16_t, std::optional<MorphShape>> morphs;
    std::map<std::tuple<std::uint16_t, std::uint16_t, int>, std::shared_ptr<const ShapeGeometry>>
        morphShapes;

    const ShapeGeometry* morph(const RawDefinition& def, std::uint16_t ratio, const QTransform& world) {
        const int level = detailFor(world);
        auto found = morphShapes.find({def.id, ratio, level});
        if (found != morphShapes.end())
            return found->second.get();
        auto [slot, fresh] = morphs.try_emplace(def.id);
        if (fresh) {
            QString error;
            slot->second = parseMorphShape(def.content, def.code == TagDefineMorphShape2 ? 2 : 1, error);
        }
        if (!slot->second)
            return nullptr;
        // A morph that plays keeps a new ratio each frame; old ones go.
        if (morphShapes.size() > 256)
            morphShapes.clear();
        auto geometry = std::make_shared<ShapeGeometry>(
            buildShapeGeometry(morphShapeAt(*slot->second, ratio), 2.0 / (1 << level)));
        return morphShapes.emplace(std::tuple{def.id, ratio, level}, std::move(geometry))
            .first->second.get();
    }

    // What is derived from movies loaded into clips and levels, each
    // movie's apart since their character ids overlap. The movie is held so
    // its address is not reused by another while kept here.
    struct Loaded {
        std::shared_ptr<const SwfMovie> movie;
        std::unique_ptr<Resources> resources;
    };
    std::map<const SwfMovie*, Loaded> loaded;

    Resources& of(const std::shared_ptr<const SwfMovie>& movie) {
        auto [it, fresh] = loaded.try_emplace(movie.get());
        if (fresh) {
            // Movies loaded and let go again leave nothing behind for long.
            if (loaded.size() > 16) {
                std::erase_if(loaded, [&](const auto& e) { return e.first != movie.get() && e.second.movie.use_count() == 1; });
            }
            it->second.movie = movie;
            it->second.resources = std::make_unique<Resources>();
            it->second.resources->keptBudget = keptBudget;
        }
        return *it->second.resources;
    }
};

// ---------------------------------------------------------------------------
// One frame's drawing.

namespace {

// The layers of one picture alive at once.
struct LayerBudget {
    std::int64_t limit = 0; // bytes
    int layers = 0;
    std::int64_t bytes = 0;
    std::int64_t peak = 0;
};

} // namespace

struct SwfRenderer::Pass {
    const SwfMovie& movie;
    Resources& res;
    RenderQuality quality;
    double stageScale = 1; // image pixels per stage pixel
    QSize picture{};       // the size of the picture drawn
    // For one of the four sample pictures: how far it is moved from the
    // final picture. Colours are still worked out once per final pixel, at
    // the same place in it, so all samples of a pixel agree on them.
    QPointF sampleShift{};
    bool blendGradient = false; // low quality: colours between two table entries blend
    int blendLayers = 0;   // ancestors drawn into a layer of their own by their blend mode
    // The matrices of the object being drawn and its parents together, from
    // its coordinates to the stage's twips; how far a twip reaches across
    // and down in the picture.
    QTransform stageMatrix{};
    QPointF twip{0.05, 0.05};
    LayerBudget budget{};
    // The main timeline and where its twips go in the picture, to find
    // where a script's mask sits wherever in the tree it is.
    const MovieClip* root = nullptr;
    QTransform rootWorld{};
    QTransform rootStage{}; // the main timeline's own matrix

    const DisplayObject* maskedNow = nullptr; // drawn into its script mask's layer now
    // The clip whose list holds the objects drawn now, where a script's
    // masks between them are kept.
    const MovieClip* listOwner = nullptr;
    const DisplayObject* scrolledNow = nullptr; // drawn into its scroll rectangle's layer now
    std::uint64_t focusedField = 0; // its caret shows when it is editable

    bool smooth() const { return quality != RenderQuality::Low; }

    void setHints(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing, smooth());
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    // A transparent picture the size of p's, or a null image when the
    // layers alive already hold what the budget allows: masks, blend modes
    // and filters nested deeply, or many masks open at once, would otherwise
    // ask for any amount of memory. What needs a layer it cannot have is
    // not drawn. The layer's memory is counted until its last copy goes.
    // A transparent picture the size of what p draws on, grown by margins.
    QImage newLayer(const QPainter& p, QMargins grow = {}) {
        const int width = p.device()->width() + grow.left() + grow.right();
        const int height = p.device()->height() + grow.top() + grow.bottom();
        if (width <= 0 || height <= 0)
            return {};
        const std::int64_t bytes = std::int64_t(width) * height * 4;
        if (budget.layers >= 4 && budget.bytes + bytes > budget.limit)
            return {};
        struct Memory {
            LayerBudget* budget;
            std::vector<std::uint32_t> pixels;
        };
        auto memory = std::make_unique<Memory>(Memory{
            &budget, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0)});
        ++budget.layers;
        budget.bytes += bytes;
        budget.peak = std::max(budget.peak, budget.bytes);
        auto* pixels = reinterpret_cast<uchar*>(memory->pixels.data());
        return QImage(
            pixels, width, height, width * 4, QImage::Format_ARGB32_Premultiplied,
            [](void* info) {
                const std::unique_ptr<Memory> m(static_cast<Memory*>(info));
                --m->budget->layers;
                m->budget->bytes -= std::int64_t(m->pixels.size()) * 4;
            },
            memory.release());
    }

    static void drawLayer(QPainter& p, const QImage& layer,
                          QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver) {
        p.save();
        p.resetTransform();
        p.setCompositionMode(mode);
        p.drawImage(0, 0, layer);
        p.restore();
    }

    QBrush fillBrush(const FillStyle& fill, const ColorFactors& cx, bool mask) {
        if (mask)
            return QBrush(Qt::black);
        if (fill.isGradient()) {
            QGradient gradient;
            if (fill.type == FillStyle::LinearGradient) {
                gradient = QLinearGradient(-16384, 0, 16384, 0);
            } else {
                double focal = fill.type == FillStyle::FocalGradient
                                   ? std::clamp(fill.gradient.focalPoint, -kFocalLimit, kFocalLimit)
                                   : 0;
                gradient = QRadialGradient(QPointF(0, 0), 16384, QPointF(focal * 16384, 0));
            }
            gradient.setSpread(spreadOf(fill.gradient.spread));
            gradient.setStops(gradientStops(fill.gradient, cx));
            QBrush brush(gradient);
            brush.setTransform(toQt(fill.matrix));
            return brush;
        }
        if (fill.isBitmap()) {
            QImage image;
            if (!fill.surface)
                image = res.bitmap(movie, fill.bitmapId, cx);
            else if (!fill.surface->disposed())
                image = cx.isIdentity() ? surfaceImage(*fill.surface) : tint(surfaceImage(*fill.surface), cx);
            if (image.isNull())
                return QBrush(Qt::NoBrush);
            QBrush brush(image);
            brush.setTransform(toQt(fill.matrix));
            return brush;
        }
        return QBrush(toQt(cx.apply(fill.color)));
    }

    void drawShape(QPainter& p, const ShapeGeometry& g, const QTransform& world,
                   const ColorFactors& cx, bool mask) {
        p.setTransform(world);
        for (const ShapeLayer& layer : g.layers) {
            for (const FillPath& fill : layer.fills) {
                if (!mask && !smooth() && fill.style.isGradient() && !fill.style.gradient.records.empty()) {
                    shadeGradient(p, fill.path, fill.style, cx, world);
                    continue;
                }
                QBrush brush = fillBrush(fill.style, cx, mask);
                if (brush.style() == Qt::NoBrush)
                    continue;
                if (fill.style.isBitmap())
                    p.setRenderHint(QPainter::SmoothPixmapTransform,
                                    fill.style.bitmapSmoothed());
                if (fill.style.surface && !fill.style.bitmapRepeats() && !mask) {
                    shadeClamped(p, fill.path, fill.style, cx, world);
                    continue;
                }
                if (fill.style.isBitmap() && !fill.style.bitmapRepeats() && !mask) {
                    // A clipped bitmap is drawn once; outside it the shape is empty.
                    fillClipped(p, fill.path, brush.textureImage(), toQt(fill.style.matrix), world);
                    continue;
                }
                fillPath(p, fill.path, brush, world);
            }
            if (mask)
                continue; // a mask is its fills
            for (const StrokePath& stroke : layer.strokes)
                drawStroke(p, stroke, world, cx);
        }
    }

    // Fills path with a script's picture that does not repeat: past its
    // edges the edge pixels go on (each pixel takes the picture's pixel
    // nearest the point its centre maps to).
    void shadeClamped(QPainter& p, const QPainterPath& path, const FillStyle& fill,
                      const ColorFactors& cx, const QTransform& world) {
        QImage* dst = target(p);
        if (!dst || fill.surface->disposed())
            return;
        const QRegion region = ScanlineFill::region(path, world, QRect(0, 0, dst->width(), dst->height()));
        if (region.isEmpty())
            return;
        bool invertible = false;
        const QTransform toPicture = (toQt(fill.matrix) * world).inverted(&invertible);
        if (!invertible)
            return;
        const QImage picture = cx.isIdentity() ? surfaceImage(*fill.surface)
                                               : tint(surfaceImage(*fill.surface), cx);
        const int w = picture.width(), h = picture.height();
        p.end();
        for (const QRect& span : region) {
            const int y = span.top();
            auto* line = reinterpret_cast<QRgb*>(dst->scanLine(y));
            for (int x = span.left(); x <= span.right(); ++x) {
                const QPointF at = toPicture.map(QPointF(x + 0.5 + sampleShift.x(), y + 0.5 + sampleShift.y()));
                const int px = int(std::clamp(std::floor(at.x()), 0.0, double(w - 1)));
                const int py = int(std::clamp(std::floor(at.y()), 0.0, double(h - 1)));
                const QRgb src = reinterpret_cast<const QRgb*>(picture.constScanLine(py))[px];
                paintOver(line[x], src);
            }
        }
        p.begin(dst);
        setHints(p);
    }

    // Fills path with a gradient computed once in each pixel: the point
    // goes back through the transforms into the gradient's square, its
    // place along the gradient picks one of 256 colours (the nearest one
    // below, or at low quality a blend of the two nearest, rounded to 8 bits).
    void shadeGradient(QPainter& p, const QPainterPath& path, const FillStyle& fill,
                       const ColorFactors& cx, const QTransform& world) {
        shadeGradient(p, path, world, fill, cx, world);
    }
    // The same for a path in other coordinates than the gradient's shape
    // (a hairline's outline is made in pixels).
    void shadeGradient(QPainter& p, const QPainterPath& path, const QTransform& pathWorld,
                       const FillStyle& fill, const ColorFactors& cx, const QTransform& world) {
        QImage* dst = target(p);
        if (!dst)
            return;
        const QRegion region = ScanlineFill::region(path, pathWorld, QRect(0, 0, dst->width(), dst->height()));
        if (region.isEmpty())
            return;
        bool invertible = false;
        const QTransform toGradient = (toQt(fill.matrix) * world).inverted(&invertible);
        if (!invertible)
            return;
        const std::array<Rgba, 256> table = gradientTable(fill.gradient, cx);
        std::array<QRgb, 256> premultiplied;
        for (std::size_t i = 0; i < 256; ++i)
            premultiplied[i] = qPremultiply(qRgba(table[i].r, table[i].g, table[i].b, table[i].a));
        const double focal = fill.type == FillStyle::FocalGradient
                                 ? std::clamp(fill.gradient.focalPoint, -kFocalLimit, kFocalLimit)
                                 : 0;
        const SpreadMode spread = fill.gradient.spread;
        const double stepX = toGradient.m11(), stepY = toGradient.m12(); // per pixel to the right
        // Where in the pixel the colour is worked out: the centre when two
        // entries blend, otherwise the top-left corner.
        const double at = blendGradient ? 0.5 : 0.0;
        p.end();
        uchar* bits = dst->bits();
        const qsizetype stride = dst->bytesPerLine();
        // The gradient's parameter runs 0..1 over its length; spread folds
        // it back into that range, and it picks one of the 256 colours.
        auto shade = [&](auto parameter) {
            for (const QRect& span : region) {
                const int y = span.top();
                auto* line = reinterpret_cast<QRgb*>(bits + stride * y);
                const QPointF start = toGradient.map(QPointF(span.left() + at + sampleShift.x(),
                                                             y + at + sampleShift.y()));
                double gx = start.x(), gy = start.y();
                for (int x = span.left(); x <= span.right(); ++x, gx += stepX, gy += stepY) {
                    double t = parameter(gx, gy);
                    if (spread == SpreadMode::Repeat) {
                        t -= std::floor(t);
                    } else if (spread == SpreadMode::Reflect) {
                        t = std::abs(t);
                        t -= 2 * std::floor(t * 0.5);
                        if (t > 1)
                            t = 2 - t;
                    }
                    const double u = t * 256 - 0.5;
                    QRgb src;
                    if (!blendGradient) {
                        src = premultiplied[std::size_t(t <= 0 ? 0 : t >= 1 ? 255 : std::min(255, int(t * 256)))];
                    } else if (u <= 0) {
                        src = premultiplied[0];
                    } else if (u >= 255) {
                        src = premultiplied[255];
                    } else {
                        const int i = int(u);
                        const int f = int((u - i) * 256);
                        const Rgba& a = table[std::size_t(i)];
                        const Rgba& b = table[std::size_t(i + 1)];
                        auto mix = [f](int x, int y) { return (x * (256 - f) + y * f + 128) >> 8; };
                        src = qPremultiply(qRgba(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)));
                    }
                    paintOver(line[x], src);
                }
            }
        };
        if (fill.type == FillStyle::LinearGradient) {
            shade([](double gx, double) { return (gx + 16384) * (1.0 / 32768); });
        } else if (focal == 0) {
            shade([](double gx, double gy) { return std::sqrt(gx * gx + gy * gy) * (1.0 / 16384); });
        } else {
            // Along the ray from the focal point through the pixel, the share
            // of the way to the circle.
            const double fx = focal * 16384, c = fx * fx - 16384.0 * 16384.0;
            shade([fx, c](double gx, double gy) {
                const double dx = gx - fx, dd = dx * dx + gy * gy;
                if (dd == 0)
                    return 0.0;
                const double b = fx * dx;
                const double root = (-b + std::sqrt(std::max(0.0, b * b - dd * c))) / dd;
                return root > 0 ? 1 / root : 1.0;
            });
        }
        p.begin(dst);
        setHints(p);
    }

    // Draws image (placed by imageMatrix in the path's coordinates) inside path.
    void fillClipped(QPainter& p, const QPainterPath& path, const QImage& image,
                     const QTransform& imageMatrix, const QTransform& world) {
        p.save();
        if (smooth()) {
            p.setTransform(world);
            p.setClipPath(path);
        } else {
            const QRegion region = ScanlineFill::region(
                path, world, QRect(0, 0, p.device()->width(), p.device()->height()));
            if (region.isEmpty()) {
                p.restore();
                return;
            }
            p.resetTransform();
            p.setClipRegion(region);
        }
        p.setTransform(pixelExact(p, imageMatrix * world));
        p.drawImage(QPointF(0, 0), image);
        p.restore();
    }

    // The painter draws an unsmoothed picture that is only moved at a whole
    // pixel offset, rounding the move its own way; each pixel must show the
    // picture's pixel under its centre, so the offset is rounded here.
    static QTransform pixelExact(const QPainter& p, const QTransform& t) {
        if (t.type() != QTransform::TxTranslate || p.testRenderHint(QPainter::SmoothPixmapTransform))
            return t;
        return QTransform::fromTranslate(std::ceil(t.dx() - 0.5), std::ceil(t.dy() - 0.5));
    }

    // Fills path (in the coordinates world maps to the image) with brush.
    void fillPath(QPainter& p, const QPainterPath& path, QBrush brush, const QTransform& world) {
        if (smooth()) {
            p.setTransform(world);
            p.fillPath(path, brush);
            return;
        }
        const QRegion region = ScanlineFill::region(
            path, world, QRect(0, 0, p.device()->width(), p.device()->height()));
        if (region.isEmpty())
            return;
        brush.setTransform(pixelExact(p, brush.transform() * world));
        p.save();
        p.resetTransform();
        p.setClipRegion(region);
        p.fillRect(region.boundingRect(), brush);
        p.restore();
    }

    void drawStroke(QPainter& p, const StrokePath& stroke, const QTransform& world,
                    const ColorFactors& cx) {
        const LineStyle& s = stroke.style;
        QBrush brush = s.fill ? fillBrush(*s.fill, cx, false) : QBrush(toQt(cx.apply(s.color)));
        QPen pen(brush, s.width);
        pen.setCapStyle(s.startCap == CapStyle::None     ? Qt::FlatCap
                        : s.startCap == CapStyle::Square ? Qt::SquareCap
                                                         : Qt::RoundCap);
        pen.setJoinStyle(s.join == JoinStyle::Bevel   ? Qt::BevelJoin
                         : s.join == JoinStyle::Miter ? Qt::MiterJoin
                                                      : Qt::RoundJoin);
        if (s.join == JoinStyle::Miter)
            pen.setMiterLimit(std::max(1.0, s.miterLimit));
        // Lines never get thinner than one pixel; non-scaling lines keep
        // their width in stage pixels. A line that keeps it only across
        // grows with the scale down, and the other way round.
        const double scale = std::sqrt(std::abs(world.determinant()));
        double pixels = s.width * scale;
        if (s.noHScale && s.noVScale)
            pixels = s.width / 20.0 * stageScale;
        else if (s.noHScale)
            pixels = s.width * std::hypot(world.m21(), world.m22());
        else if (s.noVScale)
            pixels = s.width * std::hypot(world.m11(), world.m12());
        if (pixels < 1) {
            pen.setWidthF(1);
            pen.setCosmetic(true);
        } else if (s.noHScale || s.noVScale) {
            pen.setWidthF(pixels);
            pen.setCosmetic(true);
        }
        if (smooth()) {
            p.setTransform(world);
            p.strokePath(stroke.path, pen);
            return;
        }
        QPainterPathStroker stroker(pen);
        const bool shaded = s.fill && s.fill->isGradient() && !s.fill->gradient.records.empty();
        // Round caps and joins are cut into lines the way the shape's own
        // curves are, at the same tolerance (in pixels for a cosmetic pen).
        const double tolerance = pen.isCosmetic() ? 0.1 : 2.0 / (1 << Resources::detailFor(world));
        QPainterPath outline = flattenStrokeArcs(
            stroker.createStroke(pen.isCosmetic() ? world.map(stroke.path) : stroke.path),
            pen.widthF() / 2, tolerance);
        outline.setFillRule(Qt::WindingFill);
        const QTransform outlineWorld = pen.isCosmetic() ? QTransform() : world;
        if (shaded)
            shadeGradient(p, outline, outlineWorld, *s.fill, cx, world);
        else
            fillPath(p, outline, pen.brush(), outlineWorld);
    }

    // Draws the objects of a display list in depth order; a mask takes the
    // objects up to its clip depth with it.
    using Iter = std::map<std::uint16_t, DisplayObject>::const_iterator;
    // An object is clipped by every mask whose range (above the mask's depth,
    // up to its clip depth) holds it; ranges may overlap, so a mask inside
    // another's range is clipped by it too, and so is all it clips. Runs of
    // objects under the same masks are drawn together into one layer.
    void drawList(QPainter& p, Iter begin, Iter end, const QTransform& world,
                  const ColorFactors& cx, bool mask) {
        std::vector<const DisplayObject*> masks;    // seen so far
        std::map<const DisplayObject*, QImage> cut; // each mask's coverage, once drawn
        auto activeAt = [&](std::uint16_t depth) {
            std::vector<const DisplayObject*> active;
            for (const DisplayObject* m : masks)
                if (m->depth < depth && depth <= m->clipDepth)
                    active.push_back(m);
            return active;
        };
        std::function<const QImage&(const DisplayObject*)> coverageOf =
            [&](const DisplayObject* m) -> const QImage& {
            auto found = cut.find(m);
            if (found != cut.end())
                return found->second;
            // A mask without a layer, or clipped by one, covers nothing.
            QImage coverage = newLayer(p);
            if (!coverage.isNull()) {
                QPainter q(&coverage);
                setHints(q);
                drawObject(q, *m, world, cx, true);
                q.resetTransform();
                q.setClipping(false);
                q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                for (const DisplayObject* outer : activeAt(m->depth)) {
                    const QImage& outerCoverage = coverageOf(outer);
                    if (outerCoverage.isNull()) {
                        q.end();
                        coverage = QImage();
                        break;
                    }
                    q.drawImage(0, 0, outerCoverage);
                }
            }
            return cut.emplace(m, std::move(coverage)).first->second;
        };
        std::vector<const DisplayObject*> runMasks;
        QImage run;
        std::unique_ptr<QPainter> runPainter;
        // Draws the run so far; the coverages of masks whose range ends
        // before depth are then let go, so that a list of many masks one
        // after another holds one or two at a time.
        auto flush = [&](int depth) {
            if (runPainter) {
                runPainter->end();
                runPainter.reset();
                bool covered = true;
                {
                    QPainter q(&run);
                    q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                    for (const DisplayObject* m : runMasks) {
                        const QImage& coverage = coverageOf(m);
                        covered = covered && !coverage.isNull();
                        if (covered)
                            q.drawImage(0, 0, coverage);
                    }
                }
                if (covered)
                    drawLayer(p, run);
                run = QImage();
            }
            std::erase_if(cut, [depth](const auto& c) { return c.first->clipDepth < depth; });
        };
        for (Iter it = begin; it != end; ++it) {
            const DisplayObject& object = it->second;
            if (object.clipDepth > 0) {
                if (!mask)
                    masks.push_back(&object);
                continue; // masks inside a mask do not add to it
            }
            const std::vector<const DisplayObject*> active = activeAt(object.depth);
            if (active.empty()) {
                flush(object.depth);
                drawObject(p, object, world, cx, mask);
                continue;
            }
            if (!runPainter || active != runMasks) {
                flush(object.depth);
                runMasks = active;
                run = newLayer(p);
                if (run.isNull())
                    continue;
                runPainter = std::make_unique<QPainter>(&run);
                setHints(*runPainter);
            }
            drawObject(*runPainter, object, world, cx, mask);
        }
        flush(0x10000);
    }

    void drawObject(QPainter& p, const DisplayObject& object, const QTransform& world,
                    const ColorFactors& cx, bool mask) {
        if (!object.visible && !mask)
            return;
        if (!mask && listOwner) {
            if (listOwner->scriptMaskeeOf(object.serial))
                return; // a script's mask shows nothing of its own
            if (const auto by = listOwner->scriptMaskOf(object.serial); by && maskedNow != &object) {
                if (drawScriptMasked(p, object, world, cx, *by))
                    return;
            }
        }
        // A mask covers with all its content: scroll rectangles in it move
        // it but do not cut it.
        if (object.scrollRect && !mask && scrolledNow != &object) {
            drawScrolled(p, object, world, cx);
            return;
        }
        auto [objectWorld, stage] = placeOf(object, world);
        // A scroll rectangle's corner goes to the object's origin.
        if (object.scrollRect) {
            const QTransform shift =
                QTransform::fromTranslate(-object.scrollRect->x * 20, -object.scrollRect->y * 20);
            objectWorld = shift * objectWorld;
            stage = shift * stage;
        }
        struct Restore {
            QTransform& matrix;
            QTransform saved;
            ~Restore() { matrix = saved; }
        } restore{stageMatrix, stageMatrix};
        stageMatrix = stage;
        const ColorFactors objectCx = cx.after(ColorFactors::from(object.colorTransform));
        const int blend = object.blendMode;
        std::vector<Filter> filters;
        if (object.filters && !mask) {
            QString error;
            if (auto list = parseFilters(*object.filters, error))
                filters = std::move(*list);
        }
        if (mask || (blend <= 1 && filters.empty())) {
            // A cached bitmap sits on whole pixels, as a filtered object's
            // picture does.
            QTransform drawnWorld = objectWorld;
            if (!mask && object.cacheAsBitmap) {
                drawnWorld *= snapOf(object, world);
                // Its colour transform tints the finished picture, all its
                // children at once, each channel rounded to the nearest.
                if (!objectCx.isIdentity()) {
                    QImage layer = newLayer(p);
                    if (!layer.isNull()) {
                        {
                            QPainter q(&layer);
                            setHints(q);
                            drawContent(q, object, drawnWorld, ColorFactors{}, false);
                        }
                        tintCached(layer, objectCx);
                        drawLayer(p, layer);
                        return;
                    }
                }
            }
            drawContent(p, object, drawnWorld, objectCx, mask);
            return;
        }
        // Alpha and erase work on the layer of a parent with a blend mode;
        // without one they have nothing to work on and draw nothing.
        if ((blend == 11 || blend == 12) && blendLayers == 0)
            return;
        // Filters reach beyond the picture's edges for what lies outside
        // them (a shadow cast from above the stage), so the layer is grown.
        // By at most a quarter of the picture a side, and once: a layer
        // inside a grown one is only as large as it.
        QMargins grow;
        if (!filters.empty() && p.device()->width() <= picture.width() &&
            p.device()->height() <= picture.height()) {
            const QMargins reach = filterMargins(filters, stageScale, stageScale);
            const int gx = picture.width() / 4, gy = picture.height() / 4;
            // What lies beyond an edge reaches in as far as the filters
            // reach out past the other.
            grow = QMargins(std::min(reach.right(), gx), std::min(reach.bottom(), gy),
                            std::min(reach.left(), gx), std::min(reach.top(), gy));
        }
        QImage layer = newLayer(p, grow);
        if (layer.isNull())
            return;
        // An object with filters is drawn as a picture of its own, which
        // sits on whole pixels: the corner of its bounds goes to the nearest
        // pixel corner (the sample pictures of high quality move with it).
        QTransform drawnWorld = objectWorld;
        if (!filters.empty())
            drawnWorld *= snapOf(object, world);
        {
            QPainter q(&layer);
            setHints(q);
            blendLayers += blend > 1;
            // A filtered object's colour transform tints what its filters
            // made too (a black glow under a red tint is red): it is applied
            // to the layer after them.
            drawContent(q, object, drawnWorld * QTransform::fromTranslate(grow.left(), grow.top()),
                        filters.empty() ? objectCx : ColorFactors{}, false);
            blendLayers -= blend > 1;
        }
        // Filters grow with the stage's scale, not with the object's own.
        if (!filters.empty()) {
            applyFilters(layer, filters, stageScale, stageScale);
            if (!grow.isNull()) {
                QImage cut = newLayer(p);
                if (cut.isNull())
                    return;
                const int rowBytes = cut.width() * 4;
                for (int y = 0; y < cut.height(); ++y)
                    std::memcpy(cut.scanLine(y), layer.constScanLine(y + grow.top()) + grow.left() * 4,
                                std::size_t(rowBytes));
                layer = cut;
            }
            if (!objectCx.isIdentity())
                tintLayer(layer, objectCx);
        }
        QImage coverage;
        if (blend == 11) {
            coverage = newLayer(p);
            if (coverage.isNull())
                return;
            QPainter q(&coverage);
            setHints(q);
            drawContent(q, object, objectWorld, objectCx, true);
        }
        composite(p, layer, blend, coverage);
    }

    // Where an object's content goes in the picture and on the stage (twips)
    // as its matrix places it in world. The matrices together place it on
    // whole twips of the stage: the rest of the way goes from where it is drawn.
    std::pair<QTransform, QTransform> placeOf(const DisplayObject& object, const QTransform& world) const {
        QTransform stage = toQt(object.matrix) * stageMatrix;
        const double dx = std::round(stage.dx()) - stage.dx(), dy = std::round(stage.dy()) - stage.dy();
        stage = QTransform(stage.m11(), stage.m12(), stage.m21(), stage.m22(), stage.dx() + dx,
                           stage.dy() + dy);
        return {toQt(object.matrix) * world * QTransform::fromTranslate(dx * twip.x(), dy * twip.y()),
                stage};
    }

    // How far an object drawn as a picture of its own (a cached bitmap, a
    // filtered object) moves to sit on whole pixels: the corner of its
    // bounds goes to the nearest pixel corner (the sample pictures of high
    // quality move with it).
    QTransform snapOf(const DisplayObject& object, const QTransform& world) const {
        const std::optional<QRectF> box = boundsOf(object, placeOf(object, world).first);
        if (!box)
            return {};
        const double x = box->left() - sampleShift.x(), y = box->top() - sampleShift.y();
        return QTransform::fromTranslate(std::floor(x + 0.5) - x, std::floor(y + 0.5) - y);
    }

    // Draws an object with a scroll rectangle: its content moved so that
    // the rectangle's corner is at its origin, and nothing of it outside
    // the rectangle.
    void drawScrolled(QPainter& p, const DisplayObject& object, const QTransform& world,
                      const ColorFactors& cx) {
        drawCut(p, scrolledNow, object, world, cx, [&](QPainter& q) {
            QTransform rectWorld = placeOf(object, world).first;
            if (object.cacheAsBitmap || object.filters)
                rectWorld *= snapOf(object, world);
            const DisplayObject::ScrollRect& r = *object.scrollRect;
            QPainterPath box;
            box.addRect(0, 0, r.width * 20, r.height * 20);
            fillPath(q, box, QBrush(Qt::black), rectWorld);
        });
    }

    // Draws object into a layer (drawing names it while it draws there),
    // keeps of the layer only what cover paints, and lays it on p.
    template <typename Cover>
    void drawCut(QPainter& p, const DisplayObject*& drawing, const DisplayObject& object,
                 const QTransform& world, const ColorFactors& cx, Cover cover) {
        QImage layer = newLayer(p);
        if (layer.isNull())
            return;
        {
            QPainter q(&layer);
            setHints(q);
            const DisplayObject* outer = drawing;
            drawing = &object;
            drawObject(q, object, world, cx, false);
            drawing = outer;
        }
        QImage coverage = newLayer(p);
        if (coverage.isNull())
            return;
        {
            QPainter q(&coverage);
            setHints(q);
            cover(q);
        }
        {
            QPainter q(&layer);
            q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            q.drawImage(0, 0, coverage);
        }
        drawLayer(p, layer);
    }

    // Where the objects of a clip's list sit: the matrices of the clips
    // around them up to the main timeline's, to the picture and to the
    // stage's twips; nullopt when they are not on the stage drawn.
    std::optional<std::pair<QTransform, QTransform>> listPlace(MovieClip& owner) const {
        QTransform toRoot;
        int guard = 0;
        for (MovieClip* c = &owner; c && guard < 256; c = c->parent(), ++guard) {
            if (c == root)
                return std::pair{toRoot * rootWorld, toRoot * rootStage};
            const DisplayObject* o = c->self();
            if (!o)
                return std::nullopt;
            toRoot *= toQt(o->matrix);
        }
        return std::nullopt;
    }

    // Draws object cut by the object a script made its mask, which is drawn
    // where it sits itself; false when the mask is not on the stage (the
    // object is then drawn as it is).
    bool drawScriptMasked(QPainter& p, const DisplayObject& object, const QTransform& world,
                          const ColorFactors& cx, const MaskEnd& by) {
        const DisplayObject* maskObject = by.parent->objectOfSerial(by.serial);
        const auto place = maskObject ? listPlace(*by.parent) : std::nullopt;
        if (!place)
            return false;
        drawCut(p, maskedNow, object, world, cx, [&](QPainter& q) {
            const QTransform saved = stageMatrix;
            stageMatrix = place->second;
            drawObject(q, *maskObject, place->first, ColorFactors{}, true);
            stageMatrix = saved;
        });
        return true;
    }

    void composite(QPainter& p, QImage& layer, int blend, const QImage& coverage) {
        switch (blend) {
        case 3:
            return drawLayer(p, layer, QPainter::CompositionMode_Multiply);
        case 4:
            return drawLayer(p, layer, QPainter::CompositionMode_Screen);
        case 5:
            return drawLayer(p, layer, QPainter::CompositionMode_Lighten);
        case 6:
            return drawLayer(p, layer, QPainter::CompositionMode_Darken);
        case 7:
            return drawLayer(p, layer, QPainter::CompositionMode_Difference);
        case 8:
            return drawLayer(p, layer, QPainter::CompositionMode_Plus);
        case 9:
            return subtract(p, layer);
        case 10:
            return invert(p, layer);
        case 11:
            return alpha(p, layer, coverage);
        case 12:
            return drawLayer(p, layer, QPainter::CompositionMode_DestinationOut);
        case 13:
            return drawLayer(p, layer, QPainter::CompositionMode_Overlay);
        case 14:
            return drawLayer(p, layer, QPainter::CompositionMode_HardLight);
        default:
            return drawLayer(p, layer);
        }
    }

    // The painter's own image, for the blend modes the painter lacks.
    static QImage* target(QPainter& p) { return dynamic_cast<QImage*>(p.device()); }

    // Combines each pixel below with the layer's, for the blend modes the
    // painter lacks: combine(below, layer pixel, index of the pixel).
    template <typename Combine>
    bool blendPixels(QPainter& p, const QImage& layer, Combine combine) {
        QImage* dst = target(p);
        if (!dst)
            return false;
        p.end();
        const int width = dst->width(), height = dst->height();
        for (int y = 0; y < height; ++y) {
            auto* d = reinterpret_cast<QRgb*>(dst->scanLine(y));
            const auto* s = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
            for (int x = 0; x < width; ++x)
                combine(d[x], s[x], QPoint(x, y));
        }
        p.begin(dst);
        setHints(p);
        return true;
    }

    void subtract(QPainter& p, const QImage& layer) {
        const bool done = blendPixels(p, layer, [](QRgb& d, QRgb s, QPoint) {
            if (qAlpha(s))
                d = qRgba(std::max(0, qRed(d) - qRed(s)), std::max(0, qGreen(d) - qGreen(s)),
                          std::max(0, qBlue(d) - qBlue(s)), qAlpha(d));
        });
        if (!done)
            drawLayer(p, layer);
    }

    // The layer's alpha multiplies what is below where the object covers
    // (even with transparent pixels); elsewhere what is below stays.
    void alpha(QPainter& p, const QImage& layer, const QImage& coverage) {
        const bool done = blendPixels(p, layer, [&](QRgb& d, QRgb s, QPoint at) {
            const int sa = qAlpha(s);
            if (!qAlpha(coverage.pixel(at)) || sa == 255)
                return;
            auto scale = [&](int c) { return c * sa / 255; };
            d = qRgba(scale(qRed(d)), scale(qGreen(d)), scale(qBlue(d)), scale(qAlpha(d)));
        });
        if (!done)
            drawLayer(p, layer, QPainter::CompositionMode_DestinationIn);
    }

    // Where the layer covers, the colour below turns round (what is empty
    // turns white); the layer's own colour does not matter, only its coverage.
    void invert(QPainter& p, const QImage& layer) {
        const bool done = blendPixels(p, layer, [](QRgb& d, QRgb s, QPoint) {
            const int sa = qAlpha(s);
            if (!sa)
                return;
            const int da = qAlpha(d);
            auto mix = [&](int dc) { return (dc * (255 - sa) + (255 - dc) * sa) / 255; };
            const int a = sa + da - sa * da / 255;
            d = qRgba(std::min(a, mix(qRed(d))), std::min(a, mix(qGreen(d))),
                      std::min(a, mix(qBlue(d))), a);
        });
        if (!done)
            drawLayer(p, layer);
    }

    // The box an object's content takes in the picture (world maps the
    // content's twips to it), from the bounds its characters declare.
    std::optional<QRectF> boundsOf(const DisplayObject& object, const QTransform& world,
                                   int nesting = 0) const {
        auto mapped = [&](const Rect& r) -> std::optional<QRectF> {
            if (r.xMax < r.xMin || r.yMax < r.yMin)
                return std::nullopt;
            return world.mapRect(QRectF(r.xMin, r.yMin, double(r.xMax) - r.xMin, double(r.yMax) - r.yMin));
        };
        if (object.scrollRect) {
            const DisplayObject::ScrollRect& r = *object.scrollRect;
            return world.mapRect(QRectF(0, 0, r.width * 20, r.height * 20));
        }
        if (object.bitmap)
            return mapped(Rect{0, object.bitmap->width() * 20, 0, object.bitmap->height() * 20});
        if (object.clip) {
            if (nesting > 64)
                return std::nullopt;
            std::optional<QRectF> all;
            if (const Drawing* d = object.clip->drawing(); d && d->hasEdges())
                all = mapped(d->shape().bounds);
            if (const LoadedContent* l = object.clip->loaded(); l && l->picture) {
                const auto box = mapped(Rect{0, l->picture->width * 20, 0, l->picture->height * 20});
                all = all && box ? all->united(*box) : box ? box : all;
            }
            for (const auto& [depth, child] : object.clip->displayList()) {
                if (child.clipDepth)
                    continue; // masks show nothing of their own
                if (auto box = boundsOf(child, toQt(child.matrix) * world, nesting + 1))
                    all = all ? all->united(*box) : *box;
            }
            return all;
        }
        if (object.field) {
            const TextGeometry* g = res.field(movie, object);
            return mapped(g ? g->bounds : object.field->field.bounds);
        }
        const Character* c = movie.character(object.characterId);
        if (!c)
            return std::nullopt;
        if (const auto* shape = std::get_if<Shape>(c))
            return mapped(shape->bounds);
        const auto* raw = std::get_if<RawDefinition>(c);
        if (!raw)
            return std::nullopt;
        SwfRecordReader in(raw->content);
        in.u16(); // the id
        switch (raw->code) {
        case 11: case 33: case 37: // texts and fields
            return in.ok() ? mapped(in.rect()) : std::nullopt;
        case TagDefineMorphShape: case TagDefineMorphShape2: {
            const Rect a = in.rect(), b = in.rect();
            if (!in.ok())
                return std::nullopt;
            const double f = object.ratio / 65535.0;
            auto mix = [f](std::int32_t x, std::int32_t y) { return std::int32_t(std::lround(x + (y - x) * f)); };
            return mapped(Rect{mix(a.xMin, b.xMin), mix(a.xMax, b.xMax), mix(a.yMin, b.yMin), mix(a.yMax, b.yMax)});
        }
        case 60: // video
            if (const VideoStreamInfo* info = res.video(*raw))
                return mapped(Rect{0, info->width * 20, 0, info->height * 20});
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    // A text's glyphs, each moved the little way that puts its origin on a
    // whole twip of the stage, as every object's is.
    QPainterPath onWholeTwips(const TextPiece& piece) const {
        if (piece.glyphs.empty())
            return piece.path;
        bool invertible = false;
        const QTransform back = QTransform(stageMatrix.m11(), stageMatrix.m12(), stageMatrix.m21(),
                                           stageMatrix.m22(), 0, 0)
                                    .inverted(&invertible);
        if (!invertible)
            return piece.path;
        QPainterPath path = piece.path;
        const int count = path.elementCount();
        for (std::size_t g = 0; g < piece.glyphs.size(); ++g) {
            const QPointF at = stageMatrix.map(piece.glyphs[g].origin);
            const QPointF move =
                back.map(QPointF(std::round(at.x()) - at.x(), std::round(at.y()) - at.y()));
            const int end = g + 1 < piece.glyphs.size() ? piece.glyphs[g + 1].first : count;
            for (int i = std::max(0, piece.glyphs[g].first); i < std::min(end, count); ++i) {
                const QPainterPath::Element e = path.elementAt(i);
                path.setElementPositionAt(i, e.x + move.x(), e.y + move.y());
            }
        }
        return path;
    }

    // A script's pixel picture, one twentieth of a pixel to a twip like
    // every bitmap, as its pixels are at this drawing.
    void drawPixels(QPainter& p, const BitmapSurface& pixels, bool smoothing,
                    const QTransform& world, const ColorFactors& cx, bool mask) {
        if (pixels.disposed())
            return;
        QPainterPath box;
        box.addRect(0, 0, pixels.width() * 20.0, pixels.height() * 20.0);
        if (mask) {
            fillPath(p, box, QBrush(Qt::black), world);
            return;
        }
        QImage shown = surfaceImage(pixels);
        if (!cx.isIdentity())
            shown = tint(shown, cx);
        QBrush brush(shown);
        brush.setTransform(QTransform::fromScale(20.0, 20.0));
        p.setRenderHint(QPainter::SmoothPixmapTransform, smoothing);
        fillPath(p, box, brush, world);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    // A clip's own content: what scripts drew, over it what a file loaded
    // into it, and over both its children.
    void drawClip(QPainter& p, const MovieClip& clip, const QTransform& world,
                  const ColorFactors& cx, bool mask) {
        if (const Drawing* d = clip.drawing(); d && d->hasEdges())
            drawShape(p, *res.drawing(*d, world), world, cx, mask);
        if (const LoadedContent* l = clip.loaded())
            drawLoaded(p, *l, world, cx, mask);
        const auto& list = clip.displayList();
        const MovieClip* outer = listOwner;
        listOwner = &clip;
        drawList(p, list.begin(), list.end(), world, cx, mask);
        listOwner = outer;
    }

    // A loaded picture sits with its top left at the clip's origin, a
    // pixel to twenty twips; a loaded movie draws its own characters.
    void drawLoaded(QPainter& p, const LoadedContent& l, const QTransform& world,
                    const ColorFactors& cx, bool mask) {
        if (const LoadedPicture* pic = l.picture.get();
            pic && pic->width > 0 && pic->height > 0 &&
            pic->pixels.size() == std::size_t(pic->width) * std::size_t(pic->height)) {
            QPainterPath box;
            box.addRect(0, 0, pic->width * 20.0, pic->height * 20.0);
            if (mask) {
                fillPath(p, box, QBrush(Qt::black), world);
                return;
            }
            const QImage picture(reinterpret_cast<const uchar*>(pic->pixels.data()), pic->width,
                                 pic->height, pic->width * 4, QImage::Format_ARGB32_Premultiplied);
            QBrush brush(cx.isIdentity() ? picture : tint(picture, cx));
            brush.setTransform(QTransform::fromScale(20.0, 20.0));
            fillPath(p, box, brush, world);
            return;
        }
        if (!l.movie || !l.root)
            return;
        Pass sub{*l.movie, res.of(l.movie), quality};
        sub.stageScale = stageScale;
        sub.picture = picture;
        sub.sampleShift = sampleShift;
        sub.blendGradient = blendGradient;
        sub.blendLayers = blendLayers;
        sub.stageMatrix = stageMatrix;
        sub.twip = twip;
        sub.budget = budget;
        sub.root = root;
        sub.focusedField = focusedField;
        sub.rootWorld = rootWorld;
        sub.rootStage = rootStage;
        sub.maskedNow = maskedNow;
        sub.drawClip(p, *l.root, world, cx, mask);
        budget.peak = std::max(budget.peak, sub.budget.peak);
    }

    // A field in the system's fonts is drawn only upright and unmirrored,
    // box and all; a turn or slant too small to see is taken off rather
    // than losing the field.
    static std::optional<QTransform> uprightFieldTransform(const QTransform& world) {
        constexpr double kSlight = 0.01; // about half a degree
        if (std::abs(world.m12()) > kSlight * std::abs(world.m11()) ||
            std::abs(world.m21()) > kSlight * std::abs(world.m22()))
            return std::nullopt;
        if (world.m11() <= 0 || world.m22() <= 0)
            return std::nullopt;
        return QTransform(world.m11(), 0, 0, world.m22(), world.dx(), world.dy());
    }

    // A field's background and edge. The edge is one pixel of the stage
    // whatever the field's scale, on the pixels of the box's left and top
    // edges and just past its right and bottom ones; the background fills
    // what lies inside.
    void drawFieldBox(QPainter& p, const TextGeometry& g, const QTransform& world,
                      const ColorFactors& cx, bool mask) {
        if (!g.background && !g.border)
            return;
        auto brush = [&](Rgba c) { return mask ? QBrush(Qt::black) : QBrush(toQt(cx.apply(c))); };
        if (world.m12() == 0 && world.m21() == 0) {
            // Whole pixels of the picture, wherever this pass's samples sit.
            const QRectF r = world.mapRect(g.box).translated(-sampleShift);
            const double sx = sampleShift.x(), sy = sampleShift.y();
            const double x0 = std::round(r.left()) + sx, x1 = std::round(r.right()) + sx;
            const double y0 = std::round(r.top()) + sy, y1 = std::round(r.bottom()) + sy;
            QPainterPath inside;
            if (g.border)
                inside.addRect(QRectF(x0 + 1, y0 + 1, x1 - x0 - 1, y1 - y0 - 1));
            else
                inside.addRect(QRectF(x0, y0, x1 - x0, y1 - y0));
            if (g.background && x1 > x0 && y1 > y0)
                fillPath(p, inside, brush(*g.background), QTransform());
            if (g.border) {
                // Four lines. The bottom-right corner pixel, where the last
                // meets the first, is left out when drawing without
                // anti-aliasing (as Flash does); with it, Flash covers it
                // (fully in older players, about half in newer ones).
                const bool corner = smooth() || !sampleShift.isNull();
                QPainterPath edge;
                edge.setFillRule(Qt::WindingFill);
                edge.addRect(QRectF(x0, y0, x1 - x0 + 1, 1));
                edge.addRect(QRectF(x0, y0, 1, y1 - y0 + 1));
                edge.addRect(QRectF(x1, y0, 1, y1 - y0 + (corner ? 1 : 0)));
                edge.addRect(QRectF(x0, y1, x1 - x0, 1));
                fillPath(p, edge, brush(*g.border), QTransform());
            }
            return;
        }
        QPainterPath box;
        box.addPolygon(world.map(QPolygonF(g.box)));
        box.closeSubpath();
        if (g.background)
            fillPath(p, box, brush(*g.background), QTransform());
        if (g.border) {
            QPainterPathStroker stroker;
            stroker.setWidth(1);
            stroker.setJoinStyle(Qt::MiterJoin);
            fillPath(p, stroker.createStroke(box), brush(*g.border), QTransform());
        }
    }

    // Text in system fonts: each glyph's hinted picture on whole pixels of
    // the final picture (the same ones in every sample picture), at the
    // pixel size the field's height on the stage gives, cut by the box.
    void drawDeviceRuns(QPainter& p, const TextGeometry& g, const QTransform& world,
                        const ColorFactors& cx) {
        if (g.deviceRuns.empty())
            return;
        const QRectF r = world.mapRect(g.textArea).translated(-sampleShift);
        const QRect box(QPoint(int(std::round(r.left())), int(std::round(r.top()))),
                        QPoint(int(std::round(r.right())) - 1, int(std::round(r.bottom())) - 1));
        if (box.isEmpty())
            return;
        p.save();
        p.resetTransform();
        p.setClipRect(box, Qt::IntersectClip);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (const DeviceRun& run : g.deviceRuns) {
            if (!run.font)
                continue;
            const int pixels = DeviceFont::pixelSize(run.size, world.m22());
            // The field's own origin goes to the nearest pixel, and the
            // pen's place in the field is rounded on from there.
            const QPointF anchor = world.map(QPointF(0, 0)) - sampleShift;
            const QPointF offset = world.map(run.origin) - world.map(QPointF(0, 0));
            const QPointF at(std::floor(anchor.x() + 0.5) + std::floor(offset.x() + 0.5),
                             std::floor(anchor.y() + 0.5) + std::floor(offset.y() + 0.5));
            if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > 1e6 ||
                std::abs(at.y()) > 1e6)
                continue;
            int penX = int(at.x());
            const int penY = int(at.y());
            const Rgba c = cx.apply(run.color);
            for (const char32_t ch : run.text) {
                const DeviceGlyph glyph = run.font->glyph(ch, pixels);
                const QRect place(QPoint(penX, penY) + glyph.offset, glyph.coverage.size());
                if (!glyph.coverage.isNull() && place.intersects(box)) {
                    QImage tinted(glyph.coverage.size(), QImage::Format_ARGB32_Premultiplied);
                    for (int y = 0; y < tinted.height(); ++y) {
                        const uchar* in = glyph.coverage.constScanLine(y);
                        auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
                        for (int x = 0; x < tinted.width(); ++x) {
                            const int a = (in[x] * c.a + 127) / 255;
                            out[x] = qRgba((c.r * a + 127) / 255, (c.g * a + 127) / 255,
                                           (c.b * a + 127) / 255, a);
                        }
                    }
                    p.drawImage(place.topLeft(), tinted);
                }
                penX += glyph.advance;
                if (penX > box.right() + 1 && glyph.advance > 0)
                    break; // the rest of the run lies past the box
            }
        }
        p.restore();
    }

    // The caret: one pixel of the stage wide, on a whole column of pixels,
    // from the top of its line to the bottom as they fall; turned with the
    // field when it is turned.
    void drawCaret(QPainter& p, const TextGeometry& g, const QTransform& world,
                   const ColorFactors& cx) {
        if (g.caret.isNull())
            return;
        const QBrush brush(toQt(cx.apply(g.caretColor)));
        if (world.m12() == 0 && world.m21() == 0) {
            const QPointF a = world.map(g.caret.p1()), b = world.map(g.caret.p2());
            // The column in the final picture, wherever this pass's samples sit.
            constexpr double kSlack = 1e-4; // a caret on a pixel's edge takes the pixel after it
            const double x = std::floor(a.x() - sampleShift.x() + kSlack) + sampleShift.x();
            QPainterPath line;
            line.addRect(QRectF(QPointF(x, std::min(a.y(), b.y())), QPointF(x + 1, std::max(a.y(), b.y()))));
            fillPath(p, line, brush, QTransform());
            return;
        }
        QPainterPath line;
        line.moveTo(world.map(g.caret.p1()));
        line.lineTo(world.map(g.caret.p2()));
        QPainterPathStroker stroker;
        stroker.setWidth(1);
        fillPath(p, stroker.createStroke(line), brush, QTransform());
    }

    void drawContent(QPainter& p, const DisplayObject& object, const QTransform& world,
                     const ColorFactors& cx, bool mask) {
        // A script's opaque background fills the box of what the object draws, under it.
        if (object.opaqueBackground && !mask) {
            // (A scroll rectangle's box is in the coordinates before the scroll.)
            const QTransform at = object.scrollRect ? QTransform::fromTranslate(object.scrollRect->x * 20,
                                                                                object.scrollRect->y * 20)
                                                    : QTransform();
            if (const std::optional<QRectF> box = boundsOf(object, at)) {
                const std::uint32_t c = *object.opaqueBackground;
                QPainterPath path;
                path.addRect(*box);
                fillPath(p, path, QBrush(QColor(int(c >> 16) & 0xff, int(c >> 8) & 0xff, int(c & 0xff))),
                         world);
            }
        }
        if (object.bitmap) {
            drawPixels(p, *object.bitmap, object.bitmapSmoothing, world, cx, mask);
            return;
        }
        if (object.clip) {
            drawClip(p, *object.clip, world, cx, mask);
            return;
        }
        if (object.field) {
            const std::optional<QTransform> at =
                object.field->field.useOutlines ? world : uprightFieldTransform(world);
            if (!at)
                return;
            // The system draws text of its own fonts, which cannot cut
            // what lies under: such a field as a mask covers nothing.
            if (mask && !object.field->field.useOutlines)
                return;
            // Nor does it take alpha: its colours change, it stays as opaque.
            ColorFactors fieldCx = cx;
            if (!object.field->field.useOutlines) {
                fieldCx.mult[3] = 1;
                fieldCx.add[3] = 0;
            }
            if (const TextGeometry* text = res.field(movie, object)) {
                drawFieldBox(p, *text, *at, fieldCx, mask);
                for (const TextPiece& piece :
                     mask && !text->uncut.empty() ? text->uncut : text->pieces)
                    if (!piece.device)
                        fillPath(p, piece.path,
                                 mask ? QBrush(Qt::black) : QBrush(toQt(fieldCx.apply(piece.color))),
                                 *at);
                drawDeviceRuns(p, *text, *at, fieldCx);
                if (focusedField && object.serial == focusedField && !mask &&
                    !object.field->field.readOnly)
                    drawCaret(p, *text, *at, fieldCx);
            }
            return;
        }
        const Character* c = movie.character(object.characterId);
        if (!c)
            return;
        if (const auto* shape = std::get_if<Shape>(c)) {
            drawShape(p, *res.shape(*shape, world), world, cx, mask);
            return;
        }
        const auto* raw = std::get_if<RawDefinition>(c);
        if (!raw)
            return;
        if (raw->code == 11 || raw->code == 33 || raw->code == 37) { // texts and fields
            if (const TextGeometry* text = res.text(movie, raw->id))
                for (const TextPiece& piece : text->pieces)
                    fillPath(p, onWholeTwips(piece),
                             mask ? QBrush(Qt::black) : QBrush(toQt(cx.apply(piece.color))), world);
            return;
        }
        if (raw->code == 60) { // a video stream shows the frame of the placement's ratio
            const VideoStreamInfo* info = res.video(*raw);
            if (!info)
                return;
            QPainterPath box;
            box.addRect(0, 0, info->width * 20.0, info->height * 20.0);
            if (mask) {
                fillPath(p, box, QBrush(Qt::black), world);
                return;
            }
            const QImage picture = res.videos.frame(movie, raw->id, object.ratio);
            if (picture.isNull())
                return;
            QImage shown = picture;
            if (!cx.isIdentity())
                shown = tint(picture, cx);
            QBrush brush(shown);
            brush.setTransform(QTransform::fromScale(20.0 * info->width / shown.width(),
                                                     20.0 * info->height / shown.height()));
            p.setRenderHint(QPainter::SmoothPixmapTransform, info->smoothing);
            fillPath(p, box, brush, world);
            return;
        }
        if (raw->code == TagDefineMorphShape || raw->code == TagDefineMorphShape2) {
            if (const ShapeGeometry* g = res.morph(*raw, object.ratio, world))
                drawShape(p, *g, world, cx, mask);
            return;
        }
    }
};

// ---------------------------------------------------------------------------

SwfRenderer::SwfRenderer(std::shared_ptr<const SwfMovie> movie)
    : m_movie(std::move(movie)), m_resources(std::make_unique<Resources>()) {
    setBitmapBudget(512ll * 1024 * 1024);
}

void SwfRenderer::setBitmapBudget(std::int64_t bytes) {
    m_resources->keptBudget = bytes;
}

std::int64_t SwfRenderer::keptBitmapBytes() const {
    return m_resources->bitmapBytes + m_resources->tintedBytes;
}

SwfRenderer::~SwfRenderer() = default;

QTransform SwfRenderer::stageTransform(const Rect& stage, QSizeF size, int scaleMode) {
    const double w = std::max(1.0, (stage.xMax - stage.xMin) / 20.0);
    const double h = std::max(1.0, (stage.yMax - stage.yMin) / 20.0);
    double sx = size.width() / w, sy = size.height() / h;
    switch (scaleMode) {
    case 1: // no border: fill the view, crop the rest
        sx = sy = std::max(sx, sy);
        break;
    case 2: // exact fit
        break;
    case 3: // no scale
        sx = sy = 1;
        break;
    default: // show all
        sx = sy = std::min(sx, sy);
        break;
    }
    const double dx = (size.width() - w * sx) / 2, dy = (size.height() - h * sy) / 2;
    return QTransform(sx, 0, 0, sy, dx, dy);
}

void SwfRenderer::renderSamples(QImage& image, const MovieClip& root,
                                const QTransform& stageToImage,
                                RenderQuality quality, QPointF shift) {
    if (image.isNull()) // no picture (one too large to have memory for)
        return;
    const Rgba bg = m_movie->backgroundColor ? *m_movie->backgroundColor
                                             : m_background.value_or(Rgba{255, 255, 255, 255});
    image.fill(QColor(bg.r, bg.g, bg.b, bg.a));
    QPainter p(&image);
    Pass pass{*m_movie, *m_resources, quality};
    pass.budget.limit = m_layerBudget;
    pass.sampleShift = shift;
    pass.picture = image.size();
    pass.blendGradient = quality == RenderQuality::Low && shift.isNull();
    pass.setHints(p);
    pass.stageScale = std::sqrt(std::abs(stageToImage.determinant()));
    pass.twip = QPointF(0.05 * stageToImage.m11(), 0.05 * stageToImage.m22());
    const SwfHeader& h = m_movie->header;
    const QTransform world = QTransform::fromTranslate(-h.xMin, -h.yMin) *
                             QTransform::fromScale(0.05, 0.05) * stageToImage;
    // What scripts set on the main timeline as a whole moves and colours
    // all of it.
    const DisplayObject* own = root.stageObject();
    const QTransform rootMatrix = own ? toQt(own->matrix) : QTransform();
    const QTransform rootWorld = rootMatrix * world;
    const ColorFactors rootCx = own ? ColorFactors::from(own->colorTransform) : ColorFactors{};
    pass.root = &root;
    pass.focusedField = m_focusedField;
    pass.rootWorld = rootWorld;
    pass.rootStage = rootMatrix;
    if (!own || own->visible) {
        pass.stageMatrix = rootMatrix;
        if (const Drawing* d = root.drawing(); d && d->hasEdges())
            pass.drawShape(p, *m_resources->drawing(*d, rootWorld), rootWorld, rootCx, false);
        const auto& list = root.displayList();
        pass.listOwner = &root;
        pass.drawList(p, list.begin(), list.end(), rootWorld, rootCx, false);
        pass.listOwner = nullptr;
        pass.stageMatrix = QTransform();
    }
    // Levels loaded over the main timeline, each from the stage's corner.
    const QTransform levelWorld = QTransform::fromScale(0.05, 0.05) * stageToImage;
    for (const MovieClip* level : m_levels)
        if (level)
            pass.drawClip(p, *level, levelWorld, ColorFactors{}, false);
    m_peakLayerBytes = std::max(m_peakLayerBytes, pass.budget.peak);
}

void SwfRenderer::drawIntoBitmap(BitmapSurface& target, const BitmapDraw& what) {
    if (target.disposed())
        return;
    QImage image(reinterpret_cast<uchar*>(target.pixels()), target.width(), target.height(),
                 target.width() * 4, QImage::Format_ARGB32_Premultiplied);
    const QTransform matrix(what.matrix[0], what.matrix[1], what.matrix[2], what.matrix[3],
                            what.matrix[4], what.matrix[5]);
    ColorFactors cx;
    for (int i = 0; i < 4; ++i)
        cx.mult[i] = what.mult[i], cx.add[i] = what.add[i];
    {
        QPainter p(&image);
        if (what.clipRect)
            p.setClipRect(QRect(what.clipRect->x, what.clipRect->y, what.clipRect->width,
                                what.clipRect->height));
        if (what.bitmap && !what.bitmap->disposed()) {
            QImage source = surfaceImage(*what.bitmap);
            if (!cx.isIdentity())
                source = tint(source, cx);
            p.setTransform(matrix);
            p.setRenderHint(QPainter::SmoothPixmapTransform, what.smoothing);
            p.drawImage(0, 0, source);
        } else if (what.clip) {
            Pass pass{*m_movie, *m_resources, RenderQuality::Medium};
            pass.budget.limit = m_layerBudget;
            pass.picture = image.size();
            pass.setHints(p);
            pass.stageScale = std::sqrt(std::abs(matrix.determinant()));
            pass.twip = QPointF(0.05 * matrix.m11(), 0.05 * matrix.m22());
            // The clip's content as its object draws it, without the place
            // the object has in its parent.
            const QTransform world = QTransform::fromScale(0.05, 0.05) * matrix;
            // Masks scripts set are drawn where they sit from the main
            // timeline: its content maps into the picture through the
            // inverse of the clip's place in it.
            QTransform toRoot;
            MovieClip* top = what.clip;
            int guard = 0;
            for (; top->parent() && top->self() && guard < 256; top = top->parent(), ++guard)
                toRoot *= toQt(top->self()->matrix);
            bool invertible = false;
            const QTransform fromRoot = toRoot.inverted(&invertible);
            if (invertible && !top->parent()) {
                pass.root = top;
                pass.rootWorld = fromRoot * world;
            }
            if (const DisplayObject* self = what.clip->self())
                pass.drawContent(p, *self, world, cx, false);
            else
                pass.drawClip(p, *what.clip, world, cx, false);
        }
    }
    // Drawing over a picture without transparency leaves it opaque.
    target.changed();
}

void SwfRenderer::render(QImage& image, const MovieClip& root, const QTransform& stageToImage,
                         RenderQuality quality) {
    m_peakLayerBytes = 0;
    if (quality != RenderQuality::High) {
        renderSamples(image, root, stageToImage, quality, {});
        return;
    }
    // Anti-aliasing takes four samples a pixel, each picture drawn with its
    // pixel centres moved onto one sample point, and averages them: edges
    // shared by two fills then blend only those two colours.
    static constexpr QPointF samples[4] = {{0.375, 0.125}, {0.875, 0.375}, {0.125, 0.625},
                                           {0.625, 0.875}};
    if (m_samples.size() != image.size())
        m_samples = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
    // Two channels to a 32-bit word: four samples of 255 still fit in 16 bits.
    const std::size_t pixels = std::size_t(image.width()) * image.height();
    m_sum.assign(pixels * 2, 0);
    for (const QPointF& s : samples) {
        const QTransform shifted =
            stageToImage * QTransform::fromTranslate(0.5 - s.x(), 0.5 - s.y());
        renderSamples(m_samples, root, shifted, RenderQuality::Low,
                      QPointF(0.5 - s.x(), 0.5 - s.y()));
        std::uint32_t* sum = m_sum.data();
        const int width = image.width(), height = image.height();
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(m_samples.constScanLine(y));
            for (int x = 0; x < width; ++x, sum += 2) {
                sum[0] += line[x] & 0x00ff00ffu;
                sum[1] += (line[x] >> 8) & 0x00ff00ffu;
            }
        }
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
    const std::uint32_t* sum = m_sum.data();
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, sum += 2)
            line[x] = ((sum[0] >> 2) & 0x00ff00ffu) | (((sum[1] >> 2) & 0x00ff00ffu) << 8);
    }
}

} // namespace kavimo::swf
