#include "swfrender/Video.h"

#include "SwfWriter.h"
#include "support/SwfCorpus.h"

#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <array>
#include <memory>
#include <random>
#include <vector>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

// Encodes frames of a moving gradient with the Sorenson H.263 encoder: a key
// frame every keyInterval frames, inter frames between.
std::vector<QByteArray> encodeH263(int count, int keyInterval, int width = 64, int height = 48) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    if (!codec)
        return {};
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = {1, 25};
    ctx->gop_size = keyInterval;
    ctx->max_b_frames = 0;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return {};
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                       [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                          [](AVPacket* p) { av_packet_free(&p); });
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    std::vector<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        if (av_frame_make_writable(frame.get()) < 0)
            return {};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data[0][y * frame->linesize[0] + x] =
                    std::uint8_t(16 + (x * 3 + y + i * 9) % 200);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = std::uint8_t(128 + (x - i * 2) % 40);
                frame->data[2][y * frame->linesize[2] + x] = std::uint8_t(100 + (y + i) % 50);
            }
        frame->pts = i;
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0)
            return {};
        while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
            out.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet.get());
        }
    }
    return out;
}

// A movie with stream 1 holding the frames given, numbered from 0 (or as
// numbers says), placed at depth 1 on the first frame.
std::shared_ptr<const SwfMovie> videoMovie(const std::vector<QByteArray>& frames, int width,
                                           int height, std::vector<std::uint16_t> numbers = {}) {
    QByteArray tags =
        w::tag(TagDefineVideoStream,
               w::defineVideoStream(1, std::uint16_t(frames.size()), std::uint16_t(width),
                                    std::uint16_t(height), 1, false, VideoSorensonH263));
    for (std::size_t i = 0; i < frames.size(); ++i)
        tags += w::tag(TagVideoFrame,
                       w::videoFrame(1, numbers.empty() ? std::uint16_t(i) : numbers[i], frames[i]),
                       true);
    tags += w::tag(TagShowFrame, {});
    return readSwfMovie(w::movie(tags, 1));
}

} // namespace

