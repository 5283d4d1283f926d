#include "DemoAnimation.h"

#include "DemoSong.h"
#include "ShapeBuilder.h"
#include "SoundWriter.h"
#include "SwfWriter.h"

#include <QImage>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace kavimo::swf::demo {

namespace {

namespace w = writer;

constexpr double kPi = std::numbers::pi;
constexpr int kWidth = 11000, kHeight = 8000; // twips
constexpr int kFrames = kDemoFrames;
constexpr int kDefineEditText = 37; // the tag code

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
    KiteSprite,
    KiteTailSprite,
    CardSprite,
    // Pictures, fonts, texts and the morph.
    KitePicture = 200,
    Kite,
    KiteString,
    KiteTail,
    Card,
    LetterFont,
    CardFont,
    TitleFont,
    Title,
    TitleBanner,
    TwinkleStar,
    CardPiece = 220, // one text for each piece of the card, in order
    // The play-again button, its looks and its sound.
    PlayShadow = 300,
    PlayDisc,
    PlayDiscOver,
    PlayDiscDown,
    PlayArrow,
    PlayAgainButton,
    PressChirp,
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

// The sky from its top down and the hills: a clear day, an evening, a
// spring morning and a lavender dusk. Every one stays light, so that the
// sun, the girl and the card stand out.
struct Palette {
    std::uint32_t skyTop, skyMiddle, skyBottom, farHill, hillTop, hillBottom;
};
constexpr Palette kPaletteTable[kPalettes] = {
    {0x4fb6f0, 0x9ed8f7, 0xe4f6ff, 0xa6db7a, 0x8bd450, 0x3c8c2e},
    {0xff8a65, 0xffc48c, 0xfff0d9, 0xc5d68a, 0xb5cf5a, 0x6b8e23},
    {0x80deea, 0xc8f1f5, 0xf1fbfc, 0xb9e8a0, 0x9be07a, 0x4caf50},
    {0x9575cd, 0xc5b3ea, 0xf3eefc, 0x9fd8c6, 0x7cc8a8, 0x2e7d6b},
};

const Palette& paletteOf(const AnimationLook& look) {
    return kPaletteTable[((look.palette % kPalettes) + kPalettes) % kPalettes];
}

QByteArray scenery(const Palette& colours) {
    QByteArray out;
    {
        w::ShapeBuilder b(Sky);
        const Rect all = box(0, 0, kWidth, kHeight);
        b.rectangle(all, b.addFill(w::linearGradient(all,
                                                     {{0, rgb(colours.skyTop)},
                                                      {150, rgb(colours.skyMiddle)},
                                                      {255, rgb(colours.skyBottom)}},
                                                     90)));
        out += b.tag();
    }
    {
        w::ShapeBuilder b(FarHill);
        const std::uint32_t fill = b.addSolidFill(rgb(colours.farHill));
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
            box(0, 4700, kWidth, kHeight),
            {{0, rgb(colours.hillTop)}, {255, rgb(colours.hillBottom)}}, 90));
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

// --- The kite: its cover is a picture the demo paints itself ---

constexpr int kPictureSize = 128;                             // pixels
constexpr double kKiteHalfWidth = 640, kKiteHalfHeight = 860; // twips
const QPointF kKiteCentre(-1000, -3500); // from the girl's hand, which holds the string
const QPointF kHand(2160, 6400);         // the girl's lower hand on the stage

// Four coloured panels between the diagonals, dots and a smiling face. The
// kite lays the square over its diamond turned by 45 degrees (the corner at
// the top left goes to the kite's top), so the face is painted turned back
// by as much to stand upright there.
QImage kitePicture() {
    constexpr double n = kPictureSize;
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c(n / 2, n / 2);
    const QPointF corners[4] = {{0, 0}, {n, 0}, {n, n}, {0, n}};
    const QColor panels[4] = {QColor(0xe53935), QColor(0xfdd835), QColor(0x1e88e5),
                              QColor(0x43a047)};
    for (int k = 0; k < 4; ++k) {
        const QPointF& a = corners[k];
        const QPointF& b = corners[(k + 1) % 4];
        const QPointF panel[3] = {c, a, b};
        p.setBrush(panels[k]);
        p.drawPolygon(panel, 3);
        p.setBrush(QColor(255, 255, 255, 210));
        p.drawEllipse(0.15 * c + 0.6 * a + 0.25 * b, 5, 5);
        p.drawEllipse(0.15 * c + 0.25 * a + 0.6 * b, 5, 5);
    }
    p.translate(c);
    p.rotate(-45);
    p.setBrush(QColor(0xfff8e1));
    p.setPen(QPen(QColor(0x5d4037), 2.5));
    p.drawEllipse(QPointF(), 31, 31);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3e2723));
    p.drawEllipse(QPointF(-10, -7), 4, 5);
    p.drawEllipse(QPointF(10, -7), 4, 5);
    p.setBrush(QColor(255, 138, 128, 200));
    p.drawEllipse(QPointF(-18, 7), 6, 4);
    p.drawEllipse(QPointF(18, 7), 6, 4);
    p.setPen(QPen(QColor(0x3e2723), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-12, -5, 24, 20), 200 * 16, 140 * 16);
    return image;
}

