// Buttons: what their definitions hold, which look shows, where the pointer
// finds them through clips and masks, the transitions the pointer makes and
// the recorded input that drives them in the corpus runner.
#include "swf/SwfButton.h"
#include "swfrender/InputScript.h"
#include "swfrender/SwfPlayer.h"

#include "ShapeBuilder.h"
#include "SoundWriter.h"
#include "SwfWriter.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

// An empty ShowFrame tag; each movie and sprite built here ends a frame's tags with it.
const QByteArray kShowFrame = w::tag(TagShowFrame, {});
constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

// The square runs from 0 to size twips on both axes, so the default 2000 twips gives the 100 x 100
// px hit area that the pointer positions in these tests assume (20 twips per pixel).
QByteArray square(std::uint16_t id, Rgba colour, std::int32_t size = 2000) {
    w::ShapeBuilder b(id);
    b.rectangle({0, size, 0, size}, b.addSolidFill(colour));
    return b.tag();
}

// The flag is written only through PlaceObject3, so version 3 is chosen just when visible is given
// and version 2 otherwise. A clipDepth of 0 means no mask and leaves the field unset.
QByteArray place(std::uint16_t depth, std::uint16_t id, Matrix m, std::uint16_t clipDepth = 0,
                 std::optional<bool> visible = {}) {
    PlaceObject p;
    p.version = visible ? 3 : 2;
    p.depth = depth;
    p.characterId = id;
    p.matrix = m;
    if (clipDepth)
        p.clipDepth = clipDepth;
    p.visible = visible;
    return w::tag(w::placeObjectCode(p.version), w::placeObject(p));
}

// looks is a bit set of the looks that show the record. pushButton uses 1 up, 2 over, 4 down and 8
// hit, and a value such as 3 puts one record in both up and over.
ButtonRecord record(std::uint8_t looks, std::uint16_t id, std::uint16_t depth) {
    ButtonRecord r;
    r.looks = looks;
    r.characterId = id;
    r.depth = depth;
    return r;
}

// A button of 100 x 100 pixels: red up, blue over, green down, its hit area
// the square; one action block per transition, holding the transition's bit.
Button pushButton(std::uint16_t id, bool menu = false) {
    Button b;
    b.id = id;
    b.version = 2;
    b.trackAsMenu = menu;
    // Up, over and down all use depth 1, so changing the look replaces the object there. The hit
    // record puts square 1 at depth 2 and is never drawn.
    b.records = {record(1, 1, 1), record(2, 2, 1), record(4, 3, 1), record(8, 1, 2)};
    // Nine blocks with conditions 1, 2, 4 ... 256 and no key. Each block holds the single byte bit
    // + 1, so after a round trip every block can be told apart by its contents. transitions() maps
    // the same bit order to names.
    for (int bit = 0; bit < 9; ++bit)
        b.actions.push_back({std::uint16_t(1 << bit), 0, QByteArray(1, char(bit + 1))});
    return b;
}

// The tag code follows b.version, so a version 1 button is written as the first form of the
// definition and version 2 as the second.
QByteArray defineButton(const Button& b) {
    return w::tag(w::defineButtonCode(b.version), w::defineButton(b));
}

// The second argument of w::movie is the frame count. EXPECT rather than ASSERT lets the helper
// return a value; a failed read still fails the test and hands back a null movie.
std::shared_ptr<const SwfMovie> load(const QByteArray& tags) {
    QString error;
    auto movie = readSwfMovie(w::movie(tags, 1), &error);
    EXPECT_TRUE(movie && error.isEmpty()) << error.toStdString();
    return movie;
}

// Ids 1, 2 and 3 are the red, blue and green squares that pushButton's records name.
QByteArray shapes() {
    return square(1, kRed) + square(2, kBlue) + square(3, kGreen);
}

