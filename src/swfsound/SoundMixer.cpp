/*
 * Produces a movie's audio from three sources. Event sounds are started by StartSound tags,
 * buttons and scripts, and each is decoded once and cached. The main timeline's stream is decoded
 * block by block on the SoundClock's schedule. Sprite timelines' streams are decoded as their
 * frames show and then queued. frameShown starts sounds and positions the streams, and mix sums
 * everything into a 32-bit accumulator before clamping to 16 bits. m_streamTime moves only in
 * mixStream, so dueFrame follows the audio that was actually played.
 */
#include "swfsound/SoundMixer.h"

#include <algorithm>

namespace kavimo::swf {

SoundMixer::SoundMixer(std::shared_ptr<const SwfMovie> movie)
    : SoundMixer(std::move(movie), Limits{}) {}

// m_stream stays null without a root stream, which makes every root stream step a no-op.
SoundMixer::SoundMixer(std::shared_ptr<const SwfMovie> movie, const Limits& limits)
    : m_movie(std::move(movie)), m_limits(limits),
      m_clock(m_movie->timeline, m_movie->header.frameRate()) {
    if (m_clock.hasStream())
        m_stream = std::make_unique<SoundDecoder>(m_clock.head()->stream, m_limits.sound);
}

SoundMixer::~SoundMixer() = default;

// Frames outside 1 to totalFrames are ignored. A frame's StartSound tags fire on every showing,
// jumps included.
void SoundMixer::frameShown(const MovieClip& clip, int frame, bool jumped, bool isRoot) {
    if (frame < 1 || frame > clip.totalFrames())
        return;
    for (const ControlTag& tag : clip.timeline().frames[std::size_t(frame - 1)].tags) {
        const auto* raw = std::get_if<RawTag>(&tag);
        if (!raw || raw->code != TagStartSound)
            continue; // StartSound2 names a class of scripts we do not run
        if (const auto start = readStartSound(raw->content))
            startSound(start->soundId, start->info, &clip);
    }
    // m_rootFrames serves as the age counter for sprite streams.
    if (isRoot) {
        ++m_rootFrames;
        // A jump, or a stream stopped by stopAll or by mix with the root halted, restarts at this
        // frame; otherwise the stream keeps its own clock.
        if (m_stream && (jumped || !m_streamRunning))
            seekStream(frame);
    } else {
        spriteFrameShown(clip, frame, jumped);
    }
}

// A sprite timeline's clock is built once and stored as null when it has no stream, so its later
// frames return at once.
void SoundMixer::spriteFrameShown(const MovieClip& clip, int frame, bool jumped) {
    const Timeline* timeline = &clip.timeline();
    auto known = m_spriteClocks.find(timeline);
    if (known == m_spriteClocks.end()) {
        auto clock = std::make_shared<const SoundClock>(*timeline, m_movie->header.frameRate());
        known = m_spriteClocks.emplace(timeline, clock->hasStream() ? clock : nullptr).first;
    }
    if (!known->second)
        return;
    const SoundClock& clock = *known->second;
    // Forget the instances that are gone or stopped and have played out.
    std::erase_if(m_spriteStreams, [this](const auto& entry) {
        const SpriteStream& s = entry.second;
        // A stream that has played everything and whose lastShown is 10 is dropped once
        // m_rootFrames reaches 13.
        return s.at * 2 >= s.queue.size() && s.lastShown + 2 < m_rootFrames;
    });
    // Keyed by clip address and timeline, so operator[] creates the entry on the first frame
    // shown.
    SpriteStream& s = m_spriteStreams[{&clip, timeline}];
    if (!s.decoder) {
        s.clock = known->second;
        s.decoder = std::make_unique<SoundDecoder>(clock.head()->stream, m_limits.sound);
    }
    const std::size_t firstBlock = clock.firstBlockFrom(frame);
    // Only the next frame, reached without a jump, continues; anything else resets the decoder and
    // the queue so that old codec state does not leak into the new position.
    const bool follows = !jumped && frame == s.lastFrame + 1;
    if (!follows) {
        s.decoder->reset();
        s.queue.clear();
        s.at = 0;
    }
    s.lastFrame = frame;
    s.lastShown = m_rootFrames;
    // Played sound leaves the queue now and then, not on every frame.
    if (s.at > MixRate) {
        s.queue.erase(s.queue.begin(), s.queue.begin() + std::ptrdiff_t(s.at * 2));
        s.at = 0;
    }
    // A sprite shown faster than its sound plays keeps at most a few
    // seconds waiting.
    if (s.queue.size() / 2 - s.at > std::size_t(5) * MixRate)
        return;
    // Only the blocks tagged with this very frame are decoded; a frame without blocks adds
    // nothing.
    std::size_t block = firstBlock;
    for (; block < clock.blocks().size() && clock.blocks()[block].frame == frame; ++block)
        s.decoder->decode(clock.blocks()[block].data, s.queue);
    // With seek 576 at 11025 this drops 576 * 44100 / 11025 = 2304 frames, never more than the
    // queue holds.
    if (!follows && block > firstBlock) {
        // Starting anew: an MP3 block's seek says what to drop first.
        const std::size_t skip = std::size_t(std::max(0, int(clock.blocks()[firstBlock].seek))) *
                                 MixRate / std::size_t(clock.head()->stream.sampleRate());
        s.at = std::min(skip, s.queue.size() / 2);
    }
}

// Each queue adds its unplayed frames up to the request, and a shorter queue leaves the rest of
// the buffer silent; at is capped by the queue length before subtracting.
void SoundMixer::mixSpriteStreams(std::int32_t* acc, int frames) {
    for (auto& [key, s] : m_spriteStreams) {
        const std::size_t n = std::min<std::size_t>(
            s.queue.size() / 2 - std::min(s.at, s.queue.size() / 2), std::size_t(frames));
        const std::int16_t* from = s.queue.data() + s.at * 2;
        for (std::size_t i = 0; i < n * 2; ++i)
            acc[i] += from[i];
        s.at += n;
    }
}

// The remaining cache room, divided by 4 bytes per stereo frame, caps the decode. With 256 MiB
// allowed and 200 MiB used, 58,720,256 bytes give 14,680,064 frames, which is above the default
// 13,230,000, so the default holds.
std::shared_ptr<const Pcm> SoundMixer::decoded(std::uint16_t soundId) {
    if (const auto it = m_cache.find(soundId); it != m_cache.end())
        return it->second;
    std::shared_ptr<const Pcm> pcm;
    const Character* c = m_movie->character(soundId);
    const auto* raw = c ? std::get_if<RawDefinition>(c) : nullptr;
    if (raw && raw->code == TagDefineSound) {
        if (const auto sound = readDefineSound(raw->content)) {
            SoundLimits limits = m_limits.sound;
            const std::uint64_t room =
                m_limits.maxCache - std::min(m_limits.maxCache, m_cacheBytes);
            limits.maxFrames = std::uint32_t(std::min<std::uint64_t>(limits.maxFrames, room / 4));
            auto made = std::make_shared<Pcm>(decodeSound(*sound, limits));
            m_cacheBytes += made->size() * sizeof(std::int16_t);
            pcm = std::move(made);
        }
    }
    // A sound that cannot play is remembered too, so it is tried once.
    m_cache.emplace(soundId, pcm);
    return pcm;
}

// Checked in order: syncStop removes every instance of the sound, syncNoMultiple skips a sound
// already playing, and the instance cap refuses new ones; each of these returns 0.
std::uint64_t SoundMixer::startSound(std::uint16_t soundId, const SoundInfo& info,
                                     const void* owner) {
    if (info.syncStop) {
        stopSound(soundId);
        return 0;
    }
    if (info.syncNoMultiple && isPlaying(soundId))
        return 0;
    if (int(m_instances.size()) >= m_limits.maxInstances)
        return 0;
    std::shared_ptr<const Pcm> pcm = decoded(soundId);
    if (!pcm || pcm->empty())
        return 0;
    Instance in;
    in.id = m_nextInstance++;
    in.soundId = soundId;
    in.owner = owner;
    const std::size_t length = pcm->size() / 2;
    in.begin = std::min<std::size_t>(info.inPoint.value_or(0), length);
    // The out point is the last frame that plays.
    in.end =
        info.outPoint ? std::min<std::size_t>(std::size_t(*info.outPoint) + 1, length) : length;
    if (in.end <= in.begin)
        return 0;
    in.cursor = in.begin;
    // Loops of 0 or less still play the sound once.
    in.loopsLeft = std::max<int>(1, info.loops);
    in.envelope = info.envelope;
    in.pcm = std::move(pcm);
    m_instances.push_back(std::move(in));
    return m_instances.back().id;
}

std::uint64_t SoundMixer::startButtonSound(std::uint16_t buttonId, int transition,
                                           const void* owner) {
    if (transition < 0 || transition > 3)
        return 0;
    const auto extras = m_movie->characterExtras.find(buttonId);
    if (extras == m_movie->characterExtras.end())
        return 0;
    // The first DefineButtonSound among the button's extras decides, whether or not it has a sound
    // for this transition.
    for (const RawDefinition& d : extras->second) {
        if (d.code != TagDefineButtonSound)
            continue;
        const auto sounds = readDefineButtonSound(d.content);
        const auto& entry = sounds ? sounds->sounds[std::size_t(transition)] : std::nullopt;
        return entry ? startSound(entry->soundId, entry->info, owner) : 0;
    }
    return 0;
}

void SoundMixer::stopSound(std::uint16_t soundId) {
    std::erase_if(m_instances, [soundId](const Instance& i) { return i.soundId == soundId; });
}

void SoundMixer::stopOwned(const void* owner) {
    if (!owner) {
        stopAll();
        return;
    }
    std::erase_if(m_instances, [owner](const Instance& i) { return i.owner == owner; });
}

void SoundMixer::stopInstance(std::uint64_t instance) {
    std::erase_if(m_instances, [instance](const Instance& i) { return i.id == instance; });
}

// Sprite queues are marked as played rather than cleared, which lets the forgetting rule remove
// them later.
void SoundMixer::stopAll() {
    m_instances.clear();
    for (auto& [key, s] : m_spriteStreams)
        s.at = s.queue.size() / 2;
    m_streamRunning = false;
    m_streamPcm.clear();
    m_streamAt = 0;
}

// The null owner stands for the whole movie.
void SoundMixer::setVolume(const void* owner, int percent) {
    m_volumes[owner] = std::clamp(percent, 0, 100);
}

int SoundMixer::volume(const void* owner) const {
    const auto it = m_volumes.find(owner);
    return it == m_volumes.end() ? 100 : it->second;
}

bool SoundMixer::isPlaying(std::uint16_t soundId) const {
    return std::any_of(m_instances.begin(), m_instances.end(),
                       [soundId](const Instance& i) { return i.soundId == soundId; });
}

// A restart happens only when the due frame is more than one frame behind: with dueFrame 5, frame
// 6 plays on and frame 7 seeks.
bool SoundMixer::catchUpStream(int frame) {
    if (!m_stream || !m_streamRunning || dueFrame() + 1 >= frame)
        return false;
    seekStream(frame);
    return true;
}

// The time is set to the frame's start so that dueFrame returns this frame. With m_lastBlockFrame
// at 0 the first block counts as a pause, giving silence until its start.
void SoundMixer::seekStream(int frame) {
    m_stream->reset();
    m_streamPcm.clear();
    m_streamAt = 0;
    m_streamTime = m_clock.frameStart(frame);
    m_nextBlock = m_clock.firstBlockFrom(frame);
    m_lastBlockFrame = 0;
    m_streamSkip = 0;
    if (m_nextBlock < m_clock.blocks().size()) {
        const SoundClock::Block& b = m_clock.blocks()[m_nextBlock];
        m_streamSkip = std::size_t(std::max(0, int(b.seek))) * MixRate /
                       std::size_t(m_clock.head()->stream.sampleRate());
    }
    m_streamRunning = true;
}

// The loop refills m_streamPcm one block at a time as each runs out and copies from it in between.
void SoundMixer::mixStream(std::int32_t* acc, int frames) {
    const auto& blocks = m_clock.blocks();
    int done = 0;
    while (done < frames) {
        if (m_streamAt * 2 >= m_streamPcm.size()) {
            if (m_nextBlock >= blocks.size())
                break; // the stream has ended: silence
            const SoundClock::Block& b = blocks[m_nextBlock];
            const std::uint64_t now = m_streamTime + std::uint64_t(done);
            // A frame without blocks before this one is a pause in the
            // stream: silence until the block starts. Between blocks of
            // adjacent frames the sound joins without a gap, even when a
            // block decodes shorter than it says (a gap would click).
            const bool pause = m_lastBlockFrame == 0 || b.frame > m_lastBlockFrame + 1;
            // At now 1000 with a block starting at 1470, 470 frames of silence pass before the
            // block is decoded.
            if (pause && b.start > now) {
                done += int(std::min<std::uint64_t>(b.start - now, std::uint64_t(frames - done)));
                continue;
            }
            m_streamPcm.clear();
            m_streamAt = 0;
            m_stream->decode(b.data, m_streamPcm);
            m_lastBlockFrame = b.frame;
            ++m_nextBlock;
            // If the first block decodes shorter than the skip, the rest of the skip carries on
            // into the next blocks.
            if (m_streamSkip > 0) {
                const std::size_t drop = std::min(m_streamSkip, m_streamPcm.size() / 2);
                m_streamAt = drop;
                m_streamSkip -= drop;
            }
            continue;
        }
        const std::size_t n =
            std::min<std::size_t>(m_streamPcm.size() / 2 - m_streamAt, std::size_t(frames - done));
        const std::int16_t* from = m_streamPcm.data() + m_streamAt * 2;
        std::int32_t* to = acc + std::size_t(done) * 2;
        for (std::size_t i = 0; i < n * 2; ++i)
            to[i] += from[i];
        m_streamAt += n;
        done += int(n);
    }
    // The clock moves by the whole request, silent frames included, so dueFrame keeps advancing
    // after the stream ends.
    m_streamTime += std::uint64_t(frames);
}

namespace {

// The envelope's levels at a position: straight lines between the points,
// the first point's levels before it and the last's after.
std::pair<int, int> envelopeAt(const std::vector<EnvelopePoint>& env, std::uint64_t at,
                               std::size_t& segment) {
    // 32768 is full level, matching the divisor in mixInstance.
    if (env.empty())
        return {32768, 32768};
    if (at <= env.front().position44)
        return {env.front().left, env.front().right};
    // Positions only grow, so the search goes on from the last segment.
    std::size_t i = std::max<std::size_t>(segment, 1);
    while (i < env.size() && at >= env[i].position44)
        ++i;
    segment = i;
    if (i == env.size())
        return {env.back().left, env.back().right};
    const EnvelopePoint& a = env[i - 1];
    const EnvelopePoint& b = env[i];
    const double span = double(b.position44) - double(a.position44);
    // Two points at the same position give the second point's levels.
    const double f = span > 0 ? (double(at) - a.position44) / span : 1.0;
    return {int(a.left + (b.left - a.left) * f), int(a.right + (b.right - a.right) * f)};
}

} // namespace

// With owner at 50 and movie at 80, gain is 4000, and a sample of 10000 at envelope level 32768
// mixes in as 10000 * 32768 * 4000 / (32768 * 10000) = 4000.
void SoundMixer::mixInstance(Instance& in, std::int32_t* acc, int frames) {
    // The owner's volume and the whole movie's (an instance without an
    // owner has only the latter), out of 10000.
    const std::int64_t gain = std::int64_t(in.owner ? volume(in.owner) : 100) * volume(nullptr);
    const Pcm& pcm = *in.pcm;
    for (int i = 0; i < frames; ++i) {
        // The last loop returns early and leaves the rest of the buffer untouched. played keeps
        // counting across loops, so the envelope spans the repeats as well.
        if (in.cursor >= in.end) {
            if (--in.loopsLeft <= 0)
                return;
            in.cursor = in.begin;
        }
        const auto [left, right] = envelopeAt(in.envelope, in.played, in.segment);
        acc[2 * i] += int(pcm[2 * in.cursor] * std::int64_t(left) * gain / (32768 * 10000));
        acc[2 * i + 1] +=
            int(pcm[2 * in.cursor + 1] * std::int64_t(right) * gain / (32768 * 10000));
        ++in.cursor;
        ++in.played;
    }
}

// The main stream and sprite streams are scaled by the movie volume here, while event sounds carry
// it in their own gain.
void SoundMixer::mix(std::int16_t* out, int frames, bool rootPlaying) {
    if (frames <= 0)
        return;
    m_acc.assign(std::size_t(frames) * 2, 0);
    if (m_stream && m_streamRunning) {
        if (rootPlaying)
            mixStream(m_acc.data(), frames);
        else
            m_streamRunning = false; // picks up at the frame shown next
    }
    mixSpriteStreams(m_acc.data(), frames);
    if (volume(nullptr) < 100)
        for (std::int32_t& s : m_acc)
            s = s * volume(nullptr) / 100;
    for (Instance& in : m_instances)
        mixInstance(in, m_acc.data(), frames);
    // Removes instances that returned on their last loop, and those that ended exactly at the
    // buffer's end with one loop left.
    std::erase_if(m_instances,
                  [](const Instance& i) { return i.cursor >= i.end && i.loopsLeft <= 1; });
    for (std::size_t i = 0; i < m_acc.size(); ++i)
        out[i] = std::int16_t(std::clamp(m_acc[i], -32768, 32767));
}

} // namespace kavimo::swf
