// Text fields as scripts use them: createTextField, the TextField
// properties, TextFormat, variables bound to fields, and how a field's
// background and edge are drawn.
#include "swfrender/SwfPlayer.h"

#include "ScriptTraces.h"

#include "SwfWriter.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;
namespace a = kavimo::swf::writer::actions;

namespace {

// Each call ends one frame; play's frame count has to match the number of these in the tags.
QByteArray showFrame() {
    return w::tag(1, {});
}

std::unique_ptr<SwfPlayer> play(const QByteArray& tags, int frames, int version,
                                Rect stage = {0, 11000, 0, 8000}) {
    auto movie =
        readSwfMovie(w::movie(tags, std::uint16_t(frames), version, Compression::None, stage));
    return movie ? std::make_unique<SwfPlayer>(movie) : nullptr;
}


// Drops the value a call leaves on the stack, such as the field createTextField returns, so that
// later code is not affected by it.
QByteArray pop() {
    return a::op(0x17);
}
// The object's code goes first and the name second; the op then replaces both with the member's
// value, so the result can feed another getMember or a trace.
QByteArray getMember(const QByteArray& object, QByteArrayView name) {
    return object + a::pushString(name) + a::op(0x4E);
}
using a::setMember;
// The stack layout is: arguments, their count, the object, then the method name. count must equal
// the number of values args pushes, or the call takes the wrong values as its arguments. As create
// shows, args are pushed last argument first.
QByteArray callMethod(const QByteArray& object, QByteArrayView method, const QByteArray& args,
                      int count) {
    return args + a::pushInt(count) + object + a::pushString(method) + a::op(0x52);
}
// Fields are reached as variables of the timeline the script runs on, by their instance name.
QByteArray field(QByteArrayView name) {
    return a::getVariable(name);
}
// _root.createTextField(name, depth, x, y, w, h), its result left on the stack.
QByteArray create(QByteArrayView name, int depth, int x, int y, int width, int height) {
    // The arguments go in reverse, height first and name last, so the name lies next to the count.
    // For example, create("t", 1, 10, 20, 100, 30) gives the field that the first program reads
    // back as _x 10, _y 20, _width 100 and _height 30.
    return callMethod(a::getVariable("_root"), "createTextField",
                      a::pushInt(height) + a::pushInt(width) + a::pushInt(y) + a::pushInt(x) +
                          a::pushInt(depth) + a::pushString(name),
                      6);
}
// Traces object.name, with the object looked up by variable name.
QByteArray traceMember(QByteArrayView object, QByteArrayView name) {
    return a::trace(getMember(field(object), name));
}
// new TextFormat(args...)
QByteArray newFormat(const QByteArray& args, int count) {
    // Same layout as callMethod without an object: the constructor is found by the name pushed
    // last.
    return args + a::pushInt(count) + a::pushString("TextFormat") + a::op(0x40);
}

// function () { body }, as DefineFunction writes it.
QByteArray function(const QByteArray& body) {
    // The record holds an empty function name, a zero parameter count, and then the body's length.
    // The body bytes appended after the record are what that length covers, so it must equal
    // body.size().
    w::BitWriter out;
    out.string("");
    out.u16(0);
    out.u16(std::uint16_t(body.size()));
    return a::op(0x9B, out.data()) + body;
}

// One script case. `what` labels failures, and `version` is the movie version handed to play,
// which decides whether createTextField exists and what it returns.
struct Program {
    const char* what;
    int version;
    QByteArray frame1, frame2; // frame2 runs a frame later (after bound fields follow)
    // The traces of both frames, in the order they run.
    QStringList expected;
};

} // namespace

