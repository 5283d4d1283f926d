// How clips look when a script colours them with Color, caches them as
// bitmaps, gives them an opaque background or a scroll rectangle.
#include "swfrender/HitTest.h"
#include "swfrender/SwfPlayer.h"

#include "ScriptTraces.h"

#include "ShapeBuilder.h"
#include "SwfWriter.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;
namespace a = kavimo::swf::writer::actions;

namespace {

// An empty ShowFrame tag that ends each frame's tags.
const QByteArray kShowFrame = w::tag(TagShowFrame, {});
// Converts pixels to twips at 20 per pixel, truncating toward zero. For example, 10.3 px gives 206
// twips.
constexpr std::int32_t px(double pixels) {
    return std::int32_t(pixels * 20);
}
const QRgb kWhite = qRgb(255, 255, 255);

QByteArray rectangle(std::uint16_t id, Rect r, Rgba colour) {
    w::ShapeBuilder b(id);
    b.rectangle(r, b.addSolidFill(colour));
    return b.tag();
}

// Places character id at depth under name, moved by x, y pixels.
QByteArray place(std::uint16_t depth, std::uint16_t id, QByteArray name, double x = 0,
                 double y = 0) {
    PlaceObject p;
    p.version = 2;
    p.depth = depth;
    p.characterId = id;
    Matrix m;
    m.translateX = px(x);
    m.translateY = px(y);
    p.matrix = m;
    p.name = std::move(name);
    return w::tag(w::placeObjectCode(2), w::placeObject(p));
}

QByteArray sprite(std::uint16_t id, const QByteArray& frame) {
    return w::tag(TagDefineSprite, w::defineSprite(id, 1, frame + kShowFrame));
}

// Reads object.name: the object and the name are pushed, then 0x4E fetches the member.
QByteArray member(const QByteArray& object, QByteArrayView name) {
    return object + a::pushString(name) + a::op(0x4E);
}
using a::setMember;
// The arguments are pushed first, then their count, the object and the method name, so 0x52 finds
// them in the order it pops them.
QByteArray callMethod(const QByteArray& object, QByteArrayView method, const QByteArray& args,
                      int count) {
    return args + a::pushInt(count) + object + a::pushString(method) + a::op(0x52);
}
// 0x17 pops the call's result, so the call stands as a statement.
QByteArray callStatement(const QByteArray& object, QByteArrayView method, const QByteArray& args,
                         int count) {
    return callMethod(object, method, args, count) + a::op(0x17);
}
// new Name(args), the arguments pushed last first.
QByteArray construct(QByteArrayView name, const QByteArray& args, int count) {
    return args + a::pushInt(count) + a::pushString(name) + a::op(0x40);
}
// { name: value, ... }
QByteArray object(const std::vector<std::pair<QByteArrayView, QByteArray>>& members) {
    QByteArray code;
    for (const auto& [name, value] : members)
        code += a::pushString(name) + value;
    return code + a::pushInt(int(members.size())) + a::op(0x43);
}

// version is the SWF version of the one-frame movie. Returns null when the movie cannot be read.
std::unique_ptr<SwfPlayer> play(const QByteArray& tags, int version) {
    auto movie = readSwfMovie(w::movie(tags, 1, version));
    return movie ? std::make_unique<SwfPlayer>(movie) : nullptr;
}


// A clip "c" at (x, y) holding a 100 x 100 px rectangle, red on the left
// half and blue on the right; script runs in the first frame.
QByteArray halves(const QByteArray& script, double x = 0, double y = 0) {
    // The left rectangle covers 0..50 px and the right 50..100 px. Both are placed in sprite 10,
    // and that sprite is placed as "c" at depth 1.
    return rectangle(1, Rect{0, px(50), 0, px(100)}, Rgba{255, 0, 0, 255}) +
           rectangle(2, Rect{px(50), px(100), 0, px(100)}, Rgba{0, 0, 255, 255}) +
           sprite(10, place(1, 1, "l") + place(2, 2, "r")) + place(1, 10, "c", x, y) +
           a::doAction(script + a::end()) + kShowFrame;
}

} // namespace

