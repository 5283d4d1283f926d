#include "swfsound/SoundClock.h"

#include "swf/SwfTimeline.h"
#include "swfsound/SoundDecoder.h"

#include <algorithm>
#include <cmath>

namespace kavimo::swf {

namespace {

// The samples one block holds when the codec does not store the count.
std::uint32_t blockSamples(const SoundStreamHeadTag& head, QByteArrayView data) {
    const SoundFormat& f = head.stream;
    switch (f.codec) {
    case SoundPcmNative:
    case SoundPcmLittle:
        return std::uint32_t(data.size() / (f.channels() * (f.sixteenBit ? 2 : 1)));
    case SoundNellymoser16k:
    case SoundNellymoser8k:
    case SoundNellymoser:
        return std::uint32_t(data.size() / 64 * 256);
    default:
        return head.samplesPerBlock;
    }
}

} // namespace

SoundClock::SoundClock(const Timeline& timeline, double frameRate) {
    // A movie that gives no rate plays at the rate the picture clock uses.
    m_frameSpan = MixRate / (frameRate > 0 ? frameRate : SwfTimeline::kDefaultRate / 256.0);
    const int frames = int(timeline.frames.size());
    std::vector<double> lengths(std::size_t(frames), -1.0); // -1: no block
    for (int f = 1; f <= frames; ++f) {
        for (const ControlTag& tag : timeline.frames[std::size_t(f - 1)].tags) {
            const auto* raw = std::get_if<RawTag>(&tag);
            if (!raw)
                continue;
            if (!m_head && (raw->code == TagSoundStreamHead || raw->code == TagSoundStreamHead2)) {
                m_head = readSoundStreamHead(raw->content);
                continue;
            }
            if (!m_head || raw->code != TagSoundStreamBlock)
                continue;
            const auto block = readSoundStreamBlock(raw->content, m_head->stream.codec);
            if (!block)
                continue;
            Block b;
            b.frame = f;
            b.seek = block->seek;
            // The data as a view into the tag the movie keeps.
            const qsizetype headerSize = raw->content.size() - block->data.size();
            b.data = QByteArrayView(raw->content).sliced(headerSize);
            b.sampleCount =
                block->sampleCount ? *block->sampleCount : blockSamples(*m_head, b.data);
            double& length = lengths[std::size_t(f - 1)];
            length = std::max(length, 0.0) +
                     double(b.sampleCount) * MixRate / m_head->stream.sampleRate();
            m_blocks.push_back(b);
        }
    }
    // Times add up in fractions and round once per frame, so that many
    // frames do not drift.
    m_starts.resize(std::size_t(frames) + 1);
    double t = 0;
    std::size_t next = 0;
    for (int f = 1; f <= frames; ++f) {
        m_starts[std::size_t(f - 1)] = std::uint64_t(std::llround(t));
        double blockTime = t;
        for (; next < m_blocks.size() && m_blocks[next].frame == f; ++next) {
            m_blocks[next].start = std::uint64_t(std::llround(blockTime));
            blockTime += double(m_blocks[next].sampleCount) * MixRate / m_head->stream.sampleRate();
        }
        const double length = lengths[std::size_t(f - 1)];
        t += length < 0 ? m_frameSpan : length;
    }
    m_starts[std::size_t(frames)] = std::uint64_t(std::llround(t));
}

std::uint64_t SoundClock::frameStart(int frame) const {
    if (m_starts.empty())
        return 0;
    frame = std::clamp(frame, 1, int(m_starts.size()));
    return m_starts[std::size_t(frame - 1)];
}

int SoundClock::frameAt(std::uint64_t t) const {
    if (m_starts.size() < 2)
        return 1;
    // The last start at or before t, among the frames (not the end).
    const auto end = m_starts.end() - 1;
    const auto it = std::upper_bound(m_starts.begin(), end, t);
    return std::max(1, int(it - m_starts.begin()));
}

std::size_t SoundClock::firstBlockFrom(int frame) const {
    const auto it = std::lower_bound(m_blocks.begin(), m_blocks.end(), frame,
                                     [](const Block& b, int f) { return b.frame < f; });
    return std::size_t(it - m_blocks.begin());
}

} // namespace kavimo::swf
