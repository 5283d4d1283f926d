// Decodes arbitrary bytes as one bitmap definition. The first byte picks the
// tag; for DefineBits the next two bytes (little-endian) are the length of
// the shared JPEG tables that follow (0: the movie has none). The rest is
// the tag content.
#include "swfrender/Bitmaps.h"

#include <array>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavimo::swf;
    static constexpr std::array<int, 6> codes = {TagDefineBits,          TagDefineBitsLossless,
                                                 TagDefineBitsJpeg2,     TagDefineBitsJpeg3,
                                                 TagDefineBitsLossless2, TagDefineBitsJpeg4};
    if (size < 1)
        return 0;
    QByteArrayView in(reinterpret_cast<const char*>(data), qsizetype(size));
    RawDefinition def;
    def.code = codes[std::uint8_t(in[0]) % codes.size()];
    in = in.sliced(1);
    std::optional<QByteArray> tables;
    if (def.code == TagDefineBits && in.size() >= 2) {
        const qsizetype length =
            std::min<qsizetype>(std::uint8_t(in[0]) | std::uint8_t(in[1]) << 8, in.size() - 2);
        if (length > 0)
            tables = in.sliced(2, length).toByteArray();
        in = in.sliced(2 + length);
    }
    def.content = in.toByteArray();
    // Small enough that a hostile input cannot run the fuzzer out of memory.
    BitmapLimits limits;
    limits.maxSide = 2048;
    limits.maxPixels = 1 << 20;
    limits.maxInflatedBytes = 8 << 20;
    QString error;
    const std::optional<QImage> image = decodeBitmap(def, tables, error, limits);
    if (!image)
        return error.isEmpty() ? (std::abort(), 0) : 0;
    if (!error.isEmpty() || image->format() != QImage::Format_ARGB32_Premultiplied ||
        image->width() > limits.maxSide || image->height() > limits.maxSide)
        std::abort();
    // Every pixel is a valid premultiplied colour.
    for (int y = 0; y < image->height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image->constScanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            const std::uint32_t a = line[x] >> 24;
            if (((line[x] >> 16) & 0xFF) > a || ((line[x] >> 8) & 0xFF) > a || (line[x] & 0xFF) > a)
                std::abort();
        }
    }
    (void)bitmapDeblocking(def);
    return 0;
}
