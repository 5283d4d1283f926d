#include "DemoAnimation.h"

#include "ShapeBuilder.h"
#include "SwfWriter.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace kavimo::swf::demo {

namespace {

namespace w = writer;

constexpr double kPi = std::numbers::pi;
constexpr int kWidth = 11000, kHeight = 8000; // twips
constexpr int kFrames = 240;

// Character ids.
enum : std::uint16_t {
    Sky = 1,
    FarHill,
    Hill,
    SunRays,
    SunBody,
    SunFace,
    CloudPuff,
    BallWedges,
    BallShine,
    Shadow,
    Legs,
    Shoes,
    Dress,
    DressDots,
    HangingArm,
    WavingArm,
    Head,
    Hair,
    Pigtails,
    Face,
    UpperWings,
    LowerWings,
    ButterflyBody,
    Stem,
    Petals,
    FlowerHeart,
    SunSprite = 100,
    CloudSprite,
    BallSprite,
    ArmSprite,
    GirlSprite,
    ButterflySprite,
    PinkFlower,
    VioletFlower,
    GoldFlower,
};

Rgba rgb(std::uint32_t hex, std::uint8_t alpha = 255) {
    return Rgba{std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), alpha};
}

Rect box(int xMin, int yMin, int xMax, int yMax) {
    return Rect{xMin, xMax, yMin, yMax};
}

QPointF polar(QPointF centre, double radius, double degrees) {
    const double a = degrees * kPi / 180;
    return {centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a)};
}

// Turns by degrees, then scales x and y apart (a squashed ball stays
// squashed upright while it spins).
Matrix squashed(double x, double y, double degrees, double sx, double sy) {
    const double a = degrees * kPi / 180;
    Matrix m;
    m.scaleX = sx * std::cos(a);
    m.rotateSkew1 = -sx * std::sin(a);
    m.rotateSkew0 = sy * std::sin(a);
    m.scaleY = sy * std::cos(a);
    m.translateX = std::int32_t(std::lround(x));
    m.translateY = std::int32_t(std::lround(y));
    return m;
}

Matrix at(double x, double y, double degrees = 0, double scale = 1) {
    return w::placement(std::int32_t(std::lround(x)), std::int32_t(std::lround(y)), degrees, scale);
}

QByteArray showFrame() {
    return w::tag(TagShowFrame, {});
}

QByteArray place(std::uint16_t depth, std::uint16_t id, const Matrix& m,
                 std::optional<ColorTransform> colour = std::nullopt) {
    PlaceObject p;
    p.version = 2;
    p.depth = depth;
    p.characterId = id;
    p.matrix = m;
    p.colorTransform = colour;
    return w::tag(w::placeObjectCode(2), w::placeObject(p));
}

QByteArray move(std::uint16_t depth, const Matrix& m) {
    PlaceObject p;
    p.version = 2;
    p.depth = depth;
    p.move = true;
    p.matrix = m;
    return w::tag(w::placeObjectCode(2), w::placeObject(p));
}

// A sprite whose frames hold the given control tags.
QByteArray sprite(std::uint16_t id, const std::vector<QByteArray>& frames) {
    QByteArray tags;
    for (const QByteArray& f : frames)
        tags += f + showFrame();
    return w::tag(TagDefineSprite, w::defineSprite(id, std::uint16_t(frames.size()), tags), true);
}

QByteArray scenery() {
    QByteArray out;
    {
        w::ShapeBuilder b(Sky);
        const Rect all = box(0, 0, kWidth, kHeight);
        b.rectangle(
            all, b.addFill(w::linearGradient(
                     all, {{0, rgb(0x4fb6f0)}, {150, rgb(0x9ed8f7)}, {255, rgb(0xe4f6ff)}}, 90)));
        out += b.tag();
    }
    {
        w::ShapeBuilder b(FarHill);
        const std::uint32_t fill = b.addSolidFill(rgb(0xa6db7a));
        b.moveTo({4000, 5400}, 0, fill, 0);
        b.curveTo({7600, 3500}, {11200, 4700});
        b.lineTo({11200, 6200});
        b.lineTo({4000, 6200});
        b.lineTo({4000, 5400});
        out += b.tag();
    }
    {
        w::ShapeBuilder b(Hill);
        const std::uint32_t fill = b.addFill(w::linearGradient(
            box(0, 4700, kWidth, kHeight), {{0, rgb(0x8bd450)}, {255, rgb(0x3c8c2e)}}, 90));
        // Along the top to the right: the grass lies on the right (below).
        b.moveTo({-200, 5600}, 0, fill, 0);
        b.curveTo({2400, 4700}, {5000, 5100});
        b.curveTo({8000, 5500}, {11200, 5300});
        b.lineTo({11200, 8200});
        b.lineTo({-200, 8200});
        b.lineTo({-200, 5600});
        out += b.tag();
    }
    return out;
}

