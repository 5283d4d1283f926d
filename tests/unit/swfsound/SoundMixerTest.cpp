// Event sounds as the mixer plays them: in and out points, loops, the
// envelope, the stop and no-multiple flags, volume; and sounds started by
// the frames a player shows.
#include "swfsound/SoundMixer.h"

#include "SoundFixtures.h"
#include "swfrender/SwfPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kavimo::swf;
using namespace kavimo::swf::test;
namespace w = kavimo::swf::writer;

namespace {

// A 44.1 kHz mono sound whose n-th sample is n (so positions can be read
// off the output), or a constant.
std::vector<std::int16_t> ramp(int count) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        s[std::size_t(i)] = std::int16_t(i);
    return s;
}

std::shared_ptr<const SwfMovie> movieWith(const QByteArray& tags, std::uint16_t frames = 1) {
    auto movie = readSwfMovie(w::movie(tags, frames));
    EXPECT_TRUE(movie);
    return movie;
}

QByteArray pcmSound(std::uint16_t id, const std::vector<std::int16_t>& mono, int rateCode = 3) {
    return w::tag(TagDefineSound,
                  w::defineSound(id, SoundFormat{SoundPcmLittle, rateCode, true, false},
                                 std::uint32_t(mono.size()), littleEndian(mono)));
}

Pcm mixFrames(SoundMixer& mixer, int frames) {
    Pcm out(std::size_t(frames) * 2);
    mixer.mix(out.data(), frames, true);
    return out;
}

std::vector<int> left(const Pcm& pcm) {
    std::vector<int> l;
    for (std::size_t i = 0; i < pcm.size(); i += 2)
        l.push_back(pcm[i]);
    return l;
}

} // namespace

TEST(SoundMixer, InAndOutPointsWithLoopsPlayTheSpanAgain) {
    SoundMixer mixer(movieWith(pcmSound(1, ramp(100)) + showFrame()));
    SoundInfo info;
    info.inPoint = 10;
    info.outPoint = 14; // the last sample that plays
    info.loops = 3;
    ASSERT_NE(mixer.startSound(1, info), 0u);
    const Pcm out = mixFrames(mixer, 20);
    const std::vector<int> expected = {10, 11, 12, 13, 14, 10, 11, 12, 13, 14,
                                       10, 11, 12, 13, 14, 0,  0,  0,  0,  0};
    EXPECT_EQ(left(out), expected);
    for (std::size_t i = 0; i < out.size(); i += 2)
        EXPECT_EQ(out[i], out[i + 1]) << "a mono sound plays on both sides";
    EXPECT_EQ(mixer.instanceCount(), 0);
}

