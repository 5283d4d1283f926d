#include "swfrender/Video.h"

#include "swf/SwfRecordReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <vector>

namespace kavimo::swf {

namespace {

// Sorenson H.263 picture header: start code (17 bits), version (5),
// temporal reference (8), picture size (3, with 8- or 16-bit custom sizes),
// picture type (2), deblocking flag (1), quantiser (5).
struct H263Header {
    int pictureType = -1; // 0 intra, 1 inter, 2 disposable inter
    bool deblocking = false;
    int quantizer = 0;
};

std::optional<H263Header> readH263Header(QByteArrayView data) {
    SwfRecordReader in(data);
    if (in.ub(17) != 1)
        return std::nullopt;
    in.ub(5);
    in.ub(8);
    const std::uint32_t size = in.ub(3);
    if (size == 0)
        in.ub(16);
    else if (size == 1)
        in.ub(32);
    H263Header h;
    h.pictureType = int(in.ub(2));
    h.deblocking = in.ub(1) != 0;
    h.quantizer = int(in.ub(5));
    if (!in.ok())
        return std::nullopt;
    return h;
}

// BT.601 with video range luma (16..235) and chroma (16..240), in 16.16
// fixed point with the rounding that matches the reference pictures to the
// last bit. Chroma is taken from the sample covering each 2 x 2 block, not
// interpolated.
constexpr int kLuma = 76309;      // 255/219
constexpr int kRedFromV = 104597; // 1.596
constexpr int kGreenFromU = 25675;
constexpr int kGreenFromV = 53279;
constexpr int kBlueFromU = 132201;

inline int clampByte(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Converts a decoded picture into premultiplied ARGB32 of its own size. With
// an alpha plane the colour is already premultiplied by it (as the encoder
// stores it), only kept within the alpha.
QImage toImage(const AVFrame& f) {
    const int w = f.width;
    const int h = f.height;
    const auto format = AVPixelFormat(f.format);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    if (format == AV_PIX_FMT_BGR24) {
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = f.data[0] + std::ptrdiff_t(y) * f.linesize[0];
            auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = 0; x < w; ++x, src += 3)
                out[x] =
                    0xff000000u | std::uint32_t(src[2]) << 16 | std::uint32_t(src[1]) << 8 | src[0];
        }
        return image;
    }
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVA420P)
        return {};
    const bool hasAlpha = format == AV_PIX_FMT_YUVA420P;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* luma = f.data[0] + std::ptrdiff_t(y) * f.linesize[0];
        const std::uint8_t* cb = f.data[1] + std::ptrdiff_t(y / 2) * f.linesize[1];
        const std::uint8_t* cr = f.data[2] + std::ptrdiff_t(y / 2) * f.linesize[2];
        const std::uint8_t* alpha =
            hasAlpha ? f.data[3] + std::ptrdiff_t(y) * f.linesize[3] : nullptr;
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int l = kLuma * (luma[x] - 16) + (1 << 15);
            const int u = cb[x / 2] - 128;
            const int v = cr[x / 2] - 128;
            int r = clampByte((l + kRedFromV * v) >> 16);
            int g = clampByte((l - kGreenFromU * u - kGreenFromV * v) >> 16);
            int b = clampByte((l + kBlueFromU * u) >> 16);
            int a = 255;
            if (alpha) {
                a = alpha[x];
                r = std::min(r, a);
                g = std::min(g, a);
                b = std::min(b, a);
            }
            out[x] = std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 |
                     std::uint32_t(b);
        }
    }
    return image;
}

AVCodecID codecId(int codec) {
    switch (codec) {
    case VideoSorensonH263:
        return AV_CODEC_ID_FLV1;
    case VideoScreen:
        return AV_CODEC_ID_FLASHSV;
    case VideoVp6:
        return AV_CODEC_ID_VP6F;
    case VideoVp6Alpha:
        return AV_CODEC_ID_VP6A;
    default:
        return AV_CODEC_ID_NONE;
    }
}

} // namespace

