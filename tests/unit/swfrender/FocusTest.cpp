// Keyboard focus: the Tab order, Selection and _focusrect as scripts see
// them, Enter on a focused button, key codes and listeners, and the yellow
// rectangle the player draws around what has the focus.
#include "swf/avm1/Focus.h"
#include "swfrender/InputScript.h"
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

const QByteArray kShowFrame = w::tag(TagShowFrame, {});
// Converts pixels to twips, twenty to a pixel, truncating toward zero: px(40) is 800 and px(2.5)
// is 50.
constexpr std::int32_t px(double pixels) {
    return std::int32_t(pixels * 20);
}
constexpr Rgba kBlue{0, 0, 255, 255};

// A square of blue solid fill from 0 to size pixels each way, with its corner at the character's
// origin.
QByteArray square(std::uint16_t id, double size) {
    w::ShapeBuilder b(id);
    b.rectangle(Rect{0, px(size), 0, px(size)}, b.addSolidFill(kBlue));
    return b.tag();
}

// Places a character by translation alone, so no scale or rotation is involved. The name is set
// only when it is non-empty, so the unnamed placements inside sprites carry no name at all.
QByteArray place(std::uint16_t depth, std::uint16_t id, QByteArray name, double x, double y) {
    PlaceObject p;
    p.version = 2;
    p.depth = depth;
    p.characterId = id;
    Matrix m;
    m.translateX = px(x);
    m.translateY = px(y);
    p.matrix = m;
    if (!name.isEmpty())
        p.name = std::move(name);
    return w::tag(w::placeObjectCode(2), w::placeObject(p));
}

// A sprite of exactly one frame: its tags are followed by a ShowFrame of their own.
QByteArray sprite(std::uint16_t id, const QByteArray& frame) {
    return w::tag(TagDefineSprite, w::defineSprite(id, 1, frame + kShowFrame));
}

QByteArray member(const QByteArray& object, QByteArrayView name) {
    return object + a::pushString(name) + a::op(0x4E);
}
using a::setMember;
// The arguments go on first, then their count, then the object and the method's name. count must
// match the number of values args pushes.
QByteArray callMethod(const QByteArray& object, QByteArrayView method, const QByteArray& args,
                      int count) {
    return args + a::pushInt(count) + object + a::pushString(method) + a::op(0x52);
}
// An empty object of class Object, built with zero constructor arguments.
QByteArray newObject() {
    return a::pushInt(0) + a::pushString("Object") + a::op(0x40);
}
// args and count default to nothing, for methods such as getFocus that take no arguments.
QByteArray selection(QByteArrayView method, const QByteArray& args = {}, int count = 0) {
    return callMethod(a::getVariable("Selection"), method, args, count);
}
// function (params) { body }, left on the stack.
QByteArray function(const QByteArray& body, const QList<QByteArray>& params = {}) {
    // The function's name is written as an empty string, followed by the parameter count and each
    // parameter's name. The body's length is stored before the action, and the body bytes follow
    // after it rather than inside its payload.
    w::BitWriter f;
    f.string("");
    f.u16(std::uint16_t(params.size()));
    for (const QByteArray& p : params)
        f.string(p);
    f.u16(std::uint16_t(body.size()));
    return a::op(0x9B, f.data()) + body;
}

// Three 40 px clips, named by where they sit: "c" at the top right, "a" at
// the top left and "b" below them (placed in that depth order, so the depths
// are not the reading order); the script runs in the first frame.
QByteArray threeClips(const QByteArray& script) {
    // The DoAction tag comes after all three placements, so the script already finds a, b and c on
    // the stage.
    return square(1, 40) + sprite(10, place(1, 1, {}, 0, 0)) + place(1, 10, "c", 100, 10) +
           place(2, 10, "a", 10, 10) + place(3, 10, "b", 10, 100) + a::doAction(script + a::end()) +
           kShowFrame;
}

// Returns nullptr when the written movie can't be read back, which is why every test asserts on
// the result before using it.
std::unique_ptr<SwfPlayer> play(const QByteArray& tags, int version) {
    auto movie = readSwfMovie(w::movie(tags, 1, version));
    return movie ? std::make_unique<SwfPlayer>(movie) : nullptr;
}


// The name of what has the focus, "-" for nothing.
QString focused(SwfPlayer& p) {
    // The focus is held as a serial and looked up among the objects that can take it. Nothing
    // focused, or a serial no longer found, both read as "-".
    const auto f = avm1::findFocusable(p.scripts(), p.scripts().focus().serial);
    return f ? QString::fromUtf8(f->object->name) : QStringLiteral("-");
}