TEST(SoundMixer, LoopsCarryOverBetweenMixCalls) {
    SoundMixer mixer(movieWith(pcmSound(1, ramp(4)) + showFrame()));
    SoundInfo info;
    info.loops = 2;
    mixer.startSound(1, info);
    std::vector<int> all;
    for (int call = 0; call < 3; ++call) {
        const std::vector<int> part = left(mixFrames(mixer, 3));
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
}

TEST(SoundMixer, EnvelopeScalesEachSideBetweenItsPoints) {
    const std::vector<std::int16_t> level(300, 16000);
    SoundMixer mixer(movieWith(pcmSound(1, level) + showFrame()));
    SoundInfo info;
    // Left fades out and right fades in over 100 samples from sample 100.
    info.envelope = {{100, 32768, 0}, {200, 0, 32768}};
    mixer.startSound(1, info);
    const Pcm out = mixFrames(mixer, 300);
    struct Case {
        std::size_t at;
        int left, right;
    } cases[] = {{0, 16000, 0},      {100, 16000, 0}, {150, 8000, 8000},
                 {175, 4000, 12000}, {200, 0, 16000}, {299, 0, 16000}};
    for (const Case& c : cases) {
        EXPECT_NEAR(out[2 * c.at], c.left, 2) << "left at " << c.at;
        EXPECT_NEAR(out[2 * c.at + 1], c.right, 2) << "right at " << c.at;
    }
}

TEST(SoundMixer, StopAndNoMultipleFlagsAndVolume) {
    SoundMixer mixer(movieWith(pcmSound(1, std::vector<std::int16_t>(1000, 1000)) +
                               pcmSound(2, std::vector<std::int16_t>(1000, 10)) + showFrame()));
    SoundInfo plain, once, stop;
    once.syncNoMultiple = true;
    stop.syncStop = true;
    mixer.startSound(1, plain);
    mixer.startSound(1, plain); // two instances add up
    EXPECT_EQ(mixer.startSound(1, once), 0u) << "already playing";
    mixer.startSound(2, once);
    EXPECT_EQ(mixer.instanceCount(), 3);
    EXPECT_EQ(mixFrames(mixer, 1)[0], 2010);
    mixer.startSound(1, stop); // stops every instance of sound 1, starts none
    EXPECT_EQ(mixer.instanceCount(), 1);
    EXPECT_EQ(mixFrames(mixer, 1)[0], 10);
    const int owner = 0;
    mixer.startSound(1, plain, &owner);
    mixer.setVolume(&owner, 50);
    EXPECT_EQ(mixFrames(mixer, 1)[0], 510);
    mixer.setVolume(nullptr, 50); // the movie's volume scales every sound once
    EXPECT_EQ(mixFrames(mixer, 1)[0], 5 + 250);
    mixer.setVolume(nullptr, 0);
    EXPECT_EQ(mixFrames(mixer, 1)[0], 0);
    mixer.stopAll();
    EXPECT_EQ(mixer.instanceCount(), 0);
    // Ids that name no sound, or a shape, start nothing.
    EXPECT_EQ(mixer.startSound(99, plain), 0u);
}

TEST(SoundMixer, LowerRatesAndEightBitStereoComeOutAt44kStereo) {
    // 8-bit stereo at 11 kHz: left high, right low.
    QByteArray data;
    for (int i = 0; i < 1100; ++i)
        data.append(char(128 + 64)).append(char(128 - 64));
    SoundMixer mixer(movieWith(
        w::tag(TagDefineSound,
               w::defineSound(1, SoundFormat{SoundPcmLittle, 1, false, true}, 1100, data)) +
        showFrame()));
    mixer.startSound(1, {});
    const Pcm out = mixFrames(mixer, 4800);
    EXPECT_NEAR(out[2 * 2000], 64 * 256, 200);
    EXPECT_NEAR(out[2 * 2000 + 1], -64 * 256, 200);
    // 1100 samples at 11025 Hz last 4400 at 44.1 kHz.
    EXPECT_EQ(out[2 * 4700], 0);
}

TEST(SoundMixer, PlayerStartsTheSoundsOfFramesItShows) {
    // Frame 1 is silent; frame 2 starts sound 1; a sprite's first frame
    // starts sound 2 when frame 3 places it.
    SoundInfo plain;
    const QByteArray sprite =
        w::tag(TagDefineSprite,
               w::defineSprite(5, 1, w::tag(TagStartSound, w::startSound(2, plain)) + showFrame()));
    PlaceObject place;
    place.version = 2;
    place.depth = 1;
    place.characterId = 5;
    const QByteArray tags = pcmSound(1, std::vector<std::int16_t>(50000, 100)) +
                            pcmSound(2, std::vector<std::int16_t>(50000, 7)) + sprite +
                            showFrame() + w::tag(TagStartSound, w::startSound(1, plain)) +
                            showFrame() + w::tag(w::placeObjectCode(2), w::placeObject(place)) +
                            showFrame();
    SwfPlayer player(movieWith(tags, 3), true);
    Pcm out;
    player.mixTickAudio(out);
    EXPECT_EQ(out.back(), 0);
    player.tick();
    player.mixTickAudio(out);
    EXPECT_EQ(out.back(), 100);
    player.tick();
    player.mixTickAudio(out);
    EXPECT_EQ(out.back(), 107);
    // Looping back to frame 1 starts nothing new; frame 2 again adds a
    // second instance of sound 1.
    player.tick();
    EXPECT_EQ(player.root().currentFrame(), 1);
    EXPECT_EQ(player.sound().instanceCount(), 2);
    player.tick();
    EXPECT_EQ(player.sound().instanceCount(), 3);

    // A player that only draws decodes and starts nothing.
    SwfPlayer silent(movieWith(tags, 3));
    silent.tick();
    silent.tick();
    EXPECT_EQ(silent.sound().instanceCount(), 0);
    Pcm quiet;
    silent.mixTickAudio(quiet);
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), 0), std::ptrdiff_t(quiet.size()));
}

