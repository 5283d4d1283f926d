// The action machine through whole movies: small programs in DoAction tags,
// what they trace, and what they do to the timeline.
#include "swfrender/SwfPlayer.h"

#include "ScriptTraces.h"

#include "SwfWriter.h"

#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace a = kavimo::swf::writer::actions;

namespace {

QByteArray showFrame() { return writer::tag(1, {}); }

// Returns null when the reader rejects the bytes, so each test asserts on the player before using
// it. The version goes to writer::movie and selects the language rules a program runs under, as
// the paired version 6 and 7 cases in the table show.
std::unique_ptr<SwfPlayer> play(const QByteArray& tags, int frames, int version = 10) {
    auto movie = readSwfMovie(writer::movie(tags, std::uint16_t(frames), version));
    return movie ? std::make_unique<SwfPlayer>(movie) : nullptr;
}


// Lays out a call in stack order: the arguments (the caller pushes them last to first), then their
// count, then the name, so the op finds the name on top and the count under it.
// call(a::pushInt(41), 1, "f") leaves f(41) on the stack.
QByteArray call(const QByteArray& pushArgs, int count, QByteArrayView name) {
    return pushArgs + a::pushInt(count) + a::pushString(name) + a::op(0x3D);
}

// Like call, but the receiver goes between the count and the method name. object is any code that
// leaves a value on the stack, such as a getVariable or a pushed string.
QByteArray callMethod(QByteArray object, QByteArrayView method, const QByteArray& pushArgs,
                      int count) {
    return pushArgs + a::pushInt(count) + object + a::pushString(method) + a::op(0x52);
}

// function name(params) { body }, as DefineFunction writes it.
QByteArray defineFunction(QByteArrayView name, const QList<QByteArray>& params,
                          const QByteArray& body) {
    // The op's data is the name (empty for an anonymous function, as in the closure case), the
    // parameter count and names, then the body's length. The body itself follows the op, so that
    // length must match body's bytes exactly. The u16 casts wrap above 65535, so bodies and
    // parameter lists here stay small.
    writer::BitWriter w;
    w.string(name);
    w.u16(std::uint16_t(params.size()));
    for (const QByteArray& p : params)
        w.string(p);
    w.u16(std::uint16_t(body.size()));
    return a::op(0x9B, w.data()) + body;
}

// One table case: a label printed on failure, the movie version, action bytes without the end
// marker (the loop appends a::end()), and every trace line expected, in order.
struct Program {
    const char* what;
    int version;
    QByteArray code;
    QStringList expected;
};

} // namespace

