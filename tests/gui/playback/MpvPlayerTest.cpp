// The mpv owner: the process volume reaches every core.
#include "TestMedia.h"

#include "platform/media/MpvPlayer.h"
#include "platform/ProcessVolume.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace kavimo {
namespace {

TEST(MpvPlayer, ProcessVolumeAppliesToEveryCore) {
    test::prepareMpvForTests();
    auto video = MpvPlayer::create(MpvPlayer::Output::Video);
    auto audio = MpvPlayer::create(MpvPlayer::Output::AudioOnly);
    if (!video || !audio)
        GTEST_SKIP() << "mpv cannot be started";
    auto volumeOf = [](const MpvPlayer& player) {
        return player.propertyText("volume").toDouble();
    };
    ProcessVolume& volume = ProcessVolume::instance();
    const std::uint32_t before = volume.value();
    // Half the amplitude is mpv's cubic volume 100 * cbrt(0.5).
    volume.setChannels(0x7fff, 0x7fff);
    const double half = 100.0 * std::cbrt(0x7fff / double(0xffff));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::abs(volumeOf(*video) - half) < 0.01 && std::abs(volumeOf(*audio) - half) < 0.01;
    }, 10000));
    // A core made later starts at the process volume too.
    auto later = MpvPlayer::create(MpvPlayer::Output::AudioOnly);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(volumeOf(*later) - half) < 0.01; }, 10000));
    volume.setChannels(0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return volumeOf(*video) == 0.0; }, 10000));
    volume.setValue(before);
}

// A seek past a video's last frame ends it: the core stands on that frame,
// paused, and for H.264 it steps back onto it and takes back its end.
TEST(MpvPlayer, ASeekPastTheLastFrameEndsTheVideo) {
    test::prepareMpvForTests();
    const test::TestMedia& media = test::TestMedia::get();
    for (const QString& file : {media.sorensonFlv, media.h264Flv}) {
        auto player = MpvPlayer::create(MpvPlayer::Output::Video);
        if (!player)
            GTEST_SKIP() << "mpv cannot be started";
        std::vector<unsigned char> pixels(64 * 48 * 4);
        QObject::connect(player.get(), &MpvPlayer::frameReady, player.get(),
                         [&] { player->render(pixels.data(), QSize(64, 48), 64 * 4); });
        player->load(file, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->isLoaded() && player->duration() > 3; }, 20000))
            << file.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() > 0.2; }, 20000)) << file.toStdString();
        player->seek(player->duration() - 0.01);
        EXPECT_TRUE(QTest::qWaitFor([&] { return player->isEndReached(); }, 10000)) << file.toStdString();
        // Played again from the start, it is not at its end any more.
        player->seek(0);
        player->setPaused(false);
        EXPECT_FALSE(player->isEndReached()) << file.toStdString();
    }
}

} // namespace
} // namespace kavimo
