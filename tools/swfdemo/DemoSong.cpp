#include "DemoSong.h"

#include "SoundWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace kavimo::swf::demo {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kRate = 22050; // the stream's rate: plenty for a sine voice
constexpr int kRateCode = 2; // 22 kHz as the movie says it
constexpr int kMp3BitRate = 48000;

// The tune's notes: a pitch (Hz) and a length in beats.
struct Note {
    double hz;
    double beats;
};
constexpr double G4 = 392.0, A4 = 440.0;
constexpr double C5 = 523.25, D5 = 587.33, E5 = 659.26, F5 = 698.46, G5 = 783.99, A5 = 880.0;
constexpr Note kTwinkle[] = {{C5, 1}, {C5, 1}, {G5, 1}, {G5, 1}, {A5, 1}, {A5, 1}, {G5, 2},
                             {F5, 1}, {F5, 1}, {E5, 1}, {E5, 1}, {D5, 1}, {D5, 1}, {C5, 2}};
constexpr Note kFrereJacques[] = {
    {C5, 1},   {D5, 1},   {E5, 1},   {C5, 1},   {C5, 1},   {D5, 1},   {E5, 1},   {C5, 1},
    {E5, 1},   {F5, 1},   {G5, 2},   {E5, 1},   {F5, 1},   {G5, 2},   {G5, .5},  {A5, .5},
    {G5, .5},  {F5, .5},  {E5, 1},   {C5, 1},   {G5, .5},  {A5, .5},  {G5, .5},  {F5, .5},
    {E5, 1},   {C5, 1},   {C5, 1},   {G4, 1},   {C5, 2}};
constexpr Note kOdeToJoy[] = {{E5, 1}, {E5, 1},   {F5, 1},  {G5, 1}, {G5, 1}, {F5, 1},
                              {E5, 1}, {D5, 1},   {C5, 1},  {C5, 1}, {D5, 1}, {E5, 1},
                              {E5, 1.5}, {D5, .5}, {D5, 2}};
constexpr Note kMary[] = {{E5, 1}, {D5, 1}, {C5, 1}, {D5, 1}, {E5, 1}, {E5, 1}, {E5, 2},
                          {D5, 1}, {D5, 1}, {D5, 2}, {E5, 1}, {G5, 1}, {G5, 2}};
constexpr Note kLondonBridge[] = {{G5, 1.5}, {A5, .5}, {G5, 1}, {F5, 1}, {E5, 1}, {F5, 1},
                                  {G5, 2},   {D5, 1},  {E5, 1}, {F5, 2}, {E5, 1}, {F5, 1},
                                  {G5, 2}};
constexpr Note kOldFarmer[] = {{C5, 1}, {C5, 1}, {C5, 1}, {G4, 1}, {A4, 1}, {A4, 1},
                               {G4, 2}, {E5, 1}, {E5, 1}, {D5, 1}, {D5, 1}, {C5, 4}};
constexpr Note kJingleBells[] = {{E5, 1}, {E5, 1}, {E5, 2}, {E5, 1}, {E5, 1},   {E5, 2},
                                 {E5, 1}, {G5, 1}, {C5, 1.5}, {D5, .5}, {E5, 4}};
constexpr Note kHotCrossBuns[] = {{E5, 1},  {D5, 1},  {C5, 2},  {E5, 1},  {D5, 1},  {C5, 2},
                                  {C5, .5}, {C5, .5}, {C5, .5}, {C5, .5}, {D5, .5}, {D5, .5},
                                  {D5, .5}, {D5, .5}, {E5, 1},  {D5, 1},  {C5, 2}};

struct Tune {
    const Note* notes;
    std::size_t count;
};
template <std::size_t N> constexpr Tune tune(const Note (&notes)[N]) { return {notes, N}; }
constexpr Tune kTunesTable[kTunes] = {tune(kTwinkle),      tune(kFrereJacques), tune(kOdeToJoy),
                                      tune(kMary),         tune(kLondonBridge), tune(kOldFarmer),
                                      tune(kJingleBells),  tune(kHotCrossBuns)};

// A triangle wave in step with a sine of the same phase (0 at 0, rising).
double triangle(double phase) {
    const double p = phase - std::floor(phase + 0.25);
    return 1 - 4 * std::abs(p + 0.25 - 0.5);
}

// A soft level over a note: a short rise, an easing fall to a held level
// and a fade at the end so that repeated notes are heard apart.
double envelope(double t, double length) {
    constexpr double attack = 0.02, release = 0.07;
    if (t < 0 || t >= length)
        return 0;
    double level = t < attack ? t / attack : 0.55 + 0.45 * std::exp(-(t - attack) / 0.15);
    if (t > length - release)
        level *= (length - t) / release;
    return level;
}

std::int16_t toSample(double v) {
    return std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
}

QByteArray littleEndian(const std::int16_t* samples, std::size_t count) {
    QByteArray out;
    out.reserve(qsizetype(count * 2));
    for (std::size_t i = 0; i < count; ++i) {
        out += char(std::uint16_t(samples[i]) & 0xff);
        out += char(std::uint16_t(samples[i]) >> 8);
    }
    return out;
}

struct Mp3 {
    std::vector<QByteArray> frames; // one MP3 frame each
    int frameSamples = 0;
    int delay = 0; // samples of the encoder's and decoder's lead-in
};