TEST(ActionMachine, ProgramsTraceWhatTheLanguageSays) {
    // This add joins when either side is text, as the "a string joins" case shows, unlike the op
    // in the version 4 case, which adds numerically.
    const QByteArray add2 = a::op(0x47);
    // Each expected list is the whole trace output of the frame. The recursion case expects
    // nothing, so "after" must not be traced once the runaway call stops the script. Likewise, in
    // the 1e308 case the third trace never appears.
    const std::vector<Program> programs = {
        {"numbers add", 10, a::trace(a::pushInt(1) + a::pushNumber(2.5) + add2), {"3.5"}},
        {"a string joins", 10, a::trace(a::pushString("1") + a::pushInt(2) + add2), {"12"}},
        {"old add is numeric", 4, a::trace(a::pushString("1") + a::pushInt(2) + a::op(0x0A)),
         {"3"}},
        {"null equals undefined", 10, a::trace(a::pushNull() + a::pushUndefined() + a::op(0x49)),
         {"true"}},
        {"but not strictly", 10, a::trace(a::pushNull() + a::pushUndefined() + a::op(0x66)),
         {"false"}},
        {"number equals its text", 6, a::trace(a::pushInt(5) + a::pushString("5") + a::op(0x49)),
         {"true"}},
        {"undefined reads empty before 7", 6, a::trace(a::pushUndefined()), {""}},
        {"undefined reads by name from 7", 7, a::trace(a::pushUndefined()), {"undefined"}},
        {"empty text is 0 before 7", 6, a::trace(a::pushString("") + a::op(0x4A)), {"0"}},
        {"empty text is NaN from 7", 7, a::trace(a::pushString("") + a::op(0x4A)), {"NaN"}},
        {"NaN is not less", 10, a::trace(a::pushString("x") + a::op(0x4A) + a::pushInt(1) + a::op(0x48)),
         {"undefined"}},
        {"texts compare as text", 10, a::trace(a::pushString("10") + a::pushString("9") + a::op(0x48)),
         {"true"}},
        {"version 4 pushes 1 for true", 4, a::trace(a::pushInt(2) + a::pushInt(2) + a::op(0x0E)),
         {"1"}},
        {"fractions to 15 digits", 10, a::trace(a::pushNumber(0.1) + a::pushNumber(0.2) + add2),
         {"0.3"}},
        {"multibyte extract", 10,
         a::trace(a::pushString("\xe6\xb1\x89\xe5\xad\x97" "ab") + a::pushInt(2) + a::pushInt(2) +
                  a::op(0x35)),
         {QString::fromUtf8("\xe5\xad\x97" "a")}},
        {"names ignore case before 7", 6,
         a::setVariable("Abc", a::pushInt(3)) + a::trace(a::getVariable("aBC")), {"3"}},
        {"but not from 7", 7, a::setVariable("Abc", a::pushInt(3)) + a::trace(a::getVariable("aBC")),
         {"undefined"}},
        {"paths reach the root", 10,
         a::setVariable("/:x", a::pushInt(7)) + a::trace(a::getVariable("_root.x")) +
             a::trace(a::getVariable("_level0:x")),
         {"7", "7"}},
        {"a function adds", 10,
         defineFunction("f", {"n"}, a::getVariable("n") + a::pushInt(1) + add2 + a::op(0x3E)) +
             a::trace(call(a::pushInt(41), 1, "f")),
         {"42"}},
        {"a closure keeps its scope", 10,
         // function mk() { var n = 10; return function () { return n; }; }
         defineFunction("mk", {},
                        a::pushString("n") + a::pushInt(10) + a::op(0x3C) +
                            defineFunction("", {}, a::getVariable("n") + a::op(0x3E)) + a::op(0x3E)) +
             a::setVariable("g", call({}, 0, "mk")) + a::trace(call({}, 0, "g")),
         {"10"}},
        {"recursion past the limit stops", 10,
         defineFunction("r", {}, call({}, 0, "r") + a::op(0x3E)) + a::op(0x17) +
             call({}, 0, "r") + a::trace(a::pushString("after")),
         {}},
        {"arrays and strings", 10,
         a::setVariable("l", a::pushString("c") + a::pushString("b") + a::pushString("a") +
                                 a::pushInt(3) + a::op(0x42)) +
             a::trace(callMethod(a::getVariable("l"), "join", a::pushString("-"), 1)) +
             a::trace(callMethod(a::pushString("Hello"), "toUpperCase", {}, 0)) +
             a::trace(a::getVariable("l") + a::pushString("length") + a::op(0x4E)),
         {"a-b-c", "HELLO", "3"}},
        {"math", 10,
         a::trace(callMethod(a::getVariable("Math"), "max", a::pushInt(4) + a::pushInt(9), 2)),
         {"9"}},
        {"a date from milliseconds", 10,
         a::trace(callMethod(a::pushNumber(86400000.7) + a::pushInt(1) + a::pushString("Date") +
                                 a::op(0x40),
                             "getTime", {}, 0)),
         {"86400000"}},
        {"a date of parts runs over into the next year", 10,
         a::setVariable("d", a::pushInt(1) + a::pushInt(12) + a::pushInt(2000) + a::pushInt(3) +
                                 a::pushString("Date") + a::op(0x40)) +
             a::trace(callMethod(a::getVariable("d"), "getFullYear", {}, 0)) +
             a::trace(callMethod(a::getVariable("d"), "getMonth", {}, 0)),
         {"2001", "0"}},
        {"an invalid date reads NaN", 10,
         a::trace(callMethod(a::pushString("x") + a::op(0x4A) + a::pushInt(1) +
                                 a::pushString("Date") + a::op(0x40),
                             "getFullYear", {}, 0)),
         {"NaN"}},
        {"a count past any integer takes the arguments there are; a length past the limit stops", 10,
         a::trace(a::pushString("x") + a::pushNumber(1e308) + a::pushString("String") +
                  a::op(0x3D)) +
             a::setVariable("l", a::pushInt(3) + a::pushInt(1) + a::pushString("Array") +
                                     a::op(0x40)) +
             a::trace(a::getVariable("l") + a::pushString("length") + a::op(0x4E)) +
             a::getVariable("l") + a::pushString("length") + a::pushNumber(1e308) + a::op(0x4F) +
             a::trace(a::getVariable("l") + a::pushString("length") + a::op(0x4E)),
         {"x", "3"}},
        {"an unknown action is skipped", 10, a::op(0x70) + a::trace(a::pushString("on")), {"on"}},
        {"a thrown value caught", 10,
         // try { throw "x"; } catch (e) { trace(e); }
         [] {
             const QByteArray body = a::pushString("x") + a::op(0x2A);
             const QByteArray handler = a::trace(a::getVariable("e"));
             // The op's data is a flag byte, the sizes of the try block and the catch block, a
             // zero third size, then the name e that the handler reads. Both blocks follow the op
             // in that order, so the sizes must be those of body and handler exactly.
             writer::BitWriter w;
             w.u8(1);
             w.u16(std::uint16_t(body.size()));
             w.u16(std::uint16_t(handler.size()));
             w.u16(0);
             w.string("e");
             return a::op(0x8F, w.data()) + body + handler;
         }(),
         {"x"}},
    };
    // Each case is its own one-frame movie. Its code runs as frame 1's script while the player is
    // built, so the traces are complete before any tick.
    for (const Program& p : programs) {
        auto player = play(a::doAction(p.code + a::end()) + showFrame(), 1, p.version);
        ASSERT_TRUE(player) << p.what;
        EXPECT_EQ(traces(*player), p.expected) << p.what;
    }
}

