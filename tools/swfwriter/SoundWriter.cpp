/*
 * Serialises the bodies of the sound tags with BitWriter, each function returning tag contents
 * without a tag header. The two shared pieces, the 8-bit sound format and the SOUNDINFO record,
 * are written by format and soundInfo and embedded by the tag builders.
 */
#include "SoundWriter.h"

#include "SwfWriter.h"

namespace kavimo::swf::writer {

namespace {

// Packs one byte, high bits first: a 4-bit codec, a 2-bit rate code, then the 16-bit and stereo
// flags.
void format(BitWriter& w, const SoundFormat& f) {
    w.ub(4, std::uint32_t(f.codec));
    w.ub(2, std::uint32_t(f.rateCode));
    w.flag(f.sixteenBit);
    w.flag(f.stereo);
}

} // namespace

QByteArray defineSound(std::uint16_t id, const SoundFormat& f, std::uint32_t sampleCount,
                       QByteArrayView data) {
    BitWriter w;
    w.u16(id);
    format(w, f);
    w.u32(sampleCount);
    w.bytes(data);
    return w.data();
}

// The six flag bits after two zero bits appear in the reverse order of the optional fields that
// follow them: in point, out point, loop count, envelope. The loop count is written only when it
// differs from 1, and the envelope's point count is cut to 8 bits.
QByteArray soundInfo(const SoundInfo& info) {
    BitWriter w;
    w.ub(2, 0);
    w.flag(info.syncStop);
    w.flag(info.syncNoMultiple);
    w.flag(!info.envelope.empty());
    w.flag(info.loops != 1);
    w.flag(info.outPoint.has_value());
    w.flag(info.inPoint.has_value());
    if (info.inPoint)
        w.u32(*info.inPoint);
    if (info.outPoint)
        w.u32(*info.outPoint);
    if (info.loops != 1)
        w.u16(info.loops);
    if (!info.envelope.empty()) {
        w.u8(std::uint8_t(info.envelope.size()));
        for (const EnvelopePoint& p : info.envelope) {
            w.u32(p.position44);
            w.u16(p.left);
            w.u16(p.right);
        }
    }
    return w.data();
}

QByteArray startSound(std::uint16_t soundId, const SoundInfo& info) {
    BitWriter w;
    w.u16(soundId);
    w.bytes(soundInfo(info));
    return w.data();
}

QByteArray startSound2(QByteArrayView className, const SoundInfo& info) {
    BitWriter w;
    w.string(className);
    w.bytes(soundInfo(info));
    return w.data();
}

QByteArray soundStreamHead(const SoundStreamHeadTag& head) {
    BitWriter w;
    // Four zero bits come first, then the playback format's rate and flags without a codec, then
    // the full stream format.
    w.ub(4, 0);
    w.ub(2, std::uint32_t(head.playback.rateCode));
    w.flag(head.playback.sixteenBit);
    w.flag(head.playback.stereo);
    format(w, head.stream);
    w.u16(head.samplesPerBlock);
    if (head.stream.codec == SoundMp3)
        w.u16(std::uint16_t(head.latencySeek));
    return w.data();
}

QByteArray soundStreamBlock(QByteArrayView data, std::optional<std::uint16_t> mp3SampleCount,
                            std::int16_t seek) {
    BitWriter w;
    // The sample count and seek are written only when given, so blocks without them carry raw data
    // only.
    if (mp3SampleCount) {
        w.u16(*mp3SampleCount);
        w.u16(std::uint16_t(seek));
    }
    w.bytes(data);
    return w.data();
}

// Writes one entry per element of sounds. An empty entry writes sound id 0 with no SOUNDINFO after
// it.
QByteArray defineButtonSound(const ButtonSoundTag& sounds) {
    BitWriter w;
    w.u16(sounds.buttonId);
    for (const auto& entry : sounds.sounds) {
        w.u16(entry ? entry->soundId : 0);
        if (entry)
            w.bytes(soundInfo(entry->info));
    }
    return w.data();
}

} // namespace kavimo::swf::writer