// Presses key count times and records who has the focus after each press. With the clips in
// threeClips and all three tab-enabled, count 4 gives "a c b a".
QString tabs(SwfPlayer& p, int count, int key = Qt::Key_Tab) {
    QStringList seen;
    for (int i = 0; i < count; ++i) {
        p.keyPress(key, {});
        seen << focused(p);
    }
    return seen.join(u' ');
}

// Defaults to turning tab-enabling on; pass false to switch it off explicitly.
QByteArray tabEnable(QByteArrayView clip, bool on = true) {
    return setMember(a::getVariable(clip), "tabEnabled", a::pushBool(on));
}

} // namespace

// Each program runs in the first frame of threeClips under the given SWF version, and the test
// compares everything it traced in order.
TEST(Focus, SelectionAndFocusRectAsScriptsSeeThem) {
    const QByteArray clipA = a::getVariable("a");
    // Traces setFocus's own return value, true or false, before any getFocus.
    const QByteArray focusA = a::trace(selection("setFocus", clipA, 1));
    struct Program {
        const char* what;
        int version;
        QByteArray code;
        QStringList expected;
    };
    const std::vector<Program> programs = {
        {"a clip that asks for the focus takes it",
         8,
         setMember(clipA, "focusEnabled", a::pushBool(true)) + focusA +
             a::trace(selection("getFocus")),
         {"true", "_level0.a"}},
        {"a plain clip does not", 8, focusA + a::trace(selection("getFocus")), {"false", "null"}},
        {"a path names the clip",
         8,
         tabEnable("a") + a::trace(selection("setFocus", a::pushString("a"), 1)) +
             a::trace(selection("getFocus")),
         {"true", "_level0.a"}},
        {"null takes the focus away",
         8,
         tabEnable("a") + focusA + a::trace(selection("setFocus", a::pushNull(), 1)) +
             a::trace(selection("getFocus")),
         {"true", "true", "null"}},
        {"movies before 6 focus no clips",
         5,
         setMember(clipA, "focusEnabled", a::pushBool(true)) + focusA,
         {"false"}},
        {"the rectangle is on until a script says",
         8,
         a::trace(a::getVariable("_focusrect")) + a::trace(member(clipA, "_focusrect")) +
             setMember(clipA, "_focusrect", a::pushBool(false)) +
             a::trace(member(clipA, "_focusrect")) + a::trace(a::getVariable("_focusrect")),
         {"true", "null", "false", "true"}},
        {"before 6 a clip's rectangle is the movie's",
         5,
         setMember(clipA, "_focusrect", a::pushBool(false)) +
             a::trace(a::getVariable("_focusrect")) +
             setMember(clipA, "_focusrect", a::pushNull()) + a::trace(a::getVariable("_focusrect")),
         {"false", "false"}},
        {"the clips and listeners hear the focus move",
         8,
         tabEnable("a") + tabEnable("b") +
             setMember(clipA, "onSetFocus", function(a::trace(a::pushString("a gets")))) +
             setMember(clipA, "onKillFocus",
                       function(a::trace(member(a::getVariable("to"), "_name")), {"to"})) +
             a::setVariable("l", newObject()) +
             setMember(a::getVariable("l"), "onSetFocus",
                       function(a::trace(member(a::getVariable("from"), "_name") +
                                         a::pushString(" to ") + a::op(0x47) +
                                         member(a::getVariable("to"), "_name") + a::op(0x47)),
                                {"from", "to"})) +
             callMethod(a::getVariable("Selection"), "addListener", a::getVariable("l"), 1) +
             a::op(0x17) + selection("setFocus", clipA, 1) + a::op(0x17) +
             selection("setFocus", a::getVariable("b"), 1) + a::op(0x17),
         {"a gets", "undefined to a", "b", "a to b"}},
    };
    // Each program gets a fresh player, so focus and listeners never carry over from one case to
    // the next.
    for (const Program& p : programs) {
        auto player = play(threeClips(p.code), p.version);
        ASSERT_TRUE(player) << p.what;
        EXPECT_EQ(traces(*player), p.expected) << p.what;
    }
}

