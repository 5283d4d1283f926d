// Pixel pictures made by scripts: what their pixels read back, the geometry
// classes they take, and how a picture attached to a clip is drawn.
#include "swfrender/SwfPlayer.h"

#include "ScriptTraces.h"

#include "ShapeBuilder.h"
#include "SwfWriter.h"

#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace a = kavimo::swf::writer::actions;

namespace {

QByteArray showFrame() { return writer::tag(1, {}); }

// A dotted name read as a script reads it: flash.geom.Point.
QByteArray path(const QByteArray& dotted) {
    // Only the first part is read as a variable. Each later part is fetched as a member of the
    // value before it.
    const QList<QByteArray> parts = dotted.split('.');
    QByteArray code = a::getVariable(parts[0]);
    for (qsizetype i = 1; i < parts.size(); ++i)
        code += a::pushString(parts[i]) + a::op(0x4E);
    return code;
}
// Pushes the arguments last to first, then their count, so the first argument sits just under the
// count, the layout the call, method and construct ops read.
QByteArray pushArgs(const QList<QByteArray>& args) {
    QByteArray code;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        code += *it;
    return code + a::pushInt(int(args.size()));
}
// new flash.display.BitmapData(args)
QByteArray make(const QByteArray& dotted, const QList<QByteArray>& args) {
    // Splits at the last dot. path reads the package object, and the last part is the class name
    // that the construct op looks up on it. Every name passed here has a dot.
    const qsizetype dot = dotted.lastIndexOf('.');
    return pushArgs(args) + path(dotted.left(dot)) + a::pushString(dotted.mid(dot + 1)) +
           a::op(0x53);
}
QByteArray call(const QByteArray& object, QByteArrayView method, const QList<QByteArray>& args = {}) {
    return pushArgs(args) + object + a::pushString(method) + a::op(0x52);
}
// Drops the return value, for calls used as statements, so the stack does not grow through a
// program.
QByteArray run(const QByteArray& object, QByteArrayView method, const QList<QByteArray>& args = {}) {
    return call(object, method, args) + a::op(0x17);
}
QByteArray member(const QByteArray& object, QByteArrayView name) {
    return object + a::pushString(name) + a::op(0x4E);
}
QByteArray var(QByteArrayView name) { return a::getVariable(name); }
QByteArray n(double d) { return a::pushNumber(d); }
// Colours go through n rather than pushInt because values such as 0xffffffff do not fit an int.
// The default fill is opaque white.
QByteArray bitmap(int w, int h, bool transparent = true, double fill = 0xffffffffu) {
    return make("flash.display.BitmapData", {n(w), n(h), a::pushBool(transparent), n(fill)});
}
QByteArray rect(double x, double y, double w, double h) {
    return make("flash.geom.Rectangle", {n(x), n(y), n(w), n(h)});
}
// [values] as an array literal builds it.
QByteArray array(const QList<int>& values) {
    // Elements are pushed last to first, then their count, so the array reads in the order given.
    QByteArray code;
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        code += a::pushInt(*it);
    return code + a::pushInt(int(values.size())) + a::op(0x42);
}
QByteArray point(double x, double y) { return make("flash.geom.Point", {n(x), n(y)}); }
// trace(b.getPixel32(x, y).toString(16)) of a pixel read straight.
QByteArray hex32(QByteArrayView b, int x, int y) {
    // (v >>> 0).toString(16): unsigned, as the colour was written.
    const QByteArray v = call(var(b), "getPixel32", {n(x), n(y)}) + a::pushInt(0) + a::op(0x65);
    // toString(16) of the unsigned value gives lower-case hex without leading zeros, so a pixel
    // that reads as zero traces "0".
    return a::trace(call(v, "toString", {n(16)}));
}

// Version 8 is the default because the picture and geometry classes are absent before 8 (see
// MoviesBeforeVersionEightHaveNoPictures).
std::unique_ptr<SwfPlayer> play(const QByteArray& code, int version = 8) {
    auto movie = readSwfMovie(
        writer::movie(a::doAction(code + a::end()) + showFrame(), 1, version));
    return movie ? std::make_unique<SwfPlayer>(movie) : nullptr;
}


struct Program {
    const char* what;
    QByteArray code;
    QStringList expected;
};

} // namespace

