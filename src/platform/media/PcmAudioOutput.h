#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kavimo {

class MpvPlayer;

// An audio output for sound the program makes itself: stereo 16-bit
// samples at 44.1 kHz, written a little ahead of what is heard into a
// buffer that an audio-only mpv core reads as raw audio. It plays through
// the same driver and process volume as every other player of the client.
//
// The writer (one thread, the one the object lives on) keeps the output
// fed: written() - heard() is what waits to be heard, in the buffer here
// and in mpv's own. heard() follows mpv's playback position, smoothed
// between its reports by the wall clock.
class PcmAudioOutput : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRate = 44100;

    // More of the core's properties, set before it opens its driver (tests
    // make the null driver stall with them).
    using CoreProperties = std::vector<std::pair<const char*, const char*>>;

    // nullptr when mpv cannot be started. The output starts paused.
    static std::unique_ptr<PcmAudioOutput> create(QObject* parent = nullptr,
                                                  const CoreProperties& properties = {});
    ~PcmAudioOutput() override;
    PcmAudioOutput(const PcmAudioOutput&) = delete;
    PcmAudioOutput& operator=(const PcmAudioOutput&) = delete;

    // Appends frames (2 * frames samples); the buffer grows as needed, but
    // a writer that keeps leadFrames() ahead holds it small.
    void write(const std::int16_t* samples, int frames);
    // Stereo frames written since the start, and heard so far.
    std::uint64_t written() const { return m_written; }
    std::uint64_t heard() const;
    // What the writer should keep ahead of heard(): enough for mpv to start
    // and to ride out a late timer, little enough to follow the movie.
    static constexpr std::uint64_t leadFrames() { return kRate / 5; }

    void setPaused(bool paused);
    // Drops what was written and is not heard yet, here and in the core:
    // the next sound written is the next heard.
    void dropUnheard();
    bool isPaused() const { return m_paused; }
    // One of the core's properties by its text form, for diagnostics.
    QString coreProperty(const char* name) const;
    // The core gave up on the sound, or plays none of it: written sound has
    // waited to be heard for seconds while playing. Nothing more is heard.
    bool hasFailed() const;

  private:
    struct Ring; // shared with mpv's reading thread
    PcmAudioOutput(std::unique_ptr<MpvPlayer> player, std::shared_ptr<Ring> ring, QObject* parent);
    void positionChanged();

    std::shared_ptr<Ring> m_ring;
    std::unique_ptr<MpvPlayer> m_player; // after the ring: stops reading before it goes
    std::uint64_t m_written = 0;
    bool m_paused = true;
    bool m_failed = false;
    double m_position = -1; // mpv's last reported position, seconds
    QElapsedTimer m_since;  // since that report, or since playing resumed
};

} // namespace kavimo