TEST(ActionMachine, AnEndlessLoopEndsWithTheFrameBudget) {
    // while (true) {}: a jump onto itself. The frame's later script is not
    // run, the movie stays responsive, and the next tick runs again.
    const QByteArray loop = a::jump(-5);
    // There are two frames so that tick has somewhere to go. The budget was already exceeded by
    // the frame 1 script during construction.
    auto player = play(a::doAction(loop + a::end()) + showFrame() + showFrame(), 2);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->scripts().budgetExceeded());
    // The exceeded budget does not hold the timeline: one tick still reaches frame 2. Frames count
    // from 1.
    player->tick();
    EXPECT_EQ(player->root().currentFrame(), 2);
    // The second tick brings frame 1's script round again, and it hits the budget once more.
    player->tick();
    EXPECT_TRUE(player->scripts().budgetExceeded());
}

TEST(ActionMachine, StopOnFrameTenHoldsTheMovie) {
    QByteArray tags;
    for (int f = 1; f <= 12; ++f) {
        // The script goes before the tenth showFrame, so it belongs to frame 10.
        if (f == 10)
            tags += a::doAction(a::op(0x07) + a::end());
        tags += showFrame();
    }
    auto player = play(tags, 12);
    // Thirty ticks are far more than the nine needed to reach frame 10 and run past the end, so a
    // stand on 10 can only come from the stop.
    for (int i = 0; i < 30; ++i)
        player->tick();
    EXPECT_EQ(player->root().currentFrame(), 10);
    EXPECT_FALSE(player->root().isPlaying());
}

