// The stream clock: which frame is due at a time, from the stream blocks'
// sample counts where they exist and the frame rate elsewhere; and the
// stream playing on after jumps and stops.
#include "swfsound/SoundClock.h"

#include "SoundFixtures.h"
#include "swfrender/SwfPlayer.h"

#include <gtest/gtest.h>

using namespace kavimo::swf;
using namespace kavimo::swf::test;
namespace w = kavimo::swf::writer;

namespace {

std::shared_ptr<const SwfMovie> movieOf(const QByteArray& tags, std::uint16_t frames,
                                        std::uint16_t rate = 10 * 256) {
    return readSwfMovie(w::movie(tags, frames, 10, Compression::None, {0, 2000, 0, 2000}, rate));
}

QByteArray mp3Head(int rateCode) {
    SoundStreamHeadTag head;
    head.stream = {SoundMp3, rateCode, true, false};
    head.samplesPerBlock = 1152;
    return w::tag(TagSoundStreamHead, w::soundStreamHead(head));
}

QByteArray mp3Block(std::uint16_t samples) {
    return w::tag(TagSoundStreamBlock, w::soundStreamBlock({}, samples));
}

} // namespace

TEST(SoundClock, FramesFollowBlockSamplesAndTheFrameRateBetween) {
    // 10 fps = 4410 samples a frame without blocks. The stream is at 22 kHz:
    // a block's samples count twice at 44.1 kHz.
    const QByteArray tags = showFrame() +                                 // 1: no stream yet
                            mp3Head(2) + mp3Block(1000) + showFrame() +   // 2: 2000
                            mp3Block(500) + mp3Block(250) + showFrame() + // 3: 1500
                            mp3Block(0) + showFrame() +  // 4: no samples, passed over
                            showFrame() +                // 5: a gap, frame rate
                            mp3Block(100) + showFrame(); // 6: 200
    const auto movie = movieOf(tags, 6);
    const SoundClock clock(movie->timeline, movie->header.frameRate());
    ASSERT_TRUE(clock.hasStream());
    const std::uint64_t starts[] = {0, 4410, 6410, 7910, 7910, 12320, 12520};
    for (int f = 1; f <= 7; ++f)
        EXPECT_EQ(clock.frameStart(f), starts[f - 1]) << "frame " << f;
    struct Case {
        std::uint64_t t;
        int frame;
    } cases[] = {{0, 1},    {4409, 1}, {4410, 2},  {6409, 2},  {6410, 3},
                 {7909, 3}, {7910, 5}, {12319, 5}, {12320, 6}, {99999, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(clock.frameAt(c.t), c.frame) << "at " << c.t;
    // Where the stream picks up after a jump: the first block from there.
    EXPECT_EQ(clock.firstBlockFrom(1), 0u);
    EXPECT_EQ(clock.firstBlockFrom(3), 1u);
    EXPECT_EQ(clock.firstBlockFrom(5), 4u);
    EXPECT_EQ(clock.firstBlockFrom(7), 5u);
    EXPECT_EQ(clock.blocks()[2].start, 6410u + 1000);
}

TEST(SoundClock, WithoutAStreamTheFrameRateRulesWithoutDrift) {
    // 24 fps: 1837.5 samples a frame, rounded per frame from exact sums.
    QByteArray tags;
    for (int f = 0; f < 2400; ++f)
        tags += showFrame();
    const auto movie = movieOf(tags, 2400, 24 * 256);
    const SoundClock clock(movie->timeline, movie->header.frameRate());
    EXPECT_FALSE(clock.hasStream());
    EXPECT_EQ(clock.frameStart(2401), 100u * MixRate);
    EXPECT_EQ(clock.frameAt(60 * MixRate), 1441);
    // A movie without a rate plays at 12 frames a second, as its pictures do.
    EXPECT_EQ(SoundClock(movie->timeline, 0).frameStart(2), 3675u);
    // A stream head with no blocks is no stream.
    const auto headOnly = movieOf(mp3Head(3) + showFrame(), 1);
    EXPECT_FALSE(SoundClock(headOnly->timeline, 12).hasStream());
}

TEST(SoundClock, StreamStartsAtTheBlockOfTheFrameAGotoShows) {
    // Uncompressed 44.1 kHz mono blocks of 1000 samples whose value names
    // their frame (frame n holds n * 100).
    SoundStreamHeadTag head;
    head.stream = {SoundPcmLittle, 3, true, false};
    head.samplesPerBlock = 1000;
    QByteArray tags = w::tag(TagSoundStreamHead2, w::soundStreamHead(head));
    for (int f = 1; f <= 8; ++f)
        tags += w::tag(TagSoundStreamBlock,
                       w::soundStreamBlock(
                           littleEndian(std::vector<std::int16_t>(1000, std::int16_t(f * 100))))) +
                showFrame();
    SwfPlayer player(movieOf(tags, 8), true);
    Pcm out(2 * 500);
    player.mixAudio(out.data(), 500);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(player.sound().dueFrame(), 1);
    player.mixAudio(out.data(), 500);
    EXPECT_EQ(player.sound().dueFrame(), 2) << "the stream's time says frame 2 is due";
    // A goto back or forward: the stream plays the block of the frame shown.
    player.root().gotoFrame(6);
    player.mixAudio(out.data(), 10);
    EXPECT_EQ(out[0], 600);
    EXPECT_EQ(player.sound().streamTime(), 5010u);
    player.root().gotoFrame(3);
    player.mixAudio(out.data(), 10);
    EXPECT_EQ(out[0], 300);
    // A stopped timeline holds its stream; playing on resumes at the
    // frame shown next.
    player.root().stop();
    player.mixAudio(out.data(), 10);
    EXPECT_EQ(out[0], 0);
    player.root().play();
    player.tick();
    player.mixAudio(out.data(), 10);
    EXPECT_EQ(out[0], 400);
    // Ticking on plays the stream without a seam between blocks.
    Pcm rest;
    while (player.root().currentFrame() < 8) {
        player.mixTickAudio(rest);
        player.tick();
    }
    EXPECT_EQ(rest.front(), 400);
    EXPECT_EQ(rest.size(), std::size_t(2) * (990 + 3 * 1000));
    EXPECT_EQ(rest.back(), 700);
}

TEST(SoundClock, ASpritesStreamPlaysTheBlocksOfTheFramesItShows) {
    // A sprite of 4 frames with a 44.1 kHz stream, 4410 samples a frame
    // (one frame at 10 fps) of value 1000 * its frame, placed on a main
    // timeline without a stream of its own.
    SoundStreamHeadTag head;
    head.stream = {SoundPcmLittle, 3, true, false};
    head.samplesPerBlock = 4410;
    QByteArray inner = w::tag(TagSoundStreamHead, w::soundStreamHead(head));
    for (int f = 1; f <= 4; ++f)
        inner += w::tag(TagSoundStreamBlock,
                        w::soundStreamBlock(littleEndian(
                            std::vector<std::int16_t>(4410, std::int16_t(f * 1000))))) +
                 showFrame();
    PlaceObject place;
    place.version = 2;
    place.depth = 1;
    place.characterId = 5;
    const QByteArray tags = w::tag(TagDefineSprite, w::defineSprite(5, 4, inner)) +
                            w::tag(w::placeObjectCode(2), w::placeObject(place)) + showFrame() +
                            showFrame();
    SwfPlayer player(movieOf(tags, 2), true);
    EXPECT_FALSE(player.sound().clock().hasStream()) << "the main timeline has none";
    auto heard = [&player] {
        Pcm out;
        player.mixTickAudio(out);
        return std::vector<int>{out.front(), out[out.size() / 2], out.back()};
    };
    EXPECT_EQ(heard(), (std::vector<int>{1000, 1000, 1000}));
    player.tick();
    EXPECT_EQ(heard(), (std::vector<int>{2000, 2000, 2000}));
    // The sprite jumps back: its stream starts again at that frame's block.
    MovieClip& sprite = *player.root().displayList().at(1).clip;
    sprite.gotoFrame(1);
    EXPECT_EQ(heard(), (std::vector<int>{1000, 1000, 1000}));
    // Stopped, it adds no more; its queue runs out.
    sprite.stop();
    player.tick();
    EXPECT_EQ(heard(), (std::vector<int>{0, 0, 0}));
}

TEST(SoundClock, AFrameWithoutBlocksIsAPauseInTheStream) {
    // 10 fps; frame 1 holds 1000 samples of 100, frame 2 nothing, frame 3
    // 300 samples of 300.
    SoundStreamHeadTag head;
    head.stream = {SoundPcmLittle, 3, true, false};
    head.samplesPerBlock = 1000;
    auto block = [](int count, std::int16_t value) {
        return w::tag(TagSoundStreamBlock,
                      w::soundStreamBlock(
                          littleEndian(std::vector<std::int16_t>(std::size_t(count), value))));
    };
    const QByteArray tags = w::tag(TagSoundStreamHead2, w::soundStreamHead(head)) +
                            block(1000, 100) + showFrame() + showFrame() + block(300, 300) +
                            showFrame();
    SwfPlayer player(movieOf(tags, 3), true);
    Pcm out(2 * 6000);
    player.mixAudio(out.data(), 6000);
    EXPECT_EQ(out[2 * 999], 100);
    EXPECT_EQ(out[2 * 1000], 0);
    EXPECT_EQ(out[2 * 5409], 0);
    EXPECT_EQ(out[2 * 5410], 300);
    EXPECT_EQ(out[2 * 5709], 300);
    EXPECT_EQ(out[2 * 5710], 0);
}
