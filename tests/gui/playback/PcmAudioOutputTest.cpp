// The output for sound the client mixes itself: what is heard follows what
// is written at the output's pace, a pause holds it, and a driver that takes
// nothing is reported rather than waited on forever.
#include "TestMedia.h"

#include "platform/ProcessVolume.h"
#include "platform/media/PcmAudioOutput.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kavimo {
namespace {

constexpr int kRate = PcmAudioOutput::kRate;

// Keeps the output lead frames ahead of what it has heard for ms.
void feed(PcmAudioOutput& out, int ms) {
    std::vector<std::int16_t> silence(2 * 1024, 0);
    QElapsedTimer t;
    t.start();
    do {
        while (out.written() - out.heard() < PcmAudioOutput::leadFrames())
            out.write(silence.data(), 1024);
        QTest::qWait(10);
    } while (t.elapsed() < ms);
}

TEST(PcmAudioOutput, HeardFollowsWhatPlaysAndHoldsWhilePaused) {
    test::prepareMpvForTests();
    auto out = PcmAudioOutput::create();
    if (!out)
        GTEST_SKIP() << "mpv cannot be started";
    EXPECT_TRUE(out->isPaused());
    // A paused output takes what is written but plays none of it.
    feed(*out, 300);
    EXPECT_EQ(out->heard(), 0u);

    out->setPaused(false);
    feed(*out, 1500);
    const std::uint64_t heard = out->heard();
    // About a second and a half, give or take a slow start and the buffers.
    EXPECT_GT(heard, std::uint64_t(kRate * 8 / 10));
    EXPECT_LT(heard, std::uint64_t(kRate * 17 / 10));
    EXPECT_LE(out->heard(), out->written());
    EXPECT_FALSE(out->hasFailed());

    out->setPaused(true);
    QTest::qWait(300); // the core's last report arrives
    const std::uint64_t paused = out->heard();
    QTest::qWait(400);
    EXPECT_EQ(out->heard(), paused);
    // Destroyed while mpv waits for more sound: the wait ends.
}

TEST(PcmAudioOutput, PlaysTheSamplesAsWritten) {
    test::prepareMpvForTests();
    // The core measures what it plays, channel by channel.
    auto out = PcmAudioOutput::create(nullptr, {{"af", "@level:lavfi=[astats=metadata=1]"}});
    if (!out)
        GTEST_SKIP() << "mpv cannot be started";
    // A second of 440 Hz, the left channel twice as loud as the right: a
    // wrong rate, width or channel count would show in the levels.
    std::vector<std::int16_t> tone;
    for (int i = 0; i < kRate; ++i) {
        const double s = std::sin(2 * M_PI * 440.0 * i / kRate);
        tone.push_back(std::int16_t(std::lround(16000 * s)));
        tone.push_back(std::int16_t(std::lround(8000 * s)));
    }
    out->write(tone.data(), kRate);
    out->setPaused(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->heard() >= std::uint64_t(kRate); }, 10000));
    QTest::qWait(100);
    const QJsonObject levels =
        QJsonDocument::fromJson(out->coreProperty("af-metadata/level").toUtf8()).object();
    auto peak = [&](const char* channel) {
        return levels
            .value(QStringLiteral("lavfi.astats.%1.Peak_level").arg(QLatin1String(channel)))
            .toString()
            .toDouble();
    };
    ASSERT_FALSE(levels.isEmpty());
    EXPECT_NEAR(peak("1"), 20 * std::log10(16000 / 32768.0), 0.1);
    EXPECT_NEAR(peak("2"), 20 * std::log10(8000 / 32768.0), 0.1);
}

TEST(PcmAudioOutput, DroppedSoundIsSkippedAndPlayingGoesOn) {
    test::prepareMpvForTests();
    auto out = PcmAudioOutput::create();
    if (!out)
        GTEST_SKIP() << "mpv cannot be started";
    // Three seconds written at once, a little of it heard, the rest dropped.
    std::vector<std::int16_t> sound(2 * 3 * kRate, 0);
    out->write(sound.data(), 3 * kRate);
    out->setPaused(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->heard() > std::uint64_t(kRate / 10); }, 10000));
    out->dropUnheard();
    // What comes next is heard next: within a second, not after the
    // three seconds written before.
    QElapsedTimer t;
    t.start();
    const std::uint64_t from = out->written();
    feed(*out, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            feed(*out, 0);
            return out->heard() > from + kRate / 4;
        },
        10000));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_LE(out->heard(), out->written());
    EXPECT_FALSE(out->hasFailed());
}

TEST(PcmAudioOutput, ProcessVolumeApplies) {
    test::prepareMpvForTests();
    ProcessVolume& volume = ProcessVolume::instance();
    const std::uint32_t before = volume.value();
    volume.setChannels(0x7fff, 0x7fff);
    auto out = PcmAudioOutput::create();
    if (!out) {
        volume.setValue(before);
        GTEST_SKIP() << "mpv cannot be started";
    }
    // mpv's volume is cubic; half the amplitude is 100 * cbrt(0.5).
    const double half = 100.0 * std::cbrt(0x7fff / double(0xffff));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(out->coreProperty("volume").toDouble() - half) < 0.01; }, 10000));
    volume.setChannels(0, 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return out->coreProperty("volume").toDouble() == 0.0; }, 10000));
    volume.setValue(before);
}

TEST(PcmAudioOutput, DriverThatTakesNothingFails) {
    test::prepareMpvForTests();
    auto out = PcmAudioOutput::create(nullptr, {{"ao-null-speed", "0"}});
    if (!out)
        GTEST_SKIP() << "mpv cannot be started";
    out->setPaused(false);
    QElapsedTimer t;
    t.start();
    std::vector<std::int16_t> silence(2 * 1024, 0);
    while (!out->hasFailed() && t.elapsed() < 10000) {
        while (out->written() - out->heard() < PcmAudioOutput::leadFrames())
            out->write(silence.data(), 1024);
        QTest::qWait(20);
    }
    EXPECT_TRUE(out->hasFailed());
    EXPECT_LT(out->heard(), std::uint64_t(kRate));
}

} // namespace
} // namespace kavimo
