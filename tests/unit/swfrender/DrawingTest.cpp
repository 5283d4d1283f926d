// Clips that scripts make and draw on with the pen: what the clips measure,
// and what the picture shows.
#include "swfrender/SwfPlayer.h"

#include "SwfWriter.h"

#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace a = kavimo::swf::writer::actions;

namespace {

std::unique_ptr<SwfPlayer> play(const QByteArray& code, int version = 8) {
    auto movie = readSwfMovie(writer::movie(a::doAction(code + a::end()) + writer::tag(1, {}), 1,
                                            version, Compression::None, {0, 2000, 0, 2000}));
    return movie ? std::make_unique<SwfPlayer>(movie) : nullptr;
}

// target.method(args...), its result dropped. The arguments go on the
// stack last first.
QByteArray call(QByteArrayView target, QByteArrayView method, const QList<QByteArray>& args = {}) {
    QByteArray code;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        code += *it;
    return code + a::pushInt(int(args.size())) + a::getVariable(target) + a::pushString(method) +
           a::op(0x52) + a::op(0x17);
}
QByteArray n(double d) {
    return a::pushNumber(d);
}
QByteArray s(QByteArrayView text) {
    return a::pushString(text);
}
QByteArray traceMember(QByteArrayView target, QByteArrayView member) {
    return a::trace(a::getVariable(target) + a::pushString(member) + a::op(0x4E));
}
QByteArray empty(QByteArrayView name, int depth) {
    return call("this", "createEmptyMovieClip", {s(name), n(depth)});
}
QByteArray rect(QByteArrayView target, double x, double y, double w, double h) {
    return call(target, "moveTo", {n(x), n(y)}) + call(target, "lineTo", {n(x + w), n(y)}) +
           call(target, "lineTo", {n(x + w), n(y + h)}) + call(target, "lineTo", {n(x), n(y + h)}) +
           call(target, "lineTo", {n(x), n(y)});
}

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
    for (const Case& c : cases) {
        auto player = play(c.code);
        ASSERT_TRUE(player) << c.what;
        EXPECT_EQ(traces(*player), c.expected) << c.what;
    }
}

TEST(Drawing, MoviesBeforeVersionSixHaveNoPen) {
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
    const QImage picture = player->render(QSize(100, 100), RenderQuality::High);
    auto at = [&](int x, int y) { return picture.pixelColor(x, y).rgb() & 0xffffff; };
    EXPECT_EQ(at(10, 20), 0x00ff00u) << "the line";
    EXPECT_EQ(at(70, 20), 0x0000ffu) << "the later fill over the line";
    EXPECT_EQ(at(95, 5), 0xff0000u) << "the child over the drawing";
    EXPECT_EQ(at(30, 63), 0xffff00u) << "the open fill";
    EXPECT_EQ(at(20, 75), 0x000000u) << "the line that closed it";
    EXPECT_EQ(at(10, 75), 0xffffffu) << "outside it";
    EXPECT_LT(qRed(at(2, 97)), 20) << "the gradient's dark end";
    EXPECT_GT(qRed(at(97, 97)), 235) << "its light end";
    EXPECT_NEAR(qRed(at(50, 97)), 128, 12) << "its middle";
}

TEST(Drawing, APenDrawingInALoopStopsAtItsLimit) {
    Drawing d;
    d.beginFill(FillStyle{});
    for (int i = 0; i < int(Drawing::kMaxRecords) + 1000; ++i)
        d.lineTo(i % 100, i % 7);
    EXPECT_LE(d.shape().records.size(), Drawing::kMaxRecords);
    EXPECT_TRUE(d.overflowed());
    // Moves in a row take no room of their own.
    d.clear();
    for (int i = 0; i < 1000; ++i)
        d.moveTo(i, i);
    EXPECT_LE(d.shape().records.size(), 1u);
    EXPECT_FALSE(d.overflowed());
    EXPECT_FALSE(d.hasEdges());
}
