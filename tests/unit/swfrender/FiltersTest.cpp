#include "swfrender/Filters.h"

#include "SwfWriter.h"
#include "support/SwfCorpus.h"
#include "swf/SwfMovie.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <bit>
#include <cmath>
#include <numbers>
#include <set>

using kavimo::swf::applyFilters;
using kavimo::swf::Filter;
using kavimo::swf::filterMargins;
using kavimo::swf::GradientStop;
using kavimo::swf::parseFilters;
using kavimo::swf::Rgba;
using kavimo::swf::writer::BitWriter;

namespace {

// Filter records as a placement stores them.
void fixed(BitWriter& w, double v) {
    w.u32(std::uint32_t(std::int32_t(std::lround(v * 65536))));
}
void fixed8(BitWriter& w, double v) {
    w.u16(std::uint16_t(std::int16_t(std::lround(v * 256))));
}
void real(BitWriter& w, float v) {
    w.u32(std::bit_cast<std::uint32_t>(v));
}

void writeFilter(BitWriter& w, const Filter& f) {
    w.u8(std::uint8_t(f.type));
    switch (f.type) {
    case Filter::Type::DropShadow:
    case Filter::Type::Glow:
        w.rgba(f.color);
        fixed(w, f.blurX);
        fixed(w, f.blurY);
        if (f.type == Filter::Type::DropShadow) {
            fixed(w, f.angle);
            fixed(w, f.distance);
        }
        fixed8(w, f.strength);
        w.flag(f.inner);
        w.flag(f.knockout);
        w.flag(f.compositeSource);
        w.ub(5, std::uint32_t(f.passes));
        w.flush();
        break;
    case Filter::Type::Blur:
        fixed(w, f.blurX);
        fixed(w, f.blurY);
        w.ub(5, std::uint32_t(f.passes));
        w.ub(3, 0);
        w.flush();
        break;
    case Filter::Type::Bevel:
    case Filter::Type::GradientGlow:
    case Filter::Type::GradientBevel:
        if (f.type == Filter::Type::Bevel) {
            w.rgba(f.highlightColor);
            w.rgba(f.color);
        } else {
            w.u8(std::uint8_t(f.gradient.size()));
            for (const GradientStop& s : f.gradient)
                w.rgba(s.color);
            for (const GradientStop& s : f.gradient)
                w.u8(s.ratio);
        }
        fixed(w, f.blurX);
        fixed(w, f.blurY);
        fixed(w, f.angle);
        fixed(w, f.distance);
        fixed8(w, f.strength);
        w.flag(f.inner);
        w.flag(f.knockout);
        w.flag(f.compositeSource);
        w.flag(f.onTop);
        w.ub(4, std::uint32_t(f.passes));
        w.flush();
        break;
    case Filter::Type::Convolution:
        w.u8(std::uint8_t(f.matrixX));
        w.u8(std::uint8_t(f.matrixY));
        real(w, f.divisor);
        real(w, f.bias);
        for (float v : f.matrix)
            real(w, v);
        w.rgba(f.defaultColor);
        w.ub(6, 0);
        w.flag(f.clamp);
        w.flag(f.preserveAlpha);
        w.flush();
        break;
    case Filter::Type::ColorMatrix:
        for (float v : f.matrix)
            real(w, v);
        break;
    }
}

QByteArray filterList(const std::vector<Filter>& filters) {
    BitWriter w;
    w.u8(std::uint8_t(filters.size()));
    for (const Filter& f : filters)
        writeFilter(w, f);
    return w.data();
}

Filter blurFilter(double x, double y, int passes) {
    Filter f;
    f.type = Filter::Type::Blur;
    f.blurX = x;
    f.blurY = y;
    f.passes = passes;
    return f;
}

Filter shadow(Filter::Type type, Rgba color, double blur, double distance = 0, double angle = 0) {
    Filter f;
    f.type = type;
    f.color = color;
    f.blurX = f.blurY = blur;
    f.distance = distance;
    f.angle = angle;
    return f;
}

QImage transparent(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// An opaque rectangle of colour on a transparent layer.
QImage withRect(int w, int h, QRect rect, QRgb color) {
    QImage image = transparent(w, h);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            image.setPixel(x, y, color);
    return image;
}

std::vector<int> alphaRow(const QImage& image, int y, int from, int to) {
    std::vector<int> out;
    for (int x = from; x <= to; ++x)
        out.push_back(qAlpha(image.pixel(x, y)));
    return out;
}

} // namespace

TEST(FiltersTest, EveryKindReadsBackAsWritten) {
    Filter drop = shadow(Filter::Type::DropShadow, {10, 20, 30, 40}, 5.5, 7.25, 0.785385);
    drop.strength = 1.5;
    drop.inner = true;
    drop.compositeSource = false;
    drop.passes = 3;
    Filter glow = shadow(Filter::Type::Glow, {255, 0, 0, 255}, 20, 0);
    glow.knockout = true;
    Filter bevel = shadow(Filter::Type::Bevel, {0, 51, 204, 255}, 10, 10, 0.785385);
    bevel.highlightColor = {255, 51, 51, 255};
    bevel.onTop = true;
    bevel.passes = 15;
    Filter gradientGlow = shadow(Filter::Type::GradientGlow, {}, 8);
    gradientGlow.gradient = {{{255, 255, 255, 0}, 0}, {{0, 0, 255, 255}, 255}};
    Filter gradientBevel = gradientGlow;
    gradientBevel.type = Filter::Type::GradientBevel;
    gradientBevel.distance = 3;
    Filter convolution;
    convolution.type = Filter::Type::Convolution;
    convolution.matrixX = 3;
    convolution.matrixY = 2;
    convolution.matrix = {1, 2, 3, 4, 5, 6};
    convolution.divisor = 21;
    convolution.bias = -4;
    convolution.clamp = false;
    convolution.preserveAlpha = false;
    convolution.defaultColor = {1, 2, 3, 4};
    Filter matrix;
    matrix.type = Filter::Type::ColorMatrix;
    for (int i = 0; i < 20; ++i)
        matrix.matrix.push_back(float(i) - 2.5f);
    const std::vector<Filter> all = {drop,        glow,   blurFilter(4, 2, 2), bevel, gradientGlow,
                                     convolution, matrix, gradientBevel};

    QString error;
    const auto read = parseFilters(filterList(all), error);
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_EQ(read->size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        const Filter& a = all[i];
        const Filter& b = (*read)[i];
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.blurX, a.blurX);
        EXPECT_EQ(b.blurY, a.blurY);
        EXPECT_EQ(b.passes, a.passes);
        EXPECT_EQ(b.color, a.color);
        EXPECT_NEAR(b.angle, a.angle, 1e-4);
        EXPECT_EQ(b.distance, a.distance);
        EXPECT_EQ(b.strength, a.strength);
        EXPECT_EQ(b.inner, a.inner);
        EXPECT_EQ(b.knockout, a.knockout);
        EXPECT_EQ(b.compositeSource, a.compositeSource);
        EXPECT_EQ(b.gradient, a.gradient);
        EXPECT_EQ(b.matrix, a.matrix);
        if (a.type == Filter::Type::Bevel) {
            EXPECT_EQ(b.highlightColor, a.highlightColor);
            EXPECT_EQ(b.onTop, a.onTop);
        }
        if (a.type == Filter::Type::Convolution) {
            EXPECT_EQ(b.matrixX, 3);
            EXPECT_EQ(b.matrixY, 2);
            EXPECT_EQ(b.divisor, 21);
            EXPECT_EQ(b.bias, -4);
            EXPECT_FALSE(b.clamp);
            EXPECT_FALSE(b.preserveAlpha);
            EXPECT_EQ(b.defaultColor, a.defaultColor);
        }
    }
}