// The conditions of the queued blocks, in order, as the names of their bits.
std::string transitions(SwfPlayer& player) {
    static const char* names[] = {"IdleToOverUp",     "OverUpToIdle",      "OverUpToOverDown",
                                  "OverDownToOverUp", "OverDownToOutDown", "OutDownToOverDown",
                                  "OutDownToIdle",    "IdleToOverDown",    "OverDownToIdle"};
    std::string out;
    for (const QueuedButtonAction& a : player.takeButtonActions()) {
        // A block queued by a key prints its key code instead of a condition name, for example 'a'
        // gives "key97".
        if (a.keyCode) {
            out += "key" + std::to_string(a.keyCode) + " ";
            continue;
        }
        // Only a condition with exactly one bit set gets a name. For example, condition 4 is bit
        // 2, which prints "OverUpToOverDown@1" for the button at depth 1.
        for (int bit = 0; bit < 9; ++bit)
            if (a.condition == 1 << bit)
                out += std::string(names[bit]) + "@" + std::to_string(a.depth) + " ";
    }
    return out;
}

// The alpha byte is masked off, so results compare against plain 0xRRGGBB values. Each call
// renders a fresh image at low quality.
QRgb pixelAt(SwfPlayer& player, int x, int y) {
    const QImage image = player.render(QSize(), RenderQuality::Low);
    return image.pixel(x, y) & 0xffffff;
}

} // namespace

TEST(ButtonTest, DefinitionsReadBackAsWritten) {
    Button b = pushButton(7, true);
    // Record 1 is moved by 300, -40 twips, turned by 30 degrees and scaled 1.5 times, so its
    // matrix carries rotate and skew terms. Those terms are not stored exactly and are compared
    // within 1e-4 below.
    b.records[1].matrix = w::placement(300, -40, 30, 1.5);
    b.records[1].colorTransform.redMult = 128;
    b.records[1].colorTransform.alphaAdd = -10;
    b.records[1].blendMode = 3;
    // One drop shadow: kind 0 and its 23 bytes.
    b.records[2].filters = QByteArray(1, 1) + QByteArray(1, 0) + QByteArray(23, 2);
    // A key code on a block that also has a condition checks that both fields come back.
    b.actions[4].keyCode = ButtonKeyTab;
    // A body of 300 bytes is more than a single byte can count, so the block's size field must
    // hold the larger value.
    b.actions[5].actions = QByteArray(300, 'x');
    QString error;
    // 34 is the DefineButton2 tag code, paired with character id 7. No extra definitions are
    // passed.
    auto read = parseButton({34, 7, w::defineButton(b)}, nullptr, error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_TRUE(read->trackAsMenu);
    ASSERT_EQ(read->records.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read->records[i].looks, b.records[i].looks);
        EXPECT_EQ(read->records[i].characterId, b.records[i].characterId);
        EXPECT_EQ(read->records[i].colorTransform, b.records[i].colorTransform);
        EXPECT_EQ(read->records[i].filters, b.records[i].filters);
        EXPECT_EQ(read->records[i].blendMode, b.records[i].blendMode);
    }
    EXPECT_NEAR(read->records[1].matrix.rotateSkew0, b.records[1].matrix.rotateSkew0, 1e-4);
    EXPECT_EQ(read->records[1].matrix.translateX, 300);
    ASSERT_EQ(read->actions.size(), b.actions.size());
    for (std::size_t i = 0; i < b.actions.size(); ++i) {
        EXPECT_EQ(read->actions[i].conditions, b.actions[i].conditions) << i;
        EXPECT_EQ(read->actions[i].keyCode, b.actions[i].keyCode) << i;
        EXPECT_EQ(read->actions[i].actions, b.actions[i].actions) << i;
    }
    // Each look places its own records.
    EXPECT_EQ(read->look(ButtonLook::Up).frames.at(0).tags.size(), 1u);
    EXPECT_EQ(read->look(ButtonLook::Hit).frames.at(0).tags.size(), 1u);
}

