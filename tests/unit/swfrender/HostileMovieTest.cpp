// Movies made to take the player down: huge bitmaps, shapes of a million
// edges, sprites that multiply, enormous scales and masks or blend modes
// nested past reason. Each must play and draw within bounded memory.
#include "swfrender/Renderer.h"

#include "ShapeBuilder.h"
#include "SwfWriter.h"

#include <QImage>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <memory>
#include <string>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

// A 64 x 48 pixel stage.
const Rect kStage{0, 1280, 0, 960};
const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};
const QRgb kWhite = qRgb(255, 255, 255);

QByteArray place(std::uint16_t depth, std::uint16_t id, Matrix m = {},
                 std::optional<std::uint16_t> clipDepth = {},
                 std::optional<std::uint8_t> blend = {}, std::optional<QByteArray> filters = {}) {
    PlaceObject p;
    p.version = blend || filters ? 3 : 2;
    p.depth = depth;
    p.characterId = id;
    p.matrix = m;
    p.clipDepth = clipDepth;
    p.blendMode = blend;
    p.filters = filters;
    return w::tag(w::placeObjectCode(p.version), w::placeObject(p));
}

QByteArray showFrame() {
    return w::tag(TagShowFrame, {});
}

QByteArray rectangle(std::uint16_t id, Rect r, Rgba colour) {
    w::ShapeBuilder b(id);
    b.rectangle(r, b.addSolidFill(colour));
    return b.tag();
}

QByteArray sprite(std::uint16_t id, const QByteArray& frame) {
    return w::tag(TagDefineSprite, w::defineSprite(id, 1, frame + showFrame()));
}

std::shared_ptr<const SwfMovie> read(const QByteArray& tags) {
    QString error;
    auto movie = readSwfMovie(w::movie(tags, 1, 10, Compression::None, kStage), &error);
    EXPECT_TRUE(movie) << qPrintable(error);
    if (movie) {
        EXPECT_FALSE(movie->partial) << qPrintable(movie->error);
    }
    return movie;
}

// A movie playing with its own bounds, drawn by a renderer of its own.
struct Playing {
    std::shared_ptr<const SwfMovie> movie;
    ClipContext context;
    std::unique_ptr<MovieClip> root;
    SwfRenderer renderer;

    explicit Playing(std::shared_ptr<const SwfMovie> m, std::size_t maxObjects = 100'000)
        : movie(m), context{m}, renderer(m) {
        context.maxObjects = maxObjects;
        root = std::make_unique<MovieClip>(context, movie->timeline);
    }

    QImage draw(RenderQuality quality, QSize size = {64, 48}, double zoom = 1) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        renderer.render(image, *root,
                        SwfRenderer::stageTransform(kStage, QSizeF(size)) *
                            QTransform::fromScale(zoom, zoom),
                        quality);
        return image;
    }
};

// Every object alive under clip, its own and its sprites' children.
std::size_t objectsUnder(const MovieClip& clip) {
    std::size_t n = 0;
    for (const auto& [depth, object] : clip.displayList()) {
        ++n;
        if (object.clip)
            n += objectsUnder(*object.clip);
    }
    return n;
}

QByteArray jpeg16000() {
    QImage small(8, 8, QImage::Format_RGBX8888);
    small.fill(Qt::green);
    const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(tj.get(), small.constBits(), 8, int(small.bytesPerLine()), 8, TJPF_RGBX,
                          &out, &size, TJSAMP_444, 90, 0),
              0);
    QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0);
    // Frame header: length (2), precision (1), height (2), width (2).
    for (int at : {5, 7}) {
        jpeg[sof + at] = char(16000 >> 8);
        jpeg[sof + at + 1] = char(16000 & 0xFF);
    }
    return jpeg;
}

} // namespace

TEST(HostileMovieTest, AHugeBitmapIsRefusedAndItsFillDrawsNothing) {
    const std::pair<const char*, QByteArray> bitmaps[] = {
        {"lossless 16000 x 16000",
         w::tag(w::defineBitsLosslessCode(2),
                w::defineBitsLossless(1, 5, 16000, 16000, QByteArray(64, '\xff')))},
        {"JPEG of 16000 x 16000", w::tag(21, w::defineBitsJpeg2(1, jpeg16000()))},
    };
    for (const auto& [name, bitmap] : bitmaps) {
        SCOPED_TRACE(name);
        FillStyle fill;
        fill.type = FillStyle::RepeatingBitmap;
        fill.bitmapId = 1;
        fill.matrix.scaleX = fill.matrix.scaleY = 20;
        w::ShapeBuilder b(2);
        b.rectangle(kStage, b.addFill(fill));
        const auto movie = read(bitmap + b.tag() + rectangle(3, {0, 640, 0, 480}, kRed) +
                                place(1, 2) + place(2, 3) + showFrame());
        ASSERT_TRUE(movie);
        Playing playing(movie);
        for (RenderQuality quality : {RenderQuality::Low, RenderQuality::High}) {
            const QImage image = playing.draw(quality);
            EXPECT_EQ(image.pixel(10, 10), qRgb(255, 0, 0));
            EXPECT_EQ(image.pixel(50, 40), kWhite); // the bitmap's fill is not drawn
        }
    }
}

