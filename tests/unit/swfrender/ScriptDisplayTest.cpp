// What scripts change in how clips are shown: depths they swap (and the
// timeline then leaves alone), masks they set, filters and colour transforms.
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

// A ShowFrame tag with an empty body; put after a frame's tags it ends that frame, on the root
// timeline and inside sprite alike.
const QByteArray kShowFrame = w::tag(TagShowFrame, {});
// Scales pixels by 20 into the units the tags store, truncating toward zero: 100 px gives 2000 and
// 2.5 px gives 50.
constexpr std::int32_t px(double pixels) { return std::int32_t(pixels * 20); }

// One shape tag holding one rectangle with a solid fill of colour; the caller picks an id that no
// other definition in the same movie uses.
QByteArray rectangle(std::uint16_t id, Rect r, Rgba colour) {
    w::ShapeBuilder b(id);
    b.rectangle(r, b.addSolidFill(colour));
    return b.tag();
}

// A version 2 place tag for character id at depth, named name and moved x pixels right; the matrix
// is always written, so x = 0 still writes a translation of zero.
QByteArray place(std::uint16_t depth, std::uint16_t id, QByteArray name, double x = 0) {
    PlaceObject p;
    p.version = 2;
    p.depth = depth;
    p.characterId = id;
    Matrix m;
    m.translateX = px(x);
    p.matrix = m;
    p.name = std::move(name);
    return w::tag(w::placeObjectCode(2), w::placeObject(p));
}

// A one-frame sprite whose frame is the given tags followed by ShowFrame, so callers pass only
// what that frame places.
QByteArray sprite(std::uint16_t id, const QByteArray& frame) {
    return w::tag(TagDefineSprite, w::defineSprite(id, 1, frame + kShowFrame));
}

// A tag whose body is only the two-byte depth, with no character id, used to empty that depth on
// the timeline.
QByteArray removeAt(std::uint16_t depth) {
    w::BitWriter b;
    b.u16(depth);
    return w::tag(28, b.data());
}

// object.name
QByteArray member(const QByteArray& object, QByteArrayView name) {
    return object + a::pushString(name) + a::op(0x4E);
}
// object.method(args), the arguments pushed last first.
QByteArray callMethod(const QByteArray& object, QByteArrayView method, const QByteArray& args, int count) {
    // Pushes the arguments, then their count, then the object and the method name; with count 0
    // and empty args only the count goes before the object.
    return args + a::pushInt(count) + object + a::pushString(method) + a::op(0x52);
}
QByteArray callStatement(const QByteArray& object, QByteArrayView method, const QByteArray& args,
                         int count) {
    // The same call followed by one more op, used wherever the call's result is not traced.
    return callMethod(object, method, args, count) + a::op(0x17);
}
// object.name = value
using a::setMember;
// new package.Class(args)
QByteArray construct(QByteArrayView package, QByteArrayView cls, const QByteArray& args, int count) {
    // Looks up package on the global flash object, then constructs its member cls, with args and
    // their count pushed as for callMethod.
    return args + a::pushInt(count) + member(a::getVariable("flash"), package) + a::pushString(cls) +
           a::op(0x53);
}

// Writes tags into a movie of the given frame count and version and reads it back; a null pointer
// means the bytes did not read, and each test asserts on it before going on.
std::unique_ptr<SwfPlayer> play(const QByteArray& tags, int frames, int version) {
    auto movie = readSwfMovie(w::movie(tags, std::uint16_t(frames), version));
    return movie ? std::make_unique<SwfPlayer>(movie) : nullptr;
}


constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// A red clip "a" (0..100 px) at depth 1 and a blue clip "m" (0..100 px of its
// own) at depth 2, moved by maskX; the script runs in the first frame.
QByteArray twoClips(const QByteArray& script, double maskX = 50) {
    // Characters 10 and 11 wrap the red and blue rectangles as child "s", so a and m are clips
    // that scripts can address. With maskX 50, blue covers 50..150 px over red's 0..100 px, so
    // pixels at 25, 75 and 125 fall in red only, in both, and in blue only.
    return rectangle(1, Rect{0, px(100), 0, px(100)}, kRed) +
           rectangle(2, Rect{0, px(100), 0, px(100)}, kBlue) + sprite(10, place(1, 1, "s")) +
           sprite(11, place(1, 2, "s")) + place(1, 10, "a") + place(2, 11, "m", maskX) +
           a::doAction(script + a::end()) + kShowFrame;
}

} // namespace