TEST(Video, StreamDefinitionsAreCheckedAgainstTheLimits) {
    struct Case {
        const char* name;
        QByteArray content;
        bool accepted;
    };
    const Case cases[] = {
        {"h263", w::defineVideoStream(1, 1, 320, 240, 0, true, 2), true},
        {"vp6 alpha at the largest side", w::defineVideoStream(1, 1, 4096, 4096, 0, false, 5),
         true},
        {"width past the limit", w::defineVideoStream(1, 1, 4097, 16, 0, false, 4), false},
        {"height past the limit", w::defineVideoStream(1, 1, 16, 60000, 0, false, 4), false},
        {"no width", w::defineVideoStream(1, 1, 0, 16, 0, false, 2), false},
        {"unknown codec", w::defineVideoStream(1, 1, 16, 16, 0, false, 9), false},
        {"cut short", w::defineVideoStream(1, 1, 16, 16, 0, false, 2).left(9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawDefinition def{TagDefineVideoStream, 1, c.content};
        QString error;
        const auto info = readVideoStream(def, error);
        EXPECT_EQ(info.has_value(), c.accepted);
        EXPECT_EQ(error.isEmpty(), c.accepted) << error.toStdString();
    }
    RawDefinition def{TagDefineVideoStream, 7, w::defineVideoStream(7, 12, 320, 240, 2, true, 4)};
    QString error;
    const auto info = readVideoStream(def, error);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->frameCount, 12);
    EXPECT_EQ(info->deblocking, 2);
    EXPECT_TRUE(info->smoothing);
    EXPECT_EQ(info->codec, VideoVp6);
}

// Every way of reaching a frame (playing on, jumping back, skipping ahead
// past key frames) shows the picture that playing from the start shows.
TEST(Video, EveryFrameIsTheSameHoweverItIsReached) {
    const std::vector<QByteArray> encoded = encodeH263(14, 5);
    ASSERT_EQ(encoded.size(), 14u);
    EXPECT_TRUE(isVideoKeyFrame(VideoSorensonH263, encoded[0]));
    EXPECT_FALSE(isVideoKeyFrame(VideoSorensonH263, encoded[1]));
    EXPECT_TRUE(isVideoKeyFrame(VideoSorensonH263, encoded[5]));
    const auto movie = videoMovie(encoded, 64, 48);
    ASSERT_TRUE(movie);

    VideoStreams forward;
    std::vector<QImage> played;
    for (int i = 0; i < 14; ++i) {
        played.push_back(forward.frame(*movie, 1, i));
        ASSERT_FALSE(played.back().isNull()) << i;
        EXPECT_EQ(played.back().size(), QSize(64, 48));
        EXPECT_EQ(played.back().format(), QImage::Format_ARGB32_Premultiplied);
    }
    EXPECT_NE(played[3], played[4]); // the picture moves

    std::mt19937 random(7);
    VideoStreams jumping;
    for (int step = 0; step < 60; ++step) {
        const int i = int(random() % 14);
        EXPECT_EQ(jumping.frame(*movie, 1, i), played[i]) << "frame " << i << " at step " << step;
    }
    // A ratio past the last frame shows the last one.
    EXPECT_EQ(jumping.frame(*movie, 1, 500), played[13]);
    EXPECT_TRUE(jumping.frame(*movie, 2, 0).isNull()); // no such stream
    EXPECT_TRUE(jumping.frame(*movie, 1, -1).isNull());
}

TEST(Video, GapsInTheFrameNumbersShowTheFrameBefore) {
    const std::vector<QByteArray> encoded = encodeH263(3, 10);
    ASSERT_EQ(encoded.size(), 3u);
    const auto movie = videoMovie(encoded, 64, 48, {2, 5, 9});
    ASSERT_TRUE(movie);
    VideoStreams streams;
    EXPECT_TRUE(streams.frame(*movie, 1, 1).isNull()); // before the first frame
    const QImage second = streams.frame(*movie, 1, 5);
    EXPECT_FALSE(second.isNull());
    EXPECT_EQ(streams.frame(*movie, 1, 8), second);
    EXPECT_NE(streams.frame(*movie, 1, 9), second);
    EXPECT_EQ(streams.frame(*movie, 1, 6), second);
}

// Damaged data never crashes: a broken frame leaves the picture before it,
// and the key frame after it decodes again.
TEST(Video, DamagedFramesKeepThePictureBefore) {
    std::vector<QByteArray> encoded = encodeH263(8, 4);
    ASSERT_EQ(encoded.size(), 8u);
    VideoStreams clean;
    const auto cleanMovie = videoMovie(encoded, 64, 48);
    const QImage first = clean.frame(*cleanMovie, 1, 0);
    const QImage key = clean.frame(*cleanMovie, 1, 4);

    std::vector<QByteArray> damaged = encoded;
    damaged[1] = QByteArray(3, '\0');
    damaged[2] = encoded[2].left(encoded[2].size() / 3);
    std::mt19937 random(11);
    for (char& c : damaged[3])
        c = char(random());
    const auto movie = videoMovie(damaged, 64, 48);
    VideoStreams streams;
    EXPECT_EQ(streams.frame(*movie, 1, 0), first);
    EXPECT_EQ(streams.frame(*movie, 1, 1), first);
    for (int i = 2; i < 4; ++i)
        EXPECT_FALSE(streams.frame(*movie, 1, i).isNull());
    EXPECT_EQ(streams.frame(*movie, 1, 4), key);

    // A stream declared smaller than its pictures shows their top-left part;
    // one declared larger gets them stretched.
    const auto smaller = videoMovie(encoded, 40, 30);
    EXPECT_EQ(streams.frame(*smaller, 1, 0), first.copy(0, 0, 40, 30));
    const auto larger = videoMovie(encoded, 128, 96);
    EXPECT_EQ(streams.frame(*larger, 1, 0).size(), QSize(128, 96));
}

// Sets or clears the deblocking flag in a Sorenson picture header.
QByteArray withDeblockingFlag(QByteArray frame, bool on) {
    // Start code, version and time (30 bits), size code (3), the custom
    // size's two 8- or 16-bit fields, picture type (2).
    const int sizeCode = (std::uint8_t(frame[3]) >> 3) & 7;
    const int bit = 35 + (sizeCode == 0 ? 16 : sizeCode == 1 ? 32 : 0);
    const char mask = char(0x80 >> (bit % 8));
    frame[bit / 8] = char(on ? frame[bit / 8] | mask : frame[bit / 8] & ~mask);
    return frame;
}

// Block edges are smoothed two samples each side, by an amount that follows
// the quantiser, with the rounding that reproduces the pictures to the bit.
TEST(Video, DeblockingSmoothsBlockEdgesByTheQuantiser) {
    struct Case {
        const char* name;
        std::array<int, 4> before; // the two samples each side of the edge
        int quantiser;
        std::array<int, 4> after;
    };
    const Case cases[] = {
        // -39 / 8 rounds down to -5, and the outer limit is |-5 >> 1| = 3.
        {"a step down", {29, 29, 16, 16}, 11, {26, 24, 21, 19}},
        // The same step up moves less: 39 / 8 = 4, limit 2.
        {"a step up", {16, 16, 29, 29}, 11, {18, 20, 25, 27}},
        {"between once and twice the strength", {100, 100, 148, 148}, 31, {103, 106, 142, 145}},
        {"an edge in the picture", {16, 16, 235, 235}, 31, {16, 16, 235, 235}},
        {"the weakest", {100, 100, 104, 104}, 2, {100, 101, 103, 104}},
        {"quantiser 0", {100, 100, 104, 104}, 0, {100, 100, 104, 104}},
        {"uneven sides", {0, 10, 3, 0}, 5, {0, 8, 5, 0}},
        {"near white", {250, 250, 255, 255}, 31, {250, 251, 254, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::uint8_t, 16> row{};
        for (int i = 0; i < 4; ++i)
            row[std::size_t(6 + i)] = std::uint8_t(c.before[std::size_t(i)]);
        deblockH263Plane({row.data(), 16, 1, 16}, {std::uint8_t(c.quantiser)}, 1, 16);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row[std::size_t(6 + i)], c.after[std::size_t(i)]) << "sample " << i;
    }

    // An edge follows the macroblock after it: the edge inside the first
    // (quantiser 0) stays, the one into the second and the one inside it
    // are smoothed.
    std::array<std::uint8_t, 32> row{};
    for (int x = 0; x < 32; ++x)
        row[std::size_t(x)] = (x / 8) % 2 ? 16 : 29;
    deblockH263Plane({row.data(), 32, 1, 32}, {0, 11}, 2, 16);
    const std::array<std::uint8_t, 12> edges = {29, 29, 16, 16, 18, 20, 25, 27, 26, 24, 21, 19};
    for (int e = 0; e < 3; ++e)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row[std::size_t(8 * e + 6 + i)], edges[std::size_t(4 * e + i)])
                << "edge " << e << " sample " << i;

    // Where a horizontal and a vertical edge meet, the horizontal one is
    // smoothed first.
    std::vector<std::uint8_t> plane(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            plane[std::size_t(y * 16 + x)] = y < 8 ? (x < 8 ? 31 : 40) : (x < 8 ? 48 : 16);
    deblockH263Plane({plane.data(), 16, 16, 16}, {11}, 1, 16);
    const std::uint8_t corner[6][6] = {
        {31, 32, 34, 37, 39, 40}, {33, 34, 35, 37, 38, 39}, {35, 35, 36, 38, 39, 39},
        {44, 44, 44, 17, 17, 17}, {46, 46, 46, 17, 17, 17}, {48, 48, 48, 16, 16, 16},
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(plane[std::size_t((5 + y) * 16 + 5 + x)], corner[y][x])
                << "at " << 5 + x << ", " << 5 + y;
}

// The stream turns deblocking off (1) or on (2 and up), or leaves it to the
// flag in each picture's header (0).
TEST(Video, TheStreamOrThePictureTurnsDeblockingOn) {
    const std::vector<QByteArray> encoded = encodeH263(1, 1);
    ASSERT_EQ(encoded.size(), 1u);
    const auto decode = [&](int deblocking, bool flag) {
        VideoStreamInfo info;
        info.codec = VideoSorensonH263;
        info.width = 64;
        info.height = 48;
        info.deblocking = deblocking;
        VideoDecoder decoder(info);
        return decoder.decode(withDeblockingFlag(encoded[0], flag));
    };
    const QImage plain = decode(1, false);
    const QImage smoothed = decode(2, false);
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(smoothed.isNull());
    EXPECT_NE(plain, smoothed);
    struct Case {
        int deblocking;
        bool flag;
        bool smoothed;
    };
    const Case cases[] = {
        {0, false, false}, {0, true, true}, {1, true, false}, {2, true, true}, {5, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.deblocking, c.flag), c.smoothed ? smoothed : plain)
            << "stream " << c.deblocking << ", picture flag " << c.flag;
}

// The corpus movies place each video once with a translation; drawn over
// the stage colour, the pictures must match Flash Player's within the
// case's tolerance.
TEST(Video, CorpusPicturesMatch) {
    const QString root = QStringLiteral(KAVIMO_SWF_CORPUS) + QStringLiteral("/ruffle/");
    KAVIMO_REQUIRE_SWF_CORPUS(root + QStringLiteral("visual__video__vp6_dispsize/test.swf"));
    struct Case {
        const char* name;
        int tolerance;
        int outliers;
    };
    // H.263 leaves the inverse DCT's rounding to the decoder: one pixel of
    // the 307,200 rounds its luma the other way (the three channels of one
    // pixel, off by one).
    const Case cases[] = {
        {"visual__video__colorconversion__h263", 0, 3},
        {"visual__video__colorconversion__vp6a", 1, 0},
        {"visual__video__deblocking", 0, 0},
        {"visual__video__vp6_alphaoffset", 0, 0},
        {"visual__video__vp6_dispsize", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(root + QLatin1String(c.name) + QStringLiteral("/test.swf"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto movie = readSwfMovie(file.readAll());
        ASSERT_TRUE(movie);
        const QImage expected =
            QImage(root + QLatin1String(c.name) + QStringLiteral("/output.expected.png"))
                .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(expected.isNull());
        QImage stage(expected.size(), QImage::Format_ARGB32_Premultiplied);
        const Rgba bg = movie->backgroundColor.value_or(Rgba{255, 255, 255, 255});
        stage.fill(QColor(bg.r, bg.g, bg.b));
        VideoStreams streams;
        QPainter painter(&stage);
        int drawn = 0;
        ASSERT_FALSE(movie->timeline.frames.empty());
        for (const ControlTag& tag : movie->timeline.frames[0].tags) {
            const auto* place = std::get_if<PlaceObject>(&tag);
            if (!place || !place->characterId)
                continue;
            const Matrix m = place->matrix.value_or(Matrix{});
            const QImage picture =
                streams.frame(*movie, *place->characterId, place->ratio.value_or(0));
            ASSERT_FALSE(picture.isNull());
            painter.drawImage(QPointF(m.translateX / 20.0, m.translateY / 20.0), picture);
            ++drawn;
        }
        painter.end();
        EXPECT_GT(drawn, 0);
        const QImage actual = stage.convertToFormat(QImage::Format_ARGB32);
        int worst = 0;
        int outliers = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y);
                const QRgb e = expected.pixel(x, y);
                for (int d : {qRed(a) - qRed(e), qGreen(a) - qGreen(e), qBlue(a) - qBlue(e)}) {
                    worst = std::max(worst, std::abs(d));
                    outliers += std::abs(d) > c.tolerance;
                }
            }
        EXPECT_LE(outliers, c.outliers) << "largest difference " << worst;
        EXPECT_LE(worst, c.tolerance + 1);
    }
}