// DefineBitsLossless2's 32-bit pixels: premultiplied alpha, red, green, blue.
QByteArray losslessPixels(const QImage& image) {
    QByteArray out;
    out.reserve(qsizetype(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            out += char(qAlpha(line[x]));
            out += char(qRed(line[x]));
            out += char(qGreen(line[x]));
            out += char(qBlue(line[x]));
        }
    }
    return out;
}

QByteArray kite() {
    QByteArray out;
    const QImage picture = kitePicture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    out += w::tag(
        w::defineBitsLosslessCode(2),
        w::defineBitsLossless(KitePicture, 5, kPictureSize, kPictureSize, losslessPixels(picture)),
        true);
    const double hw = kKiteHalfWidth, hh = kKiteHalfHeight;
    {
        w::ShapeBuilder b(Kite);
        // The picture's corners go to the diamond's: top left to the top,
        // top right to the right, and so on round.
        FillStyle cover;
        cover.type = FillStyle::ClippedBitmap;
        cover.bitmapId = KitePicture;
        cover.matrix.scaleX = hw / kPictureSize;
        cover.matrix.rotateSkew0 = hh / kPictureSize;
        cover.matrix.rotateSkew1 = -hw / kPictureSize;
        cover.matrix.scaleY = hh / kPictureSize;
        cover.matrix.translateY = std::int32_t(-hh);
        const std::uint32_t fill = b.addFill(cover);
        const std::uint32_t edge = b.addLine(40, rgb(0x4e342e));
        const std::uint32_t spar = b.addLine(24, rgb(0x4e342e, 150));
        b.polygon({{0, -hh}, {hw, 0}, {0, hh}, {-hw, 0}}, fill, edge);
        b.polyline({{0, -hh}, {0, hh}}, spar);
        b.polyline({{-hw, 0}, {hw, 0}}, spar);
        out += b.tag();
    }
    {
        // Sagging below the straight way from the hand up to the kite.
        w::ShapeBuilder b(KiteString);
        b.moveTo({0, 0}, 0, 0, b.addLine(20, rgb(0x455a64)));
        b.curveTo({-820, -1250}, kKiteCentre + QPointF(0, hh));
        out += b.tag();
    }
    {
        // A wavy tail from the kite's lower corner with three bows.
        w::ShapeBuilder b(KiteTail);
        b.moveTo({0, 0}, 0, 0, b.addLine(24, rgb(0x455a64)));
        b.curveTo({160, 250}, {0, 500});
        b.curveTo({-160, 750}, {0, 1000});
        b.curveTo({160, 1250}, {0, 1500});
        const std::uint32_t bows[3] = {b.addSolidFill(rgb(0xe53935)), b.addSolidFill(rgb(0xfdd835)),
                                       b.addSolidFill(rgb(0x1e88e5))};
        for (int k = 0; k < 3; ++k) {
            const double y = 500.0 * (k + 1);
            b.polygon({{0, y}, {-150, y - 90}, {-150, y + 90}}, bows[k]);
            b.polygon({{0, y}, {150, y - 90}, {150, y + 90}}, bows[k]);
        }
        out += b.tag();
    }
    std::vector<QByteArray> flutter;
    for (int t = 0; t < 20; ++t) {
        const Matrix m = at(0, 0, 12 * std::sin(2 * kPi * t / 20));
        flutter.push_back(t == 0 ? place(1, KiteTail, m) : move(1, m));
    }
    out += sprite(KiteTailSprite, flutter);
    out += sprite(KiteSprite, {place(1, KiteString, at(0, 0)) +
                               place(2, KiteTailSprite, at(kKiteCentre.x(), kKiteCentre.y() + hh)) +
                               place(3, Kite, at(kKiteCentre.x(), kKiteCentre.y()))});
    return out;
}

