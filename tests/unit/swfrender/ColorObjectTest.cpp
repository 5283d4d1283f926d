// The Color class: what a script sets on a clip's colour transform and reads back.
#include "swfrender/SwfPlayer.h"

#include "SwfWriter.h"

#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;
namespace a = kavimo::swf::writer::actions;

namespace {

// Ends a frame; it is used inside the sprite and after the main timeline's actions, so each of
// them has one frame.
QByteArray showFrame() {
    return w::tag(1, {});
}
QByteArray getMember(const QByteArray& object, QByteArrayView name) {
    return object + a::pushString(name) + a::op(0x4E);
}
// The arguments are pushed before the count, the object and the method name, so args must already
// hold count values; the caller pops the result unless it traces or stores it.
QByteArray callMethod(const QByteArray& object, QByteArrayView method, const QByteArray& args,
                      int count) {
    return args + a::pushInt(count) + object + a::pushString(method) + a::op(0x52);
}
// { name: value, ... } from pairs pushed in order.
QByteArray object(const std::vector<std::pair<QByteArray, int>>& members) {
    // Each name is pushed right before its value, and the number of pairs goes last for the object
    // builder to consume.
    QByteArray out;
    for (const auto& [name, value] : members)
        out += a::pushString(name) + a::pushInt(value);
    return out + a::pushInt(int(members.size())) + a::op(0x43);
}

} // namespace

TEST(ColorObject, SetsAndReadsAClipsColourTransform) {
    // A sprite named "s" on the main timeline, and a Color for it.
    PlaceObject p;
    p.version = 2;
    p.depth = 1;
    p.characterId = 1;
    p.name = QByteArray("s");
    const QByteArray sprite = w::tag(39, w::defineSprite(1, 1, showFrame()));
    const QByteArray place = w::tag(w::placeObjectCode(2), w::placeObject(p));
    const QByteArray c = a::getVariable("c");
    // setRGB with 0x123456 makes getRGB trace 1193046, the same number in decimal, and it leaves
    // the multipliers at 0, which is why ga later reads 0.
    const QByteArray code =
        a::setVariable("c",
                       a::getVariable("s") + a::pushInt(1) + a::pushString("Color") + a::op(0x40)) +
        callMethod(c, "setRGB", a::pushInt(0x123456), 1) + a::op(0x17) +
        a::trace(callMethod(c, "getRGB", {}, 0)) +
        // Only what the object names changes: red halves, alpha gains 10.
        callMethod(c, "setTransform", object({{"ra", 50}, {"ab", 10}}), 1) + a::op(0x17) +
        a::setVariable("t", callMethod(c, "getTransform", {}, 0)) +
        a::trace(getMember(a::getVariable("t"), "ra")) +
        a::trace(getMember(a::getVariable("t"), "rb")) +
        a::trace(getMember(a::getVariable("t"), "ga")) +
        a::trace(getMember(a::getVariable("t"), "aa")) +
        a::trace(getMember(a::getVariable("t"), "ab")) +
        // A Color of nothing does nothing.
        callMethod(a::pushUndefined() + a::pushInt(1) + a::pushString("Color") + a::op(0x40),
                   "setRGB", a::pushInt(0), 1) +
        a::op(0x17);
    auto movie =
        readSwfMovie(w::movie(sprite + place + a::doAction(code + a::end()) + showFrame(), 1, 6));
    ASSERT_TRUE(movie);
    SwfPlayer player(movie);
    QStringList traces;
    for (const QString& s : player.scripts().traces())
        traces << s;
    // ra reads back the 50 that was set and rb reads 18, which is 0x12 from setRGB; ga stays 0 and
    // aa stays 100 because the object named neither of them, and ab becomes 10.
    EXPECT_EQ(traces, (QStringList{"1193046", "50", "18", "0", "100", "10"}));
    // The clip at depth 1 is the sprite that the PlaceObject put there under the name s.
    const DisplayObject& s = player.root().displayList().at(1);
    // The 50 per cent the script set is kept as 128, half of 256, even though getTransform gave
    // back 50; redAdd keeps 0x12 from setRGB.
    EXPECT_EQ(s.colorTransform.redMult, 128);
    EXPECT_EQ(s.colorTransform.redAdd, 0x12);
    EXPECT_EQ(s.colorTransform.greenMult, 0);
    EXPECT_EQ(s.colorTransform.blueAdd, 0x56);
    EXPECT_EQ(s.colorTransform.alphaAdd, 10);
}
