/*
 * Turns SWF sound data into interleaved stereo 16-bit samples at MixRate. ADPCM, MP3, Nellymoser
 * and Speex go through libavcodec, and the uncompressed formats are read here directly. State
 * holds the codec context, the MP3 parser, the resampler and scratch buffers. decode() sends each
 * piece either through decodeCompressed and sendPacket or through decodeUncompressed, and both end
 * in resample, which appends to the caller's Pcm and caps it at limits.maxFrames. The resampler is
 * rebuilt only when the input format, rate or channel count changes, so its buffered tail carries
 * across pieces until finish() drains it or reset() drops it.
 */
#include "swfsound/SoundDecoder.h"

#include <QDebug>
#include <QtEndian>
#include <algorithm>
#include <mutex>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace kavimo::swf {

namespace {

// AV_CODEC_ID_NONE makes openCodec succeed without a context, and decode() then takes the
// uncompressed path.
AVCodecID codecId(int codec) {
    switch (codec) {
    case SoundAdpcm:
        return AV_CODEC_ID_ADPCM_SWF;
    case SoundMp3:
        return AV_CODEC_ID_MP3;
    case SoundNellymoser16k:
    case SoundNellymoser8k:
    case SoundNellymoser:
        return AV_CODEC_ID_NELLYMOSER;
    case SoundSpeex:
        return AV_CODEC_ID_SPEEX;
    default:
        return AV_CODEC_ID_NONE; // the uncompressed ones are read here
    }
}

// The mutex and set are shared by every decoder on every thread, keyed by codec number alone, so
// each codec warns at most once per process, whichever message it hit first.
void logOnce(int codec, const char* what) {
    static std::mutex lock;
    static std::set<int> told;
    const std::lock_guard guard(lock);
    if (told.insert(codec).second)
        qWarning("swf sound: codec %d %s; its sounds stay silent", codec, what);
}

// Deleters let unique_ptr release each libav object with its own free function.
struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ParserFree {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

} // namespace

struct SoundDecoder::State {
    SoundFormat format;
    SoundLimits limits;
    bool open = false;
    std::unique_ptr<AVCodecContext, ContextFree> context;
    std::unique_ptr<AVCodecParserContext, ParserFree> parser;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::unique_ptr<SwrContext, SwrFree> swr;
    // What the resampler was made for.
    int swrFormat = -1, swrRate = 0, swrChannels = 0;
    std::vector<std::uint8_t> buffer; // input with the padding decoders read past
    std::vector<std::int16_t> pcmIn;  // uncompressed input as 16-bit samples

    // Counts stereo frames: with the default 13,230,000 frames, out is full at 26,460,000 samples.
    bool full(const Pcm& out) const { return out.size() / 2 >= limits.maxFrames; }

    // False leaves the decoder closed for good; true without a context means an uncompressed
    // format.
    bool openCodec() {
        const AVCodecID id = codecId(format.codec);
        if (id == AV_CODEC_ID_NONE)
            return true;
        const AVCodec* codec = avcodec_find_decoder(id);
        if (!codec) {
            logOnce(format.codec, "has no decoder");
            return false;
        }
        context.reset(avcodec_alloc_context3(codec));
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!context || !frame || !packet)
            return false;
        context->sample_rate = format.sampleRate();
        // Nellymoser and Speex are opened as mono whatever the format's channel flag says.
        const int channels =
            id == AV_CODEC_ID_NELLYMOSER || id == AV_CODEC_ID_SPEEX ? 1 : format.channels();
        av_channel_layout_default(&context->ch_layout, channels);
        // Decodes on the calling thread only, with no extra decoder threads.
        context->thread_count = 1;
        if (avcodec_open2(context.get(), codec, nullptr) < 0) {
            logOnce(format.codec, "cannot be opened");
            return false;
        }
        if (id == AV_CODEC_ID_MP3) {
            // Blocks hold whole MP3 frames in practice, but the parser
            // also copes with frames split between blocks.
            parser.reset(av_parser_init(id));
            if (!parser)
                return false;
        }
        return true;
    }

    // Reuses the resampler while the parameters match. Otherwise it is freed first, so a failed
    // rebuild leaves swr null and resample() then adds nothing. Rates and channel counts outside
    // the checked ranges are refused before anything is allocated.
    bool ensureResampler(int sampleFormat, int rate, int channels) {
        if (swr && sampleFormat == swrFormat && rate == swrRate && channels == swrChannels)
            return true;
        swr.reset();
        if (rate <= 0 || rate > 384000 || channels < 1 || channels > 8)
            return false;
        AVChannelLayout inLayout, outLayout;
        av_channel_layout_default(&inLayout, channels);
        // Mono stays mono here and is copied to both sides after, at full
        // level (the resampler's own upmix lowers it by 3 dB).
        av_channel_layout_default(&outLayout, channels == 1 ? 1 : 2);
        SwrContext* s = nullptr;
        const int made = swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_S16, MixRate, &inLayout,
                                             AVSampleFormat(sampleFormat), rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        // Owns the context at once so that it is freed when swr_init fails.
        std::unique_ptr<SwrContext, SwrFree> owned(s);
        if (made < 0 || swr_init(owned.get()) < 0)
            return false;
        swr = std::move(owned);
        swrFormat = sampleFormat;
        swrRate = rate;
        swrChannels = channels;
        return true;
    }