// --- The letters card: "a o e" in a font of our own ---

// The pen goes along a circle's arc from its current place (on the circle
// at from degrees) to to degrees, in quadratic pieces of at most 45 degrees.
void arc(w::ShapeBuilder& b, QPointF centre, double radius, double from, double to) {
    const int steps = std::max(1, int(std::ceil(std::abs(to - from) / 45)));
    const double step = (to - from) / steps;
    const double reach = radius / std::cos(step / 2 * kPi / 180);
    for (int i = 0; i < steps; ++i) {
        const double a = from + step * i;
        b.curveTo(polar(centre, reach, a + step / 2), polar(centre, radius, a + step));
    }
}

// Round children's letters on a 1024-unit em with the baseline at 0: a bowl
// of outer radius kBowl and stroke kStroke. Glyphs fill odd-even, so a hole
// is just one more outline.
constexpr double kBowl = 280, kStroke = 125, kBearing = 40;

w::FontGlyph glyph(std::uint16_t code, std::int16_t advance, const w::ShapeBuilder& b) {
    w::FontGlyph g;
    g.code = code;
    g.records = b.shape().records;
    g.advance = advance;
    g.bounds = b.shape().bounds;
    return g;
}

QByteArray letterFont() {
    const double outer = kBowl, inner = kBowl - kStroke;
    const QPointF c(kBearing + outer, -outer);
    std::vector<w::FontGlyph> glyphs;
    {
        // A single-storey a: the bowl's right side is the stem.
        w::ShapeBuilder b(0);
        const double stem = c.x() + inner;
        const double meet = std::acos(inner / outer) * 180 / kPi;
        b.moveTo({stem, -2 * outer}, 1, 0, 0);
        b.lineTo({c.x() + outer, -2 * outer});
        b.lineTo({c.x() + outer, 0});
        b.lineTo({stem, 0});
        b.lineTo(polar(c, outer, meet));
        arc(b, c, outer, meet, 360 - meet);
        b.lineTo({stem, -2 * outer});
        b.ellipse(c, inner, inner, 1);
        glyphs.push_back(glyph('a', std::int16_t(c.x() + outer + kBearing), b));
    }
    {
        w::ShapeBuilder b(0);
        b.ellipse(c, outer, outer, 1);
        b.ellipse(c, inner, inner, 1);
        glyphs.push_back(glyph('o', std::int16_t(2 * c.x()), b));
    }
    {
        // An e: the ring open at the lower right, a bar across the middle
        // and the eye above it.
        w::ShapeBuilder b(0);
        const double barBottom = 20, barTop = barBottom - kStroke; // from the centre
        const double start = std::asin(barBottom / outer) * 180 / kPi;
        constexpr double tip = 40;
        b.moveTo(polar(c, outer, start), 1, 0, 0);
        arc(b, c, outer, start, tip - 360);
        b.lineTo(polar(c, inner, tip));
        arc(b, c, inner, tip, 180 - std::asin(barBottom / inner) * 180 / kPi);
        b.lineTo(polar(c, outer, start));
        const double eye = std::asin(-barTop / inner) * 180 / kPi;
        b.moveTo(polar(c, inner, -180 + eye), 1, 0, 0);
        arc(b, c, inner, -180 + eye, -eye);
        b.lineTo(polar(c, inner, -180 + eye));
        glyphs.push_back(glyph('e', std::int16_t(2 * c.x()), b));
    }
    w::FontData font;
    font.id = LetterFont;
    font.version = 2;
    font.name = "Kavimo Letters";
    font.glyphs = std::move(glyphs);
    font.ascent = 800;
    font.descent = 220;
    return w::tag(w::defineFontCode(2), w::defineFont(font), true);
}

constexpr std::uint16_t kLetterHeight = 1700; // twips: the em of the card's letters