// Each program plays in a fresh movie, so no field or variable is carried over from one case to
// the next.
TEST(TextFieldScript, ProgramsSeeAndChangeFields) {
    // A shared prefix that makes field t at 10,20, 100 by 30 pixels, and drops the call's result.
    const QByteArray t = create("t", 1, 10, 20, 100, 30) + pop();
    const std::vector<Program> programs = {
        {"a new field has Flash's defaults",
         8,
         t + traceMember("t", "_x") + traceMember("t", "_y") + traceMember("t", "_width") +
             traceMember("t", "_height") + traceMember("t", "text") + traceMember("t", "autoSize") +
             traceMember("t", "border") + traceMember("t", "background") +
             traceMember("t", "textColor") + traceMember("t", "_name") +
             a::trace(getMember(callMethod(field("t"), "getTextFormat", {}, 0), "font")) +
             a::trace(getMember(callMethod(field("t"), "getTextFormat", {}, 0), "size")),
         {},
         {"10", "20", "100", "30", "", "none", "false", "false", "0", "t", "Times New Roman",
          "12"}},
        {"properties keep what a script sets",
         8,
         t + setMember(field("t"), "textColor", a::pushInt(0xff0000)) +
             setMember(field("t"), "border", a::pushBool(true)) +
             setMember(field("t"), "text", a::pushString("hello")) +
             setMember(field("t"), "_alpha", a::pushInt(50)) + traceMember("t", "textColor") +
             traceMember("t", "border") + traceMember("t", "text") + traceMember("t", "length") +
             traceMember("t", "_alpha"),
         {},
         {"16711680", "true", "hello", "5", "50"}},
        {"autoSize takes names and booleans",
         8,
         t + setMember(field("t"), "autoSize", a::pushBool(true)) + traceMember("t", "autoSize") +
             setMember(field("t"), "autoSize", a::pushString("center")) +
             traceMember("t", "autoSize") +
             setMember(field("t"), "autoSize", a::pushString("sideways")) +
             traceMember("t", "autoSize"),
         {},
         {"left", "center", "none"}},
        {"a field's width is its box, not its scale",
         8,
         t + setMember(field("t"), "_width", a::pushInt(50)) + traceMember("t", "_width") +
             traceMember("t", "_xscale") + setMember(field("t"), "_xscale", a::pushInt(200)) +
             traceMember("t", "_width"),
         {},
         {"50", "100", "100"}},
        {"scales keep their sign through a turn, and the turn through a mirror",
         8,
         t + setMember(field("t"), "_xscale", a::pushInt(-100)) +
             setMember(field("t"), "_yscale", a::pushInt(-50)) +
             setMember(field("t"), "_rotation", a::pushInt(0)) + traceMember("t", "_xscale") +
             traceMember("t", "_yscale") + traceMember("t", "_rotation") +
             setMember(field("t"), "_rotation", a::pushInt(270)) + traceMember("t", "_xscale") +
             traceMember("t", "_rotation"),
         {},
         {"-100", "-50", "0", "-100", "-90"}},
        {"so do a clip's",
         8,
         callMethod(a::getVariable("_root"), "createEmptyMovieClip",
                    a::pushInt(2) + a::pushString("c"), 2) +
             pop() + setMember(field("c"), "_yscale", a::pushInt(-200)) +
             setMember(field("c"), "_rotation", a::pushInt(30)) +
             setMember(field("c"), "_rotation", a::pushInt(0)) + traceMember("c", "_yscale") +
             traceMember("c", "_xscale") + traceMember("c", "_rotation"),
         {},
         {"-200", "100", "0"}},
        {"a negative size reaches back from the field's place",
         8,
         create("n", 1, 50, 50, -20, -10) + pop() + traceMember("n", "_x") +
             traceMember("n", "_width"),
         {},
         {"50", "20"}},
        {"the field comes back from version 8 on",
         8,
         a::trace(create("t", 1, 0, 0, 10, 10) + a::op(0x44)),
         {},
         {"object"}},
        {"but not before",
         7,
         a::trace(create("t", 1, 0, 0, 10, 10) + a::op(0x44)),
         {},
         {"undefined"}},
        {"version 5 has no createTextField",
         5,
         t + a::trace(a::getVariable("t") + a::op(0x44)),
         {},
         {"undefined"}},
        {"HTML text reads as plain text",
         8,
         t + setMember(field("t"), "html", a::pushBool(true)) +
             setMember(field("t"), "htmlText", a::pushString("<p><b>a</b>&amp;b</p>")) +
             traceMember("t", "text") + traceMember("t", "htmlText"),
         {},
         {"a&b", "<p><b>a</b>&amp;b</p>"}},
        {"a removed field reads as gone",
         8,
         a::setVariable("keep", create("t", 1, 0, 0, 10, 10)) +
             a::trace(getMember(a::getVariable("keep"), "text")) +
             callMethod(a::getVariable("keep"), "removeTextField", {}, 0) + pop() +
             a::trace(getMember(a::getVariable("keep"), "text")) +
             a::trace(a::getVariable("t") + a::op(0x44)),
         {},
         {"", "undefined", "undefined"}},
        {"a format sets what it names and leaves the rest",
         8,
         t + setMember(field("t"), "textColor", a::pushInt(0x00ff00)) +
             a::setVariable("f", newFormat(a::pushInt(20) + a::pushString("Arial"), 2)) +
             a::trace(getMember(a::getVariable("f"), "color")) +
             callMethod(field("t"), "setTextFormat", a::getVariable("f"), 1) + pop() +
             a::setVariable("g", callMethod(field("t"), "getTextFormat", {}, 0)) +
             a::trace(getMember(a::getVariable("g"), "font")) +
             a::trace(getMember(a::getVariable("g"), "size")) +
             a::trace(getMember(a::getVariable("g"), "color")),
         {},
         {"null", "Arial", "20", "65280"}},
        {"a value that removes the field as it converts leaves nothing behind",
         8,
         t + a::setVariable("o", a::pushInt(0) + a::pushString("Object") + a::op(0x40)) +
             setMember(a::getVariable("o"), "valueOf",
                       function(callMethod(field("t"), "removeTextField", {}, 0) + pop() +
                                a::pushInt(5) + a::op(0x3E))) +
             setMember(field("t"), "_x", a::getVariable("o")) +
             a::trace(a::getVariable("t") + a::op(0x44)),
         {},
         {"undefined"}},
        {"a bound field shows its variable and writes it back",
         8,
         t + setMember(field("t"), "variable", a::pushString("v")) +
             a::setVariable("v", a::pushInt(42)),
         traceMember("t", "text") + setMember(field("t"), "text", a::pushString("typed")) +
             a::trace(a::getVariable("v")),
         {"42", "typed"}},
        {"a bound variable not yet set takes the field's text",
         8,
         t + setMember(field("t"), "text", a::pushString("start")) +
             setMember(field("t"), "variable", a::pushString("_root.w")),
         a::trace(a::getVariable("w")),
         {"start"}},
    };
    // frame1 goes in the first frame's DoAction and frame2, when given, in the second's; each
    // action block is closed with a::end().
    for (const Program& p : programs) {
        QByteArray tags = a::doAction(p.frame1 + a::end()) + showFrame();
        if (!p.frame2.isEmpty())
            tags += a::doAction(p.frame2 + a::end());
        tags += showFrame();
        // The movie always has two frames. With frame2 empty, the second frame does nothing.
        auto player = play(tags, 2, p.version);
        ASSERT_TRUE(player) << p.what;
        // frame1 has already run once play returns: the cases without frame2 expect their traces
        // with no tick. One tick runs frame2, after the bound fields have followed frame1's
        // changes.
        if (!p.frame2.isEmpty())
            player->tick();
        EXPECT_EQ(traces(*player), p.expected) << p.what;
    }
}