std::optional<VideoStreamInfo> readVideoStream(const RawDefinition& def, QString& error,
                                               const VideoLimits& limits) {
    SwfRecordReader in(def.content);
    VideoStreamInfo info;
    info.id = in.u16();
    info.frameCount = in.u16();
    info.width = in.u16();
    info.height = in.u16();
    in.ub(4);
    info.deblocking = int(in.ub(3));
    info.smoothing = in.ub(1) != 0;
    info.codec = in.u8();
    if (!in.ok()) {
        error = QStringLiteral("the video stream definition is cut short");
        return std::nullopt;
    }
    if (codecId(info.codec) == AV_CODEC_ID_NONE) {
        error = QStringLiteral("the video uses an unknown codec (%1)").arg(info.codec);
        return std::nullopt;
    }
    if (info.width <= 0 || info.height <= 0 || info.width > limits.maxSide ||
        info.height > limits.maxSide) {
        error = QStringLiteral("the video's size %1 x %2 is not allowed")
                    .arg(info.width)
                    .arg(info.height);
        return std::nullopt;
    }
    return info;
}

bool isVideoKeyFrame(int codec, QByteArrayView data) {
    switch (codec) {
    case VideoSorensonH263: {
        const std::optional<H263Header> h = readH263Header(data);
        return h && h->pictureType == 0;
    }
    case VideoVp6:
        // The first bit of a VP6 frame is 0 for an intra frame.
        return !data.isEmpty() && (std::uint8_t(data[0]) & 0x80) == 0;
    case VideoVp6Alpha:
        // After the 3-byte offset of the alpha frame.
        return data.size() > 3 && (std::uint8_t(data[3]) & 0x80) == 0;
    default:
        return false;
    }
}