QByteArray sun() {
    QByteArray out;
    {
        w::ShapeBuilder b(SunRays);
        const std::uint32_t fill = b.addSolidFill(rgb(0xffd23f));
        for (int k = 0; k < 12; ++k) {
            const double a = k * 30.0;
            b.polygon({polar({}, 1000, a - 8), polar({}, 1550, a), polar({}, 1000, a + 8)}, fill);
        }
        out += b.tag();
    }
    {
        w::ShapeBuilder b(SunBody);
        const Rect disc = box(-950, -950, 950, 950);
        b.ellipse({}, 950, 950,
                  b.addFill(w::radialGradient(
                      disc, {{0, rgb(0xfff59d)}, {190, rgb(0xffd54f)}, {255, rgb(0xffb300)}})));
        out += b.tag();
    }
    {
        w::ShapeBuilder b(SunFace);
        const std::uint32_t brown = b.addSolidFill(rgb(0x5d4037));
        const std::uint32_t pink = b.addSolidFill(rgb(0xff8a80, 200));
        const std::uint32_t mouth = b.addLine(80, rgb(0x5d4037));
        b.ellipse({-320, -180}, 90, 130, brown);
        b.ellipse({320, -180}, 90, 130, brown);
        b.ellipse({-540, 200}, 150, 90, pink);
        b.ellipse({540, 200}, 150, 90, pink);
        std::vector<QPointF> smile;
        for (int i = 0; i <= 10; ++i) {
            const double x = -380 + 76 * i;
            smile.emplace_back(x, 230 + 250 * (1 - (x / 380) * (x / 380)));
        }
        b.polyline(smile, mouth);
        out += b.tag();
    }
    // The rays turn a twelfth of a turn in a second, which looks the same
    // as where they began, so the loop never jumps.
    std::vector<QByteArray> frames;
    for (int t = 0; t < 24; ++t) {
        if (t == 0)
            frames.push_back(place(1, SunRays, at(0, 0)) + place(2, SunBody, at(0, 0)) +
                             place(3, SunFace, at(0, 0)));
        else
            frames.push_back(move(1, at(0, 0, t * 30.0 / 24)));
    }
    out += sprite(SunSprite, frames);
    return out;
}

QByteArray cloud() {
    QByteArray out;
    w::ShapeBuilder b(CloudPuff);
    b.ellipse({}, 600, 600, b.addSolidFill(rgb(0xffffff)));
    out += b.tag();
    out += sprite(
        CloudSprite,
        {place(1, CloudPuff, at(-750, 120, 0, 0.75)) + place(2, CloudPuff, at(0, -150, 0, 1.05)) +
         place(3, CloudPuff, at(760, 90, 0, 0.8)) + place(4, CloudPuff, at(320, 260, 0, 0.85)) +
         place(5, CloudPuff, at(-330, 270, 0, 0.8))});
    return out;
}