// A side of 2881, or a height of 0, gives no picture, which reads -1; 2880 is accepted. At alpha
// 0x80, blue 0x66 comes back as 0x65, and alpha 0 reads 0 whatever colour was set. In an opaque
// picture, setPixel keeps the alpha and getPixel gives 0xff0000, 16711680. A rectangle at 15 with
// size -8 covers 7..15, clipped to 9, so pixel 6 stays empty.
TEST(BitmapData, PixelsReadBackAsThePictureStoresThem) {
    // The black column at x = 2 splits the picture: the flood from (0, 0) reaches (1, 4) but never
    // (3, 0). A copy of 0..1 onto 1..2 in place must read its source first, so pixel 2 gets the
    // old green, not the blue just written to pixel 1. Half-opaque black over white gives 255 -
    // 128 = 127, 0x7f, per channel.
    const std::vector<Program> programs = {
        {"size and defaults",
         a::setVariable("b", bitmap(10, 5)) + a::trace(member(var("b"), "width")) +
             a::trace(member(var("b"), "height")) + a::trace(member(var("b"), "transparent")) +
             hex32("b", 9, 4) + a::trace(member(var("b"), "rectangle")),
         {"10", "5", "true", "ffffffff", "(x=0, y=0, w=10, h=5)"}},
        {"past the largest side or empty, no picture",
         a::trace(member(bitmap(2881, 1), "width")) + a::trace(member(bitmap(0, 4), "height")) +
             a::trace(member(bitmap(2880, 1), "width")),
         {"-1", "-1", "2880"}},
        {"half transparent colour comes back rounded",
         a::setVariable("b", bitmap(2, 2)) +
             run(var("b"), "setPixel32", {n(0), n(0), n(0x80336699u)}) + hex32("b", 0, 0) +
             run(var("b"), "setPixel32", {n(1), n(0), n(0x00ff00ffu)}) + hex32("b", 1, 0),
         {"80336599", "0"}},
        {"no transparency keeps alpha whole; setPixel keeps alpha",
         a::setVariable("o", bitmap(2, 2, false, 0x10203040)) + hex32("o", 0, 0) +
             a::setVariable("b", bitmap(2, 2, true, 0x40ffffff)) +
             run(var("b"), "setPixel", {n(1), n(1), n(0xff0000)}) + hex32("b", 1, 1) +
             a::trace(call(var("b"), "getPixel", {n(1), n(1)})),
         {"ff203040", "40ff0000", "16711680"}},
        {"outside the picture reads 0 and writes nothing",
         a::setVariable("b", bitmap(2, 2, true, 0xff00ff00u)) +
             run(var("b"), "setPixel32", {n(-1), n(0), n(0xff0000ffu)}) +
             run(var("b"), "setPixel32", {n(2), n(0), n(0xff0000ffu)}) + hex32("b", 2, 0) +
             hex32("b", 1, 0),
         {"0", "ff00ff00"}},
        {"a rectangle of negative size reaches back, clipped",
         a::setVariable("b", bitmap(10, 10, true, 0)) +
             run(var("b"), "fillRect", {rect(15, 15, -8, -8), n(0xffff0000u)}) +
             hex32("b", 6, 6) + hex32("b", 7, 7) + hex32("b", 9, 9),
         {"0", "ffff0000", "ffff0000"}},
        {"flood fill stops at other colours",
         a::setVariable("b", bitmap(5, 5, false, 0xffffffffu)) +
             run(var("b"), "fillRect", {rect(2, 0, 1, 5), n(0xff000000u)}) +
             run(var("b"), "floodFill", {n(0), n(0), n(0xff0000ffu)}) + hex32("b", 1, 4) +
             hex32("b", 2, 2) + hex32("b", 3, 0),
         {"ff0000ff", "ff000000", "ffffffff"}},
        {"copy within one picture reads what was there before",
         a::setVariable("b", bitmap(4, 1, true, 0)) +
             run(var("b"), "setPixel32", {n(0), n(0), n(0xff0000ffu)}) +
             run(var("b"), "setPixel32", {n(1), n(0), n(0xff00ff00u)}) +
             run(var("b"), "copyPixels", {var("b"), rect(0, 0, 2, 1), point(1, 0)}) +
             hex32("b", 1, 0) + hex32("b", 2, 0),
         {"ff0000ff", "ff00ff00"}},
        {"copy onto a picture without transparency lays the source over it",
         a::setVariable("o", bitmap(1, 1, false, 0xffffffffu)) +
             a::setVariable("t", bitmap(1, 1, true, 0x80000000u)) +
             run(var("o"), "copyPixels", {var("t"), rect(0, 0, 1, 1), point(0, 0)}) + hex32("o", 0, 0),
         {"ff7f7f7f"}},
        {"colour matrix swaps red and blue",
         a::setVariable("b", bitmap(1, 1, true, 0xff112233u)) +
             a::setVariable("f", make("flash.filters.ColorMatrixFilter",
                                      {array({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                                              0, 1, 0})})) +
             run(var("b"), "applyFilter", {var("b"), rect(0, 0, 1, 1), point(0, 0), var("f")}) +
             hex32("b", 0, 0),
         {"ff332211"}},
        {"colour transform works on straight colour",
         a::setVariable("b", bitmap(1, 1, true, 0xff804020u)) +
             run(var("b"), "colorTransform",
                 {rect(0, 0, 1, 1), make("flash.geom.ColorTransform",
                                         {n(0.5), n(1), n(2), n(1), n(0), n(16), n(0), n(0)})}) +
             hex32("b", 0, 0),
         {"ff405040"}},
        {"a clone is its own picture; a disposed one reads -1",
         a::setVariable("b", bitmap(2, 2, true, 0xff000000u)) +
             a::setVariable("c", call(var("b"), "clone")) +
             run(var("c"), "setPixel32", {n(0), n(0), n(0xffffffffu)}) + hex32("b", 0, 0) +
             hex32("c", 0, 0) + run(var("b"), "dispose") + a::trace(member(var("b"), "width")) +
             a::trace(call(var("b"), "getPixel", {n(0), n(0)})) +
             run(var("b"), "fillRect", {rect(0, 0, 2, 2), n(0)}) + hex32("c", 0, 0),
         {"ff000000", "ffffffff", "-1", "-1", "ffffffff"}},
    };
    // The colour transform gives red 0x80 × 0.5 = 0x40, green 0x40 + 16 = 0x50 and blue 0x20 × 2 =
    // 0x40. A disposed picture reads -1 for width and getPixel, and filling it leaves the clone
    // white. Each case runs as its own movie, so no variable carries over.
    for (const Program& p : programs) {
        auto player = play(p.code);
        ASSERT_TRUE(player) << p.what;
        EXPECT_EQ(traces(*player), p.expected) << p.what;
    }
}

