#pragma once

#include <cstdint>

namespace kavimo::swf {

// The frame clock of a movie: which frame is on the stage at a given time.
// Frame k of a run is due k frame intervals after the run began, computed
// from the time itself, so late timer ticks never make the clock drift.
// Frames are counted from 0. Times are in nanoseconds of a monotonic clock.
class SwfTimeline {
public:
    // A movie that has not been opened: no frames, not playing.
    SwfTimeline() = default;
    // Starts a movie at frame 0, playing; frameRateFixed is the header's 8.8
    // rate (0 plays at kDefaultRate).
    void start(int totalFrames, std::uint16_t frameRateFixed, std::int64_t now);

    // How many frames have arrived; complete: no more will come.
    void setFramesLoaded(int frames, bool complete, std::int64_t now);
    // Without looping the clock stops on the last frame.
    void setLoop(bool loop, std::int64_t now);

    // Brings the clock to now.
    void advance(std::int64_t now);
    void play(std::int64_t now);
    void stop(std::int64_t now);
    // Shows frame and stops there; a frame that has not arrived yet gives
    // the last one that has.
    void gotoFrame(int frame, std::int64_t now);
    // While playing, stands on frame (or the last that has arrived) and
    // counts its interval from now: for a clock outside that leads, such as
    // the movie's sound. The clock goes on by itself when no longer told.
    void follow(int frame, std::int64_t now);

    int totalFrames() const { return m_total; }
    int currentFrame() const { return m_current; }
    bool isPlaying() const { return m_playing; }
    bool loops() const { return m_loop; }
    double frameRate() const { return m_rateFixed / 256.0; }
    // When the next frame is due, or -1 when the clock is not running.
    std::int64_t nextFrameTime() const;

    static constexpr std::uint16_t kDefaultRate = 12 * 256;

private:
    // Frames after the anchor that are due at now.
    std::int64_t framesDue(std::int64_t now) const;
    void anchor(std::int64_t now);
    int lastAvailable() const { return m_loaded - 1; }
    bool allHere() const { return m_complete || m_loaded >= m_total; }

    int m_total = 0;
    int m_loaded = 0;
    bool m_complete = false;
    std::uint16_t m_rateFixed = kDefaultRate;
    bool m_loop = true;
    bool m_playing = false;
    bool m_waiting = false; // the frame m_waitFor has not arrived yet
    int m_waitFor = 0;
    int m_current = 0;
    int m_anchorFrame = 0;
    std::int64_t m_anchorTime = 0;
    std::int64_t m_steps = 0; // frame steps taken since the anchor
};

} // namespace kavimo::swf