TEST(FiltersTest, DamagedListsAreRefusedWithAReason) {
    Filter matrix;
    matrix.type = Filter::Type::ColorMatrix;
    matrix.matrix.assign(20, 1.0f);
    const QByteArray whole = filterList({shadow(Filter::Type::DropShadow, {}, 4, 4), matrix});
    QString error;
    ASSERT_TRUE(parseFilters(whole, error));
    // Cut anywhere, the list is refused rather than read with zeros.
    for (qsizetype size = 0; size < whole.size(); ++size) {
        error.clear();
        EXPECT_FALSE(parseFilters(whole.first(size), error)) << size;
        EXPECT_FALSE(error.isEmpty()) << size;
    }
    QByteArray unknown = whole;
    unknown[1] = char(8);
    error.clear();
    EXPECT_FALSE(parseFilters(unknown, error));
    EXPECT_TRUE(error.contains(QLatin1String("kind 8"))) << error.toStdString();

    // A convolution whose matrix claims more bytes than the list holds.
    BitWriter w;
    w.u8(1);
    w.u8(5);
    w.u8(255);
    w.u8(255);
    real(w, 1);
    real(w, 0);
    error.clear();
    EXPECT_FALSE(parseFilters(w.data(), error));

    error.clear();
    const auto none = parseFilters(QByteArray(1, '\0'), error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(FiltersTest, HostileValuesAreBounded) {
    // Blurs, passes, distances and strength far beyond what the player draws.
    BitWriter w;
    w.u8(3);
    w.u8(0); // drop shadow
    w.rgba({0, 0, 0, 255});
    w.u32(0x7fffffff);
    w.u32(0x7fffffff);
    w.u32(0x7fffffff); // angle
    w.u32(0x7fffffff); // distance
    w.u16(0x7fff);     // strength
    w.u8(0x1f);        // 31 passes
    w.u8(1);           // blur with negative sizes
    w.u32(0x80000000);
    w.u32(0xffff0000);
    w.u8(0xff);
    w.u8(5); // a 255 x 255 convolution
    w.u8(255);
    w.u8(255);
    real(w, std::numeric_limits<float>::quiet_NaN());
    real(w, std::numeric_limits<float>::infinity());
    for (int i = 0; i < 255 * 255; ++i)
        real(w, 1);
    w.rgba({});
    w.u8(0);
    QString error;
    const auto filters = parseFilters(w.data(), error);
    ASSERT_TRUE(filters) << error.toStdString();
    const Filter& drop = (*filters)[0];
    EXPECT_EQ(drop.blurX, 255);
    EXPECT_EQ(drop.passes, 15);
    EXPECT_EQ((*filters)[1].blurX, 0);
    EXPECT_EQ((*filters)[1].blurY, 0);
    EXPECT_EQ((*filters)[2].divisor, 0); // NaN read as zero
    EXPECT_EQ((*filters)[2].bias, 0);

    // A huge zoom cannot make the layer grow without end.
    const QMargins m = filterMargins(*filters, 1000, 1000);
    for (int side : {m.left(), m.top(), m.right(), m.bottom()}) {
        EXPECT_GE(side, 0);
        EXPECT_LE(side, 2048);
    }
    // Drawing them on a small layer finishes and keeps the layer's size; the
    // oversized convolution is left out.
    QImage layer = withRect(40, 30, {10, 10, 10, 5}, qRgba(0, 0, 255, 255));
    applyFilters(layer, {(*filters)[2]}, 1, 1);
    EXPECT_EQ(layer, withRect(40, 30, {10, 10, 10, 5}, qRgba(0, 0, 255, 255)));
    applyFilters(layer, *filters, 1000, 1000);
    EXPECT_EQ(layer.size(), QSize(40, 30));
}

// The box is blur pixels wide, centred; a pixel it covers in part counts by
// that part, and each pass rounds down. The figures are the alpha across the
// edge of an opaque square as the player draws it.
TEST(FiltersTest, BlurAcrossAnEdgeMatchesThePlayer) {
    struct Case {
        double blur;
        int passes;
        double scale;
        std::vector<int> ramp; // alpha from the first blurred pixel outside to the last inside
    };
    const Case cases[] = {
        {2, 1, 1, {63, 191}},
        {2, 2, 1, {15, 79, 175, 239}},
        {2, 3, 1, {3, 27, 87, 167, 227, 251}},
        {4, 1, 1, {31, 95, 159, 223}},
        {4, 2, 1, {3, 19, 51, 99, 155, 203, 235, 251}},
        {1, 1, 1, {}},          // a 1 px box keeps the edge
        {1.5, 1, 1, {42, 212}}, // a quarter pixel each side
        // Odd widths: whole pixels only.
        {5, 1, 1, {51, 102, 153, 204}},
        // Ten pixels at twice the size blur 19 pixels wide.
        {10,
         1,
         2,
         {13, 26, 40, 53, 67, 80, 93, 107, 120, 134, 147, 161, 174, 187, 201, 214, 228, 241}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blur << " x" << c.passes << " at " << c.scale);
        // The square fills the right half; its edge is between 49 and 50.
        QImage layer = withRect(100, 3, {50, 0, 50, 3}, qRgba(255, 255, 255, 255));
        applyFilters(layer, {blurFilter(c.blur, 0, c.passes)}, c.scale, c.scale);
        const int half = int(c.ramp.size()) / 2;
        std::vector<int> expected(c.ramp);
        expected.insert(expected.begin(), 0);
        expected.push_back(255);
        EXPECT_EQ(alphaRow(layer, 1, 49 - half, 50 + half), expected);
        // Premultiplied white keeps its colour equal to its alpha.
        EXPECT_EQ(qRed(layer.pixel(50, 1)), qAlpha(layer.pixel(50, 1)));
    }
}

TEST(FiltersTest, BlurOfOnePixelSpreadsBothWays) {
    QImage layer = withRect(7, 7, {3, 3, 1, 1}, qRgba(255, 0, 0, 255));
    applyFilters(layer, {blurFilter(2, 2, 1)}, 1, 1);
    // 255 becomes 63, 127, 63 along the row, then each column the same way.
    const int expected[3][3] = {{15, 31, 15}, {31, 63, 31}, {15, 31, 15}};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool near = std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1;
            const int a = near ? expected[y - 2][x - 2] : 0;
            EXPECT_EQ(layer.pixel(x, y), qRgba(a, 0, 0, a)) << x << "," << y;
        }
    // No blur at all: quality zero.
    QImage same = withRect(7, 7, {3, 3, 1, 1}, qRgba(255, 0, 0, 255));
    applyFilters(same, {blurFilter(8, 8, 0)}, 1, 1);
    EXPECT_EQ(same, withRect(7, 7, {3, 3, 1, 1}, qRgba(255, 0, 0, 255)));
}

TEST(FiltersTest, MarginsCoverWhatTheFiltersReach) {
    // A 4 px box reaches 2 px each side per pass; a 5 px one too.
    EXPECT_EQ(filterMargins({blurFilter(4, 5, 3)}, 1, 1), QMargins(6, 6, 6, 6));
    // The stage's scale widens the blur: 10 px at 2x is 19 wide, 9 a side.
    EXPECT_EQ(filterMargins({blurFilter(10, 0, 1)}, 2, 2), QMargins(9, 0, 9, 0));
    // A shadow thrown right and down grows the layer on those sides only.
    EXPECT_EQ(filterMargins({shadow(Filter::Type::DropShadow, {}, 2, 5, 0)}, 1, 1),
              QMargins(1, 1, 6, 1));
    EXPECT_EQ(
        filterMargins({shadow(Filter::Type::DropShadow, {}, 0, 4, std::numbers::pi / 2)}, 2, 2),
        QMargins(0, 0, 0, 8));
    // Filters in a row add up; inner glows and colour filters stay inside.
    Filter inner = shadow(Filter::Type::Glow, {}, 10);
    inner.inner = true;
    Filter matrix;
    matrix.type = Filter::Type::ColorMatrix;
    EXPECT_EQ(filterMargins({blurFilter(2, 2, 1), inner, matrix, blurFilter(2, 2, 1)}, 1, 1),
              QMargins(2, 2, 2, 2));

    // Whatever the filters draw lies inside the margins they asked for: a
    // layer one pixel larger all round stays clear on that outer ring.
    const std::vector<Filter> all = {shadow(Filter::Type::DropShadow, {0, 0, 0, 255}, 6, 9, 2.5),
                                     shadow(Filter::Type::Glow, {255, 0, 0, 255}, 7),
                                     blurFilter(3, 9, 3)};
    const QMargins m = filterMargins(all, 1.5, 1.5) + QMargins(1, 1, 1, 1);
    const QRect object(0, 0, 10, 10);
    QImage layer = withRect(10 + m.left() + m.right(), 10 + m.top() + m.bottom(),
                            object.translated(m.left(), m.top()), qRgba(0, 255, 0, 255));
    applyFilters(layer, all, 1.5, 1.5);
    for (int x = 0; x < layer.width(); ++x) {
        EXPECT_EQ(qAlpha(layer.pixel(x, 0)), 0) << x;
        EXPECT_EQ(qAlpha(layer.pixel(x, layer.height() - 1)), 0) << x;
    }
    for (int y = 0; y < layer.height(); ++y) {
        EXPECT_EQ(qAlpha(layer.pixel(0, y)), 0) << y;
        EXPECT_EQ(qAlpha(layer.pixel(layer.width() - 1, y)), 0) << y;
    }
}

TEST(FiltersTest, DropShadowFallsByDistanceAtAngleInItsColour) {
    const QRgb blue = qRgba(0, 0, 255, 255);
    const QRect square(10, 10, 4, 4);
    struct Case {
        double angle;
        QPoint at;
    } cases[] = {{0, {19, 11}}, {std::numbers::pi / 2, {11, 19}}, {std::numbers::pi, {6, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        QImage layer = withRect(30, 30, square, blue);
        // Half-transparent orange, unblurred.
        applyFilters(layer, {shadow(Filter::Type::DropShadow, {255, 128, 0, 128}, 0, 6, c.angle)},
                     1, 1);
        EXPECT_EQ(layer.pixel(c.at), qRgba(128, 64, 0, 128));
        EXPECT_EQ(layer.pixel(11, 11), blue); // the object stays on top
    }
    // Twice the stage size throws it twice as far.
    QImage layer = withRect(40, 30, square, blue);
    applyFilters(layer, {shadow(Filter::Type::DropShadow, {0, 0, 0, 255}, 0, 6, 0)}, 2, 2);
    EXPECT_EQ(qAlpha(layer.pixel(25, 11)), 255);
    EXPECT_EQ(qAlpha(layer.pixel(26, 11)), 0);
}

TEST(FiltersTest, StrengthMultipliesTheBlurredAlphaAndClamps) {
    struct Case {
        double strength;
        std::vector<int> ramp;
    } cases[] = {{1, {63, 191}}, {2, {126, 255}}, {0.5, {31, 95}}, {100, {255, 255}}, {0, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        QImage layer = withRect(20, 3, {10, 0, 10, 3}, qRgba(255, 255, 255, 255));
        Filter glow = shadow(Filter::Type::Glow, {255, 0, 0, 255}, 2);
        glow.strength = c.strength;
        glow.compositeSource = false; // the glow alone
        applyFilters(layer, {glow}, 1, 1);
        EXPECT_EQ(alphaRow(layer, 1, 9, 10), c.ramp);
        EXPECT_EQ(qRed(layer.pixel(9, 1)), c.ramp[0]);
        EXPECT_EQ(qGreen(layer.pixel(9, 1)), 0);
    }
}

TEST(FiltersTest, KnockoutInnerAndHiddenObject) {
    const QRgb white = qRgba(255, 255, 255, 255);
    const QRect square(5, 5, 10, 10);
    auto run = [&](bool inner, bool knockout, bool composite) {
        QImage layer = withRect(20, 20, square, white);
        Filter glow = shadow(Filter::Type::Glow, {255, 0, 0, 255}, 4);
        glow.inner = inner;
        glow.knockout = knockout;
        glow.compositeSource = composite;
        applyFilters(layer, {glow}, 1, 1);
        return layer;
    };
    // Outer glow: around the object, which stays on top.
    QImage outer = run(false, false, true);
    EXPECT_EQ(outer.pixel(10, 10), white);
    // A 4 px box weighs 1/8, 1/4, 1/4, 1/4, 1/8: 1.5 of 4 just outside.
    EXPECT_EQ(outer.pixel(4, 10), qRgba(95, 0, 0, 95));
    // Knockout: the glow with the object's place cut out.
    QImage knocked = run(false, true, true);
    EXPECT_EQ(knocked.pixel(10, 10), 0u);
    EXPECT_EQ(knocked.pixel(4, 10), qRgba(95, 0, 0, 95));
    EXPECT_EQ(knocked.pixel(5, 10), 0u);
    // Hidden object: the glow alone, also under where the object was.
    QImage hidden = run(false, false, false);
    EXPECT_EQ(hidden.pixel(10, 10), qRgba(255, 0, 0, 255));
    // Inner glow: only inside, over the object's edge, nothing outside.
    QImage innerGlow = run(true, false, true);
    EXPECT_EQ(innerGlow.pixel(4, 10), 0u);
    EXPECT_EQ(innerGlow.pixel(10, 10), white);
    EXPECT_EQ(qAlpha(innerGlow.pixel(5, 10)), 255);
    EXPECT_EQ(qRed(innerGlow.pixel(5, 10)), 255);
    EXPECT_EQ(qGreen(innerGlow.pixel(5, 10)), 255 - 95);
    // Inner knockout: the inner glow alone, as far as the object goes.
    QImage innerKnocked = run(true, true, true);
    EXPECT_EQ(innerKnocked.pixel(10, 10), 0u);
    EXPECT_EQ(innerKnocked.pixel(5, 10), qRgba(95, 0, 0, 95));
    EXPECT_EQ(innerKnocked.pixel(4, 10), 0u);

    // Inner glows ask for no margin, so the object may fill its layer: the
    // edges of the layer are still edges of the object.
    QImage filled = withRect(10, 10, {0, 0, 10, 10}, white);
    Filter innerOnly = shadow(Filter::Type::Glow, {255, 0, 0, 255}, 4);
    innerOnly.inner = true;
    innerOnly.knockout = true;
    ASSERT_EQ(filterMargins({innerOnly}, 1, 1), QMargins());
    applyFilters(filled, {innerOnly}, 1, 1);
    EXPECT_EQ(filled.pixel(0, 5), qRgba(95, 0, 0, 95));
    EXPECT_EQ(filled.pixel(9, 5), qRgba(95, 0, 0, 95));
    EXPECT_EQ(filled.pixel(5, 5), 0u);

    // An inner shadow comes in from the side away from the light.
    QImage layer = withRect(20, 20, square, white);
    Filter innerShadow = shadow(Filter::Type::DropShadow, {0, 0, 0, 255}, 0, 2, 0);
    innerShadow.inner = true;
    applyFilters(layer, {innerShadow}, 1, 1);
    EXPECT_EQ(layer.pixel(5, 10), qRgba(0, 0, 0, 255));
    EXPECT_EQ(layer.pixel(6, 10), qRgba(0, 0, 0, 255));
    EXPECT_EQ(layer.pixel(7, 10), white);
    EXPECT_EQ(layer.pixel(14, 10), white);
}

TEST(FiltersTest, BevelLightsOneSideAndShadesTheOther) {
    const QRect square(10, 10, 10, 10);
    Filter bevel = shadow(Filter::Type::Bevel, {0, 0, 255, 255}, 2, 2, std::numbers::pi / 4);
    bevel.highlightColor = {255, 0, 0, 255};
    bevel.inner = true;
    bevel.knockout = true;
    QImage layer = withRect(30, 30, square, qRgba(128, 128, 128, 255));
    applyFilters(layer, {bevel}, 1, 1);
    // The light comes from the top left: red there, blue at the bottom right,
    // nothing in the middle or outside.
    EXPECT_GT(qRed(layer.pixel(10, 10)), 0);
    EXPECT_EQ(qBlue(layer.pixel(10, 10)), 0);
    EXPECT_GT(qBlue(layer.pixel(19, 19)), 0);
    EXPECT_EQ(qRed(layer.pixel(19, 19)), 0);
    EXPECT_EQ(layer.pixel(15, 15), 0u);
    EXPECT_EQ(layer.pixel(8, 8), 0u);
}

TEST(FiltersTest, ColorMatrixWorksOnStraightColourAndRounds) {
    // The matrix of a movie and the colours Flash Player drew with it.
    const std::vector<float> movie = {-0.0881339f, 0.728417f, 0.699717f,   0, -123.43f,
                                      0.513774f,   0.869636f, -0.0434099f, 0, -123.43f,
                                      -0.0569181f, 1.60593f,  -0.209015f,  0, -123.43f,
                                      0,           0,         0,           1, 0};
    std::vector<float> identity(20, 0);
    identity[0] = identity[6] = identity[12] = identity[18] = 1;
    std::vector<float> halfAlphaPlus = identity;
    halfAlphaPlus[18] = 0.5f;
    halfAlphaPlus[4] = 300; // red far beyond its range
    struct Case {
        std::vector<float> matrix;
        QRgb in, out; // premultiplied
    } cases[] = {
        {movie, qRgba(0, 255, 255, 255), qRgba(241, 87, 233, 255)},
        {movie, qRgba(255, 0, 0, 255), qRgba(0, 8, 0, 255)},
        {identity, qRgba(40, 20, 10, 128), qRgba(40, 20, 10, 128)},
        // Straight (80, 40, 20) at half alpha becomes (255, 40, 20) at a quarter.
        {halfAlphaPlus, qRgba(40, 20, 10, 128), qRgba(64, 10, 5, 64)},
        {identity, 0u, 0u},
    };
    for (const Case& c : cases) {
        Filter f;
        f.type = Filter::Type::ColorMatrix;
        f.matrix = c.matrix;
        QImage layer = transparent(1, 1);
        layer.setPixel(0, 0, c.in);
        applyFilters(layer, {f}, 1, 1);
        EXPECT_EQ(layer.pixel(0, 0), c.out) << std::hex << c.in;
    }
}

TEST(FiltersTest, ConvolutionEdgesAlphaAndBias) {
    Filter f;
    f.type = Filter::Type::Convolution;
    f.matrixX = f.matrixY = 3;
    f.matrix = {0, 0, 0, 1, 0, 0, 0, 0, 0}; // each pixel takes its left neighbour
    f.divisor = 1;
    QImage layer = transparent(3, 1);
    layer.setPixel(0, 0, qRgba(255, 0, 0, 255));
    layer.setPixel(1, 0, qRgba(0, 255, 0, 255));
    layer.setPixel(2, 0, qRgba(0, 0, 255, 255));
    QImage clamped = layer;
    applyFilters(clamped, {f}, 1, 1);
    EXPECT_EQ(clamped.pixel(0, 0), qRgba(255, 0, 0, 255)); // the edge pixel repeats
    EXPECT_EQ(clamped.pixel(1, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(clamped.pixel(2, 0), qRgba(0, 255, 0, 255));

    // Without clamping the outside is the default colour, alpha and all.
    f.clamp = false;
    f.preserveAlpha = false;
    f.defaultColor = {0, 0, 255, 51};
    QImage outside = layer;
    applyFilters(outside, {f}, 1, 1);
    EXPECT_EQ(outside.pixel(0, 0), qRgba(0, 0, 51, 51));

    // Divisor and bias, with the pixel's own alpha kept.
    f.matrix = {0, 0, 0, 0, 2, 0, 0, 0, 0};
    f.divisor = 4;
    f.bias = 10;
    f.preserveAlpha = true;
    QImage half = transparent(1, 1);
    half.setPixel(0, 0, qRgba(200, 100, 0, 255));
    applyFilters(half, {f}, 1, 1);
    EXPECT_EQ(half.pixel(0, 0), qRgba(110, 60, 10, 255));
    // A zero divisor divides by one.
    f.divisor = 0;
    f.bias = 0;
    half.setPixel(0, 0, qRgba(100, 20, 0, 255));
    applyFilters(half, {f}, 1, 1);
    EXPECT_EQ(half.pixel(0, 0), qRgba(200, 40, 0, 255));
}

TEST(FiltersTest, GradientGlowTakesItsColourFromTheRamp) {
    Filter f = shadow(Filter::Type::GradientGlow, {}, 0);
    // Transparent where there is nothing, opaque green where the object is.
    f.gradient = {{{0, 0, 0, 0}, 0}, {{0, 255, 0, 255}, 255}};
    f.compositeSource = false;
    QImage layer = withRect(4, 1, {1, 0, 2, 1}, qRgba(255, 0, 0, 255));
    layer.setPixel(3, 0, qRgba(128, 0, 0, 128));
    applyFilters(layer, {f}, 1, 1);
    EXPECT_EQ(layer.pixel(0, 0), 0u);
    EXPECT_EQ(layer.pixel(1, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(layer.pixel(3, 0), qRgba(0, 63, 0, 127)); // half along the ramp
}

// Every filter list the corpus's movies place reads whole, and the kinds
// they use come out with values the player would accept.
TEST(FiltersTest, ReadsEveryFilterListOfTheCorpus) {
    const QString root = QStringLiteral(KAVIMO_SWF_CORPUS);
    KAVIMO_REQUIRE_SWF_CORPUS(root + QStringLiteral("/cases.tsv"));
    int lists = 0;
    std::set<Filter::Type> kinds;
    auto walk = [&](const kavimo::swf::Timeline& timeline, const QString& path) {
        for (const kavimo::swf::Frame& frame : timeline.frames)
            for (const kavimo::swf::ControlTag& tag : frame.tags) {
                const auto* place = std::get_if<kavimo::swf::PlaceObject>(&tag);
                if (!place || !place->filters)
                    continue;
                ++lists;
                QString error;
                const auto filters = parseFilters(*place->filters, error);
                ASSERT_TRUE(filters) << path.toStdString() << ": " << error.toStdString();
                for (const Filter& f : *filters) {
                    kinds.insert(f.type);
                    EXPECT_LE(f.blurX, 255);
                    EXPECT_LE(f.passes, 15);
                }
            }
    };
    QDirIterator it(root, {QStringLiteral("*.swf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const auto movie = kavimo::swf::readSwfMovie(f.readAll());
        if (!movie)
            continue;
        walk(movie->timeline, path);
        for (const auto& [id, character] : movie->characters)
            if (const auto* sprite = std::get_if<kavimo::swf::Sprite>(character.get()))
                walk(sprite->timeline, path);
    }
    EXPECT_GT(lists, 40);
    // Shadows, blurs, glows, bevels and the colour matrix at least.
    for (auto kind : {Filter::Type::DropShadow, Filter::Type::Blur, Filter::Type::Glow,
                      Filter::Type::Bevel, Filter::Type::ColorMatrix})
        EXPECT_TRUE(kinds.count(kind)) << int(kind);
}
