#include "swfrender/Video.h"

#include "swf/SwfRecordReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/video_enc_params.h>
}

#include <algorithm>
#include <array>
#include <cstdlib>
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

// How strongly a block edge is smoothed, by the quantiser (1..31) of its
// macroblock: coarser quantising leaves larger steps between blocks.
constexpr std::array<std::uint8_t, 32> kDeblockStrength = {0, 1,  1,  2,  2,  3,  3,  4,  4,  4, 5,
                                                           5, 6,  6,  7,  7,  7,  8,  8,  8,  9, 9,
                                                           9, 10, 10, 10, 11, 11, 11, 12, 12, 12};

// Smooths one edge: c is the first sample after it, step the distance from
// one sample to the next across it; a and b lie before it, c and d after.
// The shifts round down, negative values too: that is what the pictures show.
inline void deblockEdge(std::uint8_t* at, std::ptrdiff_t step, int strength) {
    const int a = at[-2 * step];
    const int b = at[-step];
    const int c = at[0];
    const int d = at[step];
    const int diff = (a - 4 * b + 4 * c - d) >> 3;
    // Small steps are evened out, larger ones less, and steps of twice the
    // strength or more (edges in the picture itself) not at all.
    const int size = std::abs(diff);
    const int eased = std::max(0, size - std::max(0, 2 * (size - strength)));
    const int inner = diff < 0 ? -eased : eased;
    const int limit = std::abs(inner >> 1);
    const int outer = std::clamp((a - d) >> 2, -limit, limit);
    at[-2 * step] = std::uint8_t(clampByte(a - outer));
    at[-step] = std::uint8_t(clampByte(b + inner));
    at[0] = std::uint8_t(clampByte(c - inner));
    at[step] = std::uint8_t(clampByte(d + outer));
}

// The quantiser of each 16 x 16 macroblock of a decoded Sorenson picture,
// columns a row: as the decoder reports them, else the picture's own.
std::vector<std::uint8_t> macroblockQuantisers(const AVFrame& f, int columns, int rows,
                                               int pictureQuantiser) {
    std::vector<std::uint8_t> quantisers(std::size_t(columns) * std::size_t(rows),
                                         std::uint8_t(std::clamp(pictureQuantiser, 0, 31)));
    const AVFrameSideData* side = av_frame_get_side_data(&f, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
    if (!side || side->size < sizeof(AVVideoEncParams))
        return quantisers;
    auto* params = reinterpret_cast<AVVideoEncParams*>(side->data);
    if (params->type != AV_VIDEO_ENC_PARAMS_MPEG2 || params->nb_blocks == 0 ||
        params->blocks_offset + std::size_t(params->nb_blocks) * params->block_size > side->size)
        return quantisers;
    for (unsigned i = 0; i < params->nb_blocks; ++i) {
        const AVVideoBlockParams* block = av_video_enc_params_block(params, i);
        if (block->src_x < 0 || block->src_y < 0)
            continue;
        const int column = block->src_x / 16;
        const int row = block->src_y / 16;
        if (column >= columns || row >= rows)
            continue;
        // The decoder counts on the MPEG-2 scale, twice the H.263 quantiser.
        const std::int64_t q = (std::int64_t(params->qp) + block->delta_qp) / 2;
        quantisers[std::size_t(row) * std::size_t(columns) + std::size_t(column)] =
            std::uint8_t(std::clamp<std::int64_t>(q, 0, 31));
    }
    return quantisers;
}

// The planes of a decoded picture: the decoder's own or a smoothed copy.
struct PictureView {
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    std::array<const std::uint8_t*, 4> data{};
    std::array<std::ptrdiff_t, 4> linesize{};
};

PictureView viewOf(const AVFrame& f) {
    PictureView v;
    v.width = f.width;
    v.height = f.height;
    v.format = AVPixelFormat(f.format);
    for (int i = 0; i < 4; ++i) {
        v.data[i] = f.data[i];
        v.linesize[i] = f.linesize[i];
    }
    return v;
}

// Converts a decoded picture into premultiplied ARGB32 of its own size. With
// an alpha plane the colour is already premultiplied by it (as the encoder
// stores it), only kept within the alpha.
QImage toImage(const PictureView& f) {
    const int w = f.width;
    const int h = f.height;
    const auto format = f.format;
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

void deblockH263Plane(const VideoPlane& plane, const std::vector<std::uint8_t>& quantisers,
                      int columns, int macroblockSide) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0 || columns <= 0 ||
        macroblockSide <= 0 || quantisers.size() < std::size_t(columns))
        return;
    const int rows = int(quantisers.size() / std::size_t(columns));
    const auto strength = [&](int x, int y) {
        const int column = std::min(x / macroblockSide, columns - 1);
        const int row = std::min(y / macroblockSide, rows - 1);
        const int q = quantisers[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
        return int(kDeblockStrength[std::size_t(std::min(q, 31))]);
    };
    for (int y = 8; y + 1 < plane.height; y += 8) {
        std::uint8_t* line = plane.data + std::ptrdiff_t(y) * plane.stride;
        for (int x = 0; x < plane.width; ++x)
            if (const int s = strength(x, y))
                deblockEdge(line + x, plane.stride, s);
    }
    for (int y = 0; y < plane.height; ++y) {
        std::uint8_t* line = plane.data + std::ptrdiff_t(y) * plane.stride;
        for (int x = 8; x + 1 < plane.width; x += 8)
            if (const int s = strength(x, y))
                deblockEdge(line + x, 1, s);
    }
}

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
    std::vector<std::uint8_t> buffer;   // the frame's data with the padding the decoders read past
    std::vector<std::uint8_t> smoothed; // the planes of a deblocked picture
};

