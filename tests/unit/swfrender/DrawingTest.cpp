// Clips that scripts make and draw on with the pen: what the clips measure,
// and what the picture shows.
#include "swfrender/SwfPlayer.h"

#include "SwfWriter.h"

#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace a = kavimo::swf::writer::actions;

namespace {

// Wraps the code in one DoAction followed by a single frame, uncompressed, at the given SWF
// version; tests use version 8 unless they need an older one.
std::unique_ptr<SwfPlayer> play(const QByteArray& code, int version = 8) {
    auto movie = readSwfMovie(writer::movie(a::doAction(code + a::end()) + writer::tag(1, {}), 1,
                                            version, Compression::None, {0, 2000, 0, 2000}));
    // A movie that fails to read gives nullptr, which every test checks with ASSERT_TRUE before it
    // uses the player.
    return movie ? std::make_unique<SwfPlayer>(movie) : nullptr;
}

// target.method(args...), its result dropped. The arguments go on the
// stack last first.
QByteArray call(QByteArrayView target, QByteArrayView method, const QList<QByteArray>& args = {}) {
    QByteArray code;
    // Walking the list backwards leaves the first argument on top of the stack, just under the
    // count.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        code += *it;
    // The method's result is popped, so a call shows its effect only through traces or through
    // what is drawn.
    return code + a::pushInt(int(args.size())) + a::getVariable(target) + a::pushString(method) +
           a::op(0x52) + a::op(0x17);
}
// Every numeric argument goes on as a double, colours and depths included.
QByteArray n(double d) {
    return a::pushNumber(d);
}
QByteArray s(QByteArrayView text) {
    return a::pushString(text);
}
QByteArray traceMember(QByteArrayView target, QByteArrayView member) {
    return a::trace(a::getVariable(target) + a::pushString(member) + a::op(0x4E));
}
// Makes a clip of that name at that depth on the timeline the code runs in; a later clip at the
// same depth replaces it.
QByteArray empty(QByteArrayView name, int depth) {
    return call("this", "createEmptyMovieClip", {s(name), n(depth)});
}
// Starts with a move to (x, y) and then four lines round the corners back to that point, so the
// outline closes on itself.
QByteArray rect(QByteArrayView target, double x, double y, double w, double h) {
    return call(target, "moveTo", {n(x), n(y)}) + call(target, "lineTo", {n(x + w), n(y)}) +
           call(target, "lineTo", {n(x + w), n(y + h)}) + call(target, "lineTo", {n(x), n(y + h)}) +
           call(target, "lineTo", {n(x), n(y)});
}

// Copies the trace log into a QStringList so a whole run compares with one EXPECT_EQ.
QStringList traces(SwfPlayer& p) {
    QStringList out;
    for (const QString& t : p.scripts().traces())
        out << t;
    return out;
}

struct Case {
    const char* what;
    QByteArray code;
    QStringList expected;
};

} // namespace