TEST(ButtonTest, FirstVersionReleasesAndTakesItsColourTransform) {
    Button b = pushButton(7);
    b.version = 1;
    // The first form holds one action list with no conditions, so it reads back as a single
    // release block.
    b.actions = {{CondOverDownToOverUp, 0, QByteArray("\x07\x00", 2)}};
    // This builds the body of a DefineButtonCxform: the button id followed by a colour transform
    // written without alpha terms.
    w::BitWriter cx;
    cx.u16(7);
    ColorTransform tint;
    tint.greenMult = 0;
    tint.blueAdd = 40;
    cx.cxform(tint, false);
    // Tag 23 for button 7 goes in as an extra definition. The reader applies it to the parsed
    // button.
    const std::vector<RawDefinition> extras{{23, 7, cx.data()}};
    QString error;
    auto read = parseButton({7, 7, w::defineButton(b)}, &extras, error);
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_EQ(read->actions.size(), 1u);
    EXPECT_EQ(read->actions[0].conditions, CondOverDownToOverUp);
    EXPECT_EQ(read->actions[0].actions, QByteArray("\x07\x00", 2));
    // The transform is applied to every record, not to one look.
    for (const ButtonRecord& r : read->records)
        EXPECT_EQ(r.colorTransform, tint);
}

TEST(ButtonTest, DamagedDefinitionsAreRefusedOrCutShort) {
    const QByteArray whole = w::defineButton(pushButton(7));
    QString error;
    // Cut inside the records: nothing to show.
    EXPECT_FALSE(parseButton({34, 7, whole.left(12)}, nullptr, error));
    EXPECT_FALSE(error.isEmpty());
    // A block whose size runs past the tag ends the list there; the blocks
    // before it stay.
    Button b = pushButton(7);
    // The last three blocks are 5 bytes each. size - 10 is therefore the first byte of the second
    // block, which is the low byte of its size field.
    b.actions.resize(3);
    QByteArray bad = w::defineButton(b);
    const qsizetype second = bad.size() - 2 * 5; // blocks of 5 bytes each
    // 0xff makes the second block's size run past the end of the tag. Reading stops there and
    // keeps only the first block, which the next check counts.
    bad[second] = char(0xff);
    auto read = parseButton({34, 7, bad}, nullptr, error);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->actions.size(), 1u);
    // Not a button at all.
    EXPECT_FALSE(parseButton({2, 7, whole}, nullptr, error));
}

TEST(ButtonTest, LooksSwapTheRecordsShown) {
    // A sprite common to up and over stays the same object when the look changes.
    const QByteArray sprite =
        w::tag(TagDefineSprite, w::defineSprite(5, 1, place(1, 3, {}) + kShowFrame));
    Button b = pushButton(10);
    // Sprite 5 shows in both up and over (looks 3) at depth 9, moved to 300 px inside the button.
    // It is absent from down.
    b.records.push_back(record(3, 5, 9));
    b.records.back().matrix = w::placement(6000, 6000);
    // The button sits at 50 px, so its squares cover 50..150 px and the point (60, 60) lies on
    // them.
    auto movie = load(shapes() + sprite + defineButton(b) + place(1, 10, w::placement(1000, 1000)) +
                      kShowFrame);
    SwfPlayer player(movie);
    const DisplayObject& button = player.root().displayList().at(1);
    ASSERT_TRUE(button.button && button.clip);
    auto shown = [&] {
        std::string ids;
        for (const auto& [depth, o] : button.clip->displayList())
            ids += std::to_string(o.characterId) + " ";
        return ids;
    };
    // The display list is walked in depth order: the up square at depth 1, then the sprite at
    // depth 9.
    EXPECT_EQ(shown(), "1 5 ");
    // serial identifies the object instance. An unchanged serial after the look change shows the
    // sprite was kept rather than placed again.
    const std::uint64_t spriteSerial = button.clip->displayList().at(9).serial;
    EXPECT_EQ(pixelAt(player, 60, 60), 0xff0000u);

    player.mouseMove({60, 60});
    EXPECT_EQ(shown(), "2 5 ");
    EXPECT_EQ(button.clip->displayList().at(9).serial, spriteSerial);
    EXPECT_EQ(pixelAt(player, 60, 60), 0x0000ffu);
    player.mousePress();
    // Down has no record at depth 9, so the sprite leaves the list.
    EXPECT_EQ(shown(), "3 ");
    EXPECT_EQ(pixelAt(player, 60, 60), 0x00ff00u);
    player.mouseMove({400, 300});
    EXPECT_EQ(shown(), "2 5 "); // dragged off while pressed: the over look
    player.mouseRelease();
    EXPECT_EQ(shown(), "1 5 ");
    // The hit look is never drawn.
    EXPECT_EQ(pixelAt(player, 60, 60), 0xff0000u);
}