TEST(CachedAndScrolled, ColorObjectsReadAndSetAClipsColourTransform) {
    // new Color(c), with the clip passed as its one argument.
    const QByteArray color = construct("Color", a::getVariable("c"), 1);
    const QByteArray keep = a::setVariable("k", color);
    const QByteArray k = a::getVariable("k");
    const QByteArray transform = callMethod(k, "getTransform", {}, 0);
    auto traceTerms = [&](std::initializer_list<const char*> names) {
        QByteArray code = a::setVariable("t", transform);
        for (const char* n : names)
            code += a::trace(member(a::getVariable("t"), n));
        return code;
    };
    struct Program {
        const char* what;
        QByteArray code;
        QStringList expected;
    };
    const std::vector<Program> programs = {
        {"untouched: no tint, full factors",
         keep + a::trace(callMethod(k, "getRGB", {}, 0)) + traceTerms({"ra", "rb", "aa"}),
         {"0", "100", "0", "100"}},
        {"setRGB tints: offsets become the colour, factors nothing, alpha stays",
         keep + callStatement(k, "setRGB", a::pushInt(0x123456), 1) +
             a::trace(callMethod(k, "getRGB", {}, 0)) + traceTerms({"ra", "ga", "ba", "aa", "gb"}),
         {QString::number(0x123456), "0", "0", "0", "100", QString::number(0x34)}},
        {"setTransform changes only the terms given; percentages come back in 256ths",
         keep +
             callStatement(
                 k, "setTransform",
                 object({{"ra", a::pushInt(30)}, {"bb", a::pushInt(-40)}, {"ab", a::pushInt(5)}}),
                 1) +
             traceTerms({"ra", "ga", "bb", "ab"}),
         {"29.6875", "100", "-40", "5"}},
        {"a path names the clip too",
         a::setVariable("k", construct("Color", a::pushString("c"), 1)) +
             callStatement(k, "setRGB", a::pushInt(0xff), 1) +
             a::trace(callMethod(construct("Color", a::getVariable("c"), 1), "getRGB", {}, 0)),
         {"255"}},
        {"without a clip it does nothing",
         a::setVariable("k", construct("Color", {}, 0)) +
             callStatement(k, "setRGB", a::pushInt(0xff), 1) +
             a::trace(callMethod(k, "getRGB", {}, 0)),
         {"undefined"}},
    };
    for (const Program& p : programs) {
        // Version 7 is used for every program, and each one gets its own player.
        auto player = play(halves(p.code), 7);
        ASSERT_TRUE(player) << p.what;
        EXPECT_EQ(traces(*player), p.expected) << p.what;
    }
}

TEST(CachedAndScrolled, AColorTintShowsAndTheTimelineLeavesIt) {
    const QByteArray k = a::getVariable("k");
    // Because setRGB zeroes the factors, both halves show the tint. The tick checks that playing
    // the one-frame timeline again does not reset the transform.
    auto player = play(halves(a::setVariable("k", construct("Color", a::getVariable("c"), 1)) +
                              callStatement(k, "setRGB", a::pushInt(0x00ff00), 1)),
                       6);
    ASSERT_TRUE(player);
    player->tick();
    const QImage image = player->render(QSize(550, 400), RenderQuality::Low);
    EXPECT_EQ(image.pixel(25, 50), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(75, 50), qRgb(0, 255, 0));
}

// Blue at 30 % over white: a cached bitmap's transform rounds (alpha 76 of
// 255, red 179), a shape's colour cuts off (75, red 180). Tints of a cached
// clip cover its children at once.
TEST(CachedAndScrolled, ACachedBitmapsColourTransformRoundsEachChannel) {
    const QByteArray c = a::getVariable("c");
    struct Case {
        const char* what;
        bool cached;
        QRgb blue;
    };
    const Case cases[] = {{"drawn as shapes", false, qRgb(180, 180, 255)},
                          {"cached", true, qRgb(179, 179, 255)}};
    for (const Case& k : cases) {
        // _alpha 30 fades the clip, then cacheAsBitmap chooses between drawing the shapes and
        // drawing a cached bitmap. The pixel checked lies in the blue half.
        const QByteArray script = setMember(c, "_alpha", a::pushInt(30)) +
                                  setMember(c, "cacheAsBitmap", a::pushBool(k.cached));
        // cacheAsBitmap is a version 8 property, so every case plays as version 8.
        auto player = play(halves(script), 8);
        ASSERT_TRUE(player) << k.what;
        const QImage image = player->render(QSize(550, 400), RenderQuality::Low);
        EXPECT_EQ(image.pixel(75, 50), k.blue) << k.what;
    }
}