TEST(Drawing, ClipsMeasureWhatTheirPenDrew) {
    // Worked numbers: a line of thickness 10 adds 5 on each side, so 100 + 10 = 110; the curve
    // from (0,0) through control (50,100) to (100,0) is highest at 0.25·0 + 0.5·100 + 0.25·0 = 50,
    // not 100; the lineTo with "x" is skipped, so (20,10) alone sets 20 and 10; the copy goes on
    // from (30,0) to (30,20), which gives b a height of 20 while a's flat line stays at 0.
    const std::vector<Case> cases = {
        {"a filled rectangle",
         empty("a", 1) + call("a", "beginFill", {n(0xff0000)}) + rect("a", 10, 10, 100, 50) +
             call("a", "endFill") + traceMember("a", "_width") + traceMember("a", "_height"),
         {"100", "50"}},
        {"a line adds half its thickness each side",
         empty("a", 1) + call("a", "lineStyle", {n(10)}) + rect("a", 0, 0, 100, 100) +
             traceMember("a", "_width"),
         {"110"}},
        {"a curve counts where it turns, not its control point",
         empty("a", 1) + call("a", "lineStyle", {}) + call("a", "moveTo", {n(0), n(0)}) +
             call("a", "beginFill", {n(0)}) + call("a", "curveTo", {n(50), n(100), n(100), n(0)}) +
             traceMember("a", "_height"),
         {"50"}},
        {"what is not a number is skipped",
         empty("a", 1) + call("a", "lineStyle", {n(0)}) + call("a", "moveTo", {n(0), n(0)}) +
             call("a", "lineTo", {s("x"), n(500)}) + call("a", "lineTo", {n(20), n(10)}) +
             traceMember("a", "_width") + traceMember("a", "_height"),
         {"20", "10"}},
        {"clear forgets it all",
         empty("a", 1) + call("a", "beginFill", {n(0)}) + rect("a", 0, 0, 10, 10) +
             call("a", "clear") + call("a", "lineTo", {n(5), n(5)}) + traceMember("a", "_width"),
         {"0"}},
        {"a new clip replaces the one at its depth",
         empty("a", 3) + empty("b", 3) + a::trace(a::getVariable("a") + a::op(0x44)) +
             a::trace(a::getVariable("b") + a::op(0x44)),
         {"undefined", "movieclip"}},
        {"a copy draws what its source drew and goes on with its fill",
         empty("a", 1) + call("a", "beginFill", {n(0xff)}) + call("a", "moveTo", {n(0), n(0)}) +
             call("a", "lineTo", {n(30), n(0)}) + call("a", "duplicateMovieClip", {s("b"), n(2)}) +
             call("b", "lineTo", {n(30), n(20)}) + traceMember("b", "_height") +
             traceMember("a", "_height"),
         {"20", "0"}},
        {"a depth that is not a number is the lowest a script has",
         empty("a", 0) + call("this", "createEmptyMovieClip", {s("b"), s("x")}) +
             a::trace(a::getVariable("a") + a::op(0x44)) +
             a::trace(a::getVariable("b") + a::op(0x44)),
         {"undefined", "movieclip"}},
        {"the next depth is above the highest",
         empty("a", 7) + a::trace(a::pushInt(0) + a::getVariable("this") +
                                  a::pushString("getNextHighestDepth") + a::op(0x52)),
         {"8"}},
    };
    // Each case runs in a fresh player, so clips and depths from one case never reach the next.
    for (const Case& c : cases) {
        auto player = play(c.code);
        ASSERT_TRUE(player) << c.what;
        EXPECT_EQ(traces(*player), c.expected) << c.what;
    }
}

TEST(Drawing, MoviesBeforeVersionSixHaveNoPen) {
    // Looks up createEmptyMovieClip as a member of this and traces its type; under version 5 it is
    // undefined, while the version 8 cases above can call it.
    auto player = play(a::trace(a::getVariable("this") + a::pushString("createEmptyMovieClip") +
                                a::op(0x4E) + a::op(0x44)),
                       5);
    ASSERT_TRUE(player);
    EXPECT_EQ(traces(*player), QStringList{"undefined"});
}