TEST(BitmapData, GeometryClassesComputeAsTheirMethodsSay) {
    // Scale, then translate, leaves tx and ty unscaled. (1, 1) maps to (2 + 10, 3 + 20), and the
    // inverse maps (12, 23) back. identity and rotate(0) leave an identity matrix, so the concat
    // gives tx 5, ty 6. The 3-4-5 triangle gives 5 for both distance and length.
    const std::vector<Program> programs = {
        {"rectangle edges and set operations",
         a::setVariable("r", rect(1, 2, 10, 20)) + a::trace(member(var("r"), "right")) +
             a::trace(member(var("r"), "bottomRight")) +
             a::trace(call(var("r"), "intersection", {rect(5, 5, 100, 100)})) +
             a::trace(call(var("r"), "union", {rect(-1, 0, 1, 1)})) +
             a::trace(call(var("r"), "containsPoint", {point(11, 2)})) +
             a::trace(call(rect(0, 0, 0, 5), "isEmpty")),
         {"11", "(x=11, y=22)", "(x=5, y=5, w=6, h=17)", "(x=-1, y=0, w=12, h=22)", "false",
          "true"}},
        {"matrix operations",
         a::setVariable("m", make("flash.geom.Matrix", {})) + run(var("m"), "scale", {n(2), n(3)}) +
             run(var("m"), "translate", {n(10), n(20)}) + a::trace(var("m")) +
             a::trace(call(var("m"), "transformPoint", {point(1, 1)})) +
             run(var("m"), "invert") + a::trace(call(var("m"), "transformPoint", {point(12, 23)})) +
             run(var("m"), "identity") + run(var("m"), "rotate", {n(0)}) +
             run(var("m"), "concat", {make("flash.geom.Matrix", {n(1), n(0), n(0), n(1), n(5), n(6)})}) +
             a::trace(var("m")),
         {"(a=2, b=0, c=0, d=3, tx=10, ty=20)", "(x=12, y=23)", "(x=1, y=1)",
          "(a=1, b=0, c=0, d=1, tx=5, ty=6)"}},
        {"points",
         a::trace(call(point(1, 2), "add", {point(3, 4)})) +
             a::trace(call(path("flash.geom.Point"), "distance", {point(0, 0), point(3, 4)})) +
             a::trace(member(point(3, 4), "length")),
         {"(x=4, y=6)", "5", "5"}},
    };
    for (const Program& p : programs) {
        auto player = play(p.code);
        ASSERT_TRUE(player) << p.what;
        EXPECT_EQ(traces(*player), p.expected) << p.what;
    }
}

