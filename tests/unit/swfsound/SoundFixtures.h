/*
 * Builds inputs for the sound tests. `sine` makes a 16-bit mono tone, `littleEndian` turns samples
 * into the byte order that uncompressed sound data is written in, and `encode` runs those samples
 * through an FFmpeg encoder to get compressed packets. `upwardCrossings` measures the pitch of
 * interleaved stereo output by counting zero crossings. `showFrame` supplies the empty tag with
 * code 1 that the tests append to end each frame.
 */
#pragma once
// Signals, encoders and small movies for the sound tests.
#include "swfsound/SoundDecoder.h"

#include "SoundWriter.h"
#include "SwfWriter.h"

#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace kavimo::swf::test {

// Sample i is round(amplitude · sin(2π · hz · i / rate)). For example, with hz 441 and rate 44100
// one period is 100 samples, so sample 25 is 12000. The amplitude must stay within the int16 range
// for the cast to keep the value.
inline std::vector<std::int16_t> sine(double hz, int rate, int count, double amplitude = 12000) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        s[std::size_t(i)] =
            std::int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return s;
}

// Writes the low byte first, then the high byte. For example, 1000 (0x03E8) becomes E8 03, and -1
// becomes FF FF.
inline QByteArray littleEndian(const std::vector<std::int16_t>& samples) {
    QByteArray out;
    for (std::int16_t v : samples) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    }
    return out;
}

// Encodes mono samples with an FFmpeg encoder; one packet per frame the
// encoder takes (the last padded with silence). Empty when the encoder is
// missing.
inline std::vector<QByteArray>
encode(const char* encoderName, const std::vector<std::int16_t>& mono, int rate, int bitRate = 0) {
    // A null codec means the linked FFmpeg has no encoder of that name; the empty result lets
    // callers tell that case apart.
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec)
        return {};
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->bit_rate = bitRate;
    // The first format the encoder takes among the two we can fill.
    c->sample_fmt = AV_SAMPLE_FMT_NONE;
    // The list ends at AV_SAMPLE_FMT_NONE. If no format matches, sample_fmt stays NONE and the
    // check below gives up before opening the encoder.
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLTP) {
            c->sample_fmt = *f;
            break;
        }
    std::vector<QByteArray> packets;
    if (c->sample_fmt == AV_SAMPLE_FMT_NONE || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return {};
    }
    // Encoders that report a frame_size of 0 are fed 1024-sample frames.
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Pulls every packet the encoder has ready. It stops at the first non-zero return, which
    // covers both "needs more input" and "finished". Each packet's bytes are copied into a
    // QByteArray before the packet is unreferenced.
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            packets.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet);
        }
    };
    // For example, 2500 samples with a frameSize of 1152 give three frames; the last holds 196
    // samples followed by 956 zeros.
    for (std::size_t at = 0; at < mono.size(); at += std::size_t(frameSize)) {
        frame->nb_samples = frameSize;
        frame->format = c->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        frame->sample_rate = rate;
        // A fresh buffer is needed for every frame because av_frame_unref below releases the
        // previous one. Filling only data[0] covers the planar formats too, since one channel has
        // one plane.
        av_frame_get_buffer(frame, 0);
        for (int i = 0; i < frameSize; ++i) {
            const std::int16_t v =
                at + std::size_t(i) < mono.size() ? mono[at + std::size_t(i)] : 0;
            if (c->sample_fmt == AV_SAMPLE_FMT_FLTP)
                reinterpret_cast<float*>(frame->data[0])[i] = float(v) / 32768.0f;
            else
                reinterpret_cast<std::int16_t*>(frame->data[0])[i] = v;
        }
        avcodec_send_frame(c, frame);
        av_frame_unref(frame);
        drain();
    }
    // Sending a null frame flushes the encoder, so the drain that follows collects the delayed
    // packets as well.
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return packets;
}

// Counts upward zero crossings of one channel of stereo samples over
// [from, to) frames: a pitch in crossings.
inline int upwardCrossings(const Pcm& pcm, std::size_t from, std::size_t to, int channel = 0) {
    // The Pcm is interleaved, so frame i of a channel sits at 2i + channel. The size bound stops
    // the loop at the end of the buffer whatever `to` is. A 441 Hz tone over 44100 frames gives
    // about 441 crossings.
    int n = 0;
    for (std::size_t i = from + 1; i < to && 2 * i + 1 < pcm.size(); ++i)
        if (pcm[2 * (i - 1) + std::size_t(channel)] < 0 && pcm[2 * i + std::size_t(channel)] >= 0)
            ++n;
    return n;
}

inline const QByteArray& showFrame() {
    // Built on the first call and shared by every later call.
    static const QByteArray t = writer::tag(1, {});
    return t;
}

} // namespace kavimo::swf::test