// A font with a name and no outlines: its fields are drawn with the
// system's sans font, which has the Chinese characters.
QByteArray systemFont(std::uint16_t id) {
    w::FontData device;
    device.id = id;
    device.version = 2;
    device.name = "_sans";
    device.hasLayout = false;
    return w::tag(w::defineFontCode(2), w::defineFont(device), true);
}

// One letter as a static text with its baseline at the text's origin.
QByteArray letter(std::uint16_t id, std::uint32_t glyphIndex, Rgba colour) {
    w::TextData text;
    text.id = id;
    const int width = int(std::lround((2 * (kBearing + kBowl) + 40) * kLetterHeight / 1024.0));
    const int height = int(std::lround((2 * kBowl + 40) * kLetterHeight / 1024.0));
    text.bounds = box(0, -height, width, 40);
    w::TextRecordData r;
    r.fontId = LetterFont;
    r.height = kLetterHeight;
    r.color = colour;
    r.x = 0;
    r.y = 0;
    r.glyphs.push_back({glyphIndex, width});
    text.records.push_back(r);
    return w::tag(w::defineTextCode(1), w::defineText(text), true);
}

// A rounded rectangle, clockwise from the top left corner's end.
void roundedRectangle(w::ShapeBuilder& b, const Rect& r, double radius, std::uint32_t fill,
                      std::uint32_t line) {
    const double x0 = r.xMin, x1 = r.xMax, y0 = r.yMin, y1 = r.yMax;
    b.moveTo({x0 + radius, y0}, 0, fill, line);
    b.lineTo({x1 - radius, y0});
    b.curveTo({x1, y0}, {x1, y0 + radius});
    b.lineTo({x1, y1 - radius});
    b.curveTo({x1, y1}, {x1 - radius, y1});
    b.lineTo({x0 + radius, y1});
    b.curveTo({x0, y1}, {x0, y1 - radius});
    b.lineTo({x0, y0 + radius});
    b.curveTo({x0, y0}, {x0 + radius, y0});
}

// The share of an em a piece's text takes: Chinese characters are square,
// letters and digits about half as wide.
double ems(const QString& text) {
    double width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x2e80 ? 1.0 : 0.62;
    return std::max(width, 1.0);
}

// The card stands in the meadow on two posts; its pieces hop one after
// the other, as a teacher points at them while reading.
QByteArray letterCard(const QString& card) {
    static const Rgba inks[] = {rgb(0xe53935), rgb(0xfb8c00), rgb(0x1e88e5), rgb(0x43a047),
                                rgb(0x8e24aa)};
    constexpr int kMaxPieces = 5;
    QStringList pieces = card.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() > kMaxPieces)
        pieces = pieces.mid(0, kMaxPieces);
    const int n = int(pieces.size());
    // Our own font draws single letters a, o and e; anything else is drawn
    // by the system's font, which has the Chinese characters.
    const QString ownLetters = QStringLiteral("aoe");
    const bool ownFont = std::all_of(pieces.begin(), pieces.end(), [&](const QString& p) {
        return p.size() == 1 && ownLetters.contains(p);
    });
    QByteArray out;
    constexpr double scale = kLetterHeight / 1024.0;
    constexpr double kFace = 4000; // twips of the card's face the pieces share
    const double slot = kFace / std::max(n, 1);
    std::vector<double> lefts, baselines;
    if (ownFont) {
        out += letterFont();
        const double ink = 2 * kBowl * scale, gap = 560, left = -(n * ink + (n - 1) * gap) / 2;
        for (int k = 0; k < n; ++k) {
            out += letter(std::uint16_t(CardPiece + k), std::uint32_t(ownLetters.indexOf(pieces[k])),
                          inks[k % std::size(inks)]);
            // The letters' ink is centred on the card.
            lefts.push_back(left + k * (ink + gap) - kBearing * scale);
            baselines.push_back(kBowl * scale);
        }
    } else {
        out += systemFont(CardFont);
        for (int k = 0; k < n; ++k) {
            const double height = std::min(1250.0, 0.92 * slot / ems(pieces[k]));
            w::EditTextData field;
            field.id = std::uint16_t(CardPiece + k);
            field.bounds = box(0, 0, int(slot), int(height * 1.35));
            field.readOnly = true;
            field.noSelect = true;
            field.fontId = CardFont;
            field.height = std::uint16_t(height);
            field.color = inks[k % std::size(inks)];
            field.hasLayout = true;
            field.align = 2;
            field.initialText = pieces[k].toUtf8();
            out += w::tag(kDefineEditText, w::defineEditText(field), true);
            lefts.push_back(-kFace / 2 + k * slot);
            baselines.push_back(-height * 0.7);
        }
    }
    {
        w::ShapeBuilder b(Card);
        // Fills draw in their order: the posts go behind the card.
        const std::uint32_t wood = b.addSolidFill(rgb(0x8d6e63));
        const Rect face = box(-2200, -900, 2200, 900);
        const std::uint32_t paper =
            b.addFill(w::linearGradient(face, {{0, rgb(0xfffdf6)}, {255, rgb(0xfff1d0)}}, 90));
        const std::uint32_t border = b.addLine(100, rgb(0xff9800));
        b.rectangle(box(-1650, 700, -1450, 1500), wood);
        b.rectangle(box(1450, 700, 1650, 1500), wood);
        roundedRectangle(b, face, 260, paper, border);
        out += b.tag();
    }
    constexpr int kHop = 12; // frames each piece takes
    std::vector<QByteArray> frames;
    for (int t = 0; t < std::max(n, 1) * kHop; ++t) {
        QByteArray f = t == 0 ? place(1, Card, at(0, 0)) : QByteArray();
        for (int k = 0; k < n; ++k) {
            const int local = t - k * kHop;
            const double lift = local >= 0 && local < kHop ? 220 * std::sin(kPi * local / kHop) : 0;
            const Matrix m = at(lefts[std::size_t(k)], baselines[std::size_t(k)] - lift);
            const auto depth = std::uint16_t(2 + k);
            f += t == 0 ? place(depth, std::uint16_t(CardPiece + k), m) : move(depth, m);
        }
        frames.push_back(f);
    }
    out += sprite(CardSprite, frames);
    return out;
}