// Clips sit at a (10,10), c (100,10) and b (10,100), so reading order is a, c, b even though the
// depths run c, a, b. Shift+Tab from no focus starts at the last object. When tabIndex is set, a
// stays out of the order despite being tab-enabled.
TEST(Focus, TabWalksTheObjectsThatTakeTheFocus) {
    const QByteArray allTab = tabEnable("a") + tabEnable("b") + tabEnable("c");
    // Sets a clip's tabIndex; clips without one are left out once any clip has it.
    auto index = [](QByteArrayView clip, int i) {
        return setMember(a::getVariable(clip), "tabIndex", a::pushInt(i));
    };
    struct Case {
        const char* what;
        QByteArray script;
        int key;
        QString expected; // the focus after each of four presses
    };
    // In the listener program, the listener hears an undefined from the first time because nothing
    // had the focus yet; a's onKillFocus is passed the new holder, b.
    const std::vector<Case> cases = {
        {"nothing takes it", {}, Qt::Key_Tab, "- - - -"},
        {"reading order, round again", allTab, Qt::Key_Tab, "a c b a"},
        {"Shift+Tab goes back", allTab, Qt::Key_Backtab, "b c a b"},
        {"tabIndex orders, and leaves out those without", allTab + index("b", 1) + index("c", 2),
         Qt::Key_Tab, "b c b c"},
        {"tabEnabled false leaves one out", allTab + tabEnable("c", false), Qt::Key_Tab, "a b a b"},
        {"a clip with press handlers takes it",
         setMember(a::getVariable("b"), "onPress", function({})), Qt::Key_Tab, "b b b b"},
        {"a hidden clip does not",
         allTab + setMember(a::getVariable("a"), "_visible", a::pushBool(false)), Qt::Key_Tab,
         "c b c b"},
    };
    for (const Case& c : cases) {
        auto player = play(threeClips(c.script), 8);
        ASSERT_TRUE(player) << c.what;
        EXPECT_EQ(tabs(*player, 4, c.key), c.expected) << c.what;
    }
}

TEST(Focus, TabChildrenFalseKeepsTheFocusOutOfAClip) {
    // An outer clip holding two tab-enabled clips.
    const QByteArray inner = square(1, 20) + sprite(10, place(1, 1, {}, 0, 0));
    // The outer sprite holds two unnamed-character instances, x at 0 and y at 50 pixels, both of
    // sprite 10.
    const QByteArray outer = sprite(11, place(1, 10, "x", 0, 0) + place(2, 10, "y", 50, 0));
    const QByteArray enable =
        setMember(member(a::getVariable("o"), "x"), "tabEnabled", a::pushBool(true)) +
        setMember(member(a::getVariable("o"), "y"), "tabEnabled", a::pushBool(true));
    // The same script runs twice, differing only in o's tabChildren. With true, Tab reaches x then
    // y; with false, nothing takes the focus.
    for (bool children : {true, false}) {
        const QByteArray script =
            enable + setMember(a::getVariable("o"), "tabChildren", a::pushBool(children));
        auto player = play(inner + outer + place(1, 11, "o", 0, 0) +
                               a::doAction(script + a::end()) + kShowFrame,
                           8);
        ASSERT_TRUE(player);
        EXPECT_EQ(tabs(*player, 2), children ? "x y" : "- -");
    }
}

TEST(Focus, EnterAndSpacePressAndReleaseTheFocusedButton) {
    // A button whose blocks trace their transitions, and a clip with
    // onPress/onRelease handlers.
    Button b;
    // The button takes the focus without tabEnabled being set by any script; Tab alone finds it.
    b.id = 20;
    b.version = 2;
    ButtonRecord look;
    // One record shown in every state the button uses, drawing the 40 px square.
    look.looks = 1 | 2 | 4 | 8;
    look.characterId = 1;
    look.depth = 1;
    b.records = {look};
    // press fires on the OverUp to OverDown transition and release on the way back. One Enter or
    // Space press must give both.
    b.actions = {{CondOverUpToOverDown, 0, a::trace(a::pushString("press")) + a::end()},
                 {CondOverDownToOverUp, 0, a::trace(a::pushString("release")) + a::end()}};
    const QByteArray clipHandlers =
        setMember(a::getVariable("k"), "onPress", function(a::trace(a::pushString("k press")))) +
        setMember(a::getVariable("k"), "onRelease", function(a::trace(a::pushString("k release"))));
    const QByteArray tags = square(1, 40) + sprite(10, place(1, 1, {}, 0, 0)) +
                            w::tag(w::defineButtonCode(2), w::defineButton(b)) +
                            place(1, 20, "btn", 0, 0) + place(2, 10, "k", 0, 100) +
                            a::doAction(clipHandlers + a::end()) + kShowFrame;
    auto player = play(tags, 8);
    ASSERT_TRUE(player);
    // The text argument is what the key types. Here nothing is focused yet, so this press must
    // trace nothing.
    player->keyPress(Qt::Key_Return, "\r"); // nothing has the focus yet
    // btn at (0,0) comes before k at (0,100) in reading order, so the first Tab reaches btn.
    player->keyPress(Qt::Key_Tab, {});
    player->keyPress(Qt::Key_Return, "\r");
    // The second Tab moves to k, which takes the focus only because its onPress handler exists;
    // Space then runs k's onPress and onRelease handlers.
    player->keyPress(Qt::Key_Tab, {});
    player->keyPress(Qt::Key_Space, " ");
    EXPECT_EQ(traces(*player), (QStringList{"press", "release", "k press", "k release"}));
}