TEST(BitmapData, MoviesBeforeVersionEightHaveNoPictures) {
    // The chain reads undefined in a version 7 movie, and the script goes on to trace it.
    auto player = play(a::trace(path("flash.display.BitmapData")), 7);
    ASSERT_TRUE(player);
    EXPECT_EQ(traces(*player), QStringList{"undefined"});
}

TEST(BitmapData, PicturesTogetherStayWithinTheMovesBudget) {
    // An empty program yields a bare one-frame player. The budget is then lowered and the code
    // runs straight against the root.
    auto player = play({});
    ASSERT_TRUE(player);
    // Room for two pictures of 100 x 100; a third waits until one goes.
    player->scripts().bitmapBudget->maxBytes = 2 * 100 * 100 * 4;
    // Each 100 × 100 picture takes 40000 bytes. The third is refused and reads width -1. Disposing
    // p frees its share, so the fourth is made while q still holds its own.
    const QByteArray code = a::setVariable("p", bitmap(100, 100)) +
                            a::setVariable("q", bitmap(100, 100)) +
                            a::trace(member(bitmap(100, 100), "width")) + run(var("p"), "dispose") +
                            a::trace(member(bitmap(100, 100), "width")) + a::end();
    player->scripts().runActions(code, player->root());
    EXPECT_EQ(traces(*player), (QStringList{"-1", "100"}));
}

namespace {

// Forces alpha to ff so that pixels compare by colour alone.
QRgb pixelAt(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xff000000u; }

} // namespace

TEST(BitmapData, AnAttachedPictureShowsItsPixelsAsTheyAreAtEachFrame) {
    // A 4 x 4 red picture at (10, 20) of the stage; a script turns one
    // pixel blue on the next frame.
    const QByteArray first = a::setVariable("b", bitmap(4, 4, false, 0xffff0000u)) +
                             run(path("_root"), "attachBitmap", {var("b"), n(1)}) +
                             a::op(0x07); // stop
    auto movie = readSwfMovie(writer::movie(a::doAction(first + a::end()) + showFrame(), 1, 8));
    ASSERT_TRUE(movie);
    SwfPlayer player(movie);
    // The checks show the picture drawn one image pixel per picture pixel, with (4, 4) already
    // past it and showing white.
    QImage image = player.render(QSize(), RenderQuality::Low);
    EXPECT_EQ(pixelAt(image, 0, 0), 0xffff0000u);
    EXPECT_EQ(pixelAt(image, 3, 3), 0xffff0000u);
    EXPECT_EQ(pixelAt(image, 4, 4), 0xffffffffu);
    // b changes after the first render. The next render must show the picture's current pixels,
    // not pixels taken when it was attached.
    player.scripts().runActions(run(var("b"), "setPixel32", {n(3), n(3), n(0xff0000ffu)}) +
                                    a::end(),
                                player.root());
    image = player.render(QSize(), RenderQuality::Low);
    EXPECT_EQ(pixelAt(image, 3, 3), 0xff0000ffu);
    EXPECT_EQ(pixelAt(image, 2, 3), 0xffff0000u);
}