// --- The title: Chinese text in the system's font, and a twinkling star ---

QByteArray title(const QString& text) {
    QByteArray out;
    out += systemFont(TitleFont);
    w::EditTextData field;
    field.id = Title;
    // Long titles are drawn smaller, clear of the star at the banner's end.
    const double height = std::min(760.0, 3500 / ems(text));
    field.bounds = box(0, 0, 3800, 1000);
    field.readOnly = true;
    field.noSelect = true;
    field.fontId = TitleFont;
    field.height = std::uint16_t(height);
    field.color = rgb(0xd81b60);
    field.initialText = text.toUtf8();
    out += w::tag(kDefineEditText, w::defineEditText(field), true);
    {
        w::ShapeBuilder b(TitleBanner);
        roundedRectangle(b, box(240, 200, 4860, 1280), 300, b.addSolidFill(rgb(0xffffff, 215)),
                         b.addLine(60, rgb(0xf48fb1)));
        out += b.tag();
    }
    return out;
}

// A round drop that opens into a five-pointed star and closes again: a
// morph whose start and end have ten curved edges each, paired in order.
QByteArray twinkleStar() {
    constexpr double circle = 330, outer = 470, innerPoint = 200;
    MorphShape m;
    m.id = TwinkleStar;
    m.version = 1;
    const double reach = circle / std::cos(18 * kPi / 180);
    const auto around = [](double r) { return box(int(-r), int(-r), int(r), int(r)); };
    m.startBounds = around(reach + 30);
    m.endBounds = around(outer + 30);
    m.fills.push_back(
        {w::radialGradient(around(circle), {{0, rgb(0xfffde7)}, {255, rgb(0xffca28)}}),
         w::radialGradient(around(outer), {{0, rgb(0xfff59d)}, {255, rgb(0xff9800)}})});
    LineStyle edgeStart, edgeEnd;
    edgeStart.width = 40;
    edgeStart.color = rgb(0xf9a825);
    edgeEnd.width = 50;
    edgeEnd.color = rgb(0xe65100);
    m.lines.push_back({edgeStart, edgeEnd});
    // Clockwise on screen: the inside is on the right of each edge.
    w::ShapeBuilder start(0), end(0);
    start.moveTo(polar({}, circle, -90), 0, 1, 1);
    end.moveTo(polar({}, outer, -90), 0, 0, 0);
    for (int k = 0; k < 10; ++k) {
        const double a = -90 + 36 * k;
        start.curveTo(polar({}, reach, a + 18), polar({}, circle, a + 36));
        const QPointF from = polar({}, k % 2 == 0 ? outer : innerPoint, a);
        const QPointF to = polar({}, k % 2 == 0 ? innerPoint : outer, a + 36);
        end.curveTo((from + to) / 2, to);
    }
    m.startEdges = start.shape().records;
    m.endEdges = end.shape().records;
    // The end's move carries no styles.
    ShapeRecord& endMove = m.endEdges.front();
    endMove.hasFill0 = endMove.hasFill1 = endMove.hasLine = false;
    return w::tag(w::defineMorphShapeCode(1), w::defineMorphShape(m), true);
}

