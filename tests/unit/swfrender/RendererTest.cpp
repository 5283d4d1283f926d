// The renderer's rules, read back from small pictures: colour transforms,
// gradients, masks, the pixel-centre rule, blend modes, four-sample edges,
// morphs by ratio and the stage's scale modes.
#include "swfrender/Renderer.h"

#include "swf/MorphShape.h"
#include "swfrender/SwfPlayer.h"

#include "ShapeBuilder.h"
#include "SwfWriter.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

const QByteArray kShowFrame = w::tag(TagShowFrame, {});
constexpr Rgba kWhite{255, 255, 255, 255};

// Twips of a stage pixel.
constexpr std::int32_t px(double pixels) {
    return std::int32_t(pixels * 20);
}

QByteArray background(Rgba c) {
    w::BitWriter b;
    b.rgb(c);
    return w::tag(TagSetBackgroundColor, b.data());
}

QByteArray rectangle(std::uint16_t id, Rect r, Rgba colour) {
    w::ShapeBuilder b(id);
    b.rectangle(r, b.addSolidFill(colour));
    return b.tag();
}

QByteArray place(std::uint16_t depth, std::uint16_t id, const Matrix& m = {},
                 std::optional<ColorTransform> cx = {}, std::optional<std::uint16_t> clipDepth = {},
                 std::optional<std::uint8_t> blend = {}, std::optional<std::uint16_t> ratio = {}) {
    PlaceObject p;
    p.version = blend ? 3 : 2;
    p.depth = depth;
    p.characterId = id;
    p.matrix = m;
    p.colorTransform = cx;
    p.clipDepth = clipDepth;
    p.blendMode = blend;
    p.ratio = ratio;
    return w::tag(w::placeObjectCode(p.version), w::placeObject(p));
}

QByteArray sprite(std::uint16_t id, const QByteArray& frame) {
    return w::tag(TagDefineSprite, w::defineSprite(id, 1, frame + kShowFrame));
}

// The first frame of a one-frame movie on a stage of size pixels, drawn at
// the stage's own size over a white stage.
QImage draw(const QByteArray& tags, QSize size, RenderQuality quality) {
    const QByteArray file =
        w::movie(background(kWhite) + tags + kShowFrame, 1, 10, Compression::None,
                 {0, px(size.width()), 0, px(size.height())});
    QString error;
    auto movie = readSwfMovie(file, &error);
    EXPECT_TRUE(movie && !movie->partial) << error.toStdString();
    if (!movie)
        return {};
    SwfPlayer player(movie);
    return player.render(QSize(), quality);
}

struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << '(' << c.r << ", " << c.g << ", " << c.b << ')';
}

testing::AssertionResult near(const QImage& image, QPoint at, Rgb want, int tolerance) {
    const QColor c = image.pixelColor(at);
    const Rgb got{c.red(), c.green(), c.blue()};
    if (c.alpha() == 255 && std::abs(got.r - want.r) <= tolerance &&
        std::abs(got.g - want.g) <= tolerance && std::abs(got.b - want.b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "pixel (" << at.x() << ", " << at.y() << ") is " << got << " alpha " << c.alpha()
           << ", expected " << want << " within " << tolerance;
}

const RenderQuality kQualities[] = {RenderQuality::Low, RenderQuality::High};
const char* name(RenderQuality q) {
    return q == RenderQuality::Low ? "low" : "high";
}

ColorTransform cxform(std::array<std::int16_t, 4> mult, std::array<std::int16_t, 4> add = {}) {
    return ColorTransform{mult[0], mult[1], mult[2], mult[3], add[0], add[1], add[2], add[3]};
}

const ColorTransform kIdentity;

// ---------------------------------------------------------------------------

TEST(Renderer, ColourTransformsMultiplyAddAndClampThroughSprites) {
    // A fill of (200, 100, 50) in a shape, in sprite 2, in sprite 3, each
    // level with its own transform, over a white stage.
    struct Case {
        const char* what;
        std::uint8_t fillAlpha;
        ColorTransform shape, inner, outer;
        Rgb want;
        int tolerance;
    } cases[] = {
        {"none", 255, kIdentity, kIdentity, kIdentity, {200, 100, 50}, 0},
        {"half the red, rounded down",
         255,
         cxform({128, 256, 256, 256}),
         kIdentity,
         kIdentity,
         {100, 100, 50},
         0},
        {"odd products round down",
         255,
         cxform({77, 255, 3, 256}),
         kIdentity,
         kIdentity,
         {60, 99, 0},
         0},
        {"adds clamp at both ends",
         255,
         kIdentity,
         cxform({256, 256, 256, 256}, {100, 100, -60, 0}),
         kIdentity,
         {255, 200, 0},
         0},
        {"a negative multiplier turns the colour round",
         255,
         cxform({-256, -256, -256, 256}, {255, 255, 255, 0}),
         kIdentity,
         kIdentity,
         {55, 155, 205},
         0},
        {"multipliers of three levels multiply",
         255,
         cxform({128, 256, 512, 256}),
         cxform({128, 0, 256, 256}),
         cxform({256, 256, 128, 256}),
         {50, 0, 50},
         1},
        {"an inner add is scaled by the outer multiplier",
         255,
         cxform({256, 256, 256, 256}, {40, 0, 0, 0}),
         kIdentity,
         cxform({128, 256, 256, 256}),
         {120, 100, 50},
         1},
        {"half alpha", 255, kIdentity, kIdentity, cxform({256, 256, 256, 128}), {228, 178, 153}, 2},
        {"quarter alpha from two levels",
         255,
         kIdentity,
         cxform({256, 256, 256, 128}),
         cxform({256, 256, 256, 128}),
         {241, 216, 204},
         2},
        {"alpha added away",
         255,
         cxform({256, 256, 256, 256}, {0, 0, 0, -255}),
         kIdentity,
         kIdentity,
         {255, 255, 255},
         0},
        {"a half-transparent fill made opaque",
         128,
         kIdentity,
         cxform({256, 256, 256, 512}),
         kIdentity,
         {200, 100, 50},
         1},
    };
    for (const Case& c : cases) {
        const QByteArray tags = rectangle(1, {0, px(10), 0, px(10)}, {200, 100, 50, c.fillAlpha}) +
                                sprite(2, place(1, 1, {}, c.shape)) +
                                sprite(3, place(1, 2, {}, c.inner)) + place(1, 3, {}, c.outer);
        for (RenderQuality q : kQualities) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << name(q) << " quality");
            const QImage image = draw(tags, {10, 10}, q);
            EXPECT_TRUE(near(image, {5, 5}, c.want, c.tolerance));
        }
    }
}