QByteArray ball() {
    constexpr double r = 420;
    QByteArray out;
    {
        w::ShapeBuilder b(BallWedges);
        const std::uint32_t colours[4] = {
            b.addSolidFill(rgb(0xe53935)), b.addSolidFill(rgb(0xffffff)),
            b.addSolidFill(rgb(0x1e88e5)), b.addSolidFill(rgb(0xfdd835))};
        const double reach = r / std::cos(kPi / 8);
        for (int k = 0; k < 4; ++k) {
            // Round by growing angle (clockwise on screen): inside on the right.
            const double a = k * 90.0;
            b.moveTo({0, 0}, 0, colours[k], 0);
            b.lineTo(polar({}, r, a));
            b.curveTo(polar({}, reach, a + 22.5), polar({}, r, a + 45));
            b.curveTo(polar({}, reach, a + 67.5), polar({}, r, a + 90));
            b.lineTo({0, 0});
        }
        b.ellipse({}, r, r, 0, b.addLine(30, rgb(0x8e1b1b)));
        out += b.tag();
    }
    {
        w::ShapeBuilder b(BallShine);
        b.ellipse({-150, -170}, 110, 70, b.addSolidFill(rgb(0xffffff, 150)));
        out += b.tag();
    }
    {
        w::ShapeBuilder b(Shadow);
        b.ellipse({}, 480, 110, b.addSolidFill(rgb(0x000000, 70)));
        out += b.tag();
    }
    // One bounce a second, squashed where it meets the ground, spinning.
    constexpr double kLift = 2400;
    std::vector<QByteArray> frames;
    for (int t = 0; t < 24; ++t) {
        const double phase = t / 24.0;
        const double h = 4 * kLift * phase * (1 - phase);
        const double sx = t == 0 ? 1.15 : t == 1 || t == 23 ? 1.04 : 1;
        const double sy = t == 0 ? 0.85 : t == 1 || t == 23 ? 0.97 : 1;
        const double y = -r * sy - h;
        const Matrix ballAt = squashed(0, y, t * 15.0, sx, sy);
        const Matrix shineAt = squashed(0, y, 0, sx, sy);
        const Matrix shadowAt = at(0, 0, 0, 1 - 0.5 * h / kLift);
        if (t == 0)
            frames.push_back(place(1, Shadow, shadowAt) + place(2, BallWedges, ballAt) +
                             place(3, BallShine, shineAt));
        else
            frames.push_back(move(1, shadowAt) + move(2, ballAt) + move(3, shineAt));
    }
    out += sprite(BallSprite, frames);
    return out;
}