// PlaceObject2 of a morph at a ratio (0 the start, 65535 the end).
QByteArray placeMorph(std::uint16_t depth, std::optional<std::uint16_t> id, const Matrix& m,
                      double ratio) {
    PlaceObject p;
    p.version = 2;
    p.depth = depth;
    p.characterId = id;
    p.move = !id;
    p.matrix = m;
    p.ratio = std::uint16_t(std::lround(std::clamp(ratio, 0.0, 1.0) * 65535));
    return w::tag(w::placeObjectCode(2), w::placeObject(p));
}

// --- The play-again button ---

constexpr double kPlayRadius = kPlayAgainRadius * 20; // twips

QByteArray playDisc(std::uint16_t id, Rgba inner, Rgba outer) {
    w::ShapeBuilder b(id);
    const Rect area = box(-int(kPlayRadius), -int(kPlayRadius), int(kPlayRadius), int(kPlayRadius));
    b.ellipse({}, kPlayRadius - 30, kPlayRadius - 30,
              b.addFill(w::radialGradient(area, {{0, inner}, {255, outer}})),
              b.addLine(60, rgb(0xffffff)));
    return b.tag();
}

// A round orange button with a white arrow: it grows a little and lights up
// under the pointer and sinks, darker, while pressed. On release the movie
// plays again from its first frame; a press chirps.
QByteArray playAgainButton() {
    QByteArray out;
    {
        w::ShapeBuilder b(PlayShadow);
        b.ellipse({0, 70}, kPlayRadius, kPlayRadius, b.addSolidFill(rgb(0x000000, 60)));
        out += b.tag();
    }
    out += playDisc(PlayDisc, rgb(0xffcc80), rgb(0xf57c00));
    out += playDisc(PlayDiscOver, rgb(0xffe0b2), rgb(0xff9800));
    out += playDisc(PlayDiscDown, rgb(0xffb74d), rgb(0xe65100));
    {
        // Drawn a little right of the centre, where the eye puts a
        // triangle's middle; a round line of its colour softens the corners.
        w::ShapeBuilder b(PlayArrow);
        const double r = kPlayRadius;
        b.polygon({{-0.3 * r, -0.42 * r}, {0.5 * r, 0}, {-0.3 * r, 0.42 * r}},
                  b.addSolidFill(rgb(0xffffff)), b.addLine(90, rgb(0xffffff)));
        out += b.tag();
    }
    auto record = [](std::uint8_t looks, std::uint16_t id, std::uint16_t depth,
                     const Matrix& m = {}) {
        ButtonRecord r;
        r.looks = looks;
        r.characterId = id;
        r.depth = depth;
        r.matrix = m;
        return r;
    };
    constexpr std::uint8_t up = 1, over = 2, down = 4, hit = 8;
    Button button;
    button.id = PlayAgainButton;
    button.version = 2;
    const Matrix grown = at(0, 0, 0, 1.08), sunk = at(0, 50);
    button.records = {record(up, PlayShadow, 1),           record(over, PlayShadow, 1, grown),
                      record(up | hit, PlayDisc, 2),       record(over, PlayDiscOver, 2, grown),
                      record(down, PlayDiscDown, 2, sunk), record(up, PlayArrow, 3),
                      record(over, PlayArrow, 3, grown),   record(down, PlayArrow, 3, sunk)};
    // gotoAndPlay(1): go to the first frame, then play.
    namespace a = w::actions;
    button.actions.push_back(
        {CondOverDownToOverUp, 0, a::op(0x81, QByteArray(2, '\0')) + a::op(0x06) + a::end()});
    out += w::tag(w::defineButtonCode(2), w::defineButton(button), true);

    const std::vector<std::int16_t> chirp = chirpSamples(22050);
    QByteArray pcm;
    for (std::int16_t v : chirp) {
        pcm += char(std::uint16_t(v) & 0xff);
        pcm += char(std::uint16_t(v) >> 8);
    }
    out += w::tag(TagDefineSound,
                  w::defineSound(PressChirp, SoundFormat{SoundPcmLittle, 2, true, false},
                                 std::uint32_t(chirp.size()), pcm),
                  true);
    ButtonSoundTag sounds;
    sounds.buttonId = PlayAgainButton;
    sounds.sounds[2] = ButtonSoundTag::Entry{PressChirp, {}};
    out += w::tag(TagDefineButtonSound, w::defineButtonSound(sounds));
    return out;
}

} // namespace