TEST(ScriptDisplay, DepthsFiltersAndColourTransformsAsScriptsSeeThem) {
    const QByteArray clipA = a::getVariable("a");
    // Arguments are pushed last first, so this is BlurFilter(8, 2, 3): blurX 8, blurY 2 and
    // quality 3, the values the filters case reads back.
    const QByteArray blur = construct("filters", "BlurFilter", a::pushInt(3) + a::pushInt(2) + a::pushInt(8), 3);
    struct Program {
        const char* what;
        int version;
        QByteArray code;
        QStringList expected;
    };
    // Timeline depths read 16384 below where they were placed: depth 1 gives -16383 and depth 2
    // gives -16382. The next free depth is 0 while every depth in use is negative, and 8 after a
    // swap to 7. A write to Stage.width does not stick, and the second removeListener finds
    // nothing. Changing blurX on a read copy leaves the stored filter at 8. An rgb of 0xff8000
    // splits into offsets 255, 128 and 0, with the red multiplier then 0.
    const std::vector<Program> programs = {
        {"a timeline depth reads below zero", 8, a::trace(callMethod(clipA, "getDepth", {}, 0)),
         {"-16383"}},
        {"a swap moves to a script depth", 8,
         callStatement(clipA, "swapDepths", a::pushInt(5), 1) +
             a::trace(callMethod(clipA, "getDepth", {}, 0)),
         {"5"}},
        {"swapping with a clip takes its depth", 8,
         callStatement(clipA, "swapDepths", a::getVariable("m"), 1) +
             a::trace(callMethod(clipA, "getDepth", {}, 0)) +
             a::trace(callMethod(a::getVariable("m"), "getDepth", {}, 0)),
         {"-16382", "-16383"}},
        {"the next free depth is above every object", 8,
         a::trace(callMethod(a::getVariable("this"), "getNextHighestDepth", {}, 0)) +
             callStatement(clipA, "swapDepths", a::pushInt(7), 1) +
             a::trace(callMethod(a::getVariable("this"), "getNextHighestDepth", {}, 0)),
         {"0", "8"}},
        {"the clip at a depth", 8,
         a::trace(member(callMethod(a::getVariable("this"), "getInstanceAtDepth", a::pushInt(-16382), 1),
                         "_name")),
         {"m"}},
        {"the stage is the movie's size and keeps it", 8,
         a::trace(member(a::getVariable("Stage"), "width")) +
             setMember(a::getVariable("Stage"), "width", a::pushInt(7)) +
             a::trace(member(a::getVariable("Stage"), "width")) +
             a::trace(member(a::getVariable("Stage"), "height")) +
             a::trace(member(a::getVariable("Stage"), "scaleMode")),
         {"550", "550", "400", "showAll"}},
        {"a stage listener is removed once", 8,
         a::setVariable("l", a::pushInt(0) + a::op(0x43)) +
             callStatement(a::getVariable("Stage"), "addListener", a::getVariable("l"), 1) +
             a::trace(callMethod(a::getVariable("Stage"), "removeListener", a::getVariable("l"), 1)) +
             a::trace(callMethod(a::getVariable("Stage"), "removeListener", a::getVariable("l"), 1)),
         {"true", "false"}},
        {"older movies have no setMask", 5,
         a::trace(member(clipA, "setMask") + a::op(0x44)), {"undefined"}},
        {"filters read back as set, as copies", 8,
         setMember(clipA, "filters", blur + a::pushInt(1) + a::op(0x42)) +
             setMember(member(member(clipA, "filters"), "0"), "blurX", a::pushInt(1)) +
             a::trace(member(member(member(clipA, "filters"), "0"), "blurX")) +
             a::trace(member(member(member(clipA, "filters"), "0"), "blurY")) +
             a::trace(member(member(member(clipA, "filters"), "0"), "quality")),
         {"8", "2", "3"}},
        {"no filters is an empty list", 8,
         a::trace(member(member(clipA, "filters"), "length")), {"0"}},
        {"a colour transform through the clip's transform", 8,
         a::setVariable("ct", construct("geom", "ColorTransform", {}, 0)) +
             setMember(a::getVariable("ct"), "rgb", a::pushInt(0xff8000)) +
             setMember(member(clipA, "transform"), "colorTransform", a::getVariable("ct")) +
             a::trace(member(member(member(clipA, "transform"), "colorTransform"), "redOffset")) +
             a::trace(member(member(member(clipA, "transform"), "colorTransform"), "greenOffset")) +
             a::trace(member(member(member(clipA, "transform"), "colorTransform"), "redMultiplier")),
         {"255", "128", "0"}},
    };
    for (const Program& p : programs) {
        // Each program runs in the only frame of its own movie, so one program's traces cannot
        // reach the next.
        auto player = play(twoClips(p.code), 1, p.version);
        ASSERT_TRUE(player) << p.what;
        EXPECT_EQ(traces(*player), p.expected) << p.what;
    }
}