// A field placed by the timeline with a variable shows the variable as a
// script changes it, and a sprite placed without a name is found by the
// name Flash gives it.
TEST(TextFieldScript, TimelineFieldsBindAndUnnamedClipsAreNamed) {
    // An edit text, character 1, 2000 by 400 twips, bound to the variable "score" and starting
    // with the text "0".
    w::EditTextData data;
    data.id = 1;
    data.bounds = {0, 2000, 0, 400};
    data.variableName = "score";
    data.initialText = "0";
    const QByteArray inner = w::tag(37, w::defineEditText(data));
    // p is reused: first to place the field inside the sprite, then to place the sprite (character
    // 2) on the root. Both go at depth 1 with no name, so scripts must use the names the player
    // gives them.
    PlaceObject p;
    p.version = 2;
    p.depth = 1;
    p.characterId = 1;
    const QByteArray placeField = w::tag(w::placeObjectCode(2), w::placeObject(p));
    // Sprite 2 has one frame, which places the field.
    const QByteArray sprite = w::tag(39, w::defineSprite(2, 1, placeField + showFrame()));
    p.characterId = 2;
    const QByteArray placeSprite = w::tag(w::placeObjectCode(2), w::placeObject(p));
    // Frame 1 reads the bound variable through a dotted path and traces the field's initial "0".
    const QByteArray frame1 = a::trace(a::getVariable("_root.instance1.score"));
    // Frame 2 writes the variable with the path:variable form and traces nothing.
    const QByteArray frame2 = a::setVariable("_root.instance1:score", a::pushInt(7));
    // Frame 3 reaches the field itself by its given name inside the sprite and traces its text.
    // The expected "7" shows that the field followed the variable.
    const QByteArray frame3 = a::trace(getMember(getMember(a::getVariable("_root"), "instance1") +
                                                     a::pushString("instance2") + a::op(0x4E),
                                                 "text"));
    auto player = play(inner + sprite + placeSprite + a::doAction(frame1 + a::end()) + showFrame() +
                           a::doAction(frame2 + a::end()) + showFrame() +
                           a::doAction(frame3 + a::end()) + showFrame(),
                       3, 8);
    ASSERT_TRUE(player);
    // Two ticks take the movie from frame 1 to frame 3.
    player->tick();
    player->tick();
    EXPECT_EQ(traces(*player), (QStringList{"0", "7"}));
}