TEST(ButtonTest, PointerFindsButtonsThroughClipsAndMasks) {
    // Button 10 in sprite 20, placed at (200, 100) px at twice its size and
    // turned by 90 degrees, so it covers x 0..200, y 100..300 px... a
    // sprite 21 holds the same under a mask of 50 x 50 px at its origin.
    const QByteArray inner = place(1, 10, {}) + kShowFrame;
    // Square 4 (50 px) at depth 1 masks every depth up to 2, which covers the button placed at
    // depth 2.
    const QByteArray masked = place(1, 4, {}, 2) + place(2, 10, {}) + kShowFrame;
    const QByteArray tags = shapes() + square(4, kRed, 1000) + defineButton(pushButton(10)) +
                            w::tag(TagDefineSprite, w::defineSprite(20, 1, inner)) +
                            w::tag(TagDefineSprite, w::defineSprite(21, 1, masked)) +
                            place(1, 20, w::placement(4000, 2000, 90, 2)) +
                            place(2, 21, w::placement(6000, 6000)) +
                            place(3, 10, w::placement(8000, 0), 0, false) + kShowFrame;
    SwfPlayer player(load(tags));
    struct Case {
        QPointF at;
        bool hand;
    };
    const Case cases[] = {
        {{150, 150}, true},  // inside the turned, scaled button
        {{210, 150}, false}, // right of the sprite's origin: the turn put it to the left
        {{150, 95}, false},  // above it
        {{5, 295}, true},    // its far corner
        {{310, 310}, true},  // inside the mask
        {{360, 360}, false}, // on the masked button, outside the mask
        {{450, 50}, false},  // on the invisible button
    };
    // cursorIsHand reports whether the pointer found a button, and it is the only result checked
    // here.
    for (const Case& c : cases) {
        player.mouseMove(c.at);
        EXPECT_EQ(player.cursorIsHand(), c.hand) << c.at.x() << "," << c.at.y();
    }
}

TEST(ButtonTest, PointerSequencesMakeTheirTransitions) {
    // Push button at depth 1 (x 0..100 px), menu button at depth 2 (x 200..300).
    auto movie = load(shapes() + defineButton(pushButton(10)) + defineButton(pushButton(11, true)) +
                      place(1, 10, {}) + place(2, 11, w::placement(4000, 0)) + kShowFrame);
    enum Step { In, Out, Menu, Press, Release };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string expected;
    };
    // Push buttons that are pressed and dragged off report OutDown and stay in it. A menu button
    // instead goes back to idle, and it only takes a press begun elsewhere (IdleToOverDown); a
    // push button entered while pressed elsewhere only rolls over.
    const Case cases[] = {
        {"click",
         {In, Press, Release, Out},
         "IdleToOverUp@1 OverUpToOverDown@1 OverDownToOverUp@1 OverUpToIdle@1 "},
        {"drag off and back",
         {In, Press, Out, In, Release},
         "IdleToOverUp@1 OverUpToOverDown@1 OverDownToOutDown@1 OutDownToOverDown@1 "
         "OverDownToOverUp@1 "},
        {"release outside",
         {In, Press, Out, Release},
         "IdleToOverUp@1 OverUpToOverDown@1 OverDownToOutDown@1 OutDownToIdle@1 "},
        {"release outside over another",
         {In, Press, Menu, Release},
         "IdleToOverUp@1 OverUpToOverDown@1 OverDownToOutDown@1 OutDownToIdle@1 IdleToOverUp@2 "},
        {"press elsewhere, drag over a push button", {Press, In, Release}, "IdleToOverUp@1 "},
        {"press elsewhere, drag over a menu",
         {Press, Menu, Release},
         "IdleToOverDown@2 OverDownToOverUp@2 "},
        {"menu let go when dragged off",
         {Menu, Press, Out, Release},
         "IdleToOverUp@2 OverUpToOverDown@2 OverDownToIdle@2 "},
    };
    for (const Case& c : cases) {
        // A fresh player for each case keeps one case's button state from carrying into the next.
        SwfPlayer player(movie);
        // The pointer starts on neither button, so the first In or Menu step begins from idle.
        player.mouseMove({450, 300});
        for (Step s : c.steps) {
            switch (s) {
            case In:
                player.mouseMove({50, 50});
                break;
            case Out:
                player.mouseMove({450, 300});
                break;
            case Menu:
                player.mouseMove({250, 50});
                break;
            case Press:
                player.mousePress();
                break;
            case Release:
                player.mouseRelease();
                break;
            }
        }
        EXPECT_EQ(transitions(player), c.expected) << c.name;
    }
}