TEST(ScriptDisplay, TheTimelineLeavesWhatAScriptSwappedAlone) {
    // Frame 1 swaps a and m; frame 2's tags remove both depths, which now
    // hold objects a script moved there, and a move of depth 1 would put it
    // back at 0.
    PlaceObject move;
    // A move at depth 1 with an identity matrix: were it applied to what the script put there, m
    // would go from 50 px back to 0 and the trace would read 0 instead of 50.
    move.version = 2;
    move.depth = 1;
    move.move = true;
    move.matrix = Matrix{};
    const QByteArray clipA = a::getVariable("a");
    // Frame 1 swaps a with m and traces a's depth; frame 2 holds the move, the removes of depths 1
    // and 2, and a script tracing a's name and m's _x.
    const QByteArray tags =
        rectangle(1, Rect{0, px(100), 0, px(100)}, kRed) + rectangle(2, Rect{0, px(100), 0, px(100)}, kBlue) +
        sprite(10, place(1, 1, "s")) + sprite(11, place(1, 2, "s")) + place(1, 10, "a") +
        place(2, 11, "m", 50) +
        a::doAction(callStatement(clipA, "swapDepths", a::getVariable("m"), 1) +
                    a::trace(callMethod(clipA, "getDepth", {}, 0)) + a::end()) + kShowFrame +
        w::tag(w::placeObjectCode(2), w::placeObject(move)) + removeAt(1) + removeAt(2) +
        a::doAction(a::trace(member(clipA, "_name")) + a::trace(member(a::getVariable("m"), "_x")) +
                    a::op(0x07) + a::end()) +
        kShowFrame;
    // Frame 1's script has already run when play returns, since its trace leads the expected list;
    // the single tick then runs frame 2.
    auto player = play(tags, 2, 8);
    ASSERT_TRUE(player);
    player->tick();
    // -16382 shows a took m's depth; "a" shows the removes left a in place; 50 shows the move left
    // m's matrix alone.
    EXPECT_EQ(traces(*player), (QStringList{"-16382", "a", "50"}));
}