// ---------------------------------------------------------------------------

// Black to red across a linear gradient laid over stage pixels 20 to 40 of
// an 80 x 20 stage, or a radial one of radius 10 around (40, 10): the red
// channel is the gradient's ratio (0..255) where the pixel takes its colour.
QByteArray gradientMovie(FillStyle::Type type, SpreadMode spread, InterpolationMode mode,
                         std::vector<GradientRecord> records, double focal = 0) {
    const Rect box = type == FillStyle::LinearGradient ? Rect{px(20), px(40), 0, px(20)}
                                                       : Rect{px(30), px(50), 0, px(20)};
    FillStyle fill = type == FillStyle::LinearGradient ? w::linearGradient(box, records)
                                                       : w::radialGradient(box, records);
    fill.type = type;
    fill.gradient.spread = spread;
    fill.gradient.interpolation = mode;
    fill.gradient.focalPoint = focal;
    w::ShapeBuilder b(1, type == FillStyle::FocalGradient ? 4 : 3);
    b.rectangle({0, px(80), 0, px(20)}, b.addFill(fill));
    return b.tag() + place(1, 1);
}

TEST(Renderer, AddingToAlphaLeavesABitmapsEmptyPixelsEmpty) {
    // A 2 x 1 bitmap: opaque red, then a pixel with nothing in it, laid
    // over a blue stage with 80 added to alpha. The half transparent red
    // gets more opaque; the empty pixel still shows the stage.
    const QByteArray pixels = QByteArray::fromHex("ffff0000" "00000000");
    FillStyle fill;
    fill.type = FillStyle::ClippedBitmapHard;
    fill.bitmapId = 1;
    fill.matrix.scaleX = fill.matrix.scaleY = 20;
    w::ShapeBuilder b(2);
    b.rectangle({0, px(2), 0, px(1)}, b.addFill(fill));
    const QByteArray tags =
        w::tag(w::defineBitsLosslessCode(2), w::defineBitsLossless(1, 5, 2, 1, pixels)) + b.tag() +
        rectangle(3, {0, px(2), 0, px(1)}, {0, 0, 255, 255}) + place(1, 3) +
        place(2, 2, {}, cxform({256, 256, 256, 256}, {0, 0, 0, 80}));
    for (RenderQuality q : kQualities) {
        SCOPED_TRACE(name(q));
        const QImage image = draw(tags, {2, 1}, q);
        EXPECT_TRUE(near(image, {0, 0}, {255, 0, 0}, 0));
        EXPECT_TRUE(near(image, {1, 0}, {0, 0, 255}, 0));
    }
}

TEST(Renderer, NestedObjectsLandOnWholeTwips) {
    // A 40 pixel red square placed a few twips in, in a sprite drawn at a
    // quarter size 10.5 pixels (210 twips) in: together the square starts
    // at 210 + twips / 4, rounded to the nearest whole twip. On 210 its top
    // and left edges run through the centres of row and column 10, which
    // it then covers, and its right edge through column 20, which it does
    // not; on 211 all are a twip further right and down.
    struct Case {
        std::int32_t inner;
        bool covered;
    } cases[] = {{1, true}, {-1, true}, {3, false}};
    const Rgb red{255, 0, 0}, white{255, 255, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "square " << c.inner << " twips in");
        Matrix inner, outer;
        inner.translateX = inner.translateY = c.inner;
        outer.scaleX = outer.scaleY = 0.25;
        outer.translateX = outer.translateY = px(10.5);
        const QByteArray tags = rectangle(1, {0, px(40), 0, px(40)}, {255, 0, 0, 255}) +
                                sprite(2, place(1, 1, inner)) + place(1, 2, outer);
        const QImage image = draw(tags, {30, 30}, RenderQuality::Low);
        EXPECT_TRUE(near(image, {10, 15}, c.covered ? red : white, 0));
        EXPECT_TRUE(near(image, {15, 10}, c.covered ? red : white, 0));
        EXPECT_TRUE(near(image, {9, 15}, white, 0));
        EXPECT_TRUE(near(image, {19, 15}, red, 0));
        EXPECT_TRUE(near(image, {20, 15}, c.covered ? white : red, 0));
    }
}