TEST(ButtonTest, KeysRunTheBlocksThatAskForThem) {
    Button b = pushButton(10);
    // Three blocks: one on the key 'a', one on Tab, and one on Left that also has a pointer
    // condition.
    b.actions = {{0, 'a', "A"}, {0, ButtonKeyTab, "T"}, {CondIdleToOverUp, ButtonKeyLeft, "L"}};
    SwfPlayer player(load(shapes() + defineButton(b) + place(1, 10, {}) + kShowFrame));
    player.keyPress(Qt::Key_A, "a");
    player.keyPress(Qt::Key_Tab, "\t");
    player.keyPress(Qt::Key_Left, {});
    player.keyPress(Qt::Key_B, "b");
    // Keys run their blocks while the pointer has never moved. The expected output shows
    // ButtonKeyTab is 18 and ButtonKeyLeft is 1, and the block on Left runs on the key alone. B
    // has no block and adds nothing.
    EXPECT_EQ(transitions(player), "key97 key18 key1 ");
}

TEST(ButtonTest, ButtonThatGoesAwayLetsGoOfThePointer) {
    // Frame 2 removes the button under a still pointer; the hand goes too.
    w::BitWriter rm;
    // The body of RemoveObject2 is only the depth to remove, here 1.
    rm.u16(1);
    auto movie =
        readSwfMovie(w::movie(shapes() + defineButton(pushButton(10)) + place(1, 10, {}) +
                                  kShowFrame + w::tag(TagRemoveObject2, rm.data()) + kShowFrame,
                              2));
    SwfPlayer player(movie);
    player.mouseMove({50, 50});
    player.mousePress();
    EXPECT_TRUE(player.cursorIsHand());
    // The roll-over and press transitions are discarded, so only what follows the removal is
    // checked.
    player.takeButtonActions();
    // tick advances to frame 2, where the button is removed.
    player.tick();
    EXPECT_FALSE(player.cursorIsHand());
    player.mouseRelease();
    // The release after removal queues nothing, not even OverDownToOverUp.
    EXPECT_EQ(transitions(player), "");
}