// The girl stands with her feet at her origin; y grows downwards.
QByteArray girl() {
    const Rgba skin = rgb(0xffd9b3);
    QByteArray out;
    {
        w::ShapeBuilder b(Legs);
        const std::uint32_t fill = b.addSolidFill(skin);
        b.rectangle(box(-220, -700, -90, -80), fill);
        b.rectangle(box(90, -700, 220, -80), fill);
        out += b.tag();
    }
    {
        w::ShapeBuilder b(Shoes);
        const std::uint32_t fill = b.addSolidFill(rgb(0xd81b60));
        b.ellipse({-180, -60}, 150, 80, fill);
        b.ellipse({180, -60}, 150, 80, fill);
        out += b.tag();
    }
    {
        w::ShapeBuilder b(Dress);
        const Rect area = box(-550, -1700, 550, -650);
        const std::uint32_t fill =
            b.addFill(w::linearGradient(area, {{0, rgb(0xff80ab)}, {255, rgb(0xec407a)}}, 90));
        b.moveTo({-250, -1700}, 0, fill, 0);
        b.lineTo({250, -1700});
        b.lineTo({550, -650});
        b.curveTo({0, -560}, {-550, -650});
        b.lineTo({-250, -1700});
        out += b.tag();
    }
    {
        w::ShapeBuilder b(DressDots);
        const std::uint32_t fill = b.addSolidFill(rgb(0xffffff, 220));
        for (QPointF p : {QPointF(-100, -1450), QPointF(150, -1300), QPointF(-250, -1050),
                          QPointF(80, -950), QPointF(330, -820), QPointF(-380, -780)})
            b.ellipse(p, 55, 55, fill);
        out += b.tag();
    }
    {
        w::ShapeBuilder b(HangingArm);
        b.polyline({{-230, -1600}, {-520, -1050}}, b.addLine(140, skin));
        b.ellipse({-540, -1000}, 100, 100, b.addSolidFill(skin));
        out += b.tag();
    }
    {
        // From the shoulder upwards, so that turning it waves.
        w::ShapeBuilder b(WavingArm);
        b.polyline({{0, 0}, {0, -620}}, b.addLine(140, skin));
        b.ellipse({0, -690}, 110, 110, b.addSolidFill(skin));
        out += b.tag();
    }
    {
        w::ShapeBuilder b(Head);
        b.ellipse({0, -2150}, 430, 430, b.addSolidFill(skin));
        out += b.tag();
    }
    {
        w::ShapeBuilder b(Hair);
        const std::uint32_t fill = b.addSolidFill(rgb(0x6d4c41));
        // Over the top of the head from left to right, then the fringe back.
        const QPointF c(0, -2170);
        b.moveTo(polar(c, 470, 180), 0, fill, 0);
        const double reach = 470 / std::cos(kPi / 8);
        for (int k = 0; k < 4; ++k)
            b.curveTo(polar(c, reach, 180 + 45 * k + 22.5), polar(c, 470, 180 + 45 * (k + 1)));
        b.curveTo({200, -2330}, {0, -2280});
        b.curveTo({-200, -2330}, polar(c, 470, 180));
        out += b.tag();
    }
    {
        w::ShapeBuilder b(Pigtails);
        const std::uint32_t fill = b.addSolidFill(rgb(0x6d4c41));
        b.ellipse({-580, -2030}, 140, 210, fill);
        b.ellipse({580, -2030}, 140, 210, fill);
        out += b.tag();
    }
    {
        w::ShapeBuilder b(Face);
        const std::uint32_t dark = b.addSolidFill(rgb(0x3e2723));
        const std::uint32_t cheek = b.addSolidFill(rgb(0xff8a80, 180));
        b.ellipse({-150, -2150}, 55, 75, dark);
        b.ellipse({150, -2150}, 55, 75, dark);
        b.ellipse({-260, -2010}, 80, 50, cheek);
        b.ellipse({260, -2010}, 80, 50, cheek);
        std::vector<QPointF> smile;
        for (int i = 0; i <= 8; ++i) {
            const double x = -120 + 30 * i;
            smile.emplace_back(x, -1995 + 60 * (1 - (x / 120) * (x / 120)));
        }
        b.polyline(smile, b.addLine(40, rgb(0x3e2723)));
        out += b.tag();
    }
    std::vector<QByteArray> wave;
    for (int t = 0; t < 16; ++t) {
        const Matrix m = at(0, 0, 40 + 25 * std::sin(2 * kPi * t / 16));
        wave.push_back(t == 0 ? place(1, WavingArm, m) : move(1, m));
    }
    out += sprite(ArmSprite, wave);
    out += sprite(GirlSprite, {place(1, Pigtails, at(0, 0)) + place(2, Legs, at(0, 0)) +
                               place(3, Shoes, at(0, 0)) + place(4, HangingArm, at(0, 0)) +
                               place(5, Dress, at(0, 0)) + place(6, DressDots, at(0, 0)) +
                               place(7, ArmSprite, at(230, -1600)) + place(8, Head, at(0, 0)) +
                               place(9, Hair, at(0, 0)) + place(10, Face, at(0, 0))});
    return out;
}

QByteArray butterfly() {
    QByteArray out;
    {
        w::ShapeBuilder b(UpperWings);
        const std::uint32_t fill = b.addFill(w::radialGradient(
            box(-360, -190, 360, 70), {{0, rgb(0xffe082)}, {255, rgb(0xab47bc)}}));
        b.ellipse({-190, -60}, 170, 130, fill);
        b.ellipse({190, -60}, 170, 130, fill);
        out += b.tag();
    }
    {
        w::ShapeBuilder b(LowerWings);
        const std::uint32_t fill = b.addSolidFill(rgb(0x7e57c2));
        b.ellipse({-130, 110}, 110, 90, fill);
        b.ellipse({130, 110}, 110, 90, fill);
        out += b.tag();
    }
    {
        w::ShapeBuilder b(ButterflyBody);
        b.ellipse({}, 35, 170, b.addSolidFill(rgb(0x4e342e)));
        out += b.tag();
    }
    const double flap[] = {1, 0.7, 0.3, 0.15, 0.3, 0.7};
    std::vector<QByteArray> frames;
    for (int t = 0; t < 6; ++t) {
        const Matrix m = squashed(0, 0, 0, flap[t], 1);
        frames.push_back(t == 0 ? place(1, LowerWings, m) + place(2, UpperWings, m) +
                                      place(3, ButterflyBody, at(0, 0))
                                : move(1, m) + move(2, m));
    }
    out += sprite(ButterflySprite, frames);
    return out;
}