namespace {

// Whether a Sorenson picture shows deblocked: the stream can turn it off
// (1) or on (2 and up); 0 leaves it to the flag in the picture's header.
// The smoothing only changes what shows, never the picture later frames
// are predicted from: a stream can turn it off whatever its frames say.
// A copy of a 4:2:0 picture's planes in storage, deblocked; the view of it.
PictureView smoothedCopy(std::vector<std::uint8_t>& storage, const PictureView& from,
                         const std::vector<std::uint8_t>& quantisers) {
    const int columns = (from.width + 15) / 16;
    std::array<VideoPlane, 3> planes;
    std::size_t total = 0;
    for (int i = 0; i < 3; ++i) {
        planes[std::size_t(i)].width = i == 0 ? from.width : (from.width + 1) / 2;
        planes[std::size_t(i)].height = i == 0 ? from.height : (from.height + 1) / 2;
        planes[std::size_t(i)].stride = planes[std::size_t(i)].width;
        total +=
            std::size_t(planes[std::size_t(i)].width) * std::size_t(planes[std::size_t(i)].height);
    }
    storage.resize(total);
    PictureView to = from;
    std::size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        VideoPlane& plane = planes[std::size_t(i)];
        plane.data = storage.data() + offset;
        offset += std::size_t(plane.width) * std::size_t(plane.height);
        for (int y = 0; y < plane.height; ++y)
            std::copy_n(from.data[std::size_t(i)] +
                            std::ptrdiff_t(y) * from.linesize[std::size_t(i)],
                        plane.width, plane.data + std::ptrdiff_t(y) * plane.stride);
        deblockH263Plane(plane, quantisers, columns, i == 0 ? 16 : 8);
        to.data[std::size_t(i)] = plane.data;
        to.linesize[std::size_t(i)] = plane.stride;
    }
    return to;
}

bool deblocks(const VideoStreamInfo& info, const std::optional<H263Header>& header) {
    if (info.codec != VideoSorensonH263 || info.deblocking == 1)
        return false;
    return info.deblocking >= 2 || (header && header->deblocking);
}

} // namespace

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
    // The quantiser of each macroblock, which sets how much deblocking
    // smooths its edges.
    if (info.codec == VideoSorensonH263)
        ctx.export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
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
    const std::optional<H263Header> header =
        m_info.codec == VideoSorensonH263 ? readH263Header(data) : std::nullopt;
    QImage picture;
    // Drain whatever the packet gave; there is at most one picture.
    while (avcodec_receive_frame(c.context.get(), c.frame.get()) == 0) {
        const AVFrame& f = *c.frame;
        if (f.width > 0 && f.height > 0 && f.width <= m_limits.maxSide &&
            f.height <= m_limits.maxSide) {
            PictureView view = viewOf(f);
            if (view.format == AV_PIX_FMT_YUV420P && deblocks(m_info, header))
                view =
                    smoothedCopy(c.smoothed, view,
                                 macroblockQuantisers(f, (f.width + 15) / 16, (f.height + 15) / 16,
                                                      header ? header->quantizer : 0));
            picture = toImage(view);
        }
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