namespace {

// A square shape (id 1), a three-frame sprite (id 2) whose last frame is
// labelled "end", placed as "kid" at depth 1, and the root's own frames.
QByteArray spriteMovie(const QByteArray& rootFrame1, const QByteArray& rootFrame2 = {}) {
    Shape shape;
    shape.id = 1;
    shape.bounds = Rect{0, 200, 0, 200};
    QByteArray tags = writer::tag(writer::defineShapeCode(1), writer::defineShape(shape));
    QByteArray inner;
    PlaceObject place;
    place.version = 2;
    place.depth = 1;
    place.characterId = 1;
    place.matrix = Matrix{};
    // Sprite frame 1 places the square and frames 2 and 3 show it unchanged. The label before the
    // third showFrame is why gotoAndStop("end") lands on 3.
    inner += writer::tag(26, writer::placeObject(place)) + showFrame() + showFrame();
    inner += writer::tag(43, QByteArray("end") + '\0') + showFrame();
    // The 3 is the sprite's frame count, which the _totalframes trace reads back.
    tags += writer::tag(39, writer::defineSprite(2, 3, inner));
    PlaceObject kid;
    kid.version = 2;
    kid.depth = 1;
    kid.characterId = 2;
    kid.name = QByteArray("kid");
    kid.matrix = Matrix{};
    // rootFrame1 comes after kid is placed and before root frame 1 ends, so its script can reach
    // kid by name.
    tags += writer::tag(26, writer::placeObject(kid)) + rootFrame1 + showFrame();
    // Root frame 2 moves depth 1 without naming a character, changing only the matrix, to 400
    // units.
    PlaceObject move;
    move.version = 2;
    move.depth = 1;
    move.move = true;
    Matrix m;
    m.translateX = 400;
    move.matrix = m;
    tags += writer::tag(26, writer::placeObject(move)) + rootFrame2 + showFrame();
    return tags;
}

} // namespace

TEST(ActionMachine, AScriptSendsAClipToALabel) {
    // kid.gotoAndStop("end");
    const QByteArray code =
        callMethod(a::getVariable("kid"), "gotoAndStop", a::pushString("end"), 1) + a::op(0x17);
    // The script runs while the player is built, so kid already stands on labelled frame 3 before
    // any tick.
    auto player = play(spriteMovie(a::doAction(code + a::end())), 2);
    ASSERT_TRUE(player);
    const DisplayObject& kid = player->root().displayList().at(1);
    ASSERT_TRUE(kid.clip);
    EXPECT_EQ(kid.clip->currentFrame(), 3);
    player->tick();
    EXPECT_EQ(kid.clip->currentFrame(), 3) << "stopped there";
}

TEST(ActionMachine, AScriptedPositionSticksAgainstTheTimeline) {
    // kid._x = 100; then frame 2 of the root moves kid to x = 20.
    const QByteArray code = a::getVariable("kid") + a::pushString("_x") + a::pushInt(100) + a::op(0x4F) +
                            a::trace(a::getVariable("kid._x")) +
                            a::trace(a::getVariable("kid._name")) +
                            a::trace(a::getVariable("kid._totalframes"));
    auto player = play(spriteMovie(a::doAction(code + a::end())), 2);
    ASSERT_TRUE(player);
    // _x reads back the 100 just set, in pixels, not in matrix units.
    EXPECT_EQ(traces(*player), (QStringList{"100", "kid", "3"}));
    player->tick();
    // 100 pixels is 2000 matrix units, 20 per pixel. Root frame 2's move to 400 units is ignored
    // once a script has set _x.
    EXPECT_EQ(player->root().displayList().at(1).matrix.translateX, 2000);
}

TEST(ActionMachine, QuitStopsTheMovieAndOtherAddressesAreIgnored) {
    // Each address op carries two NUL-terminated strings, an address and a window. Only the
    // FSCommand:quit form is expected to have an effect.
    QByteArray url = QByteArray("http://example.invalid/") + '\0' + QByteArray("_blank") + '\0';
    QByteArray quit = QByteArray("FSCommand:quit") + '\0' + '\0';
    auto player = play(a::doAction(a::op(0x83, url) + a::op(0x83, quit) + a::end()) + showFrame() +
                           showFrame(),
                       2);
    EXPECT_TRUE(player->scripts().quitRequested());
    player->tick();
    // After quit, the tick leaves the movie on frame 1 of 2.
    EXPECT_EQ(player->root().currentFrame(), 1);
}