TEST(Drawing, ThePictureShowsFillsLinesAndGradientsInDrawingOrder) {
    const QByteArray code =
        // A green line, then a blue fill over part of it: the later fill covers it.
        empty("a", 1) + call("a", "lineStyle", {n(10), n(0x00ff00)}) +
        call("a", "moveTo", {n(0), n(20)}) + call("a", "lineTo", {n(100), n(20)}) +
        call("a", "lineStyle", {}) + call("a", "beginFill", {n(0x0000ff)}) +
        rect("a", 50, 0, 50, 40) + call("a", "endFill") +
        // A child clip lies over its parent's drawing.
        call("a", "createEmptyMovieClip", {s("c"), n(1)}) +
        a::setVariable("c", a::getVariable("a") + a::pushString("c") + a::op(0x4E)) +
        call("c", "beginFill", {n(0xff0000), n(100)}) + rect("c", 90, 0, 10, 10) +
        // An open fill is closed back to its start, with its line.
        empty("t", 2) + call("t", "lineStyle", {n(4), n(0)}) +
        call("t", "beginFill", {n(0xffff00)}) + call("t", "moveTo", {n(0), n(60)}) +
        call("t", "lineTo", {n(40), n(60)}) + call("t", "lineTo", {n(40), n(90)}) +
        // A linear gradient, black to white across a box 100 wide.
        empty("g", 3) +
        a::setVariable("m", s("matrixType") + s("box") + s("x") + n(0) + s("y") + n(0) + s("w") +
                                n(100) + s("h") + n(10) + s("r") + n(0) + a::pushInt(6) +
                                a::op(0x43)) +
        call("g", "beginGradientFill",
             {s("linear"),
              n(0xffffff) + n(0) + a::pushInt(2) + a::op(0x42), // colours
              n(100) + n(100) + a::pushInt(2) + a::op(0x42),    // alphas
              n(255) + n(0) + a::pushInt(2) + a::op(0x42),      // ratios
              a::getVariable("m")}) +
        rect("g", 0, 95, 100, 4) + call("g", "endFill");
    auto player = play(code);
    ASSERT_TRUE(player);
    // The picture is drawn at 100 by 100, and the probe coordinates below are in that size.
    const QImage picture = player->render(QSize(100, 100), RenderQuality::High);
    // Alpha is masked off, so each probe compares red, green and blue only.
    auto at = [&](int x, int y) { return picture.pixelColor(x, y).rgb() & 0xffffff; };
    // The green line runs along y 20 with thickness 10, and the blue rectangle covers only x 50 to
    // 100, so x 10 still shows the line.
    EXPECT_EQ(at(10, 20), 0x00ff00u) << "the line";
    EXPECT_EQ(at(70, 20), 0x0000ffu) << "the later fill over the line";
    EXPECT_EQ(at(95, 5), 0xff0000u) << "the child over the drawing";
    // The yellow triangle has corners (0,60), (40,60) and (40,90); its closing edge runs from
    // (40,90) to (0,60) and passes y 75 at x 20, where the black line shows, while at x 10 that
    // edge is at y 67.5, so (10,75) lies outside and shows the white background.
    EXPECT_EQ(at(30, 63), 0xffff00u) << "the open fill";
    EXPECT_EQ(at(20, 75), 0x000000u) << "the line that closed it";
    EXPECT_EQ(at(10, 75), 0xffffffu) << "outside it";
    // The first colour, white, sits at ratio 255 and black at ratio 0, so the box is dark at the
    // left and light at the right, and x 50 is near the middle grey of 128.
    EXPECT_LT(qRed(at(2, 97)), 20) << "the gradient's dark end";
    EXPECT_GT(qRed(at(97, 97)), 235) << "its light end";
    EXPECT_NEAR(qRed(at(50, 97)), 128, 12) << "its middle";
}

TEST(Drawing, APenDrawingInALoopStopsAtItsLimit) {
    Drawing d;
    // A fill is begun so that each lineTo adds an edge record.
    d.beginFill(FillStyle{});
    // kMaxRecords plus 1000 lines, well past the limit.
    for (int i = 0; i < int(Drawing::kMaxRecords) + 1000; ++i)
        d.lineTo(i % 100, i % 7);
    EXPECT_LE(d.shape().records.size(), Drawing::kMaxRecords);
    // overflowed reports that edges were dropped, while the shape itself stays within kMaxRecords.
    EXPECT_TRUE(d.overflowed());
    // Moves in a row take no room of their own.
    d.clear();
    for (int i = 0; i < 1000; ++i)
        d.moveTo(i, i);
    // A thousand moves with no edge between them leave at most one record, so they do not count
    // against the limit.
    EXPECT_LE(d.shape().records.size(), 1u);
    EXPECT_FALSE(d.overflowed());
    EXPECT_FALSE(d.hasEdges());
}