TEST(ScriptDisplay, AScriptMaskCutsItsClipWhereverTheMaskSits) {
    const QByteArray clipA = a::getVariable("a");
    const QByteArray clipM = a::getVariable("m");
    // a.setMask(m): the blue clip becomes a's mask and is no longer drawn itself.
    const QByteArray setMask = callStatement(clipA, "setMask", clipM, 1);
    const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    struct Case {
        const char* what;
        int version;
        QByteArray script;
        double maskX;
        QRgb left, middle, right; // at x = 25, 75 and 125 px
    };
    // Unmasked, blue over red gives red, blue, blue. Masked by m at 50..150 px, only a's part
    // inside it shows: white, red, white; with maskX 0 the mask covers all of a: red, red, white.
    // Cases that undo the mask keep the unmasked colours, and cases that leave it keep white, red,
    // white. Version 5 movies draw as if unmasked, and a blurred a is cut like a plain one.
    const std::vector<Case> cases = {
        {"no mask", 8, {}, 50, red, blue, blue},
        {"the mask cuts and is not drawn", 8, setMask, 50, white, red, white},
        {"the mask's own place counts", 8, setMask, 0, red, red, white},
        {"null undoes it", 8, setMask + callStatement(clipA, "setMask", a::pushNull(), 1), 50, red, blue,
         blue},
        {"a removed mask ends it", 8,
         setMask + callStatement(clipM, "swapDepths", a::pushInt(3), 1) +
             callStatement(clipM, "removeMovieClip", {}, 0),
         50, red, red, white},
        {"a mask masks one clip: the last asked", 8,
         setMask + callStatement(a::getVariable("this"), "setMask", clipM, 1), 50, red, red, white},
        {"a path names the mask", 8, callStatement(clipA, "setMask", a::pushString("m"), 1), 50, white,
         red, white},
        {"paths from the root, in either form", 8,
         callStatement(clipA, "setMask", a::pushString("_level0:_root.m"), 1), 50, white, red, white},
        {"a path naming nothing leaves the mask", 8,
         setMask + callStatement(clipA, "setMask", a::pushString("nothing"), 1), 50, white, red, white},
        {"no argument leaves the mask", 8, setMask + callStatement(clipA, "setMask", {}, 0), 50, white,
         red, white},
        {"an object that is no clip leaves the mask", 8,
         setMask + callStatement(clipA, "setMask", a::pushInt(0) + a::op(0x43), 1), 50, white, red,
         white},
        {"undefined undoes it", 8, setMask + callStatement(clipA, "setMask", a::pushUndefined(), 1), 50,
         red, blue, blue},
        {"older movies have no script masks", 5, setMask, 50, red, blue, blue},
        {"a filtered clip is cut too", 8,
         setMember(clipA, "filters",
                   construct("filters", "BlurFilter", a::pushInt(3) + a::pushInt(4) + a::pushInt(4), 3) +
                       a::pushInt(1) + a::op(0x42)) +
             setMask,
         50, white, red, white},
    };
    // Where m is removed, or made the root's mask instead of a's, a is drawn whole and m not at
    // all: red, red, white.
    for (const Case& c : cases) {
        auto player = play(twoClips(c.script, c.maskX), 1, c.version);
        ASSERT_TRUE(player) << c.what;
        // Each sampled pixel lies 25 px from every edge of a and m, so it holds a pure colour that
        // compares exactly.
        const QImage image = player->render(QSize(550, 400), RenderQuality::Low);
        EXPECT_EQ(image.pixel(25, 50), c.left) << c.what;
        EXPECT_EQ(image.pixel(75, 50), c.middle) << c.what;
        EXPECT_EQ(image.pixel(125, 50), c.right) << c.what;
    }
}

TEST(ScriptDisplay, AMaskInAnotherClipUsesItsParentsMatrices) {
    // The mask sits in a container moved 50 px; the maskee is at the root.
    const QByteArray tags =
        rectangle(1, Rect{0, px(100), 0, px(100)}, kRed) + rectangle(2, Rect{0, px(100), 0, px(100)}, kBlue) +
        sprite(10, place(1, 1, "s")) + sprite(11, place(1, 2, "s")) + sprite(12, place(1, 11, "m")) +
        place(1, 10, "a") + place(2, 12, "c", 50) +
        a::doAction(callStatement(a::getVariable("a"), "setMask", member(a::getVariable("c"), "m"), 1) +
                    a::end()) +
        kShowFrame;
    auto player = play(tags, 1, 8);
    ASSERT_TRUE(player);
    const QImage image = player->render(QSize(550, 400), RenderQuality::Low);
    // Inside c, m sits at 0, but c's 50 px move puts the mask at 50..150 px on the stage, so only
    // a's part at 75 px shows.
    EXPECT_EQ(image.pixel(25, 50), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(75, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(125, 50), qRgb(255, 255, 255));
}

TEST(ScriptDisplay, TextFieldsMaskAndAreMaskedLikeClips) {
    const QByteArray clipA = a::getVariable("a"), clipM = a::getVariable("m"), field = a::getVariable("t");
    // A green field of the system's fonts at x, 100 px square, over the clips.
    auto greenField = [&](int x) {
        // Popped in reverse, the arguments are ("t", 5, x, 0, 100, 100): field t at depth 5, above
        // both clips, at x px, 100 px square.
        return callStatement(a::getVariable("_root"), "createTextField",
                             a::pushInt(100) + a::pushInt(100) + a::pushInt(0) + a::pushInt(x) +
                                 a::pushInt(5) + a::pushString("t"),
                             6) +
               setMember(field, "background", a::pushBool(true)) +
               setMember(field, "backgroundColor", a::pushInt(0x00ff00)) +
               setMember(field, "text", a::pushString("Hello"));
    };
    // A field has no setMask of its own: scripts borrow the clips'.
    const QByteArray maskField = setMember(field, "setMask", member(clipM, "setMask")) +
                                 callStatement(field, "setMask", clipM, 1);
    // a.setMask(t): the field becomes a's mask.
    const QByteArray maskWithField = callStatement(clipA, "setMask", field, 1);
    const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255),
               green = qRgb(0, 255, 0);
    struct Case {
        const char* what;
        QByteArray script;
        QRgb left, middle, right; // at x = 25, 75 and 125 px, y = 50
    };
    // With the field at 0..100 px over the clips: masked by m, only its 50..100 px part stays, so
    // red shows at 25 and nothing at 125. As a mask it is not drawn and cuts all of a away,
    // leaving blue where m is. Removing the field ends the mask either way, leaving red, blue,
    // blue.
    const std::vector<Case> cases = {
        {"the field over the clips", greenField(0), green, green, blue},
        {"a clip masks the field", greenField(0) + maskField, red, green, white},
        // The system draws the field's text, which cannot cut anything.
        {"a field of system fonts masks all away", greenField(0) + maskWithField, white, blue, blue},
        {"the field's removal ends its mask",
         greenField(0) + maskWithField + callStatement(field, "removeTextField", {}, 0), red, blue, blue},
        {"the field's removal ends the mask on it",
         greenField(0) + maskField + callStatement(field, "removeTextField", {}, 0), red, blue, blue},
        {"null ends it", greenField(0) + maskField + callStatement(field, "setMask", a::pushNull(), 1),
         green, green, blue},
    };
    for (const Case& c : cases) {
        // twoClips puts m at 50 px, so the field over 0..100 px lies on red alone at 25 and on
        // both clips at 75.
        auto player = play(twoClips(c.script), 1, 8);
        ASSERT_TRUE(player) << c.what;
        const QImage image = player->render(QSize(550, 400), RenderQuality::Low);
        EXPECT_EQ(image.pixel(25, 50), c.left) << c.what;
        EXPECT_EQ(image.pixel(75, 50), c.middle) << c.what;
        EXPECT_EQ(image.pixel(125, 50), c.right) << c.what;
    }
}