// A symbol exported as "Sym" with a class registered for it: attachMovie
// makes it with its init members, then its constructor; a method called on
// the clip acts on it through timeline actions (a property of ""); the
// timeline's own instance of the symbol is made by the class too.
TEST(ActionMachine, AttachedAndPlacedSymbolsAreMadeByTheirRegisteredClass) {
    const QByteArray add2 = a::op(0x47), pop = a::op(0x17);
    // The export table holds one entry: character 2, the sprite defined below, named "Sym".
    writer::BitWriter exports;
    exports.u16(1);
    exports.u16(2);
    exports.string("Sym");
    // Arguments are pushed last to first, so the call below is registerClass("sym", C). The
    // lower-case "sym" differs from the export's "Sym", yet the "made a" trace shows that C
    // constructs the attached clip.
    const QByteArray code =
        defineFunction("C", {},
                       a::trace(a::pushString("made ") + a::getVariable("this") +
                                a::pushString("_name") + a::op(0x4E) + add2)) +
        // C.prototype = new MovieClip();
        a::getVariable("C") + a::pushString("prototype") + a::pushInt(0) +
        a::pushString("MovieClip") + a::op(0x40) + a::op(0x4F) +
        // C.prototype.go = function () { setProperty("", _x, 7); };
        a::getVariable("C") + a::pushString("prototype") + a::op(0x4E) + a::pushString("go") +
        defineFunction("", {}, a::pushString("") + a::pushInt(0) + a::pushInt(7) + a::op(0x23)) +
        a::op(0x4F) +
        callMethod(a::getVariable("Object"), "registerClass",
                   a::getVariable("C") + a::pushString("sym"), 2) + pop +
        // attachMovie("Sym", "a", 5, {k: 3});
        callMethod(a::getVariable("_root"), "attachMovie",
                   a::pushString("k") + a::pushInt(3) + a::pushInt(1) + a::op(0x43) +
                       a::pushInt(5) + a::pushString("a") + a::pushString("Sym"),
                   4) +
        pop + a::trace(a::getVariable("a") + a::pushString("k") + a::op(0x4E)) +
        callMethod(a::getVariable("a"), "go", {}, 0) + pop +
        a::trace(a::getVariable("a") + a::pushString("_x") + a::op(0x4E)) +
        a::trace(callMethod(a::getVariable("a"), "getDepth", {}, 0)) +
        a::trace(callMethod(a::getVariable("_root"), "attachMovie",
                            a::pushInt(6) + a::pushString("b") + a::pushString("nothing"), 3));
    // Root frame 2 places character 2 as "t" by id rather than by its export name, and the trace
    // after the tick shows that C still constructs it.
    PlaceObject place;
    place.version = 2;
    place.depth = 1;
    place.characterId = 2;
    place.name = QByteArray("t");
    const QByteArray tags =
        writer::tag(39, writer::defineSprite(2, 1, showFrame())) + writer::tag(56, exports.data()) +
        a::doAction(code + a::end()) + showFrame() +
        writer::tag(26, writer::placeObject(place)) + showFrame();
    auto player = play(tags, 2);
    ASSERT_TRUE(player);
    // The traces, in order: the constructor's this._name; k from the init object, set before the
    // constructor ran; _x set to 7 by go through the "" target; the depth given to attachMovie;
    // and undefined for a name that was never exported.
    EXPECT_EQ(traces(*player), (QStringList{"made a", "3", "7", "5", "undefined"}));
    player->tick();
    // Traces accumulate across ticks, so mid(5) skips frame 1's five lines.
    EXPECT_EQ(traces(*player).mid(5), QStringList{"made t"});
}