TEST(HostileMovieTest, ShapesOfAMillionEdgesDraw) {
    // Edges as many as a shape may have: a disc of spikes; a comb whose
    // every edge runs from the top of the stage to the bottom, crossing
    // every row of pixels; and edges running back and forth between two
    // points, which all start at one of them.
    constexpr int kEdges = 999'000;
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        bool filledCentre = false;
        std::vector<RenderQuality> qualities = {RenderQuality::Low};
    };
    Case cases[] = {{"disc of spikes", {}, true, {RenderQuality::Low, RenderQuality::High}},
                    {"comb", {}},
                    {"back and forth", {}}};
    for (int i = 0; i < kEdges; ++i) {
        const double a = 2 * M_PI * i / kEdges, r = i % 2 ? 450 : 100;
        cases[0].points.emplace_back(640 + r * std::cos(a), 480 + r * std::sin(a));
        // Across the left 900 twips of the stage and back, again and again.
        const int x = i % 1800 < 900 ? i % 900 : 899 - i % 900;
        cases[1].points.emplace_back(x, i % 2 ? 960 : 0);
        cases[2].points.emplace_back(i % 2 ? 900 : 100, i % 2 ? 960 : 100);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w::ShapeBuilder b(1);
        b.polygon(c.points, b.addSolidFill(kRed));
        const auto movie = read(b.tag() + place(1, 1) + showFrame());
        ASSERT_TRUE(movie);
        const Shape* shape = std::get_if<Shape>(movie->character(1));
        ASSERT_TRUE(shape);
        EXPECT_GE(shape->records.size(), std::size_t(kEdges));
        Playing playing(movie);
        for (RenderQuality quality : c.qualities) {
            const QImage image = playing.draw(quality);
            EXPECT_EQ(image.pixel(60, 45), kWhite);
            if (c.filledCentre) {
                EXPECT_EQ(image.pixel(32, 24), qRgb(255, 0, 0));
            }
        }
    }
}

TEST(HostileMovieTest, SpritesThatMultiplyStayWithinTheObjectBound) {
    // A sprite that places itself; and two sprites that each place a
    // thousand of the other, which unbounded would be a thousand to the
    // power of the nesting.
    QByteArray thousandOf11, thousandOf10;
    for (std::uint16_t d = 1; d <= 1000; ++d) {
        thousandOf11 += place(d, 11, w::placement(d % 40 * 32, d / 40 * 32, 0, 0.5));
        thousandOf10 += place(d, 10, w::placement(d % 40 * 32, d / 40 * 32, 0, 0.5));
    }
    const QByteArray square = rectangle(1, {0, 100, 0, 100}, kBlue);
    const std::pair<const char*, QByteArray> movies[] = {
        {"itself", square + sprite(10, place(1, 1) + place(2, 10, w::placement(50, 50))) +
                       place(1, 10) + showFrame()},
        {"each other", square + sprite(10, place(1000, 1) + thousandOf11) +
                           sprite(11, place(1000, 1) + thousandOf10) + place(1, 10) + showFrame()},
    };
    constexpr std::size_t kBound = 20'000;
    for (const auto& [name, tags] : movies) {
        SCOPED_TRACE(name);
        const auto movie = read(tags);
        ASSERT_TRUE(movie);
        Playing playing(movie, kBound);
        auto check = [&] {
            EXPECT_LE(playing.context.liveObjects, kBound);
            EXPECT_EQ(objectsUnder(*playing.root), playing.context.liveObjects);
        };
        check();
        EXPECT_GT(playing.context.liveObjects, 30u);
        for (int i = 0; i < 3; ++i)
            playing.root->tick();
        check();
        playing.root->gotoFrame(1);
        check();
        const QImage image = playing.draw(RenderQuality::Low);
        EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 255));
    }
}

TEST(HostileMovieTest, HugeScalesAndCoordinatesDrawInPictureSizedLayers) {
    // A shape reaching to the ends of what coordinates hold, inside sprites
    // each enlarging all they hold as much as a matrix can, each with a
    // blend mode and a blur: every layer is still the picture's size, or
    // half as large again each way where a blur reaches past its edges.
    w::ShapeBuilder b(1);
    b.rectangle({-(1 << 29), 1 << 29, -(1 << 29), 1 << 29}, b.addSolidFill(kRed));
    const QByteArray blur = QByteArray::fromHex("01"
                                                "01"
                                                "00002000"
                                                "00002000"
                                                "08");
    Matrix huge;
    huge.scaleX = huge.scaleY = 32000;
    QByteArray tags = b.tag() + sprite(10, place(1, 1, huge, {}, 3, blur));
    for (std::uint16_t id = 11; id < 16; ++id)
        tags += sprite(id, place(1, std::uint16_t(id - 1), huge, {}, 4, blur));
    const auto movie = read(tags + place(1, 15) + showFrame());
    ASSERT_TRUE(movie);
    Playing playing(movie);
    for (RenderQuality quality : {RenderQuality::Low, RenderQuality::High}) {
        for (double zoom : {1.0, 1e6}) {
            playing.draw(quality, {64, 48}, zoom);
            EXPECT_LE(playing.renderer.peakLayerBytes(), 12 * 96 * 72 * 4);
        }
    }
}

