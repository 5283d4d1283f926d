#pragma once

#include "swf/MovieClip.h"
#include "swfsound/SoundClock.h"
#include "swfsound/SoundDecoder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kavimo::swf {

// The sound of one playing movie: the event sounds its frames, buttons and
// scripts start, and the stream sound of its main timeline, mixed into
// stereo 16-bit at MixRate. Time on the stream's clock moves only as audio
// is mixed, so whoever shows the pictures asks dueFrame() where they
// should be. Not thread-safe: an audio thread that mixes must hold the lock
// the frames are shown under.
class SoundMixer {
  public:
    struct Limits {
        SoundLimits sound;
        // Decoded event sounds kept at once, in bytes; a sound that does
        // not fit stays silent.
        std::uint64_t maxCache = 256ull << 20;
        int maxInstances = 64; // event sounds playing at once
    };

    explicit SoundMixer(std::shared_ptr<const SwfMovie> movie);
    SoundMixer(std::shared_ptr<const SwfMovie> movie, const Limits& limits);
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // A clip has shown frame, by playing on or (jumped) by a goto or
    // looping: its StartSound tags play; for the main timeline a jump, or
    // a frame after the stream was stopped, starts the stream at the frame.
    // A sprite's stream plays the blocks of the frames it shows, one after
    // the other, starting afresh after a jump; it does not set the clock.
    void frameShown(const MovieClip& clip, int frame, bool jumped, bool isRoot);

    // Plays a defined sound as StartSound does; owner (never dereferenced)
    // groups instances for setVolume. Returns the instance (0 = none).
    std::uint64_t startSound(std::uint16_t soundId, const SoundInfo& info,
                             const void* owner = nullptr);
    // Plays the sound DefineButtonSound gives a button for a transition
    // (0 over to idle, 1 idle to over, 2 press, 3 release), if any.
    std::uint64_t startButtonSound(std::uint16_t buttonId, int transition,
                                   const void* owner = nullptr);
    void stopSound(std::uint16_t soundId);
    // The event sounds an owner started (a null owner: stopAll()).
    void stopOwned(const void* owner);
    void stopInstance(std::uint64_t instance);
    // Every event sound, and the stream until the main timeline shows its
    // next frame.
    void stopAll();
    // The volume (0 to 100, as scripts give it) of the sounds an owner
    // starts, now and later; a null owner is the whole movie.
    void setVolume(const void* owner, int percent);
    int volume(const void* owner) const;
    bool isPlaying(std::uint16_t soundId) const;
    int instanceCount() const { return int(m_instances.size()); }

    // Mixes the next frames (stereo frames) into out (2 * frames samples,
    // overwritten). rootPlaying: a stopped main timeline holds its stream.
    void mix(std::int16_t* out, int frames, bool rootPlaying);

    // The main timeline went on to frame without showing the frames between
    // as a player does (it caught up with its clock): a stream left behind
    // there restarts at frame, as after a jump; one at or ahead of it (the
    // sound the clock follows) plays on. Answers whether it restarted.
    bool catchUpStream(int frame);

    const SoundClock& clock() const { return m_clock; }
    // The stream's place on the clock, and the frame due there.
    std::uint64_t streamTime() const { return m_streamTime; }
    bool streamRunning() const { return m_streamRunning; }
    int dueFrame() const { return m_clock.frameAt(m_streamTime); }

  private:
    struct Instance {
        std::uint64_t id = 0;
        std::uint16_t soundId = 0;
        const void* owner = nullptr;
        std::shared_ptr<const Pcm> pcm;
        std::size_t begin = 0, end = 0; // the frames of pcm that play
        std::size_t cursor = 0;
        int loopsLeft = 1;
        std::uint64_t played = 0; // frames since the start, for the envelope
        std::vector<EnvelopePoint> envelope;
        std::size_t segment = 0; // of the envelope, where played is
    };

    std::shared_ptr<const Pcm> decoded(std::uint16_t soundId);
    void seekStream(int frame);
    void mixStream(std::int32_t* acc, int frames);
    void mixInstance(Instance& in, std::int32_t* acc, int frames);
    void spriteFrameShown(const MovieClip& clip, int frame, bool jumped);
    void mixSpriteStreams(std::int32_t* acc, int frames);

    // The stream of one sprite instance: what its shown frames' blocks
    // decoded to and has not played yet.
    struct SpriteStream {
        std::shared_ptr<const SoundClock> clock;
        std::unique_ptr<SoundDecoder> decoder;
        int lastFrame = 0;
        Pcm queue;
        std::size_t at = 0;          // frames of queue played
        std::uint64_t lastShown = 0; // m_rootFrames when it last showed a frame
    };

    std::shared_ptr<const SwfMovie> m_movie;
    Limits m_limits;
    SoundClock m_clock;
    std::map<std::uint16_t, std::shared_ptr<const Pcm>> m_cache;
    std::uint64_t m_cacheBytes = 0;
    std::vector<Instance> m_instances;
    std::uint64_t m_nextInstance = 1;
    std::map<const void*, int> m_volumes;

    std::unique_ptr<SoundDecoder> m_stream;
    bool m_streamRunning = false;
    std::uint64_t m_streamTime = 0;
    std::size_t m_nextBlock = 0;
    int m_lastBlockFrame = 0;     // of the block decoded last (0: none since the seek)
    Pcm m_streamPcm;              // decoded and not yet played
    std::size_t m_streamAt = 0;   // frames of m_streamPcm played
    std::size_t m_streamSkip = 0; // frames to drop before playing (MP3 seek)
    std::vector<std::int32_t> m_acc;

    // Sprite timelines' streams, laid out once per timeline (null: none),
    // and the instances playing them. An instance is known by its address
    // and timeline only; one that shows no frame for a while and has
    // nothing left to play is forgotten.
    std::map<const Timeline*, std::shared_ptr<const SoundClock>> m_spriteClocks;
    std::map<std::pair<const void*, const Timeline*>, SpriteStream> m_spriteStreams;
    std::uint64_t m_rootFrames = 0;
};

} // namespace kavimo::swf