QByteArray demoAnimation(const AnimationLook& look) {
    QByteArray tags;
    const Palette& colours = paletteOf(look);
    // The stage colour shows only where the client lets the movie choose.
    w::BitWriter background;
    background.rgb(rgb(colours.skyBottom));
    tags += w::tag(TagSetBackgroundColor, background.data());
    tags += scenery(colours) + sun() + cloud() + ball() + girl() + butterfly() + flowers() +
            kite() + letterCard(look.card) + title(look.title) + twinkleStar() + playAgainButton();
    const StreamSound song = songStream(kFrames, 24, look.tune);

    // Both clouds and the butterfly cross the whole stage in the movie's
    // ten seconds and are off it where the loop starts again; the kite
    // sways three times and the star twinkles five times, so they too end
    // where they began.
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
    auto kiteAt = [](int frame) {
        return at(kHand.x(), kHand.y(), 4 * std::sin(2 * kPi * frame / 80.0));
    };
    constexpr int kTwinkle = 48;
    auto starRatio = [](int frame) { return 0.5 - 0.5 * std::cos(2 * kPi * frame / kTwinkle); };
    auto starAt = [](int frame) { return at(4250, 740, 72.0 * frame / kTwinkle); };
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame == 0) {
            tags += place(1, Sky, at(0, 0)) + place(2, SunSprite, at(9100, 1700)) +
                    place(3, CloudSprite, cloudAt(0, 0.15, 1)) + place(4, FarHill, at(0, 0)) +
                    place(5, CloudSprite, cloudAt(0, 0.65, 0.7)) + place(6, Hill, at(0, 0)) +
                    place(7, CardSprite, at(8700, 4650)) + place(8, PinkFlower, at(900, 6500)) +
                    place(9, GoldFlower, at(4300, 6900)) + place(10, VioletFlower, at(7700, 6400)) +
                    place(11, PinkFlower, at(9100, 7000, 0, 0.85)) +
                    place(12, GoldFlower, at(10300, 6600, 0, 0.9)) +
                    place(13, KiteSprite, kiteAt(0)) + place(14, GirlSprite, at(2700, 7400)) +
                    place(15, BallSprite, at(5600, 7300)) +
                    place(16, ButterflySprite, butterflyAt(0)) + place(17, TitleBanner, at(0, 0)) +
                    place(18, Title, at(380, 230)) +
                    placeMorph(19, TwinkleStar, starAt(0), starRatio(0));
            tags += w::tag(TagSoundStreamHead2, song.head);
        } else {
            tags += move(3, cloudAt(frame, 0.15, 1)) + move(5, cloudAt(frame, 0.65, 0.7)) +
                    move(13, kiteAt(frame)) + move(16, butterflyAt(frame)) +
                    placeMorph(19, std::nullopt, starAt(frame), starRatio(frame));
        }
        tags += w::tag(TagSoundStreamBlock, song.blocks[std::size_t(frame)], true);
        if (frame == kFrames - 1) {
            // The movie ends here, still, with the button to play it again.
            tags += place(20, PlayAgainButton, at(kPlayAgainX * 20, kPlayAgainY * 20));
            namespace a = w::actions;
            tags += a::doAction(a::op(0x07) + a::end());
        }
        tags += showFrame();
    }
    return w::movie(tags, kFrames, 10, Compression::Zlib, Rect{0, kWidth, 0, kHeight}, 24 * 256);
}

} // namespace kavimo::swf::demo
