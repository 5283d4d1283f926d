/*
 * Decodes the contents of the sound tags into the plain structs declared in SoundTags.h. Each
 * public reader wraps the content in a SwfRecordReader, reads the fields in the tag's fixed order
 * through the shared helpers readFormat and readSoundInfo, and checks in.ok() before returning, so
 * a failed read gives std::nullopt. readDefineSound and readSoundStreamHead also give nullopt for
 * a codec outside knownCodec. readSoundStreamBlock needs the stream codec as an argument, which
 * the caller takes from the SoundStreamHead read before it.
 */
#include "swfsound/SoundTags.h"

#include "swf/SwfRecordReader.h"

namespace kavimo::swf {

// Nellymoser 16k and Speex fix 16000 and Nellymoser 8k fixes 8000, whatever rateCode says; the
// other codecs fall through to the table.
int SoundFormat::sampleRate() const {
    switch (codec) {
    case SoundNellymoser16k:
    case SoundSpeex:
        return 16000;
    case SoundNellymoser8k:
        return 8000;
    default:
        break;
    }
    // The mask keeps any rateCode inside the table: 2 gives 22050, and 6 (6 & 3 = 2) also gives
    // 22050.
    static constexpr int rates[] = {5512, 11025, 22050, 44100};
    return rates[rateCode & 3];
}

namespace {

// The codecs we know; a sound in another one is skipped whole.
bool knownCodec(int codec) {
    switch (codec) {
    case SoundPcmNative:
    case SoundAdpcm:
    case SoundMp3:
    case SoundPcmLittle:
    case SoundNellymoser16k:
    case SoundNellymoser8k:
    case SoundNellymoser:
    case SoundSpeex:
        return true;
    default:
        return false;
    }
}

// Nothing is checked here; each caller checks in.ok() after its later reads.
SoundFormat readFormat(SwfRecordReader& in) {
    SoundFormat f;
    f.codec = int(in.ub(4));
    f.rateCode = int(in.ub(2));
    f.sixteenBit = in.flag();
    f.stereo = in.flag();
    return f;
}

// Each flag says whether its field is present, and only present fields are read. They are read in
// the order in, out, loops, envelope, which is the reverse of the flag order. An absent field
// keeps its default: no in or out point, one loop, no envelope.
SoundInfo readSoundInfo(SwfRecordReader& in) {
    SoundInfo info;
    in.ub(2); // reserved
    info.syncStop = in.flag();
    info.syncNoMultiple = in.flag();
    const bool hasEnvelope = in.flag();
    const bool hasLoops = in.flag();
    const bool hasOut = in.flag();
    const bool hasIn = in.flag();
    if (hasIn)
        info.inPoint = in.u32();
    if (hasOut)
        info.outPoint = in.u32();
    if (hasLoops)
        info.loops = in.u16();
    if (hasEnvelope) {
        // A count byte bounds the list at 255 points.
        const int count = in.u8();
        info.envelope.reserve(std::size_t(count));
        // The loop stops once the reader reports failure. The caller's ok() check then drops the
        // whole tag.
        for (int i = 0; i < count && in.ok(); ++i) {
            EnvelopePoint p;
            p.position44 = in.u32();
            p.left = in.u16();
            p.right = in.u16();
            info.envelope.push_back(p);
        }
    }
    return info;
}

} // namespace

std::optional<SoundDefinition> readDefineSound(QByteArrayView content) {
    SwfRecordReader in(content);
    SoundDefinition d;
    d.id = in.u16();
    d.format = readFormat(in);
    d.sampleCount = in.u32();
    if (!in.ok() || !knownCodec(d.format.codec))
        return std::nullopt;
    // All bytes after the fixed header become the sound data, with no length check; an empty
    // remainder gives empty data.
    d.data = in.rest().toByteArray();
    return d;
}

std::optional<StartSoundTag> readStartSound(QByteArrayView content) {
    SwfRecordReader in(content);
    StartSoundTag t;
    t.soundId = in.u16();
    t.info = readSoundInfo(in);
    if (!in.ok())
        return std::nullopt;
    return t;
}

// StartSound2 names the sound by a class name instead of an id, so soundId stays 0.
std::optional<StartSoundTag> readStartSound2(QByteArrayView content) {
    SwfRecordReader in(content);
    StartSoundTag t;
    t.className = in.string().toByteArray();
    t.info = readSoundInfo(in);
    if (!in.ok())
        return std::nullopt;
    return t;
}

std::optional<SoundStreamHeadTag> readSoundStreamHead(QByteArrayView content) {
    SwfRecordReader in(content);
    SoundStreamHeadTag h;
    in.ub(4); // reserved, where the stream's half has its codec
    h.playback.rateCode = int(in.ub(2));
    h.playback.sixteenBit = in.flag();
    h.playback.stereo = in.flag();
    h.stream = readFormat(in);
    h.samplesPerBlock = in.u16();
    // This is checked before the MP3-only read so that only a bad fixed header rejects the tag.
    if (!in.ok() || !knownCodec(h.stream.codec))
        return std::nullopt;
    // ok() is not checked after this read, so a head whose seek field is cut off is still
    // returned.
    if (h.stream.codec == SoundMp3)
        h.latencySeek = in.s16(); // absent in some files: then zero
    return h;
}

// Only MP3 blocks can fail, on a short prefix. For the other codecs any content, even empty,
// becomes the block's data.
std::optional<SoundStreamBlockTag> readSoundStreamBlock(QByteArrayView content, int codec) {
    SwfRecordReader in(content);
    SoundStreamBlockTag b;
    if (codec == SoundMp3) {
        b.sampleCount = in.u16();
        b.seek = in.s16();
        if (!in.ok())
            return std::nullopt;
    }
    b.data = in.rest().toByteArray();
    return b;
}

std::optional<ButtonSoundTag> readDefineButtonSound(QByteArrayView content) {
    SwfRecordReader in(content);
    ButtonSoundTag t;
    t.buttonId = in.u16();
    // Each of the four slots starts with a 16-bit id. Ids 0, 5, 0, 0 read only one SoundInfo, for
    // sounds[1], and leave the other slots empty.
    for (auto& entry : t.sounds) {
        const std::uint16_t id = in.u16();
        if (!in.ok())
            return std::nullopt;
        if (id == 0)
            continue; // no sound for this transition
        ButtonSoundTag::Entry e;
        e.soundId = id;
        e.info = readSoundInfo(in);
        if (!in.ok())
            return std::nullopt;
        entry = std::move(e);
    }
    return t;
}

} // namespace kavimo::swf
