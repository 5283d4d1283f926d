// Decodes arbitrary bytes as video frames. A whole movie (FWS, CWS or ZWS
// at the start) has every frame of every stream decoded, in order and then
// backwards. Otherwise the first byte picks the codec (H.263, screen video,
// VP6, VP6 with alpha), the second the declared size (bits 0-3) and the
// stream's deblocking (bits 4-5: as each frame says, off, on), and the
// rest holds frames, each after a 16-bit little-endian length (the last
// one takes what is left).
#include "swfrender/Video.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

void checkPicture(const QImage& image, int width, int height) {
    if (image.isNull())
        return;
    if (image.width() != width || image.height() != height ||
        image.format() != QImage::Format_ARGB32_Premultiplied)
        std::abort();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t a = line[x] >> 24;
            if (((line[x] >> 16) & 0xFF) > a || ((line[x] >> 8) & 0xFF) > a || (line[x] & 0xFF) > a)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavimo::swf;
    QByteArrayView in(reinterpret_cast<const char*>(data), qsizetype(size));
    VideoLimits limits;
    limits.maxSide = 512; // a hostile size cannot run the fuzzer out of memory
    if (in.startsWith("FWS") || in.startsWith("CWS") || in.startsWith("ZWS")) {
        MovieLimits movieLimits;
        movieLimits.maxMemory = 16 << 20;
        const auto movie = readSwfMovie(in, nullptr, movieLimits);
        if (!movie)
            return 0;
        VideoStreams streams(limits);
        for (const auto& [id, frames] : movie->videoFrames) {
            for (const auto& [number, bytes] : frames)
                (void)streams.frame(*movie, id, number);
            for (auto it = frames.rbegin(); it != frames.rend(); ++it)
                (void)streams.frame(*movie, id, it->first);
        }
        return 0;
    }
    static constexpr std::array<int, 4> codecs = {VideoSorensonH263, VideoScreen, VideoVp6,
                                                  VideoVp6Alpha};
    static constexpr std::array<int, 4> sides = {16, 48, 64, 500};
    if (in.size() < 2)
        return 0;
    VideoStreamInfo info;
    info.codec = codecs[std::uint8_t(in[0]) % codecs.size()];
    info.width = sides[std::uint8_t(in[1]) % sides.size()];
    info.height = sides[(std::uint8_t(in[1]) >> 2) % sides.size()];
    info.deblocking = (std::uint8_t(in[1]) >> 4) & 3;
    in = in.sliced(2);
    VideoDecoder decoder(info, limits);
    if (!decoder.isOpen())
        std::abort();
    while (!in.isEmpty()) {
        qsizetype length = in.size();
        if (in.size() >= 2) {
            length =
                std::min<qsizetype>(std::uint8_t(in[0]) | std::uint8_t(in[1]) << 8, in.size() - 2);
            in = in.sliced(2);
        }
        const QByteArrayView frame = in.first(length);
        in = in.sliced(length);
        (void)isVideoKeyFrame(info.codec, frame);
        checkPicture(decoder.decode(frame), info.width, info.height);
    }
    return 0;
}