TEST(ScriptDisplay, AColourOnTheMainTimelineTintsAllItDraws) {
    // new Color(this).setTransform({rb: 255, aa: 50}) on the main timeline;
    // a green field of the system's fonts sits at 200..300 px.
    const QByteArray field = a::getVariable("t");
    // The field sits at 200..300 px; Color is built by name with this as its one argument, and the
    // transform object holds two name-value pairs.
    const QByteArray script =
        callStatement(a::getVariable("_root"), "createTextField",
                      a::pushInt(100) + a::pushInt(100) + a::pushInt(0) + a::pushInt(200) +
                          a::pushInt(5) + a::pushString("t"),
                      6) +
        setMember(field, "background", a::pushBool(true)) +
        setMember(field, "backgroundColor", a::pushInt(0x00ff00)) +
        callStatement(a::getVariable("this") + a::pushInt(1) + a::pushString("Color") + a::op(0x40),
                      "setTransform",
                      a::pushString("rb") + a::pushInt(255) + a::pushString("aa") + a::pushInt(50) +
                          a::pushInt(2) + a::op(0x43),
                      1) +
        a::trace(member(a::getVariable("_root"), "_alpha"));
    // maskX 150 puts blue at 150..250 px, away from the red pixel at 50 and under the field at
    // 250.
    auto player = play(twoClips(script, 150), 1, 8);
    ASSERT_TRUE(player);
    // The alpha multiplier of 50 reads back as _root's _alpha.
    EXPECT_EQ(traces(*player), QStringList{"50"});
    const QImage image = player->render(QSize(550, 400), RenderQuality::Low);
    // The red clip: half see-through over white. The field: its colour
    // changes, its alpha does not. The stage's own colour stays.
    const QRgb clip = image.pixel(50, 50);
    // Red at half alpha over the white stage: red stays 255 while green comes out near 255 / 2,
    // about 128.
    EXPECT_EQ(qRed(clip), 255);
    EXPECT_NEAR(qGreen(clip), 128, 2);
    // The red offset of 255 turns the green field yellow, and the field stays fully opaque.
    EXPECT_EQ(image.pixel(250, 50), qRgb(255, 255, 0));
    EXPECT_EQ(image.pixel(400, 50), qRgb(255, 255, 255));
}