TEST(HostileMovieTest, LayersAliveAtOnceStayWithinTheBudget) {
    constexpr std::int64_t kLayer = 64 * 48 * 4;
    const QByteArray square = rectangle(1, {0, 1280, 0, 960}, kRed);
    // Many masks open at once over one object; and sprites nested as deep
    // as they may be, each masking and blending what it holds.
    QByteArray openMasks = square;
    for (std::uint16_t d = 1; d <= 300; ++d)
        openMasks += place(d, 1, {}, 1000);
    openMasks += place(500, 1) + showFrame();
    QByteArray nested = square + sprite(10, place(1, 1, {}, 5) + place(2, 1, {}, {}, 3));
    for (std::uint16_t id = 11; id < 60; ++id)
        nested += sprite(id, place(1, 1, {}, 5) + place(2, std::uint16_t(id - 1), {}, {}, 3));
    nested += place(1, 59) + showFrame();
    for (const auto& [name, tags] :
         {std::pair{"open masks", openMasks}, std::pair{"nested", nested}}) {
        SCOPED_TRACE(name);
        const auto movie = read(tags);
        ASSERT_TRUE(movie);
        Playing playing(movie);
        playing.renderer.setLayerBudget(20 * kLayer);
        for (RenderQuality quality : {RenderQuality::Low, RenderQuality::High}) {
            playing.draw(quality);
            EXPECT_GT(playing.renderer.peakLayerBytes(), 4 * kLayer);
            EXPECT_LE(playing.renderer.peakLayerBytes(), 20 * kLayer);
        }
    }
}

TEST(HostileMovieTest, MasksOneAfterAnotherHoldOneLayerEach) {
    // A hundred squares, each under a mask of its own: a mask's coverage is
    // let go when its range is passed, so a budget of a few layers draws
    // them all.
    QByteArray tags = rectangle(1, {0, 120, 0, 90}, kRed);
    for (std::uint16_t i = 0; i < 100; ++i) {
        const Matrix at = w::placement(i % 10 * 128, i / 10 * 96);
        tags += place(std::uint16_t(2 * i + 1), 1, at, std::uint16_t(2 * i + 2));
        tags += place(std::uint16_t(2 * i + 2), 1, at);
    }
    const auto movie = read(tags + showFrame());
    ASSERT_TRUE(movie);
    Playing playing(movie);
    playing.renderer.setLayerBudget(6 * 64 * 48 * 4);
    const QImage image = playing.draw(RenderQuality::Low);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(image.pixel(i % 10 * 64 / 10 + 2, i / 10 * 48 / 10 + 2), qRgb(255, 0, 0)) << i;
}

TEST(HostileMovieTest, DecodedBitmapsKeptStayWithinTheBudget) {
    // Twenty bitmaps of 256 KB decoded (half of them tinted as well), with
    // room kept for four: all draw, and what stays decoded is bounded.
    QByteArray tags;
    std::vector<QRgb> want;
    for (std::uint16_t i = 0; i < 20; ++i) {
        const char argb[4] = {char(255), char(200), char(10 * i), char(100)};
        QByteArray pixels;
        for (int p = 0; p < 256 * 256; ++p)
            pixels.append(argb, 4);
        tags += w::tag(w::defineBitsLosslessCode(2),
                       w::defineBitsLossless(std::uint16_t(100 + i), 5, 256, 256, pixels));
        FillStyle fill;
        fill.type = FillStyle::RepeatingBitmap;
        fill.bitmapId = std::uint16_t(100 + i);
        fill.matrix.scaleX = fill.matrix.scaleY = 20;
        w::ShapeBuilder b(std::uint16_t(200 + i));
        const std::int32_t x = i % 5 * 256, y = i / 5 * 240;
        b.rectangle({x, x + 256, y, y + 240}, b.addFill(fill));
        tags += b.tag();
        PlaceObject p;
        p.version = 2;
        p.depth = std::uint16_t(1 + i);
        p.characterId = std::uint16_t(200 + i);
        if (i % 2) {
            ColorTransform noRed;
            noRed.redMult = 0;
            p.colorTransform = noRed;
        }
        tags += w::tag(w::placeObjectCode(2), w::placeObject(p));
        want.push_back(qRgb(i % 2 ? 0 : 200, 10 * i, 100));
    }
    const auto movie = read(tags + showFrame());
    ASSERT_TRUE(movie);
    Playing playing(movie);
    constexpr std::int64_t kBitmap = 256 * 256 * 4;
    playing.renderer.setBitmapBudget(4 * kBitmap);
    for (int frame = 0; frame < 2; ++frame) {
        const QImage image = playing.draw(RenderQuality::Low);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(image.pixel(i % 5 * 64 / 5 + 6, i / 5 * 12 + 6), want[std::size_t(i)]) << i;
        EXPECT_LE(playing.renderer.keptBitmapBytes(), 2 * (4 * kBitmap + kBitmap));
    }
}