// The listener traces Key.getCode for each press, so the expected list is the script-side code of
// each Qt key, in order.
TEST(Focus, KeyListenersHearKeysAsScriptsNumberThem) {
    // Key.getCode in a listener, for keys Qt numbers otherwise.
    const QByteArray script =
        a::setVariable("l", newObject()) +
        setMember(a::getVariable("l"), "onKeyDown",
                  function(a::trace(callMethod(a::getVariable("Key"), "getCode", {}, 0)))) +
        callMethod(a::getVariable("Key"), "addListener", a::getVariable("l"), 1) + a::op(0x17);
    auto player = play(threeClips(script), 8);
    ASSERT_TRUE(player);
    // No text is passed, so each code must come from the Qt key alone: Escape gives 27, Left 37, A
    // 65, 5 53, F1 112 and Return 13.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Left), int(Qt::Key_A), int(Qt::Key_5),
                    int(Qt::Key_F1), int(Qt::Key_Return)})
        player->keyPress(key, {});
    EXPECT_EQ(traces(*player), (QStringList{"27", "37", "65", "53", "112", "13"}));
}

TEST(Focus, TheRectangleGoesAroundTheFocusedObjectOnTheStage) {
    // A 40 px clip at (50, 50), turned 45 degrees about its corner: its
    // upright box is x 21.7..78.3, y 50..106.6.
    const QByteArray turn = setMember(a::getVariable("a"), "_rotation", a::pushInt(45));
    // The rectangle is drawn in pure yellow, so an exact pixel match is enough.
    const QRgb yellow = qRgb(255, 255, 0);
    auto picture = [](SwfPlayer& p) {
        QImage image = p.render(QSize(), RenderQuality::Low);
        return image;
    };
    auto hasRect = [&](const QImage& image) {
        // The left edge of the box and its top, a pixel inside.
        return image.pixel(23, 80) == yellow && image.pixel(50, 51) == yellow;
    };
    const QByteArray tags = square(1, 40) + sprite(10, place(1, 1, {}, 0, 0)) +
                            place(1, 10, "a", 50, 50) +
                            a::doAction(turn + tabEnable("a") + a::end()) + kShowFrame;
    // Versions 8 and 9 differ only in whether a pointer move hides the rectangle; every other step
    // must behave alike in both.
    for (int version : {8, 9}) {
        auto player = play(tags, version);
        ASSERT_TRUE(player);
        EXPECT_FALSE(hasRect(picture(*player))) << "no focus yet";
        player->keyPress(Qt::Key_Tab, {});
        QImage image = picture(*player);
        EXPECT_TRUE(hasRect(image));
        // x 20 lies left of the box's edge at 21.7.
        EXPECT_NE(image.pixel(20, 80), yellow) << "outside the box";
        // x 27 lies more than three pixels inside the edge at 21.7, so it must not be painted.
        EXPECT_NE(image.pixel(27, 80), yellow) << "three pixels wide";
        // A pointer moving hides it in movies before version 9 only; a
        // press always does, and Tab brings it back.
        player->mouseMove(QPointF(5, 5));
        EXPECT_EQ(hasRect(picture(*player)), version >= 9) << version;
        // With a as the only focusable object, Tab keeps the focus on a and shows the rectangle
        // again before the press.
        player->keyPress(Qt::Key_Tab, {});
        player->mousePress();
        player->mouseRelease();
        EXPECT_FALSE(hasRect(picture(*player))) << version;
        player->keyPress(Qt::Key_Tab, {});
        EXPECT_TRUE(hasRect(picture(*player))) << version;
        // The window losing the keyboard hides it; _focusrect = false too.
        player->focusLost();
        EXPECT_FALSE(hasRect(picture(*player))) << version;
        player->keyPress(Qt::Key_Tab, {});
        // Sets the movie-wide _focusrect from a script run on the root. It must hide the rectangle
        // even right after a Tab.
        player->scripts().runActions(a::setVariable("_focusrect", a::pushBool(false)) + a::end(),
                                     player->root());
        EXPECT_FALSE(hasRect(picture(*player))) << version;
    }
}

// FocusLost parses to a kind of its own, while FocusGained is accepted but parsed as Kind::Other.
TEST(Focus, RecordedFocusLossReachesThePlayer) {
    QString error;
    const auto events =
        parseInputScript(R"([{"type": "FocusLost"}, {"type": "FocusGained"}])", error);
    ASSERT_TRUE(events) << error.toStdString();
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0].kind, InputEvent::Kind::FocusLost);
    EXPECT_EQ((*events)[1].kind, InputEvent::Kind::Other);
}