TEST(BitmapData, DrawingAClipPutsItsContentAtTheMatrixGiven) {
    // A 10 x 10 pixel green square (id 1) in a sprite placed as "kid" far
    // from the origin: drawn into a picture it lands where the matrix says,
    // not where the sprite sits on the stage.
    writer::ShapeBuilder square(1);
    // Bounds of 0..200 units make the 10 × 10 pixel square, at 20 units per pixel. The 2000-unit
    // offset below is 100 pixels.
    square.rectangle(Rect{0, 200, 0, 200}, square.addSolidFill(Rgba{0, 255, 0, 255}));
    QByteArray tags = square.tag();
    PlaceObject inSprite;
    inSprite.version = 2;
    inSprite.depth = 1;
    inSprite.characterId = 1;
    inSprite.matrix = Matrix{};
    tags += writer::tag(39, writer::defineSprite(2, 1, writer::tag(26, writer::placeObject(inSprite)) +
                                                           showFrame()));
    PlaceObject kid;
    kid.version = 2;
    kid.depth = 1;
    kid.characterId = 2;
    kid.name = QByteArray("kid");
    Matrix far;
    far.translateX = 2000;
    far.translateY = 2000;
    kid.matrix = far;
    tags += writer::tag(26, writer::placeObject(kid));
    // The matrix shifts the drawing by 5 pixels and kid's own placement is ignored. The square
    // covers 5..14 of the 20 × 20 picture: 5 and 14 are green, while 4 and 15 stay transparent and
    // trace 0.
    const QByteArray code =
        a::setVariable("b", bitmap(20, 20, true, 0)) +
        run(var("b"), "draw",
            {var("kid"), make("flash.geom.Matrix", {n(1), n(0), n(0), n(1), n(5), n(5)})}) +
        hex32("b", 4, 4) + hex32("b", 5, 5) + hex32("b", 14, 14) + hex32("b", 15, 15);
    // The script follows kid's placement in the same frame, so it can reach kid by name.
    tags += a::doAction(code + a::end()) + showFrame();
    auto movie = readSwfMovie(writer::movie(tags, 1, 8));
    ASSERT_TRUE(movie);
    SwfPlayer player(movie);
    EXPECT_EQ(traces(player), (QStringList{"0", "ff00ff00", "ff00ff00", "0"}));
}

TEST(BitmapData, LoadBitmapMakesAPictureOfAnExportedBitmap) {
    // A 2 x 1 lossless bitmap (id 3, format 5: XRGB) exported as "pic".
    QByteArray pixels;
    // Four bytes per pixel, highest byte first: a zero pad byte, then red, green and blue.
    for (std::uint32_t c : {0x00112233u, 0x00445566u})
        for (int shift : {24, 16, 8, 0})
            pixels += char((c >> shift) & 0xff);
    QByteArray tags = writer::tag(writer::defineBitsLosslessCode(1),
                                  writer::defineBitsLossless(3, 5, 2, 1, pixels));
    writer::BitWriter exports;
    exports.u16(1);
    exports.u16(3);
    exports.string("pic");
    tags += writer::tag(56, exports.data());
    // The picture is made without alpha, so transparent reads false and pixel 1 reads ff445566
    // with alpha filled in. An unknown export name gives undefined.
    const QByteArray code =
        a::setVariable("b", call(path("flash.display.BitmapData"), "loadBitmap", {a::pushString("pic")})) +
        a::trace(member(var("b"), "width")) + a::trace(member(var("b"), "transparent")) +
        hex32("b", 1, 0) + a::trace(call(path("flash.display.BitmapData"), "loadBitmap",
                                         {a::pushString("none")}));
    tags += a::doAction(code + a::end()) + showFrame();
    auto movie = readSwfMovie(writer::movie(tags, 1, 8));
    ASSERT_TRUE(movie);
    SwfPlayer player(movie);
    EXPECT_EQ(traces(player), (QStringList{"2", "false", "ff445566", "undefined"}));
}