TEST(Renderer, AnObjectWithFiltersSitsOnWholePixels) {
    // A 10 pixel red square under a colour matrix that changes nothing,
    // placed a fraction of a pixel off: the square's corner goes to the
    // nearest pixel corner, so at high quality no pixel is partly red.
    QByteArray identity(1, '\x01');
    identity += char(6); // colour matrix
    for (int i = 0; i < 20; ++i) {
        const float v = i % 6 == 0 ? 1.0f : 0.0f;
        identity += QByteArray(reinterpret_cast<const char*>(&v), 4);
    }
    const struct {
        double x, y;
        int left, top; // the first red pixel
    } cases[] = {{5.3, 2.2, 5, 2}, {5.6, 2.5, 6, 3}, {5.49, 1.51, 5, 2}};
    for (const auto& c : cases) {
        PlaceObject p;
        p.version = 3;
        p.depth = 1;
        p.characterId = 1;
        p.matrix = Matrix{};
        p.matrix->translateX = px(c.x);
        p.matrix->translateY = px(c.y);
        p.filters = identity;
        const QByteArray tags = rectangle(1, {0, px(10), 0, px(10)}, {255, 0, 0, 255}) +
                                w::tag(w::placeObjectCode(3), w::placeObject(p));
        for (RenderQuality q : kQualities) {
            SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << name(q));
            const QImage image = draw(tags, {20, 16}, q);
            EXPECT_TRUE(near(image, {c.left, c.top}, {255, 0, 0}, 0));
            EXPECT_TRUE(near(image, {c.left + 9, c.top + 9}, {255, 0, 0}, 0));
            EXPECT_TRUE(near(image, {c.left - 1, c.top + 5}, {255, 255, 255}, 0));
            EXPECT_TRUE(near(image, {c.left + 10, c.top + 5}, {255, 255, 255}, 0));
            EXPECT_TRUE(near(image, {c.left + 5, c.top + 10}, {255, 255, 255}, 0));
        }
    }
}

TEST(Renderer, AShadowFallsFromWhatLiesOutsideThePicture) {
    // A red square above the stage casts a black shadow 15 pixels down,
    // unblurred: the shadow shows where the square does not.
    const QByteArray shadow = QByteArray::fromHex("01"         // one filter
                                                  "00"         // drop shadow
                                                  "000000ff"   // black
                                                  "00000000"   // blur x
                                                  "00000000"   // blur y
                                                  "1f920100"   // a quarter turn: down
                                                  "00000f00"   // 15 pixels
                                                  "0001"       // strength 1
                                                  "21");       // over the object, one pass
    PlaceObject p;
    p.version = 3;
    p.depth = 1;
    p.characterId = 1;
    p.matrix = Matrix{};
    p.filters = shadow;
    const QByteArray tags = rectangle(1, {px(5), px(15), px(-10), px(-1)}, {255, 0, 0, 255}) +
                            w::tag(w::placeObjectCode(3), w::placeObject(p));
    for (RenderQuality q : kQualities) {
        SCOPED_TRACE(name(q));
        const QImage image = draw(tags, {20, 40}, q);
        EXPECT_TRUE(near(image, {10, 3}, {255, 255, 255}, 0));
        EXPECT_TRUE(near(image, {10, 6}, {0, 0, 0}, 0));
        EXPECT_TRUE(near(image, {10, 13}, {0, 0, 0}, 0));
        EXPECT_TRUE(near(image, {10, 15}, {255, 255, 255}, 0));
        EXPECT_TRUE(near(image, {3, 10}, {255, 255, 255}, 0));
    }
}

TEST(Renderer, AFilteredObjectsColourTransformTintsWhatItsFiltersMade) {
    // A blue square with a black glow, tinted all red: the glow around it is
    // red too, fading into the white stage.
    const QByteArray glow = QByteArray::fromHex("01"         // one filter
                                                "02"         // glow
                                                "000000ff"   // black
                                                "00000400"   // blur x 4
                                                "00000400"   // blur y 4
                                                "0001"       // strength 1
                                                "21");       // over the object, one pass
    PlaceObject p;
    p.version = 3;
    p.depth = 1;
    p.characterId = 1;
    p.matrix = Matrix{};
    p.colorTransform = cxform({0, 0, 0, 256}, {255, 0, 0, 0});
    p.filters = glow;
    const QByteArray tags = rectangle(1, {px(10), px(20), px(10), px(20)}, {0, 0, 255, 255}) +
                            w::tag(w::placeObjectCode(3), w::placeObject(p));
    for (RenderQuality q : kQualities) {
        SCOPED_TRACE(name(q));
        const QImage image = draw(tags, {30, 30}, q);
        EXPECT_TRUE(near(image, {15, 15}, {255, 0, 0}, 0));
        const QRgb edge = image.pixel(9, 15); // in the glow
        EXPECT_EQ(qRed(edge), 255);
        EXPECT_LT(qGreen(edge), 250);
        EXPECT_EQ(qGreen(edge), qBlue(edge));
    }
}