TEST(ButtonTest, TransitionsPlayTheirButtonSounds) {
    // A second of silence per transition, sounds 21 to 24 in the order
    // DefineButtonSound gives them: roll out, roll over, press, release.
    QByteArray tags = shapes() + defineButton(pushButton(10));
    ButtonSoundTag sounds;
    sounds.buttonId = 10;
    for (std::uint16_t k = 0; k < 4; ++k) {
        tags += w::tag(TagDefineSound,
                       w::defineSound(std::uint16_t(21 + k), SoundFormat{}, 44100,
                                      QByteArray(2 * 44100, '\0')),
                       true);
        // Entry k of the four slots plays sound 21 + k, so each id marks one transition.
        sounds.sounds[k] = ButtonSoundTag::Entry{std::uint16_t(21 + k), {}};
    }
    tags += w::tag(TagDefineButtonSound, w::defineButtonSound(sounds));
    const auto movie = load(tags + place(1, 10, {}) + kShowFrame);
    // The second argument turns sound on. silent is built without it for the last check.
    SwfPlayer player(movie, true);
    SwfPlayer silent(movie);
    // Stopping every sound after listing them means each check sees only the sounds started since
    // the previous one.
    const auto playing = [&] {
        std::string ids;
        for (std::uint16_t id = 21; id <= 24; ++id)
            if (player.sound().isPlaying(id))
                ids += std::to_string(id) + " ";
        player.sound().stopAll();
        return ids;
    };
    player.mouseMove({50, 50});
    EXPECT_EQ(playing(), "22 ");
    player.mousePress();
    EXPECT_EQ(playing(), "23 ");
    player.mouseRelease();
    EXPECT_EQ(playing(), "24 ");
    player.mouseMove({400, 300});
    EXPECT_EQ(playing(), "21 ");
    // Dragged off and back while pressed: no sound of its own.
    player.mouseMove({50, 50});
    player.mousePress();
    // This clears the press sound so that only the drag off and back is checked.
    playing();
    player.mouseMove({400, 300});
    player.mouseMove({50, 50});
    EXPECT_EQ(playing(), "");
    // A player asked for no sound starts none.
    silent.mouseMove({50, 50});
    silent.mousePress();
    EXPECT_EQ(silent.sound().instanceCount(), 0);
}

TEST(InputScriptTest, ReadsRecordedInput) {
    const char* json = R"([
        {"type": "MouseMove", "pos": [10.5, 20]},
        {"type": "Wait"},
        {"type": "MouseDown", "pos": [1, 2], "btn": "Middle"},
        {"type": "MouseUp", "pos": [3, 4], "btn": "Left"},
        {"type": "KeyDown", "key": "Tab"},
        {"type": "KeyDown", "key": "q"},
        {"type": "MouseWheel", "lines": -1},
        {"type": "KeyDown", "key": {"Char": "1"}},
        {"type": "KeyDown", "key": {"Numpad": "7"}}
    ])";
    QString error;
    auto events = parseInputScript(json, error);
    ASSERT_TRUE(events) << error.toStdString();
    // All nine entries come back, including the wheel event, which becomes Other.
    ASSERT_EQ(events->size(), 9u);
    using K = InputEvent::Kind;
    EXPECT_EQ((*events)[0].kind, K::MouseMove);
    EXPECT_EQ((*events)[0].position, QPointF(10.5, 20));
    EXPECT_EQ((*events)[1].kind, K::Wait);
    EXPECT_EQ((*events)[2].button, Qt::MiddleButton);
    EXPECT_EQ((*events)[3].kind, K::MouseUp);
    EXPECT_EQ((*events)[3].button, Qt::LeftButton);
    EXPECT_EQ((*events)[4].key, Qt::Key_Tab);
    EXPECT_EQ((*events)[5].key, Qt::Key_Q);
    EXPECT_EQ((*events)[5].text, "q");
    EXPECT_EQ((*events)[6].kind, K::Other);
    // Keys given by what they type.
    EXPECT_EQ((*events)[7].key, Qt::Key_1);
    EXPECT_EQ((*events)[7].text, "1");
    EXPECT_EQ((*events)[8].key, Qt::Key_7);

    // Refused inputs: empty text, an object in place of an array, an entry without a type, an
    // entry that is not an object, and truncated JSON. Each also sets error.
    for (const char* bad :
         {"", "{\"type\": \"Wait\"}", "[{\"pos\": [1, 2]}]", "[1]", "[{\"type\": "}) {
        error.clear();
        EXPECT_FALSE(parseInputScript(bad, error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
    // With a third argument of 1, a script of two events is refused.
    EXPECT_FALSE(parseInputScript(R"([{"type": "Wait"}, {"type": "Wait"}])", error, 1));
}

TEST(InputScriptTest, OnlyTheMainButtonPressesButtons) {
    auto movie = load(shapes() + defineButton(pushButton(10)) + place(1, 10, {}) + kShowFrame);
    SwfPlayer player(movie);
    QString error;
    auto events = parseInputScript(R"([{"type": "MouseDown", "pos": [50, 50], "btn": "Right"},
        {"type": "MouseUp", "pos": [50, 50], "btn": "Right"},
        {"type": "MouseDown", "pos": [50, 50], "btn": "Left"}])",
                                   error);
    ASSERT_TRUE(events);
    // applyInput feeds each event to the player in order.
    for (const InputEvent& e : *events)
        applyInput(player, e);
    // The right button's press and release queue no transitions of their own. Only the left press
    // adds OverUpToOverDown.
    EXPECT_EQ(transitions(player), "IdleToOverUp@1 OverUpToOverDown@1 ");
}