TEST(SoundMixer, ButtonSoundsPlayByTransition) {
    // Button 9 has a sound on press (2) only, looped twice.
    ButtonSoundTag sounds;
    sounds.buttonId = 9;
    SoundInfo twice;
    twice.loops = 2;
    sounds.sounds[2] = ButtonSoundTag::Entry{1, twice};
    w::BitWriter button; // a DefineButton2 with no records: the id is what counts here
    button.u16(9);
    button.u8(0);
    button.u16(0);
    button.u8(0);
    SoundMixer mixer(movieWith(pcmSound(1, ramp(3)) + w::tag(34, button.data()) +
                               w::tag(TagDefineButtonSound, w::defineButtonSound(sounds)) +
                               showFrame()));
    EXPECT_EQ(mixer.startButtonSound(9, 1), 0u) << "no sound on roll over";
    EXPECT_EQ(mixer.startButtonSound(8, 2), 0u) << "no such button";
    EXPECT_EQ(mixer.startButtonSound(9, 7), 0u);
    EXPECT_NE(mixer.startButtonSound(9, 2), 0u);
    EXPECT_EQ(left(mixFrames(mixer, 7)), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
}

// A script's Sound object plays the sound exported as "chirp": start(0, 2)
// loops it twice, setVolume(50) on a Sound made without a clip halves the
// whole movie, and the next frame's StopSounds silences what is left.
TEST(SoundMixer, ScriptSoundObjectsPlayOnTheMixer) {
    namespace a = w::actions;
    auto method = [](QByteArrayView name, const QByteArray& args, int count) {
        return args + a::pushInt(count) + a::getVariable("s") + a::pushString(name) + a::op(0x52);
    };
    const QByteArray pop = a::op(0x17);
    w::BitWriter exports;
    exports.u16(1);
    exports.u16(1);
    exports.string("chirp");
    const QByteArray script =
        a::setVariable("s", a::pushInt(0) + a::pushString("Sound") + a::op(0x40)) +
        method("attachSound", a::pushString("CHIRP"), 1) + pop +
        method("start", a::pushInt(2) + a::pushInt(0), 2) + pop +
        method("setVolume", a::pushInt(50), 1) + pop + a::trace(method("getVolume", {}, 0));
    const QByteArray tags = pcmSound(1, std::vector<std::int16_t>(100, 1000)) +
                            w::tag(56, exports.data()) + a::doAction(script) + showFrame() +
                            a::doAction(a::op(0x09)) + showFrame();
    SwfPlayer player(movieWith(tags, 2), true);
    ASSERT_EQ(player.scripts().traces(), std::vector<QString>{"50"});
    Pcm out(2 * 150);
    player.mixAudio(out.data(), 150);
    EXPECT_EQ(left(out), std::vector<int>(150, 500));
    player.tick();
    EXPECT_EQ(player.sound().instanceCount(), 0) << "StopSounds ended the second loop";

    // A player that only draws keeps its scripts' sounds silent.
    SwfPlayer silent(movieWith(tags, 2));
    EXPECT_EQ(silent.sound().instanceCount(), 0);
}
