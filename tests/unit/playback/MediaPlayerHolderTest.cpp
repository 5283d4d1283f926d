// The hidden audio player's life: made, kept while playing, replaced otherwise.
#include "playback/MediaPlayerHolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavimo {
namespace {

// Shared record of every FakeDevice one factory makes: calls keeps the order of type, open, play,
// stop and eject calls, and made and destroyed tell a replaced player (both rise) from a kept one
// (neither rises).
struct DeviceLog {
    std::vector<std::string> calls;
    int made = 0;
    int destroyed = 0;
};

// In-memory AudioDevice: open throws MciError when no file name is set, stop throws when failStop
// is set, and mode follows open, play, pause and stop, so tests read back whatever the holder did
// to it.
class FakeDevice : public AudioDevice {
public:
    // The log is held by reference, so each test declares it before the holder; the holder is then
    // destroyed first and the device's destructor still finds the log.
    FakeDevice(DeviceLog& log, bool ejects) : m_log(log), m_ejects(ejects) { ++m_log.made; }
    ~FakeDevice() override { ++m_log.destroyed; }
    QString name() const override { return m_name; }
    void setName(const QString& name) override { m_name = name; }
    void setDeviceType(DeviceType) override { m_log.calls.push_back("type"); }
    DeviceType deviceType() const override { return DeviceType::AutoSelect; }
    void setFileName(const QString& f) override { m_file = f; }
    QString fileName() const override { return m_file; }
    void open() override {
        // The open is logged before the empty-name check, so a failed open still shows in calls.
        m_log.calls.push_back("open " + m_file.toStdString());
        if (m_file.isEmpty())
            throw MciError("no file");
        m_mode = Mode::Stopped;
    }
    void close() override {}
    void play() override {
        m_log.calls.push_back("play");
        m_mode = Mode::Playing;
    }
    void pause() override { m_mode = Mode::Paused; }
    void stop() override {
        m_log.calls.push_back("stop");
        if (failStop)
            throw MciError("device gone");
        m_mode = Mode::Stopped;
    }
    void eject() override { m_log.calls.push_back("eject"); }
    // With true, the holder is expected to eject after stopping (see the calls expected further
    // down).
    bool canEject() const override { return m_ejects; }
    Mode mode() const override { return m_mode; }
    void setTimeFormat(TimeFormat) override {}
    TimeFormat timeFormat() const override { return TimeFormat::Milliseconds; }
    std::int64_t length() const override { return 0; }
    std::int64_t position() const override { return 0; }
    void seek(std::int64_t) override {}

    // Public so a test can make stop fail after the holder already owns the device.
    bool failStop = false;

private:
    DeviceLog& m_log;
    bool m_ejects;
    QString m_name;
    QString m_file;
    Mode m_mode = Mode::NotReady;
};

MediaPlayerHolder holderFor(DeviceLog& log, bool ejects = false) {
    // Each call of the factory builds a new FakeDevice, so log.made counts exactly how many
    // players the holder created.
    return MediaPlayerHolder([&log, ejects] { return std::make_unique<FakeDevice>(log, ejects); });
}

TEST(MediaPlayerHolder, CloseWhileNothingPlaysMakesFreshPlayers) {
    DeviceLog log;
    MediaPlayerHolder holder = holderFor(log);
    holder.createMediaPlayer();
    holder.createMediaPlayer(); // one exists: nothing more is made
    ASSERT_NE(holder.mediaPlayer(), nullptr);
    EXPECT_EQ(holder.mediaPlayer()->name(), QStringLiteral("FrameMP1"));
    // Nothing is playing, so CloseMp3 destroys FrameMP1 and makes FrameMP2; the second close gives
    // FrameMP3, hence 3 made, 2 destroyed and serial 3, matching the number in the name.
    holder.CloseMp3();
    EXPECT_EQ(holder.mediaPlayer()->name(), QStringLiteral("FrameMP2"));
    holder.CloseMp3();
    EXPECT_EQ(holder.mediaPlayer()->name(), QStringLiteral("FrameMP3"));
    EXPECT_EQ(log.made, 3);
    EXPECT_EQ(log.destroyed, 2);
    EXPECT_EQ(holder.mediaPlayerSerial(), 3);
}

TEST(MediaPlayerHolder, CloseWhilePlayingStopsAndKeepsThePlayer) {
    for (const bool ejects : {false, true}) {
        SCOPED_TRACE(ejects ? "device can eject" : "device cannot eject");
        DeviceLog log;
        MediaPlayerHolder holder = holderFor(log, ejects);
        holder.createMediaPlayer();
        holder.openAndPlay(QStringLiteral("/songs/a.mp3"));
        const AudioDevice* playing = holder.mediaPlayer();
        // Closing a playing device stops it and keeps the same object, yet the serial still moves
        // to 2 while the name stays FrameMP1.
        holder.CloseMp3();
        EXPECT_EQ(holder.mediaPlayer(), playing);
        EXPECT_EQ(holder.mediaPlayer()->name(), QStringLiteral("FrameMP1"));
        EXPECT_EQ(holder.mediaPlayer()->mode(), AudioDevice::Mode::Stopped);
        EXPECT_EQ(log.made, 1);
        EXPECT_EQ(holder.mediaPlayerSerial(), 2);
        // "type" comes first: the holder sets the device type before opening the file.
        std::vector<std::string> expected = {"type", "open /songs/a.mp3", "play", "stop"};
        if (ejects)
            expected.push_back("eject");
        EXPECT_EQ(log.calls, expected);
        // The kept player opens the next file.
        holder.openAndPlay(QStringLiteral("/songs/b.mp3"));
        EXPECT_EQ(holder.mediaPlayer(), playing);
        EXPECT_EQ(holder.mediaPlayer()->fileName(), QStringLiteral("/songs/b.mp3"));
    }
}

TEST(MediaPlayerHolder, ReleaseWithoutPlayerOnlyCounts) {
    DeviceLog log;
    MediaPlayerHolder holder = holderFor(log);
    // With no player, release only advances the serial from 1 to 2 and makes nothing.
    holder.releaseMediaPlayer();
    EXPECT_EQ(holder.mediaPlayer(), nullptr);
    EXPECT_EQ(holder.mediaPlayerSerial(), 2);
    EXPECT_EQ(log.made, 0);
    holder.setMediaPlayerSerial(2147483647);
    // From the largest int the serial wraps to the smallest.
    holder.releaseMediaPlayer();
    EXPECT_EQ(holder.mediaPlayerSerial(), -2147483647 - 1);
}

TEST(MediaPlayerHolder, DeviceErrorsPassOnAndLeaveTheSerial) {
    DeviceLog log;
    MediaPlayerHolder holder = holderFor(log);
    holder.openAndPlay(QStringLiteral("/songs/a.mp3"));
    // The cast holds because this factory only ever makes FakeDevice.
    static_cast<FakeDevice*>(holder.mediaPlayer())->failStop = true;
    // The throw leaves CloseMp3 before the serial advances, so it stays 1 and the device is kept.
    EXPECT_THROW(holder.CloseMp3(), MciError);
    EXPECT_EQ(holder.mediaPlayerSerial(), 1);
    EXPECT_NE(holder.mediaPlayer(), nullptr);
    // An open that fails passes on too, after the player exists.
    DeviceLog other;
    MediaPlayerHolder fresh = holderFor(other);
    // The player is created first, then open throws on the empty name, so the new player remains.
    EXPECT_THROW(fresh.openAndPlay(QString()), MciError);
    EXPECT_NE(fresh.mediaPlayer(), nullptr);
}

} // namespace
} // namespace kavimo