// Encodes mono samples at kRate as MP3 frames, each standing alone (no bit
// reservoir), so that a jump into any frame of the movie decodes cleanly.
// Nothing when the library has no MP3 encoder.
std::optional<Mp3> encodeMp3(const std::vector<std::int16_t>& pcm) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!codec)
        return std::nullopt;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!ctx)
        return std::nullopt;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16P;
    ctx->sample_rate = kRate;
    ctx->bit_rate = kMp3BitRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    av_opt_set_int(ctx->priv_data, "reservoir", 0, 0);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0 || ctx->frame_size <= 0)
        return std::nullopt;
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                       [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                          [](AVPacket* p) { av_packet_free(&p); });
    if (!frame || !packet)
        return std::nullopt;
    Mp3 out;
    out.frameSamples = ctx->frame_size;
    out.delay = ctx->initial_padding;
    auto drain = [&] {
        int r;
        while ((r = avcodec_receive_packet(ctx.get(), packet.get())) == 0) {
            out.frames.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet.get());
        }
        return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
    };
    for (std::size_t at = 0; at < pcm.size(); at += std::size_t(ctx->frame_size)) {
        frame->format = ctx->sample_fmt;
        frame->sample_rate = kRate;
        frame->nb_samples = ctx->frame_size;
        if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0)
            return std::nullopt;
        auto* to = reinterpret_cast<std::int16_t*>(frame->data[0]);
        const std::size_t n = std::min(pcm.size() - at, std::size_t(ctx->frame_size));
        std::copy_n(pcm.data() + at, n, to);
        std::fill(to + n, to + ctx->frame_size, std::int16_t(0));
        frame->pts = std::int64_t(at);
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || !drain())
            return std::nullopt;
        av_frame_unref(frame.get());
    }
    if (avcodec_send_frame(ctx.get(), nullptr) < 0 || !drain())
        return std::nullopt;
    // Every frame the encoder makes is one of these; anything else would
    // break the blocks' sample counts.
    if (out.frames.empty() || out.frameSamples > 1152)
        return std::nullopt;
    return out;
}

// Where frame f's block starts, in units of the stream's pieces of size
// piece: near f frames at the frame rate, so that the pictures keep time.
std::size_t blockStart(int f, double perFrame, int piece) {
    return std::size_t(std::llround(f * perFrame / piece));
}

} // namespace

std::vector<std::int16_t> songSamples(int rate, double seconds, int tune) {
    const Tune& song = kTunesTable[((tune % kTunes) + kTunes) % kTunes];
    double beats = 0;
    for (std::size_t k = 0; k < song.count; ++k)
        beats += song.notes[k].beats;
    // The whole tune within the movie's ten seconds, at most two beats a second.
    const double beat = std::min(kSongBeat, (10.0 - 2 * kSongStart) / beats);
    std::vector<std::int16_t> out(std::size_t(std::max(0.0, seconds * rate)));
    double start = kSongStart;
    for (std::size_t k = 0; k < song.count; ++k) {
        const Note& note = song.notes[k];
        const double length = note.beats * beat;
        const std::size_t first = std::size_t(std::ceil(start * rate));
        for (std::size_t i = first; i < out.size() && i < std::size_t((start + length) * rate);
             ++i) {
            const double t = double(i) / rate - start;
            const double phase = note.hz * t;
            const double voice = 0.8 * std::sin(2 * kPi * phase) + 0.2 * triangle(phase);
            out[i] = toSample(0.3 * envelope(t, length) * voice);
        }
        start += length;
    }
    return out;
}

std::vector<std::int16_t> chirpSamples(int rate) {
    constexpr double length = 0.12, from = 660, to = 1320;
    std::vector<std::int16_t> out(std::size_t(length * rate));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        const double level = std::min(t / 0.005, 1.0) * (1 - t / length);
        out[i] = toSample(0.35 * level * std::sin(2 * kPi * phase));
        phase += from * std::pow(to / from, t / length) / rate;
    }
    return out;
}

StreamSound songStream(int frames, double frameRate, int tune) {
    const double perFrame = kRate / frameRate;
    const std::vector<std::int16_t> pcm = songSamples(kRate, frames / frameRate, tune);
    SoundStreamHeadTag head;
    head.playback = {SoundPcmLittle, kRateCode, true, false};
    head.samplesPerBlock = std::uint16_t(std::lround(perFrame));
    StreamSound out;
    if (const auto mp3 = encodeMp3(pcm)) {
        // Whole MP3 frames in each block, about a frame's worth; every
        // block says to drop the lead-in when the stream starts there, so
        // that the song keeps time with the frames' clock wherever it
        // starts.
        head.stream = {SoundMp3, kRateCode, true, false};
        head.latencySeek = std::int16_t(mp3->delay);
        const std::size_t total = mp3->frames.size();
        for (int f = 0; f < frames; ++f) {
            const std::size_t from = std::min(total, blockStart(f, perFrame, mp3->frameSamples));
            const std::size_t to =
                f + 1 == frames ? total
                                : std::min(total, blockStart(f + 1, perFrame, mp3->frameSamples));
            QByteArray data;
            for (std::size_t k = from; k < to; ++k)
                data += mp3->frames[k];
            out.blocks.push_back(writer::soundStreamBlock(
                data, std::uint16_t((to - from) * std::size_t(mp3->frameSamples)),
                std::int16_t(mp3->delay)));
        }
    } else {
        head.stream = {SoundPcmLittle, kRateCode, true, false};
        for (int f = 0; f < frames; ++f) {
            const std::size_t from = std::min(pcm.size(), blockStart(f, perFrame, 1));
            const std::size_t to =
                f + 1 == frames ? pcm.size() : std::min(pcm.size(), blockStart(f + 1, perFrame, 1));
            out.blocks.push_back(
                writer::soundStreamBlock(littleEndian(pcm.data() + from, to - from)));
        }
    }
    out.codec = head.stream.codec;
    out.head = writer::soundStreamHead(head);
    return out;
}

} // namespace kavimo::swf::demo