// A cached bitmap sits on whole pixels; an opaque background alone leaves
// its object where the matrix puts it (at 10.3 px its left column is
// partly covered at high quality).
TEST(CachedAndScrolled, OnlyACachedBitmapMovesToWholePixels) {
    const QByteArray c = a::getVariable("c");
    auto picture = [&](const QByteArray& script) {
        auto player = play(halves(script, 10.3, 10), 8);
        EXPECT_TRUE(player);
        return player ? player->render(QSize(550, 400), RenderQuality::High) : QImage();
    };
    // All three images place the clip at 10.3 px and render at high quality, so the edge column is
    // antialiased unless it is snapped.
    const QImage plain = picture({});
    const QImage opaque = picture(setMember(c, "opaqueBackground", a::pushInt(0xff0000)));
    const QImage cached = picture(setMember(c, "cacheAsBitmap", a::pushBool(true)));
    ASSERT_FALSE(plain.isNull());
    // At 10.3 px, column 10 is only partly covered and blends with the white behind it.
    EXPECT_NE(plain.pixel(10, 50), qRgb(255, 0, 0)); // partly covered
    EXPECT_EQ(opaque.pixel(10, 50), plain.pixel(10, 50));
    // The cached bitmap snaps to 10 px, so column 10 is solid red and column 110, just past its
    // right edge, stays white.
    EXPECT_EQ(cached.pixel(10, 50), qRgb(255, 0, 0));
    EXPECT_EQ(cached.pixel(110, 50), kWhite);
}

TEST(CachedAndScrolled, AScrollRectangleShowsThatPartOfTheClipAtItsOrigin) {
    const QByteArray c = a::getVariable("c");
    // The clip at (20, 20) shows its own 40..70 x 10..50: red 40..50, blue 50..70.
    const QByteArray scroll = setMember(c, "scrollRect",
                                        object({{"x", a::pushInt(40)},
                                                {"y", a::pushInt(10)},
                                                {"width", a::pushInt(30)},
                                                {"height", a::pushInt(40)}}));
    struct Case {
        const char* what;
        QByteArray script;
        std::vector<std::pair<QPoint, QRgb>> pixels;
        QStringList expected;
    };
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    const std::vector<Case> cases = {
        {"none",
         a::trace(member(c, "scrollRect")) + a::trace(member(c, "_width")),
         {{{25, 25}, red}, {{75, 25}, blue}, {{115, 115}, blue}},
         {"undefined", "100"}},
        {"moved and cut",
         scroll + a::trace(member(member(c, "scrollRect"), "x")) +
             a::trace(member(member(c, "scrollRect"), "height")) + a::trace(member(c, "_width")) +
             a::trace(member(c, "_height")),
         {{{25, 25}, red},
          {{29, 59}, red},
          {{30, 25}, blue},
          {{49, 59}, blue},
          {{50, 25}, kWhite},
          {{25, 60}, kWhite},
          {{19, 25}, kWhite},
          {{25, 19}, kWhite}},
         {"40", "40", "30", "40"}},
        {"null takes it away",
         scroll + setMember(c, "scrollRect", a::pushNull()) + a::trace(member(c, "scrollRect")),
         {{{25, 25}, red}, {{75, 25}, blue}},
         {"undefined"}},
    };
    for (const Case& k : cases) {
        // Every case places the clip at (20, 20) and plays as version 8.
        auto player = play(halves(k.script, 20, 20), 8);
        ASSERT_TRUE(player) << k.what;
        EXPECT_EQ(traces(*player), k.expected) << k.what;
        const QImage image = player->render(QSize(550, 400), RenderQuality::Low);
        for (const auto& [at, colour] : k.pixels)
            EXPECT_EQ(image.pixel(at), colour) << k.what << " at " << at.x() << "," << at.y();
    }
}