TEST(Renderer, BitmapsAskingForSmoothingAreSmoothedAtEveryQuality) {
    // A black and a white pixel enlarged ten times: smoothed, the pixels
    // between their centres blend; unsmoothed, each stays pure.
    const QByteArray pixels = QByteArray::fromHex("ff000000" "ffffffff");
    for (FillStyle::Type type : {FillStyle::ClippedBitmap, FillStyle::ClippedBitmapHard}) {
        FillStyle fill;
        fill.type = type;
        fill.bitmapId = 1;
        fill.matrix.scaleX = fill.matrix.scaleY = 200;
        w::ShapeBuilder b(2);
        b.rectangle({0, px(20), 0, px(10)}, b.addFill(fill));
        const QByteArray tags =
            w::tag(w::defineBitsLosslessCode(2), w::defineBitsLossless(1, 5, 2, 1, pixels)) + b.tag() +
            place(1, 2);
        for (RenderQuality q : kQualities) {
            SCOPED_TRACE(testing::Message() << int(type) << ", " << name(q));
            const int grey = qRed(draw(tags, {20, 10}, q).pixel(9, 5));
            if (type == FillStyle::ClippedBitmap) {
                EXPECT_GT(grey, 60);
                EXPECT_LT(grey, 195);
            } else {
                EXPECT_EQ(grey, 0);
            }
        }
    }
}

TEST(Renderer, GradientsSpreadAndInterpolate) {
    const std::vector<GradientRecord> blackToRed{{0, {0, 0, 0, 255}}, {255, {255, 0, 0, 255}}};
    const std::vector<GradientRecord> redToGreen{{0, {255, 0, 0, 255}}, {255, {0, 255, 0, 255}}};
    using T = FillStyle::Type;
    using S = SpreadMode;
    // A pixel's colour comes from its centre at low quality and from its
    // top-left corner at high quality.
    struct Probe {
        QPoint at;
        Rgb low, high;
    };
    struct Case {
        const char* what;
        T type;
        S spread;
        InterpolationMode mode;
        const std::vector<GradientRecord>& records;
        double focal;
        std::vector<Probe> probes;
    } cases[] = {
        {"linear, padded",
         T::LinearGradient,
         S::Pad,
         InterpolationMode::Normal,
         blackToRed,
         0,
         {{{2, 10}, {0, 0, 0}, {0, 0, 0}},
          {{25, 10}, {70, 0, 0}, {64, 0, 0}},
          {{39, 10}, {249, 0, 0}, {243, 0, 0}},
          {{45, 10}, {255, 0, 0}, {255, 0, 0}},
          {{75, 10}, {255, 0, 0}, {255, 0, 0}}}},
        {"linear, reflected",
         T::LinearGradient,
         S::Reflect,
         InterpolationMode::Normal,
         blackToRed,
         0,
         {{{2, 10}, {224, 0, 0}, {230, 0, 0}},
          {{25, 10}, {70, 0, 0}, {64, 0, 0}},
          {{45, 10}, {185, 0, 0}, {192, 0, 0}},
          {{75, 10}, {198, 0, 0}, {192, 0, 0}}}},
        {"linear, repeated",
         T::LinearGradient,
         S::Repeat,
         InterpolationMode::Normal,
         blackToRed,
         0,
         {{{2, 10}, {32, 0, 0}, {25, 0, 0}},
          {{25, 10}, {70, 0, 0}, {64, 0, 0}},
          {{45, 10}, {70, 0, 0}, {64, 0, 0}},
          {{75, 10}, {198, 0, 0}, {192, 0, 0}}}},
        {"linear, mixed in sRGB",
         T::LinearGradient,
         S::Pad,
         InterpolationMode::Normal,
         redToGreen,
         0,
         {{{29, 10}, {134, 121, 0}, {140, 115, 0}}}},
        {"linear, mixed in linear RGB",
         T::LinearGradient,
         S::Pad,
         InterpolationMode::Linear,
         redToGreen,
         0,
         {{{29, 10}, {192, 183, 0}, {196, 179, 0}}}},
        {"radial, padded",
         T::RadialGradient,
         S::Pad,
         InterpolationMode::Normal,
         blackToRed,
         0,
         {{{40, 10}, {18, 0, 0}, {0, 0, 0}},
          {{45, 10}, {141, 0, 0}, {128, 0, 0}},
          {{52, 10}, {255, 0, 0}, {255, 0, 0}},
          {{5, 10}, {255, 0, 0}, {255, 0, 0}}}},
        {"radial, reflected",
         T::RadialGradient,
         S::Reflect,
         InterpolationMode::Normal,
         blackToRed,
         0,
         {{{45, 10}, {141, 0, 0}, {128, 0, 0}}, {{52, 10}, {191, 0, 0}, {204, 0, 0}}, {{58, 10}, {38, 0, 0}, {51, 0, 0}}}},
        {"radial, repeated",
         T::RadialGradient,
         S::Repeat,
         InterpolationMode::Normal,
         blackToRed,
         0,
         {{{45, 10}, {141, 0, 0}, {128, 0, 0}}, {{52, 10}, {64, 0, 0}, {51, 0, 0}}, {{58, 10}, {217, 0, 0}, {204, 0, 0}}}},
        // The focal point, half way to the right edge, holds the first colour.
        {"focal",
         T::FocalGradient,
         S::Pad,
         InterpolationMode::Normal,
         blackToRed,
         0.5,
         {{{44, 9}, {14, 0, 0}, {28, 0, 0}},
          {{40, 10}, {77, 0, 0}, {85, 0, 0}},
          {{35, 10}, {162, 0, 0}, {170, 0, 0}},
          {{47, 10}, {129, 0, 0}, {102, 0, 0}},
          {{55, 10}, {255, 0, 0}, {255, 0, 0}}}},
        // A focal point nearer to the circle than 0.98 draws as if at 0.98.
        {"focal, near the circle",
         T::FocalGradient,
         S::Pad,
         InterpolationMode::Normal,
         blackToRed,
         0.996,
         {{{49, 8}, {83, 0, 0}, {70, 0, 0}}, {{49, 7}, {185, 0, 0}, {138, 0, 0}}}},
    };
    for (const Case& c : cases) {
        const QByteArray tags = gradientMovie(c.type, c.spread, c.mode, c.records, c.focal);
        for (RenderQuality q : kQualities) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << name(q) << " quality");
            const QImage image = draw(tags, {80, 20}, q);
            for (const Probe& p : c.probes)
                EXPECT_TRUE(near(image, p.at, q == RenderQuality::Low ? p.low : p.high, 2));
        }
    }
}