struct VideoDecoder::Codec {
    struct ContextFree {
        void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    };
    struct FrameFree {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    struct PacketFree {
        void operator()(AVPacket* p) const { av_packet_free(&p); }
    };
    std::unique_ptr<AVCodecContext, ContextFree> context;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::vector<std::uint8_t> buffer; // the frame's data with the padding the decoders read past
};

VideoDecoder::VideoDecoder(const VideoStreamInfo& info, const VideoLimits& limits)
    : m_info(info), m_limits(limits) {
    const AVCodec* codec = avcodec_find_decoder(codecId(info.codec));
    if (!codec)
        return;
    auto c = std::make_unique<Codec>();
    c->context.reset(avcodec_alloc_context3(codec));
    c->frame.reset(av_frame_alloc());
    c->packet.reset(av_packet_alloc());
    if (!c->context || !c->frame || !c->packet)
        return;
    AVCodecContext& ctx = *c->context;
    ctx.width = info.width;
    ctx.height = info.height;
    // One thread: a frame comes out of the packet that carries it.
    ctx.thread_count = 1;
    // The accurate inverse DCT: H.263 leaves its rounding open, and this
    // one matches the reference pictures.
    ctx.idct_algo = FF_IDCT_FAAN;
    ctx.max_pixels = std::int64_t(limits.maxSide) * limits.maxSide;
    if (avcodec_open2(&ctx, codec, nullptr) < 0)
        return;
    m_codec = std::move(c);
}

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::isOpen() const {
    return m_codec != nullptr;
}

void VideoDecoder::reset() {
    if (m_codec)
        avcodec_flush_buffers(m_codec->context.get());
}

QImage VideoDecoder::decode(QByteArrayView data) {
    if (!m_codec || data.isEmpty())
        return {};
    Codec& c = *m_codec;
    c.buffer.assign(data.begin(), data.end());
    c.buffer.resize(c.buffer.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    av_packet_unref(c.packet.get());
    c.packet->data = c.buffer.data();
    c.packet->size = int(data.size());
    if (isVideoKeyFrame(m_info.codec, data))
        c.packet->flags |= AV_PKT_FLAG_KEY;
    if (avcodec_send_packet(c.context.get(), c.packet.get()) < 0)
        return {};
    c.packet->data = nullptr;
    c.packet->size = 0;
    QImage picture;
    // Drain whatever the packet gave; there is at most one picture.
    while (avcodec_receive_frame(c.context.get(), c.frame.get()) == 0) {
        const AVFrame& f = *c.frame;
        if (f.width > 0 && f.height > 0 && f.width <= m_limits.maxSide &&
            f.height <= m_limits.maxSide)
            picture = toImage(f);
        av_frame_unref(c.frame.get());
    }
    if (picture.isNull())
        return {};
    // The picture is coded in whole macroblocks (and a frame may state a
    // display size of its own, which is ignored): the stream's declared
    // size is what shows. A smaller picture is stretched to it.
    if (picture.width() >= m_info.width && picture.height() >= m_info.height)
        return picture.width() == m_info.width && picture.height() == m_info.height
                   ? picture
                   : picture.copy(0, 0, m_info.width, m_info.height);
    return picture.scaled(m_info.width, m_info.height, Qt::IgnoreAspectRatio,
                          Qt::FastTransformation);
}

struct VideoStreams::Stream {
    std::optional<VideoStreamInfo> info;
    std::unique_ptr<VideoDecoder> decoder;
    // The last frame decoded, so that playing on costs one decode.
    int decodedNumber = -1;
    QImage decoded;
};

VideoStreams::VideoStreams(const VideoLimits& limits) : m_limits(limits) {}

VideoStreams::~VideoStreams() = default;

void VideoStreams::clear() {
    m_streams.clear();
    m_movie = nullptr;
}

VideoStreams::Stream* VideoStreams::stream(const SwfMovie& movie, std::uint16_t streamId) {
    if (m_movie != &movie) {
        m_streams.clear();
        m_movie = &movie;
    }
    auto [it, added] = m_streams.try_emplace(streamId);
    if (added) {
        it->second = std::make_unique<Stream>();
        const auto* def = std::get_if<RawDefinition>(movie.character(streamId));
        QString error;
        if (def && def->code == TagDefineVideoStream)
            it->second->info = readVideoStream(*def, error, m_limits);
        if (it->second->info) {
            it->second->decoder = std::make_unique<VideoDecoder>(*it->second->info, m_limits);
            if (!it->second->decoder->isOpen())
                it->second->info.reset();
        }
    }
    return it->second->info ? it->second.get() : nullptr;
}

QImage VideoStreams::frame(const SwfMovie& movie, std::uint16_t streamId, int frame) {
    Stream* s = stream(movie, streamId);
    if (!s || frame < 0)
        return {};
    const auto framesIt = movie.videoFrames.find(streamId);
    if (framesIt == movie.videoFrames.end())
        return {};
    const std::map<std::uint16_t, QByteArray>& frames = framesIt->second;
    auto target = frames.upper_bound(std::uint16_t(std::min(frame, 0xffff)));
    if (target == frames.begin())
        return {};
    --target;
    if (target->first == s->decodedNumber)
        return s->decoded;
    // Back to the key frame that starts the target's picture (or the first
    // frame when none says so).
    auto key = target;
    while (key != frames.begin() && !isVideoKeyFrame(s->info->codec, key->second))
        --key;
    auto from = key;
    if (s->decodedNumber >= key->first && s->decodedNumber < target->first) {
        from = frames.upper_bound(std::uint16_t(s->decodedNumber));
    } else {
        s->decoder->reset();
        s->decoded = QImage();
    }
    for (auto it = from;; ++it) {
        const QImage picture = s->decoder->decode(it->second);
        // A damaged frame leaves the picture before it showing.
        if (!picture.isNull())
            s->decoded = picture;
        s->decodedNumber = it->first;
        if (it == target)
            break;
    }
    return s->decoded;
}

} // namespace kavimo::swf