// As a mask, a clip with a scroll rectangle is moved by it but not cut.
TEST(CachedAndScrolled, AScrolledMaskIsMovedNotCut) {
    // This sets m.s.scrollRect, then runs c.setMask(m), so the scrolled clip sits inside the mask.
    const QByteArray script = setMember(member(a::getVariable("m"), "s"), "scrollRect",
                                        object({{"x", a::pushInt(10)},
                                                {"y", a::pushInt(0)},
                                                {"width", a::pushInt(5)},
                                                {"height", a::pushInt(5)}})) +
                              callStatement(a::getVariable("c"), "setMask", a::getVariable("m"), 1);
    const QByteArray tags = rectangle(1, Rect{0, px(50), 0, px(100)}, Rgba{255, 0, 0, 255}) +
                            rectangle(2, Rect{px(50), px(100), 0, px(100)}, Rgba{0, 0, 255, 255}) +
                            rectangle(3, Rect{0, px(60), 0, px(60)}, Rgba{0, 0, 0, 255}) +
                            sprite(10, place(1, 1, "l") + place(2, 2, "r")) +
                            sprite(11, place(1, 3, {})) + sprite(12, place(1, 11, "s")) +
                            place(1, 10, "c") + place(2, 12, "m") + a::doAction(script + a::end()) +
                            kShowFrame;
    auto player = play(tags, 8);
    ASSERT_TRUE(player);
    const QImage image = player->render(QSize(550, 400), RenderQuality::Low);
    // The mask covers -10..50 across, 0..60 down: its rectangle cuts nothing.
    EXPECT_EQ(image.pixel(25, 55), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(45, 30), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(55, 30), kWhite);
    EXPECT_EQ(image.pixel(25, 65), kWhite);
}

// The pointer finds a scrolled clip only inside its rectangle, and there
// finds what the rectangle shows.
TEST(CachedAndScrolled, AScrolledClipIsHitWhereItsRectangleShows) {
    // The rectangle shows own 60..80 x 0..20, which is all blue, at stage 20..40 x 20..40.
    const QByteArray scroll = setMember(a::getVariable("c"), "scrollRect",
                                        object({{"x", a::pushInt(60)},
                                                {"y", a::pushInt(0)},
                                                {"width", a::pushInt(20)},
                                                {"height", a::pushInt(20)}}));
    auto movie = readSwfMovie(w::movie(halves(scroll, 20, 20), 1, 8));
    ASSERT_TRUE(movie);
    SwfPlayer player(movie);
    const DisplayObject* c = player.root().displayObject(1);
    ASSERT_TRUE(c);
    // HitTester takes points in twips, so the stage pixels of each case are converted with px.
    HitTester hits(movie);
    struct Case {
        double x, y; // stage pixels
        bool hit;
    };
    const Case cases[] = {
        {25, 25, true}, {39, 39, true}, {41, 25, false}, {25, 41, false}, {15, 25, false}};
    for (const Case& k : cases)
        EXPECT_EQ(hits.contains(*c, QPointF(px(k.x), px(k.y))), k.hit) << k.x << "," << k.y;
}

// A line 2 px wide in a shape stretched 4 times across and 3 times down:
// a line that keeps its width one way grows with the scale the other way.
TEST(CachedAndScrolled, ALineKeepingItsWidthOneWayGrowsWithTheOther) {
    struct Case {
        const char* what;
        bool noHScale, noVScale;
        int pixels; // across the upright line
    };
    const Case cases[] = {{"keeps it both ways", true, true, 2},
                          {"keeps it across: grows with the scale down", true, false, 6},
                          {"keeps it down: grows with the scale across", false, true, 8}};
    for (const Case& c : cases) {
        w::ShapeBuilder b(1, 4);
        LineStyle line;
        // The line is 2 px wide, and its square ends keep the count across it exact.
        line.width = px(2);
        line.color = Rgba{0, 0, 0, 255};
        line.startCap = line.endCap = CapStyle::None;
        line.noHScale = c.noHScale;
        line.noVScale = c.noVScale;
        // An upright line at 10 px across lands at 40 px once scaled. Rows 15..90 px cover the
        // scanned row 50.
        b.polyline({QPointF(px(10), px(5)), QPointF(px(10), px(30))}, b.addLine(line));
        PlaceObject p;
        p.version = 2;
        p.depth = 1;
        p.characterId = 1;
        Matrix m;
        m.scaleX = 4;
        // The scale is 4 across and 3 down. A width kept across still grows threefold (2 to 6 px),
        // and a width kept down grows fourfold (2 to 8 px).
        m.scaleY = 3;
        p.matrix = m;
        auto player =
            play(b.tag() + w::tag(w::placeObjectCode(2), w::placeObject(p)) + kShowFrame, 8);
        ASSERT_TRUE(player) << c.what;
        const QImage image = player->render(QSize(550, 400), RenderQuality::Low);
        int dark = 0;
        // This counts the dark pixels across row 50, which gives the line's drawn width in pixels.
        for (int x = 0; x < 100; ++x)
            dark += qRed(image.pixel(x, 50)) < 128;
        EXPECT_EQ(dark, c.pixels) << c.what;
    }
}