    // Resamples count input frames (null data: drains) onto the end of out.
    void resample(const std::uint8_t** data, int count, Pcm& out) {
        if (!swr || full(out))
            return;
        // An upper bound on the output for count input frames plus what the resampler still holds.
        // out grows by that much, and the resize after the conversion trims it to what was
        // actually made.
        const int room = swr_get_out_samples(swr.get(), count);
        if (room <= 0)
            return;
        const std::size_t at = out.size();
        out.resize(at + std::size_t(room) * 2);
        std::uint8_t* target = reinterpret_cast<std::uint8_t*>(out.data() + at);
        const int made = std::max(0, swr_convert(swr.get(), &target, room, data, count));
        // The mono samples land in the first half of the new area. Walking down from the last one,
        // each pair is written at or past index at + i, so every source sample is read before it
        // is overwritten.
        if (swrChannels == 1) // spread the mono samples over left and right, from the end
            for (std::size_t i = std::size_t(made); i-- > 0;)
                out[at + 2 * i] = out[at + 2 * i + 1] = out[at + i];
        out.resize(at + std::size_t(made) * 2);
        // The last conversion can overshoot the limit, and the frames beyond it are dropped here.
        if (full(out))
            out.resize(std::size_t(limits.maxFrames) * 2);
    }

    // A trailing partial frame is dropped by the division. 8-bit samples are unsigned around 128,
    // and 16-bit ones are signed little-endian: byte 200 becomes (200 - 128) * 256 = 18432.
    void decodeUncompressed(QByteArrayView data, Pcm& out) {
        const int channels = format.channels();
        const int bytesPerFrame = channels * (format.sixteenBit ? 2 : 1);
        qsizetype frames = data.size() / bytesPerFrame;
        // No more input than the limit can take after resampling.
        const qsizetype most =
            qsizetype(std::uint64_t(limits.maxFrames) * format.sampleRate() / MixRate + 1);
        frames = std::min(frames, most);
        pcmIn.resize(std::size_t(frames * channels));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        for (std::size_t i = 0; i < pcmIn.size(); ++i)
            pcmIn[i] = format.sixteenBit ? qFromLittleEndian<std::int16_t>(bytes + 2 * i)
                                         : std::int16_t((int(bytes[i]) - 128) * 256);
        if (!ensureResampler(AV_SAMPLE_FMT_S16, format.sampleRate(), channels))
            return;
        const auto* in = reinterpret_cast<const std::uint8_t*>(pcmIn.data());
        resample(&in, int(frames), out);
    }

