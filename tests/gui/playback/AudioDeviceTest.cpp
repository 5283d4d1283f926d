// The audio device on a real MP3, and the hidden player's life around it.
#include "TestMedia.h"

#include "platform/media/MciDevice.h"
#include "playback/MediaPlayerHolder.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace kavimo {
namespace {

using test::TestMedia;

// Upper bound in milliseconds for each wait below. qWaitFor returns false once it passes, and the
// ASSERT around it then fails the test.
constexpr int kWait = 20000;

class AudioDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::prepareMpvForTests(); }
    void SetUp() override {
        // Every test skips rather than fails when the shared test media could not be prepared, and
        // the skip message carries the reason.
        if (!TestMedia::get().ok)
            GTEST_SKIP() << "no test media: " << TestMedia::get().error.toStdString();
    }
    // Opens the tone and waits until its length is known.
    static bool openTone(AudioDevice& device) {
        device.setDeviceType(AudioDevice::DeviceType::AutoSelect);
        device.setFileName(TestMedia::get().mp3);
        device.open();
        // From here on, lengths and positions are read in milliseconds, so 3000 below is the
        // tone's length in those units.
        device.setTimeFormat(AudioDevice::TimeFormat::Milliseconds);
        // The length reads 0 until it is known. openTone returns false after kWait, and each
        // caller ASSERTs on that result.
        return QTest::qWaitFor([&] { return device.length() > 0; }, kWait);
    }
};

TEST_F(AudioDeviceTest, LengthPositionPauseResumeAndSeek) {
    MciDevice device;
    ASSERT_TRUE(openTone(device));
    // The tolerance of 80 accepts any reported length from 2920 to 3080 ms.
    EXPECT_NEAR(double(device.length()), 3000.0, 80.0);
    EXPECT_EQ(device.position(), 0);
    EXPECT_EQ(device.mode(), AudioDevice::Mode::Stopped);
    EXPECT_FALSE(device.canEject());
    // A device that cannot eject must still return from eject without throwing.
    EXPECT_NO_THROW(device.eject());

    device.play();
    EXPECT_EQ(AudioDevice::modeText(device.mode()), QStringLiteral("playing"));
    // Waiting for 400 ms of play gives the pause below a position other than zero to hold.
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.position() >= 400; }, kWait));

    // Paused, it holds its place; played again, it goes on from there.
    device.pause();
    EXPECT_EQ(device.mode(), AudioDevice::Mode::Paused);
    // The first wait lets the pause settle before its position is sampled. The second wait then
    // shows that the position no longer moves.
    QTest::qWait(300);
    const std::int64_t pausedAt = device.position();
    QTest::qWait(500);
    EXPECT_EQ(device.position(), pausedAt);
    device.play();
    EXPECT_EQ(device.mode(), AudioDevice::Mode::Playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.position() > pausedAt; }, kWait));
    // Resuming must carry on near pausedAt and not jump 1500 ms or more ahead.
    EXPECT_LT(device.position(), pausedAt + 1500);

    // A seek lands exactly and holds there until play.
    device.seek(1500);
    // The seek's target is read back at once with no wait. After 400 ms it may drift by at most
    // 30.
    EXPECT_EQ(device.position(), 1500);
    EXPECT_NE(device.mode(), AudioDevice::Mode::Playing);
    QTest::qWait(400);
    EXPECT_NEAR(double(device.position()), 1500.0, 30.0);
    device.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.position() > 1600; }, kWait));

    // At the end it stops with the position on the length.
    device.seek(2600);
    // Seeking to 2600 leaves about 400 ms of the roughly 3000 ms tone, so the stop at the end
    // comes quickly.
    device.play();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return device.mode() == AudioDevice::Mode::Stopped; }, kWait));
    EXPECT_EQ(device.position(), device.length());
    // Play at the end starts again from the beginning.
    device.play();
    // A position under 1000 can only come from a restart, since the stop left the position near
    // 3000.
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.position() < 1000; }, kWait));
    EXPECT_EQ(device.mode(), AudioDevice::Mode::Playing);
}

TEST_F(AudioDeviceTest, RefusesWhatItCannotOpen) {
    MciDevice device;
    // Playing before any open throws MciError.
    EXPECT_THROW(device.play(), MciError);
    device.setFileName(TestMedia::get().folder + QStringLiteral("missing.mp3"));
    EXPECT_THROW(device.open(), MciError);
    // A failed open leaves the device NotReady.
    EXPECT_EQ(device.mode(), AudioDevice::Mode::NotReady);
    device.setFileName(QString());
    // An empty file name is refused too.
    EXPECT_THROW(device.open(), MciError);
}

TEST_F(AudioDeviceTest, CloseMp3WhilePlayingKeepsTheDevice) {
    MediaPlayerHolder holder;
    holder.createMediaPlayer();
    ASSERT_NO_THROW(holder.openAndPlay(TestMedia::get().mp3));
    AudioDevice* playing = holder.mediaPlayer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playing->position() > 200; }, kWait));
    holder.CloseMp3();
    // CloseMp3 during play keeps the same device object, named FrameMP1, and only stops it.
    EXPECT_EQ(holder.mediaPlayer(), playing);
    EXPECT_EQ(holder.mediaPlayer()->name(), QStringLiteral("FrameMP1"));
    EXPECT_NE(holder.mediaPlayer()->mode(), AudioDevice::Mode::Playing);
    // The serial is expected to be 2 after one create, one openAndPlay and one CloseMp3 during
    // play.
    EXPECT_EQ(holder.mediaPlayerSerial(), 2);
    // It has stopped: the position no longer moves.
    QTest::qWait(300);
    const std::int64_t stoppedAt = playing->position();
    QTest::qWait(500);
    EXPECT_EQ(playing->position(), stoppedAt);
}

TEST_F(AudioDeviceTest, CloseMp3WhileStoppedMakesFreshDevices) {
    MediaPlayerHolder holder;
    holder.createMediaPlayer();
    ASSERT_NO_THROW(holder.openAndPlay(TestMedia::get().mp3));
    holder.mediaPlayer()->stop();
    holder.CloseMp3();
    // Once the device is stopped, each CloseMp3 makes a new NotReady device, and the number in its
    // name counts up: FrameMP2 here, then FrameMP3 on the next call.
    EXPECT_EQ(holder.mediaPlayer()->name(), QStringLiteral("FrameMP2"));
    EXPECT_EQ(holder.mediaPlayer()->mode(), AudioDevice::Mode::NotReady);
    holder.CloseMp3();
    EXPECT_EQ(holder.mediaPlayer()->name(), QStringLiteral("FrameMP3"));
    // The fresh device plays the next programme.
    ASSERT_NO_THROW(holder.openAndPlay(TestMedia::get().mp3));
    // The replacement device must play on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.mediaPlayer()->position() > 200; }, kWait));
}

} // namespace
} // namespace kavimo