// A sprite given onPress, onRelease and onRollOut methods by a script takes
// the pointer as a button does over what it draws, while every clip hears
// onMouseDown; a sprite with no such handler lets the pointer through to
// nothing, and disabling the clip makes it ignore the pointer.
TEST(ButtonTest, ClipsWithButtonHandlersTakeThePointer) {
    namespace a = w::actions;
    auto handler = [](QByteArrayView clip, QByteArrayView method, QByteArrayView says) {
        // clip.method = function () { trace(says); };
        w::BitWriter f;
        // The function has an empty name and no parameters. The u16 after them is the body's size,
        // so the body must follow the op directly.
        f.string("");
        f.u16(0);
        const QByteArray body = a::trace(a::pushString(says));
        f.u16(std::uint16_t(body.size()));
        // The clip and the method name are pushed, then the function, and 0x4F stores it as
        // clip.method.
        return a::getVariable(clip) + a::pushString(method) + a::op(0x9B, f.data()) + body +
               a::op(0x4F);
    };
    PlaceObject p;
    p.version = 2;
    p.depth = 1;
    p.characterId = 5;
    // The name "kid" lets the script reach the sprite instance at depth 1.
    p.name = QByteArray("kid");
    const QByteArray code = handler("kid", "onPress", "press") +
                            handler("kid", "onRelease", "release") +
                            handler("kid", "onRollOut", "out") +
                            handler("_root", "onMouseDown", "down");
    const QByteArray tags =
        square(1, kRed) +
        w::tag(TagDefineSprite, w::defineSprite(5, 1, place(1, 1, {}) + kShowFrame)) +
        w::tag(w::placeObjectCode(2), w::placeObject(p)) + a::doAction(code + a::end()) +
        kShowFrame;
    SwfPlayer player(load(tags));
    auto traces = [&player] {
        QStringList out;
        for (const QString& s : player.scripts().traces())
            out << s;
        return out.join(' ');
    };
    // Square 1 covers 0..100 px, so (150, 150) is outside what the sprite draws.
    player.mouseMove({150, 150}); // off the square
    player.mousePress();
    player.mouseRelease();
    EXPECT_FALSE(player.cursorIsHand());
    // Off the square, only the root's onMouseDown runs. The button handlers stay silent and no
    // hand cursor shows.
    EXPECT_EQ(traces(), "down");
    player.mouseMove({50, 50});
    EXPECT_TRUE(player.cursorIsHand());
    player.mousePress();
    player.mouseRelease();
    // Moving off after the release fires onRollOut.
    player.mouseMove({150, 50});
    EXPECT_EQ(traces(), "down press down release out");
    // The sprite queues the same four transitions a push button at depth 1 would for a click.
    EXPECT_EQ(transitions(player),
              "IdleToOverUp@1 OverUpToOverDown@1 OverDownToOverUp@1 OverUpToIdle@1 ");

    // This runs kid.enabled = false on the root timeline.
    player.scripts().runActions(a::getVariable("kid") + a::pushString("enabled") +
                                    a::pushBool(false) + a::op(0x4F),
                                player.root());
    player.mouseMove({50, 50});
    player.mousePress();
    EXPECT_FALSE(player.cursorIsHand());
    // Once disabled, the press only reaches the root's onMouseDown.
    EXPECT_EQ(traces(), "down press down release out down");
}