TEST(Renderer, GradientRecordsSharingARatioTakeOneColourEach) {
    // Two pixels to a ratio, from half a pixel in: pixel 2k + 1 shows ratio
    // k at both qualities. Red, green and blue share ratio 128: red ends the
    // ramp from black and holds one more entry, green shows at 130 alone,
    // and blue starts the ramp to white from 128, seen from 131 on.
    const std::vector<GradientRecord> records{{0, {0, 0, 0, 255}},
                                              {128, {255, 0, 0, 255}},
                                              {128, {0, 255, 0, 255}},
                                              {128, {0, 0, 255, 255}},
                                              {255, {255, 255, 255, 255}}};
    w::ShapeBuilder b(1, 3);
    b.rectangle({0, px(513), 0, px(4)},
                b.addFill(w::linearGradient({px(0.5), px(512.5), 0, px(4)}, records)));
    auto ratio = [](int k) { return QPoint(2 * k + 1, 2); };
    for (RenderQuality q : kQualities) {
        SCOPED_TRACE(name(q));
        const QImage image = draw(b.tag() + place(1, 1), {513, 4}, q);
        EXPECT_TRUE(near(image, ratio(127), {253, 0, 0}, 2));
        EXPECT_TRUE(near(image, ratio(128), {255, 0, 0}, 0));
        EXPECT_TRUE(near(image, ratio(129), {255, 0, 0}, 0));
        EXPECT_TRUE(near(image, ratio(130), {0, 255, 0}, 0));
        EXPECT_TRUE(near(image, ratio(131), {6, 6, 255}, 2));
        EXPECT_TRUE(near(image, ratio(255), {255, 255, 255}, 0));
    }
}

TEST(Renderer, GradientColoursBetweenRecordsAreCutDownNotRounded) {
    // Black to (3, 255, 6) by ratio 4, then (10, 255, 6) at 255: quarter
    // steps in each channel, so rounding and cutting down part at every
    // ratio in between. Pixel 2k + 1 shows ratio k at both qualities.
    const std::vector<GradientRecord> records{
        {0, {0, 0, 0, 255}}, {4, {3, 255, 6, 255}}, {255, {10, 255, 6, 255}}};
    w::ShapeBuilder b(1, 3);
    b.rectangle({0, px(513), 0, px(4)},
                b.addFill(w::linearGradient({px(0.5), px(512.5), 0, px(4)}, records)));
    auto ratio = [](int k) { return QPoint(2 * k + 1, 2); };
    const struct {
        int ratio;
        Rgb colour;
    } cases[] = {
        {0, {0, 0, 0}},     {1, {0, 63, 1}},   {2, {1, 127, 3}},
        {3, {2, 191, 4}},   {4, {3, 255, 6}},  {22, {3, 255, 6}}, // 3 + 7 * 18 / 251 = 3.5
        {130, {6, 255, 6}}, {254, {9, 255, 6}}, {255, {10, 255, 6}}, // 6.51, 9.97
    };
    for (RenderQuality q : kQualities) {
        SCOPED_TRACE(name(q));
        const QImage image = draw(b.tag() + place(1, 1), {513, 4}, q);
        for (const auto& c : cases)
            EXPECT_TRUE(near(image, ratio(c.ratio), c.colour, 0)) << "ratio " << c.ratio;
    }
}

TEST(Renderer, LowQualityGradientsRampEvenlyAndColourLinesLikeFills) {
    // Black to red by ratio 42: six steps of red per ratio, laid over 102
    // pixels, so two and a half ratios a pixel. Picking one ratio a pixel
    // would step by 12 and 18 in turn; blending the two nearest gives an
    // even ramp.
    const std::vector<GradientRecord> steep{{0, {0, 0, 0, 255}}, {42, {255, 0, 0, 255}}};
    const Rect box{0, px(102), 0, px(20)};
    w::ShapeBuilder fill(1, 4);
    fill.rectangle({0, px(102), 0, px(10)}, fill.addFill(w::linearGradient(box, steep)));
    // The same gradient as a line 10 pixels wide below it.
    w::ShapeBuilder line(2, 4);
    LineStyle style;
    style.width = std::uint16_t(px(10));
    style.startCap = style.endCap = CapStyle::None;
    style.fill = w::linearGradient(box, steep);
    line.polyline({{0, px(15)}, {px(102), px(15)}}, line.addLine(style));
    const QImage image =
        draw(fill.tag() + line.tag() + place(1, 1) + place(2, 2), {102, 20}, RenderQuality::Low);
    std::vector<int> steps;
    for (int x = 1; x < 17; ++x)
        steps.push_back(qRed(image.pixel(x, 5)) - qRed(image.pixel(x - 1, 5)));
    for (int step : steps)
        EXPECT_NEAR(step, 15, 1) << testing::PrintToString(steps);
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(image.pixel(x, 15), image.pixel(x, 5)) << "at " << x;
}