namespace {

// Only the RGB bytes are compared, so the image's alpha byte has no effect.
bool is(const QImage& image, int x, int y, QRgb colour) {
    return (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
}

} // namespace

// Background and edge: the background fills the box, the edge is one pixel
// on the box's left and top and just past its right and bottom, whatever
// the field's scale; a field flipped on the stage is not drawn.
TEST(TextFieldScript, BackgroundAndEdgeSitOnWholePixels) {
    // Gives a field a red background and a blue edge, so the tests can tell the two apart from the
    // white stage.
    auto styled = [](QByteArrayView name) {
        return setMember(field(name), "background", a::pushBool(true)) +
               setMember(field(name), "backgroundColor", a::pushInt(0xff0000)) +
               setMember(field(name), "border", a::pushBool(true)) +
               setMember(field(name), "borderColor", a::pushInt(0x0000ff));
    };
    // p is a plain 20 by 10 pixel field. q is the same box at _xscale 200, so 40 pixels wide. r is
    // mirrored by _xscale -100 at x 80.
    const QByteArray code = create("p", 1, 10, 10, 20, 10) + pop() + styled("p") +
                            create("q", 2, 10, 40, 20, 10) + pop() + styled("q") +
                            setMember(field("q"), "_xscale", a::pushInt(200)) +
                            create("r", 3, 80, 10, 20, 10) + pop() + styled("r") +
                            setMember(field("r"), "_xscale", a::pushInt(-100));
    auto player = play(a::doAction(code + a::end()) + showFrame(), 1, 8);
    ASSERT_TRUE(player);
    // An empty QSize renders at the stage's own size. Low quality draws without anti-aliasing,
    // which the corner check relies on.
    const QImage image = player->render(QSize(), RenderQuality::Low);
    ASSERT_EQ(image.size(), QSize(550, 400));
    const QRgb red = 0xff0000, blue = 0x0000ff, white = 0xffffff;
    // p: box 10..30 x 10..20.
    EXPECT_TRUE(is(image, 10, 10, blue));
    EXPECT_TRUE(is(image, 30, 15, blue));  // just past the right side
    EXPECT_TRUE(is(image, 20, 20, blue));  // just past the bottom
    EXPECT_TRUE(is(image, 30, 20, white)); // the corner is left out without anti-aliasing
    // The background fills the pixels inside the edge, columns 11 to 29 and rows 11 to 19.
    EXPECT_TRUE(is(image, 11, 11, red));
    EXPECT_TRUE(is(image, 29, 19, red));
    // One column past the edge is the stage's white.
    EXPECT_TRUE(is(image, 31, 15, white));
    // q: twice as wide, the edge still one pixel.
    EXPECT_TRUE(is(image, 10, 45, blue));
    EXPECT_TRUE(is(image, 11, 45, red));
    EXPECT_TRUE(is(image, 50, 45, blue));
    EXPECT_TRUE(is(image, 49, 45, red));
    // r: flipped, so nothing shows where it would be (60..80).
    EXPECT_TRUE(is(image, 70, 15, white));
    EXPECT_TRUE(is(image, 60, 10, white));
}

// A field in the system's fonts is drawn upright: a turn too slight to see
// is taken off, a real turn hides it. A field drawn from font outlines turns
// and mirrors with its clip.
TEST(TextFieldScript, SystemFontFieldsStayUpright) {
    auto styled = [](QByteArrayView name) {
        return setMember(field(name), "background", a::pushBool(true)) +
               setMember(field(name), "backgroundColor", a::pushInt(0xff0000)) +
               setMember(field(name), "border", a::pushBool(true)) +
               setMember(field(name), "borderColor", a::pushInt(0x0000ff));
    };
    // p is turned 0.2 degrees, s 45 degrees, and e embeds its fonts and is mirrored with _xscale
    // -100.
    const QByteArray code =
        create("p", 1, 10, 10, 20, 10) + pop() + styled("p") +
        setMember(field("p"), "_rotation", a::pushNumber(0.2)) + create("s", 2, 100, 100, 20, 20) +
        pop() + styled("s") + setMember(field("s"), "_rotation", a::pushInt(45)) +
        create("e", 3, 200, 10, 20, 10) + pop() + styled("e") +
        setMember(field("e"), "embedFonts", a::pushBool(true)) +
        setMember(field("e"), "_xscale", a::pushInt(-100));
    auto player = play(a::doAction(code + a::end()) + showFrame(), 1, 8);
    ASSERT_TRUE(player);
    // The picture is drawn at High quality, yet p's edge must still land on whole pixels, as an
    // upright field's does.
    const QImage image = player->render(QSize(), RenderQuality::High);
    const QRgb red = 0xff0000, blue = 0x0000ff, white = 0xffffff;
    // p: on whole pixels, as if not turned.
    EXPECT_TRUE(is(image, 10, 15, blue));
    EXPECT_TRUE(is(image, 30, 15, blue));
    EXPECT_TRUE(is(image, 20, 10, blue));
    EXPECT_TRUE(is(image, 20, 20, blue));
    EXPECT_TRUE(is(image, 29, 19, red));
    EXPECT_TRUE(is(image, 31, 15, white));
    // s: turned by 45 degrees, so not drawn at all.
    EXPECT_TRUE(is(image, 100, 114, white));
    // e: mirrored, reaching left from its place.
    EXPECT_TRUE(is(image, 190, 15, red));
    EXPECT_TRUE(is(image, 210, 15, white));
}

namespace {

// A font of the movie named "TestFont" with one glyph, 'A': a 1024-unit
// square standing on the baseline, whose stored advance 0x8000 reads as
// 32768 units (unsigned), not as a step back.
QByteArray testFont() {
    w::FontData font;
    font.id = 1;
    font.version = 2;
    font.name = "TestFont";
    w::FontGlyph g;
    g.code = u'A';
    // The stored bits are 0x8000; read unsigned they give 32768 units, the advance the test below
    // traces.
    g.advance = std::int16_t(-32768);
    auto edge = [](int dx, int dy) {
        ShapeRecord r;
        r.kind = ShapeRecord::Kind::StraightEdge;
        r.dx = dx;
        r.dy = dy;
        return r;
    };
    // fill1 is set for the contour that starts at the origin. Its edges run right, up (negative
    // y), left and down, enclosing a 1024-unit square above the baseline.
    ShapeRecord move;
    move.hasMoveTo = true;
    move.hasFill1 = true;
    move.fill1 = 1;
    g.records = {move, edge(1024, 0), edge(0, -1024), edge(-1024, 0), edge(0, 1024)};
    font.glyphs.push_back(g);
    // With ascent 1024 and descent 256, a line of this font at size 10 is 12.5 pixels tall.
    font.ascent = 1024;
    font.descent = 256;
    return w::tag(w::defineFontCode(2), w::defineFont(font));
}

// True as soon as one pixel in the area has a grey level under 100. QRect's right and bottom are
// inclusive, so the loops include them.
bool darkIn(const QImage& image, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                return true;
    return false;
}

} // namespace

// A script names a font of the movie for a field that embeds its fonts: the
// movie's outlines draw, laid out with the font's advances read unsigned.
TEST(TextFieldScript, AFormatNamesAFontOfTheMovie) {
    // The field is 400 by 40 pixels at 10,10. setNewTextFormat comes before the text is set, so
    // "AA" takes the TestFont at size 10.
    const QByteArray code = create("t", 1, 10, 10, 400, 40) + pop() +
                            setMember(field("t"), "embedFonts", a::pushBool(true)) +
                            a::setVariable("f", newFormat({}, 0)) +
                            setMember(a::getVariable("f"), "font", a::pushString("TestFont")) +
                            setMember(a::getVariable("f"), "size", a::pushInt(10)) +
                            callMethod(field("t"), "setNewTextFormat", a::getVariable("f"), 1) +
                            pop() + setMember(field("t"), "text", a::pushString("AA"));
    auto player = play(testFont() + a::doAction(code + a::end()) + showFrame(), 1, 8);
    ASSERT_TRUE(player);
    const QImage image = player->render(QSize(), RenderQuality::Low);
    // The first 'A' 10 px square from x = 12 (the 2 px gutter), its top at
    // 12; the second 32768 / 1024 * 10 = 320 px further right.
    EXPECT_TRUE(darkIn(image, QRect(13, 13, 8, 8)));
    EXPECT_TRUE(darkIn(image, QRect(333, 13, 8, 8)));
    // Nothing dark lies between the two glyphs. A negative advance would have put the second A
    // over or before the first, not 320 pixels on.
    EXPECT_FALSE(darkIn(image, QRect(40, 11, 280, 30)));
}

TEST(TextFieldScript, TheFocusedInputFieldShowsItsCaret) {
    // Two input fields made by a script and one the user cannot type in;
    // the caret stands at the start of an empty field, in the column just
    // inside its gutter.
    const QByteArray code =
        create("t", 1, 10, 10, 60, 20) + pop() + setMember(field("t"), "type", a::pushString("input")) +
        create("u", 2, 10, 40, 60, 20) + pop() + setMember(field("u"), "type", a::pushString("input")) +
        setMember(field("u"), "textColor", a::pushInt(0xff0000)) +
        create("d", 3, 10, 70, 60, 20) + pop();
    // Of the three fields, t and u are input fields, and d keeps the default type and cannot be
    // typed in.
    auto player = play(a::doAction(code + a::end()) + showFrame(), 1, 8);
    ASSERT_TRUE(player);
    const QRgb black = 0x000000, red = 0xff0000, white = 0xffffff;
    // One state of the focus. Each field's expected colour is read at its caret column after the
    // step's script runs.
    struct Step {
        const char* what;
        QByteArray script; // run before the picture
        QRgb t, u, d;      // at the caret's column of each field, mid line
    };
    const std::vector<Step> steps = {
        {"nothing focused", {}, white, white, white},
        {"Tab focuses t", "tab", black, white, white},
        {"Tab again: u, in its text colour", "tab", white, red, white},
        {"a field no longer typed in shows none", setMember(field("u"), "type", a::pushString("dynamic")),
         white, white, white},
        {"Tab passes the field made dynamic by", "tab", black, white, white},
    };
    for (const Step& s : steps) {
        // "tab" stands for a Tab key press. Any other non-empty script runs at once on the root,
        // closed by a::end().
        if (s.script == "tab")
            player->keyPress(Qt::Key_Tab, {});
        else if (!s.script.isEmpty())
            player->scripts().runActions(s.script + a::end(), player->root());
        const QImage image = player->render(QSize(), RenderQuality::Low);
        // Column 12 is each field's x of 10 plus the 2 pixel gutter. Rows 16, 46 and 76 are 6
        // pixels into fields that are 20 pixels tall.
        EXPECT_TRUE(is(image, 12, 16, s.t)) << s.what;
        EXPECT_TRUE(is(image, 12, 46, s.u)) << s.what;
        EXPECT_TRUE(is(image, 12, 76, s.d)) << s.what;
        // One pixel wide.
        EXPECT_TRUE(is(image, 13, 16, white)) << s.what;
        EXPECT_TRUE(is(image, 13, 46, white)) << s.what;
    }
}
