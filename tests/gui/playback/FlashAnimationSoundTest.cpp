// A Flash animation's sound through the client's audio output (the null
// driver here): the stream sound leads the pictures, a stopped movie is
// silent, and a client whose output does not open plays on without sound.
#include "TestMedia.h"

#include "SoundWriter.h"
#include "SwfWriter.h"
#include "platform/gui/SwfAnimationMovie.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kavimo {
namespace {

namespace w = swf::writer;

constexpr int kWait = 20000;
constexpr int kRate = 44100;

// frames frames declared at 30 a second, each holding a tenth of a second
// of a 16-bit mono 44.1 kHz stream: the sound plays them at 10 a second.
QByteArray streamMovie(int frames) {
    swf::SoundStreamHeadTag head;
    head.playback = {swf::SoundPcmLittle, 3, true, false};
    head.stream = head.playback;
    head.samplesPerBlock = kRate / 10;
    QByteArray tags = w::tag(swf::TagSoundStreamHead, w::soundStreamHead(head));
    int at = 0;
    for (int f = 0; f < frames; ++f) {
        QByteArray block;
        for (int i = 0; i < kRate / 10; ++i, ++at) {
            const auto s = std::int16_t(8000 * std::sin(2 * M_PI * 440.0 * at / kRate));
            block.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
        }
        tags += w::tag(swf::TagSoundStreamBlock, w::soundStreamBlock(block), true);
        tags += w::tag(1, {}); // ShowFrame
    }
    return w::movie(tags, std::uint16_t(frames), 10, swf::Compression::None, {0, 2000, 0, 2000},
                    30 * 256);
}

class FlashAnimationSound : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::prepareMpvForTests(); }
    void TearDown() override { test::prepareMpvForTests(); }

    std::unique_ptr<SwfAnimationMovie> open(int frames) {
        const QString path = dir.filePath(QStringLiteral("song.swf"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(streamMovie(frames));
        out.close();
        auto movie = std::make_unique<SwfAnimationMovie>(path, dir.path(), network, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return movie->readyState() == 4; }, kWait));
        return movie;
    }

    QTemporaryDir dir;
    QNetworkAccessManager network;
};

TEST_F(FlashAnimationSound, FramesFollowTheStreamAndStopWithIt) {
    auto movie = open(30);
    if (!QTest::qWaitFor([&] { return movie->isSoundPlaying(); }, kWait))
        GTEST_SKIP() << "no audio output (mpv cannot be started)";
    // At its frame rate the movie would be over after one second; its sound
    // takes three, and the pictures keep with the sound.
    QTest::qWait(1500);
    EXPECT_TRUE(movie->isPlaying());
    const int midway = movie->currentFrame();
    EXPECT_GE(midway, 6);
    EXPECT_LE(midway, 18);

    movie->stop();
    EXPECT_FALSE(movie->isSoundPlaying());
    const int stoppedAt = movie->currentFrame();
    QTest::qWait(400);
    EXPECT_EQ(movie->currentFrame(), stoppedAt);
    EXPECT_FALSE(movie->isSoundPlaying());

    movie->play();
    EXPECT_TRUE(movie->isSoundPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !movie->isPlaying(); }, kWait));
    EXPECT_EQ(movie->currentFrame(), 29);
    EXPECT_FALSE(movie->isSoundPlaying());
}

TEST_F(FlashAnimationSound, GotoFrameRestartsTheStreamThere) {
    auto movie = open(30);
    if (!QTest::qWaitFor([&] { return movie->isSoundPlaying(); }, kWait))
        GTEST_SKIP() << "no audio output (mpv cannot be started)";
    movie->gotoFrame(20);
    EXPECT_FALSE(movie->isSoundPlaying());
    movie->play();
    // The sound picks up at frame 20 and the pictures go on from there at
    // the sound's pace, not back to where the sound was before, nor stuck.
    QTest::qWait(700);
    const int frame = movie->currentFrame();
    EXPECT_GE(frame, 21);
    EXPECT_LE(frame, 27);
    EXPECT_TRUE(movie->isSoundPlaying());
}

TEST_F(FlashAnimationSound, PlaysOnWithADriverThatDoesNotExist) {
    qputenv("KAVIMO_AUDIO_OUTPUT", "no-such-driver");
    auto movie = open(30);
    // mpv falls back to its null driver: the movie plays to its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !movie->isPlaying(); }, kWait));
    EXPECT_EQ(movie->currentFrame(), 29);
    EXPECT_FALSE(movie->isSoundPlaying());
}

} // namespace
} // namespace kavimo
