#pragma once

#include "swf/SwfMovie.h"
#include "swfsound/SoundTags.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavimo::swf {

// The stream sound of a timeline laid out in time. Time counts stereo
// frames at MixRate from the start of the timeline's first frame. A frame
// with stream blocks lasts as long as their samples; one without lasts a
// frame at the movie's frame rate. So when a stream plays, the pictures
// follow it, and a frame whose blocks hold no samples is passed over.
class SoundClock {
  public:
    struct Block {
        int frame = 0;                 // the frame whose tags hold it
        std::uint64_t start = 0;       // its first sample's time
        std::uint32_t sampleCount = 0; // at the stream's own rate
        std::int16_t seek = 0;         // MP3: samples to drop when playback starts here
        QByteArrayView data;           // points into the movie's frame tags
    };

    SoundClock() = default;
    // The first stream head of the timeline counts; blocks before it, or
    // that cannot be read, are left out. The timeline must outlive the clock.
    SoundClock(const Timeline& timeline, double frameRate);

    bool hasStream() const { return m_head.has_value() && !m_blocks.empty(); }
    const std::optional<SoundStreamHeadTag>& head() const { return m_head; }
    const std::vector<Block>& blocks() const { return m_blocks; }
    int frameCount() const { return int(m_starts.size()) - 1; }

    // When frame (1 to frameCount() + 1, the last meaning the end) starts.
    std::uint64_t frameStart(int frame) const;
    // The frame on show at time t: the last one starting at or before it;
    // the last frame from its start on.
    int frameAt(std::uint64_t t) const;
    // The first block of frame or of a later frame: where the stream picks
    // up after a jump to frame (blocks().size() when none is left).
    std::size_t firstBlockFrom(int frame) const;
    // A frame's length at the frame rate alone, in stereo frames at MixRate.
    double frameRateSpan() const { return m_frameSpan; }

  private:
    std::optional<SoundStreamHeadTag> m_head;
    std::vector<Block> m_blocks;
    std::vector<std::uint64_t> m_starts; // per frame, and the end
    double m_frameSpan = 0;
};

} // namespace kavimo::swf