namespace {

// An array of the values pushed, in order.
QByteArray array(const QList<QByteArray>& values) {
    QByteArray code;
    // Pushed last first, as in call, so the first value ends up on top, just under the count.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        code += *it;
    return code + a::pushInt(int(values.size())) + a::op(0x42);
}
// An object of name/value pairs.
QByteArray object(const QList<std::pair<QByteArray, QByteArray>>& members) {
    QByteArray code;
    // Each name is pushed right before its value, and the number of pairs goes last.
    for (const auto& [name, value] : members)
        code += s(name) + value;
    return code + a::pushInt(int(members.size())) + a::op(0x43);
}
// The older 3x3 matrix turning the gradient to run up a 20 pixel square at
// 0, 0: its start at the bottom.
QByteArray upright() {
    return object(
        {{"a", n(0)}, {"b", n(-20)}, {"d", n(20)}, {"e", n(0)}, {"g", n(10)}, {"h", n(10)}});
}
QByteArray blackToWhite() {
    return array({n(0), n(0xffffff)});
}
QByteArray box() {
    return object({{"matrixType", s("box")},
                   {"x", n(0)},
                   {"y", n(0)},
                   {"w", n(20)},
                   {"h", n(20)},
                   {"r", n(0)}});
}
// A function returning one less than the time before, from k: a length
// that shrinks as it is read.
QByteArray countDown() {
    // The body takes one off k and returns the new value, so each call gives one less than the
    // call before.
    const QByteArray body = a::setVariable("k", a::getVariable("k") + a::op(0x51)) +
                            a::getVariable("k") + a::op(0x3E);
    QByteArray header("\0\0\0", 3); // no name, no parameters
    // The body's length goes in two bytes, low byte first, so a body must be shorter than 65536
    // bytes.
    header.append(char(body.size() & 0xff)).append(char(body.size() >> 8));
    // The function's code is the body that directly follows its header.
    return a::op(0x9B, header) + body;
}
QByteArray reds() {
    return array({n(0xff0000), n(0xff0000)});
}
// count alphas of 100 each; opaque(3) against two colours is how one case makes the lengths
// differ.
QByteArray opaque(int count = 2) {
    QList<QByteArray> alphas;
    for (int i = 0; i < count; ++i)
        alphas << n(100);
    return array(alphas);
}

// A pixel to check and the colour expected there, with each channel allowed to differ by up to
// tolerance.
struct Probe {
    int x, y;
    QRgb rgb;
    int tolerance;
};

} // namespace