TEST(BitmapData, ABitmapFillShowsThePictureLiveRepeatedOrWithItsEdgesGoingOn) {
    // A 2 x 2 picture (red, green / blue, black) fills two 6 x 6 squares:
    // repeated at (0, 0), and not repeated at (10, 0), where past its edge
    // the edge pixels go on.
    auto square = [](QByteArrayView clip, double x) {
        // Draws a closed 6 × 6 square from (x, 0). endFill ends the fill started by the
        // beginBitmapFill before it.
        QByteArray code = run(var(clip), "moveTo", {n(x), n(0)});
        for (auto [px, py] : {std::pair{x + 6, 0.0}, {x + 6, 6.0}, {x, 6.0}, {x, 0.0}})
            code += run(var(clip), "lineTo", {n(px), n(py)});
        return code + run(var(clip), "endFill");
    };
    // Pixel (1, 1) stays black, the fill colour. The second fill's matrix shifts the picture to x
    // = 10, and its false argument turns repeating off.
    const QByteArray code =
        a::setVariable("b", bitmap(2, 2, false, 0xff000000u)) +
        run(var("b"), "setPixel32", {n(0), n(0), n(0xffff0000u)}) +
        run(var("b"), "setPixel32", {n(1), n(0), n(0xff00ff00u)}) +
        run(var("b"), "setPixel32", {n(0), n(1), n(0xff0000ffu)}) +
        a::setVariable("c", call(path("_root"), "createEmptyMovieClip", {a::pushString("c"), n(1)})) +
        run(var("c"), "beginBitmapFill", {var("b")}) + square("c", 0) +
        run(var("c"), "beginBitmapFill",
            {var("b"), make("flash.geom.Matrix", {n(1), n(0), n(0), n(1), n(10), n(0)}),
             a::pushBool(false)}) +
        square("c", 10) + a::op(0x07);
    auto movie = readSwfMovie(writer::movie(a::doAction(code + a::end()) + showFrame(), 1, 8));
    ASSERT_TRUE(movie);
    SwfPlayer player(movie);
    // Repeated fill: x = 3 is column 3 mod 2 = 1, green, and (4, 5) is column 0, row 1, blue. Not
    // repeated: x = 15 is column 5, past the edge, so it takes column 1, green. (15, 5) takes
    // corner pixel (1, 1), black.
    QImage image = player.render(QSize(), RenderQuality::Low);
    EXPECT_EQ(pixelAt(image, 0, 0), 0xffff0000u);
    EXPECT_EQ(pixelAt(image, 3, 0), 0xff00ff00u); // repeated
    EXPECT_EQ(pixelAt(image, 4, 5), 0xff0000ffu);
    EXPECT_EQ(pixelAt(image, 10, 0), 0xffff0000u);
    EXPECT_EQ(pixelAt(image, 15, 0), 0xff00ff00u); // the right edge goes on
    EXPECT_EQ(pixelAt(image, 10, 5), 0xff0000ffu); // the bottom edge goes on
    EXPECT_EQ(pixelAt(image, 15, 5), 0xff000000u);
    EXPECT_EQ(pixelAt(image, 17, 3), 0xffffffffu); // outside the shape
    // The fill shows the picture as it is when drawn.
    player.scripts().runActions(
        run(var("b"), "fillRect", {rect(0, 0, 2, 2), n(0xffffff00u)}) + a::end(), player.root());
    image = player.render(QSize(), RenderQuality::Low);
    EXPECT_EQ(pixelAt(image, 3, 3), 0xffffff00u);
    EXPECT_EQ(pixelAt(image, 15, 5), 0xffffff00u);
}

TEST(BitmapData, WorkOnLargePicturesEndsWithTheFramesBudget) {
    // while (true) b.fillRect(b.rectangle, 0): every fill is of 2880 x 2880
    // pixels. The frame's scripts end; the movie goes on.
    const QByteArray body = run(var("b"), "fillRect", {member(var("b"), "rectangle"), n(0)});
    // The jump goes back over the body plus its own 5 bytes, so each pass repeats only the fill,
    // not the making of the picture.
    const QByteArray code = a::setVariable("b", bitmap(2880, 2880)) + body +
                            a::jump(std::int16_t(-(body.size() + 5)));
    auto player = play(code);
    ASSERT_TRUE(player);
    // The budget runs out while the player is built. That the tick afterwards returns is the rest
    // of the check.
    EXPECT_TRUE(player->scripts().budgetExceeded());
    player->tick();
}
