// Reads arbitrary bytes as movie sound. A whole movie (FWS, CWS or ZWS at
// the start) plays its timeline for a few ticks with its sounds mixed,
// jumps back, and plays its button sounds. Otherwise the first byte is a
// sound format (codec, rate, size, channels as DefineSound packs them):
// the rest decodes as one sound, then as stream blocks (each after a length
// byte), and every sound tag reader reads it.
#include "swfsound/SoundMixer.h"

#include <cstdint>
#include <cstdlib>

using namespace kavimo::swf;

namespace {

void checkPcm(const Pcm& pcm, std::uint32_t maxFrames) {
    if (pcm.size() % 2 != 0 || pcm.size() / 2 > maxFrames)
        std::abort();
}

void playMovie(QByteArrayView in) {
    MovieLimits movieLimits;
    movieLimits.maxMemory = 16 << 20;
    const auto movie = readSwfMovie(in, nullptr, movieLimits);
    if (!movie)
        return;
    SoundMixer::Limits limits;
    limits.sound.maxFrames = MixRate * 4; // a hostile length cannot take long to decode
    limits.maxCache = 8 << 20;
    SoundMixer mixer(movie, limits);
    ClipContext context{movie};
    context.maxObjects = 2000;
    context.frameShown = [&mixer](MovieClip& clip, int frame, bool jumped) {
        mixer.frameShown(clip, frame, jumped, clip.nesting() == 0);
    };
    MovieClip root(context, movie->timeline);
    Pcm out(2 * 2048);
    for (int i = 0; i < 12; ++i) {
        mixer.mix(out.data(), 2048, true);
        root.tick();
    }
    root.gotoFrame(1);
    mixer.mix(out.data(), 1024, root.isPlaying());
    root.stop();
    mixer.mix(out.data(), 512, root.isPlaying());
    for (const auto& [id, extras] : movie->characterExtras)
        for (const RawDefinition& d : extras)
            if (d.code == TagDefineButtonSound)
                if (const auto sounds = readDefineButtonSound(d.content))
                    for (const auto& s : sounds->sounds)
                        if (s)
                            mixer.startSound(s->soundId, s->info);
    mixer.mix(out.data(), 2048, true);
    (void)mixer.dueFrame();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArrayView in(reinterpret_cast<const char*>(data), qsizetype(size));
    if (in.startsWith("FWS") || in.startsWith("CWS") || in.startsWith("ZWS")) {
        playMovie(in);
        return 0;
    }
    if (in.isEmpty())
        return 0;
    const std::uint8_t f = std::uint8_t(in[0]);
    SoundDefinition sound;
    sound.format.codec = f >> 4;
    sound.format.rateCode = (f >> 2) & 3;
    sound.format.sixteenBit = (f & 2) != 0;
    sound.format.stereo = (f & 1) != 0;
    sound.data = in.sliced(1).toByteArray();
    SoundLimits limits;
    limits.maxFrames = MixRate * 4;
    checkPcm(decodeSound(sound, limits), limits.maxFrames);

    SoundDecoder stream(sound.format, limits);
    Pcm out;
    QByteArrayView rest = in.sliced(1);
    for (int block = 0; !rest.isEmpty(); ++block) {
        const qsizetype length = std::min<qsizetype>(std::uint8_t(rest[0]), rest.size() - 1);
        const QByteArrayView piece = rest.sliced(1, length);
        rest = rest.sliced(1 + length);
        if (block == 3)
            stream.reset();
        if (const auto b = readSoundStreamBlock(piece, sound.format.codec))
            stream.decode(b->data, out);
    }
    stream.finish(out);
    checkPcm(out, limits.maxFrames);

    (void)readDefineSound(in);
    (void)readStartSound(in);
    (void)readStartSound2(in);
    (void)readSoundStreamHead(in);
    (void)readDefineButtonSound(in);
    return 0;
}