// ---------------------------------------------------------------------------

TEST(Renderer, MasksShowWhatTheyClipOnlyInsideThem) {
    // A 40 x 40 stage; shapes: 1 red all over, 2 blue all over, 3 the left
    // half, 4 the top half, 5 a green square in the bottom right corner.
    const QByteArray shapes = rectangle(1, {0, px(40), 0, px(40)}, {255, 0, 0, 255}) +
                              rectangle(2, {0, px(40), 0, px(40)}, {0, 0, 255, 255}) +
                              rectangle(3, {0, px(20), 0, px(40)}, {9, 9, 9, 255}) +
                              rectangle(4, {0, px(40), 0, px(20)}, {9, 9, 9, 255}) +
                              rectangle(5, {px(30), px(38), px(30), px(38)}, {0, 255, 0, 255}) +
                              w::tag(TagDefineSprite, w::defineSprite(6, 1, kShowFrame)) + // empty
                              sprite(7, place(1, 3) + place(2, 4)) +           // left and top
                              sprite(8, place(1, 3, {}, {}, 2) + place(2, 1)); // left clips red
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, white{255, 255, 255};
    const QPoint topLeft(5, 5), topRight(30, 5), bottomLeft(5, 30), bottomRight(25, 25),
        corner(34, 34);
    struct Probe {
        QPoint at;
        Rgb want;
    };
    struct Case {
        const char* what;
        QByteArray frame;
        std::vector<Probe> probes;
    } cases[] = {
        {"a mask clips the depths up to its clip depth, not the one above",
         place(1, 3, {}, {}, 3) + place(2, 1) + place(3, 2) + place(4, 5),
         {{topLeft, blue}, {bottomLeft, blue}, {topRight, white}, {corner, green}}},
        {"a mask within a mask shows where both are",
         place(1, 3, {}, {}, 5) + place(2, 4, {}, {}, 4) + place(3, 1) + place(5, 5),
         {{topLeft, red}, {bottomLeft, white}, {topRight, white}, {corner, white}}},
        {"overlapping ranges: the depths in both show where both masks are",
         place(1, 3, {}, {}, 3) + place(2, 4, {}, {}, 5) + place(3, 1) + place(4, 2),
         {{topLeft, blue}, {bottomLeft, white}, {bottomRight, white}}},
        {"a mask over nothing draws nothing itself",
         place(1, 3, {}, {}, 3) + place(10, 5),
         {{topLeft, white}, {bottomLeft, white}, {corner, green}}},
        {"an empty mask hides what it clips",
         place(1, 6, {}, {}, 3) + place(2, 1),
         {{topLeft, white}, {bottomRight, white}}},
        {"a sprite masks with all its shapes",
         place(1, 7, {}, {}, 3) + place(2, 1),
         {{topLeft, red}, {topRight, red}, {bottomLeft, red}, {bottomRight, white}}},
        {"a mask inside a moved sprite moves with it",
         place(1, 8, w::placement(px(20), 0)),
         {{topLeft, white}, {QPoint(15, 30), white}, {QPoint(25, 30), red}, {QPoint(35, 30), red}}},
    };
    for (const Case& c : cases) {
        for (RenderQuality q : kQualities) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << name(q) << " quality");
            const QImage image = draw(shapes + c.frame, {40, 40}, q);
            for (const Probe& p : c.probes)
                EXPECT_TRUE(near(image, p.at, p.want, 0));
        }
    }
}

// ---------------------------------------------------------------------------