QByteArray flowers() {
    QByteArray out;
    {
        w::ShapeBuilder b(Stem);
        b.polyline({{0, 0}, {0, 600}}, b.addLine(60, rgb(0x388e3c)));
        b.ellipse({90, 380}, 90, 40, b.addSolidFill(rgb(0x43a047)));
        out += b.tag();
    }
    {
        w::ShapeBuilder b(Petals);
        const std::uint32_t fill = b.addSolidFill(rgb(0xffffff));
        for (int k = 0; k < 5; ++k)
            b.ellipse(polar({}, 150, k * 72.0 - 90), 85, 85, fill);
        out += b.tag();
    }
    {
        w::ShapeBuilder b(FlowerHeart);
        b.ellipse({}, 80, 80, b.addSolidFill(rgb(0xffc107)));
        out += b.tag();
    }
    // White petals tinted by a colour transform, one flower per tint.
    auto tint = [](double r, double g, double b) {
        ColorTransform c;
        c.redMult = std::int16_t(std::lround(r * 256));
        c.greenMult = std::int16_t(std::lround(g * 256));
        c.blueMult = std::int16_t(std::lround(b * 256));
        return c;
    };
    const std::pair<std::uint16_t, ColorTransform> kinds[] = {{PinkFlower, tint(1, 0.55, 0.75)},
                                                              {VioletFlower, tint(0.7, 0.55, 1)},
                                                              {GoldFlower, tint(1, 0.85, 0.35)}};
    for (const auto& [id, colour] : kinds)
        out += sprite(id, {place(1, Stem, at(0, 0)) + place(2, Petals, at(0, 0), colour) +
                           place(3, FlowerHeart, at(0, 0))});
    return out;
}

} // namespace

QByteArray demoAnimation() {
    QByteArray tags;
    // The stage colour shows only where the client lets the movie choose.
    w::BitWriter background;
    background.rgb(rgb(0xe4f6ff));
    tags += w::tag(TagSetBackgroundColor, background.data());
    tags += scenery() + sun() + cloud() + ball() + girl() + butterfly() + flowers();

    // Both clouds and the butterfly cross the whole stage in the movie's
    // ten seconds and are off it where the loop starts again.
    auto cloudAt = [](int frame, double offset, double scale) {
        const double span = kWidth + 2600;
        const double x = std::fmod(span * (frame / double(kFrames) + offset), span) - 1300;
        return at(x, offset < 0.5 ? 1400 : 2500, 0, scale);
    };
    auto butterflyAt = [](int frame) {
        const double x = kWidth + 600 - (kWidth + 1200) * frame / double(kFrames);
        const double y = 3300 + 500 * std::sin(2 * kPi * frame / 80.0);
        return at(x, y, -12 + 10 * std::sin(2 * kPi * frame / 40.0), 1.6);
    };
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame == 0) {
            tags += place(1, Sky, at(0, 0)) + place(2, SunSprite, at(9100, 1700)) +
                    place(3, CloudSprite, cloudAt(0, 0.15, 1)) + place(4, FarHill, at(0, 0)) +
                    place(5, CloudSprite, cloudAt(0, 0.65, 0.7)) + place(6, Hill, at(0, 0)) +
                    place(7, PinkFlower, at(900, 6500)) + place(8, GoldFlower, at(4300, 6900)) +
                    place(9, VioletFlower, at(7700, 6400)) +
                    place(10, PinkFlower, at(9100, 7000, 0, 0.85)) +
                    place(11, GoldFlower, at(10300, 6600, 0, 0.9)) +
                    place(12, GirlSprite, at(2700, 7400)) + place(13, BallSprite, at(5600, 7300)) +
                    place(14, ButterflySprite, butterflyAt(0));
        } else {
            tags += move(3, cloudAt(frame, 0.15, 1)) + move(5, cloudAt(frame, 0.65, 0.7)) +
                    move(14, butterflyAt(frame));
        }
        tags += showFrame();
    }
    return w::movie(tags, kFrames, 10, Compression::Zlib, Rect{0, kWidth, 0, kHeight}, 24 * 256);
}

} // namespace kavimo::swf::demo