    // The packet only borrows the caller's bytes; clearing data and size after the send keeps it
    // from holding or freeing them. Every frame the codec has ready is drained, and each is
    // resampled by its own format, rate and layout.
    void sendPacket(const std::uint8_t* data, int size, Pcm& out) {
        av_packet_unref(packet.get());
        packet->data = const_cast<std::uint8_t*>(data);
        packet->size = size;
        const int sent = avcodec_send_packet(context.get(), packet.get());
        packet->data = nullptr;
        packet->size = 0;
        if (sent < 0)
            return;
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            const AVFrame& f = *frame;
            if (f.nb_samples > 0 && !full(out) &&
                ensureResampler(f.format, f.sample_rate, f.ch_layout.nb_channels))
                resample(const_cast<const std::uint8_t**>(f.extended_data), f.nb_samples, out);
            av_frame_unref(frame.get());
        }
    }

    // The most input bytes worth decoding for the limit, by how densely the
    // codec can pack samples, so that one packet cannot expand past memory.
    qsizetype mostInput() const {
        // At rate 22050 and 13,230,000 frames this gives 6,619,096 frames; stereo ADPCM then
        // allows 6,619,096 * 2 / 4 + 64 = 3,309,612 bytes.
        const std::uint64_t frames =
            std::uint64_t(limits.maxFrames) * std::uint64_t(format.sampleRate()) / MixRate + 4096;
        switch (format.codec) {
        case SoundAdpcm: // at least 2 bits a sample and channel
            return qsizetype(frames * std::uint64_t(format.channels()) / 4 + 64);
        case SoundSpeex: // at least about 1.4 kbit/s
            return qsizetype(frames / 90 + 1024);
        default: // Nellymoser: 64 bytes for 256 samples
            return qsizetype(frames / 4 + 64);
        }
    }

    // MP3 goes through the parser and is not cut by mostInput. The copy gets zeroed padding
    // because libav reads past the end of its input.
    void decodeCompressed(QByteArrayView data, Pcm& out) {
        if (parser) {
            buffer.assign(data.begin(), data.end());
            buffer.resize(buffer.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            const std::uint8_t* in = buffer.data();
            int left = int(data.size());
            while (left > 0 && !full(out)) {
                std::uint8_t* frameData = nullptr;
                int frameSize = 0;
                const int used =
                    av_parser_parse2(parser.get(), context.get(), &frameData, &frameSize, in, left,
                                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
                // The parser reports the bytes it consumed and maybe a whole frame. The loop ends
                // on an error or when it consumes nothing and yields nothing.
                if (used < 0)
                    break;
                in += used;
                left -= used;
                if (frameSize > 0)
                    sendPacket(frameData, frameSize, out);
                else if (used == 0)
                    break;
            }
            return;
        }
        data = data.first(std::min(data.size(), mostInput()));
        // Nellymoser goes in runs of whole blocks so that the limit stops
        // decoding early; the others take their data as one packet.
        const qsizetype piece =
            format.codec == SoundAdpcm || format.codec == SoundSpeex ? data.size() : 64 * 64;
        // full(out) is checked between pieces, so a long Nellymoser sound stops being decoded once
        // the limit is reached; 4096 bytes are 64 blocks of 64.
        for (qsizetype at = 0; at < data.size() && !full(out); at += piece) {
            const QByteArrayView part = data.sliced(at, std::min(piece, data.size() - at));
            buffer.assign(part.begin(), part.end());
            buffer.resize(buffer.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            sendPacket(buffer.data(), int(part.size()), out);
        }
    }
};

// open is decided once here; reset() can only turn it off.
SoundDecoder::SoundDecoder(const SoundFormat& format, const SoundLimits& limits)
    : m(std::make_unique<State>()) {
    m->format = format;
    m->limits = limits;
    m->open = m->openCodec();
}

SoundDecoder::~SoundDecoder() = default;

bool SoundDecoder::isOpen() const {
    return m->open;
}

// A context means a compressed codec, and its absence the uncompressed path.
void SoundDecoder::decode(QByteArrayView data, Pcm& out) {
    if (!m->open || data.isEmpty() || m->full(out))
        return;
    if (m->context)
        m->decodeCompressed(data, out);
    else
        m->decodeUncompressed(data, out);
}

// Null input tells the resampler to flush the samples it still buffers.
void SoundDecoder::finish(Pcm& out) {
    if (m->open && m->swr)
        m->resample(nullptr, 0, out);
}

// Flushing the codec and swapping in a fresh MP3 parser keeps partial frames of the old position
// out of the next piece. If the new parser cannot be made, the decoder closes. The resampler is
// dropped so its tail never plays; the next frame rebuilds it.
void SoundDecoder::reset() {
    if (!m->open)
        return;
    if (m->context)
        avcodec_flush_buffers(m->context.get());
    if (m->parser) {
        m->parser.reset(av_parser_init(AV_CODEC_ID_MP3));
        if (!m->parser)
            m->open = false;
    }
    m->swr.reset();
}

// MP3 data starts with a 16-bit little-endian seek count, and a negative one counts as 0. With
// seek 1105 at 22050, toMix gives 1105 * 44100 / 22050 = 2210 frames, so 4420 samples are erased
// from the front.
Pcm decodeSound(const SoundDefinition& sound, const SoundLimits& limits) {
    QByteArrayView data = sound.data;
    int seek = 0;
    if (sound.format.codec == SoundMp3) {
        if (data.size() < 2)
            return {};
        seek = std::max(0, int(qFromLittleEndian<std::int16_t>(data.data())));
        data = data.sliced(2);
    }
    SoundDecoder decoder(sound.format, limits);
    Pcm out;
    decoder.decode(data, out);
    decoder.finish(out);
    const int rate = sound.format.sampleRate();
    auto toMix = [rate](std::uint64_t frames) { return frames * MixRate / std::uint64_t(rate); };
    const std::size_t skip = std::size_t(toMix(std::uint64_t(seek)));
    if (skip > 0)
        out.erase(out.begin(), out.begin() + std::ptrdiff_t(std::min(out.size(), skip * 2)));
    // MP3 frames pad the end; the declared count says where the sound stops.
    if (sound.format.codec == SoundMp3 && sound.sampleCount > 0) {
        // The declared count is at the sound's own rate and is converted the same way before
        // cutting.
        const std::size_t declared = std::size_t(toMix(sound.sampleCount)) * 2;
        if (out.size() > declared)
            out.resize(declared);
    }
    return out;
}

} // namespace kavimo::swf