TEST(Drawing, GradientArgumentsAreReadOrRefusedAsAWhole) {
    // Ratios 0 and 255 put the two colours at the ends of the gradient.
    const QByteArray ends = array({n(0), n(255)});
    const QRgb white = 0xffffff, black = 0;
    struct GradientCase {
        const char* what;
        QList<QByteArray> args;
        std::vector<Probe> probes;
    };
    // Worked numbers: with the alpha missing, colour 50 is used as 50 per cent over white, so red
    // is 0.5·255 ≈ 128 and blue is 0.5·50 + 0.5·255 ≈ 153; in the countdown case k starts at 5 and
    // each read of length lowers it, so the reads give 4, 3 and then 2, and the colours stop after
    // indexes 0 and 1, which leaves the top of the square clear and white.
    const std::vector<GradientCase> cases = {
        {"the 3x3 matrix places a square of one pixel",
         {s("linear"), blackToWhite(), opaque(), ends, upright()},
         {{10, 19, black, 20}, {10, 10, 0x808080, 12}, {10, 0, white, 20}}},
        {"arrays of different lengths are refused",
         {s("linear"), reds(), opaque(3), ends, box()},
         {{10, 10, white, 0}}},
        {"a ratio past 255 is refused",
         {s("linear"), reds(), opaque(), array({n(0), n(256)}), box()},
         {{10, 10, white, 0}}},
        {"a negative ratio is refused",
         {s("linear"), reds(), opaque(), array({n(-1), n(255)}), box()},
         {{10, 10, white, 0}}},
        {"ratios are cut down to whole numbers first",
         {s("linear"), array({n(0xff0000), n(0xff0000)}), opaque(), array({n(-0.5), n(255.9)}),
          upright()},
         {{10, 10, 0xff0000, 0}}},
        {"more than eight arguments are refused",
         {s("linear"), reds(), opaque(), ends, box(), s("pad"), s("RGB"), n(0), n(0)},
         {{10, 10, white, 0}}},
        {"the type is matched exactly",
         {s("Linear"), reds(), opaque(), ends, box()},
         {{10, 10, white, 0}}},
        {"a colour that is not a number is black",
         {s("linear"), array({s("255"), s("255")}), opaque(), ends, upright()},
         {{10, 10, black, 0}}},
        {"empty arrays fill black",
         {s("linear"), array({}), array({}), array({}), upright()},
         {{10, 10, black, 0}}},
        {"a missing alpha takes its colour's value (50 %)",
         {s("linear"), array({n(50), n(50)}), object({{"length", n(2)}}), ends, upright()},
         {{10, 10, qRgb(128, 128, 153), 3}}},
        {"a missing ratio takes its alpha's value",
         {s("linear"), array({n(0xff), n(0xff0000)}), array({n(100), n(100)}),
          object({{"length", n(2)}}), upright()},
         {{10, 2, 0xff0000, 0}, {10, 18, 0x0000ff, 0}}},
        {"the colours' length is read again before each colour; the rest stay clear",
         {s("linear"),
          a::setVariable("k", n(5)) +
              object({{"0", n(0x0000ff)}, {"1", n(0x00ff00)}, {"length", object({{"valueOf", countDown()}})}}),
          opaque(4), array({n(0), n(85), n(170), n(255)}), upright()},
         {{10, 18, qRgb(0, 56, 199), 30}, {10, 5, white, 0}}},
    };
    // Each case fills a 20 by 20 square at the origin; a refused gradient leaves it unfilled, so
    // its probe expects the white background with a tolerance of 0.
    for (const GradientCase& c : cases) {
        const QByteArray code = empty("g", 1) + call("g", "beginGradientFill", c.args) +
                                rect("g", 0, 0, 20, 20) + call("g", "endFill");
        auto player = play(code);
        ASSERT_TRUE(player) << c.what;
        const QImage picture = player->render(QSize(100, 100), RenderQuality::High);
        // Each channel is checked on its own, so a failure names the case and the pixel.
        for (const Probe& p : c.probes) {
            const QRgb got = picture.pixel(p.x, p.y);
            EXPECT_NEAR(qRed(got), qRed(p.rgb), p.tolerance)
                << c.what << " at " << p.x << "," << p.y;
            EXPECT_NEAR(qGreen(got), qGreen(p.rgb), p.tolerance)
                << c.what << " at " << p.x << "," << p.y;
            EXPECT_NEAR(qBlue(got), qBlue(p.rgb), p.tolerance)
                << c.what << " at " << p.x << "," << p.y;
        }
    }
}

TEST(Drawing, ALineKeepsItsColourWhenItsGradientIsRefused) {
    // With ratios 0 and 255 the red gradient is taken and replaces the black line; with 300 the
    // gradient is refused and the line keeps the black it was given by lineStyle.
    for (const auto& [ratios, expected] : std::vector<std::pair<QByteArray, QRgb>>{
             {array({n(0), n(255)}), 0xff0000}, {array({n(0), n(300)}), 0x000000}}) {
        const QByteArray code =
            empty("g", 1) + call("g", "lineStyle", {n(6), n(0)}) +
            call("g", "lineGradientStyle",
                 {s("linear"), array({n(0xff0000), n(0xff0000)}), opaque(), ratios, upright()}) +
            call("g", "moveTo", {n(0), n(10)}) + call("g", "lineTo", {n(20), n(10)});
        auto player = play(code);
        ASSERT_TRUE(player);
        const QImage picture = player->render(QSize(100, 100), RenderQuality::High);
        // Alpha is masked off so that only the colour is compared.
        EXPECT_EQ(picture.pixel(10, 10) & 0xffffff, expected);
    }
}