// The pixels of a row (or column) that are not white.
std::pair<int, int> paintedRun(const QImage& image, int line, bool row) {
    int first = -1, last = -1;
    const int n = row ? image.width() : image.height();
    for (int i = 0; i < n; ++i) {
        const QColor c = row ? image.pixelColor(i, line) : image.pixelColor(line, i);
        if (c != QColor(Qt::white)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

TEST(Renderer, WithoutAntiAliasingAPixelIsInWhenItsCentreIs) {
    // A red rectangle on a 40 x 40 stage; its edges through, before and past
    // pixel centres. A centre on an edge belongs to the area right of or
    // below it.
    struct Case {
        double from, to; // the rectangle's left and top, right and bottom, in pixels
        int first, last; // the pixels painted
    } cases[] = {
        {10, 20, 10, 19},     {10.5, 20.5, 10, 19},   {10.3, 20.7, 10, 20},
        {10.6, 20.4, 11, 19}, {10.45, 10.55, 10, 10}, {10.55, 11.45, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edges at " << c.from << " and " << c.to);
        const QImage image =
            draw(rectangle(1, {px(c.from), px(c.to), px(c.from), px(c.to)}, {255, 0, 0, 255}) +
                     place(1, 1),
                 {40, 40}, RenderQuality::Low);
        const int mid = c.first < 0 ? 15 : (c.first + c.last) / 2;
        EXPECT_EQ(paintedRun(image, mid, true), std::pair(c.first, c.last)) << "along a row";
        EXPECT_EQ(paintedRun(image, mid, false), std::pair(c.first, c.last)) << "down a column";
    }
}

TEST(Renderer, NeighboursSharingAnEdgeThroughPixelCentresCoverEachPixelOnce) {
    // Half-transparent red left of x = 10.5 and blue right of it, one shape
    // and two shapes: a pixel drawn twice or missed shows in its colour.
    w::ShapeBuilder one(1);
    const std::uint32_t red = one.addSolidFill({255, 0, 0, 128});
    const std::uint32_t blue = one.addSolidFill({0, 0, 255, 128});
    one.rectangle({0, px(10.5), 0, px(10)}, red);
    one.rectangle({px(10.5), px(20), 0, px(10)}, blue);
    const QByteArray two = rectangle(2, {0, px(10.5), 0, px(10)}, {255, 0, 0, 128}) +
                           rectangle(3, {px(10.5), px(20), 0, px(10)}, {0, 0, 255, 128});
    const QByteArray frames[] = {one.tag() + place(1, 1), two + place(1, 2) + place(2, 3)};
    for (const QByteArray& frame : frames) {
        const QImage image = draw(frame, {20, 10}, RenderQuality::Low);
        const QColor left = image.pixelColor(0, 5), right = image.pixelColor(19, 5);
        EXPECT_TRUE(near(image, {0, 5}, {255, 127, 127}, 1));
        EXPECT_TRUE(near(image, {19, 5}, {127, 127, 255}, 1));
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(image.pixelColor(x, 5), x < 10 ? left : right) << "pixel " << x;
    }
}

TEST(Renderer, RoundCapsAreCutIntoEighthsOfACircleFromTheirStart) {
    // A line going right from a start point, seen through one pixel whose
    // centre lies behind the start and above it, about 41 degrees round
    // from straight back. A cap of a radius 0.5 is an octagon whose corners
    // begin square to the line: its side there reaches past the centre,
    // which is 0.46 away. A cap of radius 10 is eighths of a circle each cut
    // into three lines, whose chord there stays short of the centre 9.96
    // away, though the true circle would take it in.
    struct Case {
        int width;             // pixels
        std::int32_t x, y;     // the start, in twips
        QPoint pixel;
        bool drawn;
    } cases[] = {
        {1, 97, 96, {4, 4}, true},
        {1, 102, 90, {4, 4}, false}, // straight back, 0.6 away
        {20, 760, 741, {30, 30}, false},
        {20, 758, 740, {30, 30}, true}, // 9.85 away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " pixels wide from " << c.x << ", " << c.y);
        w::ShapeBuilder b(1);
        LineStyle style;
        style.width = std::uint16_t(px(c.width));
        style.color = {255, 0, 0, 255};
        b.polyline({{double(c.x), double(c.y)}, {double(c.x + px(20)), double(c.y)}}, b.addLine(style));
        const QImage image = draw(b.tag() + place(1, 1), {70, 50}, RenderQuality::Low);
        EXPECT_TRUE(near(image, c.pixel, c.drawn ? Rgb{255, 0, 0} : Rgb{255, 255, 255}, 0));
    }
}

TEST(Renderer, HighQualityAveragesFourSamplesAPixel) {
    // A red rectangle whose left and top edges cross pixel 10 a quarter,
    // half and three quarters of the way: the pixel is the share of its
    // samples inside, red over white.
    for (int quarters = 1; quarters <= 3; ++quarters) {
        SCOPED_TRACE(testing::Message() << quarters << " quarters of pixel 10 outside");
        const double edge = 10 + quarters / 4.0;
        const QImage image =
            draw(rectangle(1, {px(edge), px(30), px(edge), px(30)}, {255, 0, 0, 255}) + place(1, 1),
                 {40, 40}, RenderQuality::High);
        const int white = 255 * quarters / 4; // the samples outside, summed and divided by 4
        EXPECT_TRUE(near(image, {10, 20}, {255, white, white}, 1)) << "left edge";
        EXPECT_TRUE(near(image, {20, 10}, {255, white, white}, 1)) << "top edge";
        EXPECT_TRUE(near(image, {20, 20}, {255, 0, 0}, 0)) << "inside";
        EXPECT_TRUE(near(image, {9, 20}, {255, 255, 255}, 0)) << "outside";
    }
    // Two fills sharing an edge through the pixel's middle blend only each
    // other: no stage colour seeps between them.
    const QImage shared = draw(rectangle(1, {0, px(10.5), 0, px(10)}, {255, 0, 0, 255}) +
                                   rectangle(2, {px(10.5), px(20), 0, px(10)}, {0, 0, 255, 255}) +
                                   place(1, 1) + place(2, 2),
                               {20, 10}, RenderQuality::High);
    EXPECT_TRUE(near(shared, {10, 5}, {127, 0, 127}, 1));
}

// ---------------------------------------------------------------------------

TEST(Renderer, BlendModesMixWithWhatIsBelow) {
    // Base (200, 100, 50) all over, and over the right half an object of
    // (100, 150, 250) with the blend mode, both inside a sprite drawn as a
    // layer of its own, on a white stage.
    const Rgba base{200, 100, 50, 255};
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::uint8_t alpha; // the object's
        Rgb want;
        bool inLayer = true;
    } cases[] = {
        {"normal", 0, 255, {100, 150, 250}},
        {"layer", 2, 255, {100, 150, 250}},
        {"multiply", 3, 255, {78, 59, 49}},
        {"screen", 4, 255, {222, 191, 251}},
        {"lighten", 5, 255, {200, 150, 250}},
        {"darken", 6, 255, {100, 100, 50}},
        {"difference", 7, 255, {100, 50, 200}},
        {"add", 8, 255, {255, 250, 255}},
        {"subtract", 9, 255, {100, 0, 0}},
        {"invert", 10, 255, {55, 155, 205}},
        // The object's alpha becomes the layer's: half the base over white.
        {"alpha", 11, 128, {227, 178, 152}},
        {"erase", 12, 255, {255, 255, 255}},
        {"overlay", 13, 255, {188, 118, 98}},
        {"hard light", 14, 255, {157, 127, 247}},
        // Alpha and erase need a parent drawn as a layer; without one the
        // object shows nothing and what is below stays.
        {"alpha without a layer", 11, 128, {200, 100, 50}, false},
        {"erase without a layer", 12, 255, {200, 100, 50}, false},
    };
    for (const Case& c : cases) {
        const QByteArray shapes =
            rectangle(1, {0, px(20), 0, px(10)}, base) +
            rectangle(2, {px(10), px(20), 0, px(10)}, {100, 150, 250, c.alpha});
        const QByteArray content = place(1, 1) + place(2, 2, {}, {}, {}, c.mode);
        const QByteArray tags =
            c.inLayer ? shapes + sprite(3, content) + place(1, 3, {}, {}, {}, 2) : shapes + content;
        for (RenderQuality q : kQualities) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << name(q) << " quality");
            const QImage image = draw(tags, {20, 10}, q);
            EXPECT_TRUE(near(image, {4, 5}, {200, 100, 50}, 0)) << "beside the object";
            EXPECT_TRUE(near(image, {15, 5}, c.want, 2)) << "under the object";
        }
    }
}

// ---------------------------------------------------------------------------

TEST(Renderer, MorphsDrawTheirShapeAtTheObjectsRatio) {
    // A red bar 10 pixels wide turning into a blue one 30 pixels wide.
    auto edge = [](int dx, int dy) {
        ShapeRecord r;
        r.kind = ShapeRecord::Kind::StraightEdge;
        r.dx = dx;
        r.dy = dy;
        return r;
    };
    auto bar = [&](int width, bool styled) {
        ShapeRecord start;
        start.hasMoveTo = true;
        start.hasFill1 = styled;
        start.fill1 = 1;
        return std::vector<ShapeRecord>{start, edge(width, 0), edge(0, px(10)), edge(-width, 0),
                                        edge(0, -px(10))};
    };
    MorphShape m;
    m.id = 1;
    m.startBounds = {0, px(10), 0, px(10)};
    m.endBounds = {0, px(30), 0, px(10)};
    FillStyle from, to;
    from.color = {255, 0, 0, 255};
    to.color = {0, 0, 255, 255};
    m.fills = {{from, to}};
    m.startEdges = bar(px(10), true);
    m.endEdges = bar(px(30), false);
    const QByteArray morph = w::tag(w::defineMorphShapeCode(1), w::defineMorphShape(m), true);

    struct Case {
        std::uint16_t ratio;
        int lastPainted; // pixel
        Rgb colour;
    } cases[] = {{0, 9, {255, 0, 0}}, {32768, 19, {127, 0, 128}}, {65535, 29, {0, 0, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio);
        const QImage image =
            draw(morph + place(1, 1, {}, {}, {}, {}, c.ratio), {40, 10}, RenderQuality::Low);
        EXPECT_EQ(paintedRun(image, 5, true), std::pair(0, c.lastPainted));
        EXPECT_TRUE(near(image, {2, 5}, c.colour, 1));
    }
}

// ---------------------------------------------------------------------------

TEST(Renderer, TheStageFitsTheViewByScaleMode) {
    // A 100 x 50 stage in a 200 x 200 view: where its corners land.
    struct Case {
        int mode;
        QPointF topLeft, bottomRight;
    } cases[] = {
        {0, {0, 50}, {200, 150}},   // show all, bordered above and below
        {1, {-100, 0}, {300, 200}}, // no border, cropped left and right
        {2, {0, 0}, {200, 200}},    // exact fit, stretched
        {3, {50, 75}, {150, 125}},  // no scale, centred
    };
    const Rect stage{0, px(100), 0, px(50)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale mode " << c.mode);
        const QTransform t = SwfRenderer::stageTransform(stage, {200, 200}, c.mode);
        EXPECT_EQ(t.map(QPointF(0, 0)), c.topLeft);
        EXPECT_EQ(t.map(QPointF(100, 50)), c.bottomRight);
    }

    // A stage that does not start at the origin: its own top left is drawn
    // at the picture's.
    const QByteArray file = w::movie(
        background(kWhite) + rectangle(1, {px(50), px(55), px(20), px(25)}, {255, 0, 0, 255}) +
            place(1, 1) + kShowFrame,
        1, 10, Compression::None, {px(50), px(70), px(20), px(30)});
    auto movie = readSwfMovie(file);
    ASSERT_TRUE(movie);
    SwfPlayer player(movie);
    const QImage image = player.render(QSize(), RenderQuality::Low);
    ASSERT_EQ(image.size(), QSize(20, 10));
    EXPECT_TRUE(near(image, {0, 0}, {255, 0, 0}, 0));
    EXPECT_TRUE(near(image, {4, 4}, {255, 0, 0}, 0));
    EXPECT_TRUE(near(image, {5, 5}, {255, 255, 255}, 0));
}

} // namespace
