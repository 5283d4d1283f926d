#include "swfrender/Bitmaps.h"

#include "SwfWriter.h"
#include "support/SwfCorpus.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QTransform>
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

RawDefinition definition(int code, const QByteArray& content) {
    RawDefinition d;
    d.code = code;
    d.id = content.size() >= 2
               ? std::uint16_t(std::uint8_t(content[0]) | std::uint8_t(content[1]) << 8)
               : 0;
    d.content = content;
    return d;
}

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

std::uint32_t pixel(const QImage& image, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
}

// Opaque test picture with large flat areas, so JPEG's loss stays small:
// four quadrants of red, green, blue and white.
QImage quadrants(int width = 32, int height = 32) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.setPixel(x, y,
                           !right && !bottom  ? qRgb(255, 0, 0)
                           : right && !bottom ? qRgb(0, 255, 0)
                           : !right           ? qRgb(0, 0, 255)
                                              : qRgb(255, 255, 255));
        }
    return image;
}

QByteArray encodeJpeg(const QImage& source, int quality = 95, int subsampling = TJSAMP_444,
                      bool progressive = false) {
    const QImage image = source.convertToFormat(QImage::Format_RGBX8888);
    const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj.get(), image.constBits(), image.width(),
                               int(image.bytesPerLine()), image.height(), TJPF_RGBX, &out, &size,
                               subsampling, quality, progressive ? TJFLAG_PROGRESSIVE : 0);
    EXPECT_EQ(rc, 0) << tjGetErrorStr2(tj.get());
    QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    return jpeg;
}

// Splits a JPEG stream into a tables stream (SOI, the DQT and DHT segments,
// EOI) and an image stream (SOI, every other segment, the scan, EOI), as a
// movie stores DefineBits and its shared JPEGTables.
std::pair<QByteArray, QByteArray> splitTables(const QByteArray& jpeg) {
    QByteArray tables("\xFF\xD8", 2);
    QByteArray image("\xFF\xD8", 2);
    qsizetype i = 2;
    while (i + 4 <= jpeg.size()) {
        const auto marker = std::uint8_t(jpeg[i + 1]);
        if (marker == 0xDA) { // the scan runs to the end
            image.append(jpeg.sliced(i));
            break;
        }
        const qsizetype length = (std::uint8_t(jpeg[i + 2]) << 8) | std::uint8_t(jpeg[i + 3]);
        const QByteArray segment = jpeg.sliced(i, length + 2);
        (marker == 0xDB || marker == 0xC4 ? tables : image).append(segment);
        i += length + 2;
    }
    tables.append("\xFF\xD9", 2);
    return {tables, image};
}

std::optional<QImage> decode(int code, const QByteArray& content,
                             const std::optional<QByteArray>& tables = {},
                             const BitmapLimits& limits = {}) {
    QString error;
    std::optional<QImage> image = decodeBitmap(definition(code, content), tables, error, limits);
    if (image) {
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
        EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    } else {
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains('\n'));
    }
    return image;
}

QImage premultiplied(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// --- Lossless ---------------------------------------------------------------

struct LosslessCase {
    const char* name;
    int version;
    int format;
    int width;
    int height;
    QByteArray data; // as stored before compression
    int colors;
    std::vector<std::uint32_t> expected; // premultiplied AARRGGBB, row by row
};

class LosslessFormats : public testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessFormats, DecodeToPremultipliedPixels) {
    const LosslessCase& c = GetParam();
    const std::optional<QImage> image =
        decode(w::defineBitsLosslessCode(c.version),
               w::defineBitsLossless(7, c.format, std::uint16_t(c.width), std::uint16_t(c.height),
                                     c.data, c.colors));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(c.width, c.height));
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(pixel(*image, x, y), c.expected[std::size_t(y * c.width + x)])
                << std::hex << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, LosslessFormats,
    testing::Values(
        // Three indices a row, padded to four; index 3 is past the palette.
        LosslessCase{"palette_rgb_padded_rows",
                     1,
                     3,
                     3,
                     2,
                     bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, //
                            0, 1, 2, 0x55,                   //
                            2, 3, 0, 0x55}),
                     3,
                     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0x00000000, 0xFFFF0000}},
        // RGBA entries are straight colour: they come out premultiplied.
        LosslessCase{"palette_rgba",
                     2,
                     3,
                     2,
                     1,
                     bytes({255, 255, 255, 128, 200, 100, 0, 0, //
                            0, 1, 0, 0}),
                     2,
                     {0x80808080, 0x00000000}},
        // 15-bit pixels, big-endian with a spare top bit, rows padded to 32 bits.
        LosslessCase{"pix15",
                     1,
                     4,
                     1,
                     2,
                     bytes({0x7C, 0x00, 0, 0, 0x80 | 0x03, 0xE0, 0, 0}),
                     0,
                     {0xFFFF0000, 0xFF00FF00}},
        // The first byte of a 24-bit pixel is not alpha: always opaque.
        LosslessCase{"xrgb",
                     1,
                     5,
                     2,
                     1,
                     bytes({0x00, 1, 2, 3, 0x40, 200, 100, 50}),
                     0,
                     {0xFF010203, 0xFFC86432}},
        // Premultiplied ARGB kept as stored; colour above alpha is clamped.
        LosslessCase{"argb_premultiplied",
                     2,
                     5,
                     3,
                     1,
                     bytes({0x80, 0x40, 0x20, 0x10, 0x00, 0, 0, 0, 0x10, 0xFF, 0x08, 0x20}),
                     0,
                     {0x80402010, 0x00000000, 0x10100810}}),
    [](const testing::TestParamInfo<LosslessCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    int code;
    QByteArray content;
};

class RefusedBitmaps : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBitmaps, GiveAReasonAndNoImage) {
    const RefusedCase& c = GetParam();
    EXPECT_FALSE(decode(c.code, c.content));
}

namespace {

QByteArray solidXrgb(int width, int height) {
    return QByteArray(qsizetype(width) * height * 4, '\x7f');
}

QByteArray cutShort(QByteArray data, qsizetype keep) {
    data.truncate(keep);
    return data;
}

QByteArray losslessWithStream(int format, int width, int height, const QByteArray& stream) {
    w::BitWriter bw;
    bw.u16(1);
    bw.u8(std::uint8_t(format));
    bw.u16(std::uint16_t(width));
    bw.u16(std::uint16_t(height));
    bw.bytes(stream);
    return bw.data();
}

QByteArray damagedStream() {
    QByteArray z = w::zlibCompress(solidXrgb(8, 8));
    z[2] = char(0xFF); // an invalid block type
    return z;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, RefusedBitmaps,
    testing::Values(
        RefusedCase{"not_a_bitmap", 2, bytes({1, 0})},
        RefusedCase{"header_cut_short", 20, bytes({1, 0, 5, 4, 0})},
        RefusedCase{"palette_size_missing", 36, bytes({1, 0, 3, 4, 0, 4, 0})},
        RefusedCase{"unknown_format", 20, w::defineBitsLossless(1, 7, 2, 2, solidXrgb(2, 2))},
        RefusedCase{"pix15_with_alpha", 36, w::defineBitsLossless(1, 4, 2, 2, solidXrgb(2, 2))},
        RefusedCase{"no_pixels", 20, w::defineBitsLossless(1, 5, 0, 5, {})},
        RefusedCase{"no_stream", 20, losslessWithStream(5, 8, 8, {})},
        RefusedCase{"stream_cut_short", 36,
                    losslessWithStream(5, 8, 8, cutShort(w::zlibCompress(solidXrgb(8, 8)), 6))},
        RefusedCase{"stream_ends_early", 20,
                    losslessWithStream(5, 8, 8, w::zlibCompress(solidXrgb(8, 7)))},
        RefusedCase{"stream_damaged", 20, losslessWithStream(5, 8, 8, damagedStream())},
        RefusedCase{"jpeg_empty", 21, bytes({1, 0})},
        RefusedCase{"jpeg_garbage", 21, bytes({1, 0, 0xFF, 0xD8, 0x12, 0x34, 0x56, 0xFF, 0xD9})},
        RefusedCase{"jpeg_tables_only", 6, bytes({1, 0})},
        RefusedCase{"jpeg3_header_cut_short", 35, bytes({1, 0, 4, 0})},
        RefusedCase{"png_damaged", 21, QByteArray("\x01\x00\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 18)}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// --- Limits -----------------------------------------------------------------

// Each of these would take gigabytes or more; the header alone refuses them,
// so a stream that inflates to nothing still gets the size error.
TEST(Bitmaps, OversizedBitmapsAreRefusedFromTheirHeader) {
    const QByteArray tiny = w::zlibCompress(QByteArray(4, '\0'));
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{16000, 16000}, Case{8192, 1}, Case{1, 8192}, Case{4096, 4096}}) {
        QString error;
        const auto image =
            decodeBitmap(definition(36, losslessWithStream(5, c.width, c.height, tiny)), {}, error);
        EXPECT_FALSE(image) << c.width << "x" << c.height;
        EXPECT_TRUE(error.contains(QStringLiteral("more than"))) << qPrintable(error);
    }
    // PNG data inside a JPEG tag declares its size in its header too.
    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(small.save(&buffer, "PNG"));
    // IHDR: length (4), type (4), width (4), height (4), ..., then its CRC.
    const qsizetype ihdr = png.indexOf("IHDR");
    for (const qsizetype at : {ihdr + 4, ihdr + 8}) {
        png[at + 2] = char(16000 >> 8);
        png[at + 3] = char(16000 & 0xFF);
    }
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + ihdr), 17);
    for (int i = 0; i < 4; ++i)
        png[ihdr + 17 + i] = char(crc >> (24 - 8 * i));
    QString error;
    EXPECT_FALSE(decodeBitmap(definition(21, w::defineBitsJpeg2(1, png)), {}, error));
    EXPECT_TRUE(error.contains(QStringLiteral("16000 x 16000"))) << qPrintable(error);

    // The largest allowed sides still decode (8191 x 1 palette bitmap).
    QByteArray row(8192, '\0');
    const auto wide =
        decode(20, w::defineBitsLossless(1, 3, 8191, 1, QByteArray("\x10\x20\x30", 3) + row, 1));
    ASSERT_TRUE(wide);
    EXPECT_EQ(pixel(*wide, 8190, 0), 0xFF102030u);
}

TEST(Bitmaps, JpegDeclaringAHugeFrameIsRefusedBeforeDecoding) {
    QByteArray jpeg = encodeJpeg(quadrants(16, 16));
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    // Frame header: length (2), precision (1), height (2), width (2).
    jpeg[sof + 5] = char(16000 >> 8);
    jpeg[sof + 6] = char(16000 & 0xFF);
    jpeg[sof + 7] = char(16000 >> 8);
    jpeg[sof + 8] = char(16000 & 0xFF);
    QString error;
    EXPECT_FALSE(decodeBitmap(definition(21, w::defineBitsJpeg2(1, jpeg)), {}, error));
    EXPECT_TRUE(error.contains(QStringLiteral("16000 x 16000"))) << qPrintable(error);
}

// A few hundred bytes that inflate to 64 MB: only what the picture needs is
// inflated, as pixels and as an alpha plane, and the inflated size limit
// holds against the size the header implies.
TEST(Bitmaps, InflateStopsAtWhatThePictureNeeds) {
    const QByteArray bomb = w::zlibCompress(QByteArray(64 * 1024 * 1024, '\x40'));
    ASSERT_LT(bomb.size(), 100'000);
    const auto lossless = decode(36, losslessWithStream(5, 4, 4, bomb));
    ASSERT_TRUE(lossless);
    EXPECT_EQ(pixel(*lossless, 3, 3), 0x40404040u);

    w::BitWriter jpeg3;
    jpeg3.u16(1);
    const QByteArray image = encodeJpeg(quadrants(16, 16));
    jpeg3.u32(std::uint32_t(image.size()));
    jpeg3.bytes(image);
    jpeg3.bytes(bomb);
    const auto alpha = decode(35, jpeg3.data());
    ASSERT_TRUE(alpha);
    EXPECT_EQ(pixel(*alpha, 0, 0) >> 24, 0x40u);

    BitmapLimits limits;
    limits.maxInflatedBytes = 4 * 100 * 100 - 1;
    EXPECT_FALSE(
        decode(20, w::defineBitsLossless(1, 5, 100, 100, solidXrgb(100, 100)), {}, limits));
    limits.maxInflatedBytes += 1;
    EXPECT_TRUE(decode(20, w::defineBitsLossless(1, 5, 100, 100, solidXrgb(100, 100)), {}, limits));
}

// --- JPEG -------------------------------------------------------------------

TEST(Bitmaps, JpegDecodesOpaqueAndCloseToTheSource) {
    const QImage source = quadrants();
    for (const int subsampling : {TJSAMP_444, TJSAMP_420, TJSAMP_GRAY}) {
        for (const bool progressive : {false, true}) {
            const auto image =
                decode(21, w::defineBitsJpeg2(1, encodeJpeg(source, 95, subsampling, progressive)));
            ASSERT_TRUE(image) << subsampling;
            ASSERT_EQ(image->size(), source.size());
            // A grey JPEG keeps the luma only, weighted as JPEG weighs it.
            QImage expected = premultiplied(source);
            if (subsampling == TJSAMP_GRAY)
                for (int y = 0; y < expected.height(); ++y)
                    for (int x = 0; x < expected.width(); ++x) {
                        const QRgb c = expected.pixel(x, y);
                        const int luma =
                            int(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c) + 0.5);
                        expected.setPixel(x, y, qRgb(luma, luma, luma));
                    }
            // Away from the edges between colours JPEG is nearly exact.
            for (const QPoint p : {QPoint(4, 4), QPoint(27, 4), QPoint(4, 27), QPoint(27, 27)}) {
                const QColor got = QColor::fromRgba(pixel(*image, p.x(), p.y()));
                const QColor want = QColor::fromRgba(pixel(expected, p.x(), p.y()));
                EXPECT_EQ(got.alpha(), 255);
                EXPECT_NEAR(got.red(), want.red(), 6) << subsampling << progressive;
                EXPECT_NEAR(got.green(), want.green(), 6) << subsampling << progressive;
                EXPECT_NEAR(got.blue(), want.blue(), 6) << subsampling << progressive;
            }
        }
    }
}

// The stray end-then-start markers some encoders write first, tables kept
// apart (DefineBits) or given twice, and a segment whose payload happens to
// hold marker bytes: every form decodes to the very pixels of the plain stream.
TEST(Bitmaps, JpegStreamsInPiecesDecodeAsOne) {
    const QByteArray jpeg = encodeJpeg(quadrants(), 80, TJSAMP_420);
    const auto reference = decode(21, w::defineBitsJpeg2(1, jpeg));
    ASSERT_TRUE(reference);
    const auto [tables, image] = splitTables(jpeg);
    ASSERT_GT(tables.size(), 100);

    // An application segment whose bytes look like an end and a start.
    QByteArray withApp = jpeg;
    withApp.insert(2, QByteArray("\xFF\xE1\x00\x08\xFF\xD9\xFF\xD8\x00\x00", 10));

    struct Case {
        const char* name;
        int code;
        QByteArray data;
        std::optional<QByteArray> tables;
    };
    const Case cases[] = {
        {"stray_end_start_first", 21, QByteArray("\xFF\xD9\xFF\xD8", 4) + jpeg, {}},
        {"tables_and_image_in_one_tag", 21, tables + image, {}},
        {"define_bits_with_shared_tables", 6, image, tables},
        {"define_bits_tables_without_markers", 6, image, tables.sliced(2, tables.size() - 4)},
        {"define_bits_whole_stream_and_empty_tables", 6, jpeg, QByteArray()},
        {"define_bits_whole_stream_and_tables", 6, jpeg, tables},
        {"marker_bytes_inside_a_segment", 21, withApp, {}},
    };
    for (const Case& c : cases) {
        const auto got = decode(c.code, w::defineBitsJpeg2(1, c.data), c.tables);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(*got, *reference) << c.name;
    }
}

// CMYK pictures (as Adobe's tools write them, inks stored inverted) come out
// as RGB: each channel times black. Flat 16-pixel blocks keep JPEG's loss small.
TEST(Bitmaps, CmykJpegTurnsToRgb) {
    const int inks[2][4] = {{255, 128, 0, 255}, {255, 255, 255, 128}};
    QByteArray cmyk;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c)
                cmyk.append(char(inks[x / 16][c]));
    const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(tj.get(), reinterpret_cast<const unsigned char*>(cmyk.constData()), 32,
                          32 * 4, 16, TJPF_CMYK, &out, &size, TJSAMP_444, 100, 0),
              0);
    const QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    const auto got = decode(21, w::defineBitsJpeg2(1, jpeg));
    ASSERT_TRUE(got);
    const QColor left = QColor::fromRgba(pixel(*got, 8, 8));
    const QColor right = QColor::fromRgba(pixel(*got, 24, 8));
    EXPECT_EQ(left.alpha(), 255);
    EXPECT_NEAR(left.red(), 255, 3);
    EXPECT_NEAR(left.green(), 128, 3);
    EXPECT_NEAR(left.blue(), 0, 3);
    for (const int c : {right.red(), right.green(), right.blue()})
        EXPECT_NEAR(c, 128, 3);
}

// The path a movie takes: tables in their own tag, read by the movie reader.
TEST(Bitmaps, DefineBitsUsesTheMoviesJpegTables) {
    const QByteArray jpeg = encodeJpeg(quadrants(), 90);
    const auto [tables, image] = splitTables(jpeg);
    const QByteArray file = w::movie(
        w::tag(TagJpegTables, tables) + w::tag(TagDefineBits, w::defineBitsJpeg2(5, image)), 1);
    const auto movie = readSwfMovie(file);
    ASSERT_TRUE(movie);
    const auto* def = std::get_if<RawDefinition>(movie->character(5));
    ASSERT_TRUE(def);
    QString error;
    const auto got = decodeBitmap(*def, movie->jpegTables, error);
    ASSERT_TRUE(got) << qPrintable(error);
    EXPECT_EQ(*got, *decode(21, w::defineBitsJpeg2(1, jpeg)));
    // Without the tables there is nothing to decode with.
    EXPECT_FALSE(decodeBitmap(*def, std::nullopt, error));
}

TEST(Bitmaps, CutJpegStillShowsItsDecodedPart) {
    const QByteArray jpeg = encodeJpeg(quadrants(64, 64), 90);
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    const auto got = decode(21, w::defineBitsJpeg2(1, jpeg.first(scan + (jpeg.size() - scan) / 2)));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), QSize(64, 64));
    EXPECT_GT(qRed(pixel(*got, 4, 4)), 240);
}

// A stream damaged first in a way the decoder only warns about, then in a
// way that stops it: the decoder reports just the warning, and the pixels it
// never wrote must not show whatever the memory held before.
TEST(Bitmaps, JpegStoppedAfterAWarningLeavesUnreachedPixelsTransparent) {
    QByteArray jpeg = encodeJpeg(quadrants(64, 64), 90, TJSAMP_444, true);
    const qsizetype firstScan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype secondScan = jpeg.indexOf(QByteArray("\xFF\xDA", 2), firstScan + 2);
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(lastScan, secondScan);
    jpeg[lastScan + 5] = char(0x7F); // a component the frame does not have
    // The first scan's data cut short only draws a warning: the decoder
    // meets the next marker early and fills in what is missing.
    const qsizetype dataStart =
        firstScan + 2 +
        ((std::uint8_t(jpeg[firstScan + 2]) << 8) | std::uint8_t(jpeg[firstScan + 3]));
    qsizetype dataEnd = dataStart;
    while (!(std::uint8_t(jpeg[dataEnd]) == 0xFF && std::uint8_t(jpeg[dataEnd + 1]) != 0))
        ++dataEnd;
    ASSERT_GT(dataEnd - dataStart, 8);
    jpeg.remove(dataStart + 1, dataEnd - dataStart - 1);
    jpeg[dataStart] = char(0x12);
    for (const int code : {21, 35}) {
        // Leave picture-sized blocks of known bytes where the decoder will
        // most likely get its memory.
        {
            std::vector<QImage> stale(8, QImage(64, 64, QImage::Format_ARGB32_Premultiplied));
            for (QImage& image : stale)
                image.fill(0x80402010u);
        }
        const QByteArray content = code == 21
                                       ? w::defineBitsJpeg2(1, jpeg)
                                       : w::defineBitsJpeg3(1, jpeg, QByteArray(64 * 64, '\xFF'));
        QString error;
        const auto got = decodeBitmap(definition(code, content), {}, error);
        if (!got)
            continue; // refused is fine too
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::uint32_t p = pixel(*got, x, y);
                ASSERT_TRUE(p >> 24 == 255 || p == 0)
                    << std::hex << p << " at " << std::dec << x << "," << y;
            }
    }
}

// The alpha plane sets alpha under colour that is stored premultiplied, so
// colour above it (JPEG's loss) is clamped. A missing, short or damaged plane
// leaves the picture opaque rather than losing it.
TEST(Bitmaps, JpegAlphaPlane) {
    const QImage source = quadrants(16, 16);
    const QByteArray jpeg = encodeJpeg(source, 100, TJSAMP_444);
    const auto opaque = decode(21, w::defineBitsJpeg2(1, jpeg));
    ASSERT_TRUE(opaque);
    QByteArray plane(16 * 16, '\0');
    for (int i = 0; i < plane.size(); ++i)
        plane[i] = char(i); // every alpha value once
    for (const int code : {35, 90}) {
        const QByteArray content = code == 35 ? w::defineBitsJpeg3(1, jpeg, plane)
                                              : w::defineBitsJpeg4(1, jpeg, plane, 0x80);
        const auto got = decode(code, content);
        ASSERT_TRUE(got);
        for (int i = 0; i < 256; ++i) {
            const int x = i % 16;
            const int y = i / 16;
            const std::uint32_t o = pixel(*opaque, x, y);
            const std::uint32_t p = pixel(*got, x, y);
            ASSERT_EQ(p >> 24, std::uint32_t(i)) << code;
            for (int shift : {0, 8, 16})
                ASSERT_EQ((p >> shift) & 0xFF, std::min((o >> shift) & 0xFF, std::uint32_t(i)))
                    << code << " pixel " << i;
        }
    }
    EXPECT_EQ(bitmapDeblocking(definition(90, w::defineBitsJpeg4(1, jpeg, plane, 0x0180))), 1.5);
    EXPECT_FALSE(bitmapDeblocking(definition(35, w::defineBitsJpeg3(1, jpeg, plane))));
    EXPECT_FALSE(bitmapDeblocking(definition(90, bytes({1, 0, 0, 0}))));

    QByteArray damaged = w::defineBitsJpeg3(1, jpeg, plane);
    damaged[damaged.size() - 10] = char(damaged[damaged.size() - 10] ^ 0x5A);
    const QByteArray full = w::defineBitsJpeg3(1, jpeg, plane);
    const QByteArray cases[] = {
        w::defineBitsJpeg3(1, jpeg),                   // no plane
        w::defineBitsJpeg3(1, jpeg, plane.first(100)), // plane too short
        full.first(full.size() - 8),                   // plane cut
        damaged,                                       // plane damaged
    };
    for (const QByteArray& c : cases) {
        const auto got = decode(35, c);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, *opaque);
    }
}

// From version 8 the JPEG tags may hold PNG or GIF data, alpha included.
TEST(Bitmaps, PngAndGifInsideJpegTags) {
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixel(0, 0, qRgba(255, 0, 0, 255));
    source.setPixel(1, 0, qRgba(0, 0, 255, 128));
    source.setPixel(2, 1, qRgba(10, 20, 30, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    for (const int code : {21, 35}) {
        const QByteArray content =
            code == 21 ? w::defineBitsJpeg2(1, png) : w::defineBitsJpeg3(1, png, QByteArray(6, 0));
        const auto got = decode(code, content);
        ASSERT_TRUE(got) << code;
        // The JPEG3 plane applies to JPEG data only.
        EXPECT_EQ(*got, premultiplied(source)) << code;
    }

    // 2 x 1 GIF: a red pixel and one of the transparent colour.
    const QByteArray gif = QByteArray("GIF89a\x02\x00\x01\x00\x80\x00\x00"
                                      "\xFF\x00\x00\x00\x00\x00"
                                      "\x21\xF9\x04\x01\x00\x00\x01\x00"
                                      "\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00"
                                      "\x02\x02\x44\x0A\x00\x3B",
                                      43);
    const auto got = decode(21, w::defineBitsJpeg2(1, gif));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), QSize(2, 1));
    EXPECT_EQ(pixel(*got, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(*got, 1, 0), 0x00000000u);

    // DefineBits holds JPEG only: PNG bytes there are not a picture.
    EXPECT_FALSE(decode(6, w::defineBitsJpeg2(1, png), QByteArray()));
}

// --- The corpus ---------------------------------------------------------------

namespace {

const QString kCorpus = QStringLiteral(KAVIMO_SWF_CORPUS);

std::shared_ptr<const SwfMovie> readCorpusMovie(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return readSwfMovie(file.readAll());
}

std::vector<const RawDefinition*> bitmapsOf(const SwfMovie& movie) {
    std::vector<const RawDefinition*> out;
    for (const auto& [id, character] : movie.characters)
        if (const auto* def = std::get_if<RawDefinition>(character.get());
            def && isBitmapTag(def->code))
            out.push_back(def);
    return out;
}

} // namespace

// Every bitmap of every corpus movie decodes, or is refused for its size.
TEST(BitmapsCorpus, EveryBitmapDecodesOrIsRefused) {
    KAVIMO_REQUIRE_SWF_CORPUS(kCorpus + QStringLiteral("/cases.tsv"));
    QDirIterator it(kCorpus, {QStringLiteral("*.swf")}, QDir::Files, QDirIterator::Subdirectories);
    int decoded = 0;
    QStringList refused;
    while (it.hasNext()) {
        const QString path = it.next();
        const auto movie = readCorpusMovie(path);
        if (!movie)
            continue;
        for (const RawDefinition* def : bitmapsOf(*movie)) {
            QString error;
            const auto image = decodeBitmap(*def, movie->jpegTables, error);
            if (image) {
                ++decoded;
                EXPECT_FALSE(image->isNull());
            } else {
                EXPECT_FALSE(error.isEmpty());
                refused << QStringLiteral("%1 #%2: %3")
                               .arg(path.mid(kCorpus.size() + 1))
                               .arg(def->id)
                               .arg(error);
            }
        }
    }
    EXPECT_GT(decoded, 0);
    // The corpus's pictures are all drawable except the ones made to be
    // too large; anything else refused is a decoding fault.
    for (const QString& r : refused)
        EXPECT_TRUE(r.contains(QStringLiteral("more than a movie may show"))) << qPrintable(r);
}

namespace {

QTransform toTransform(const Matrix& m) {
    return QTransform(m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY);
}

// Where the first frame shows a bitmap one stage pixel per bitmap pixel: the
// bitmap, its top-left corner on the stage and the shape's area there.
struct OneToOne {
    const RawDefinition* bitmap = nullptr;
    QPoint offset;
    QRect area;
};

std::vector<OneToOne> oneToOneBitmaps(const SwfMovie& movie) {
    std::vector<OneToOne> out;
    if (movie.timeline.frames.empty())
        return out;
    for (const ControlTag& tag : movie.timeline.frames[0].tags) {
        const auto* place = std::get_if<PlaceObject>(&tag);
        if (!place || !place->characterId)
            continue;
        const auto* shape = std::get_if<Shape>(movie.character(*place->characterId));
        if (!shape || shape->styleTables.empty())
            continue;
        const QTransform placed = toTransform(place->matrix.value_or(Matrix{}));
        for (const FillStyle& fill : shape->styleTables[0].fills) {
            const auto* bitmap = std::get_if<RawDefinition>(movie.character(fill.bitmapId));
            if (!fill.isBitmap() || !bitmap)
                continue;
            const QTransform t = toTransform(fill.matrix) * placed;
            if (t.m11() != 20 || t.m22() != 20 || t.m12() != 0 || t.m21() != 0 ||
                std::fmod(t.dx(), 20) != 0 || std::fmod(t.dy(), 20) != 0)
                continue;
            const QPoint stage(movie.header.xMin / 20, movie.header.yMin / 20);
            const QRectF twips =
                placed.mapRect(QRectF(QPointF(shape->bounds.xMin, shape->bounds.yMin),
                                      QPointF(shape->bounds.xMax, shape->bounds.yMax)));
            const QRectF bounds(twips.topLeft() / 20.0, twips.bottomRight() / 20.0);
            out.push_back({bitmap, QPoint(int(t.dx() / 20), int(t.dy() / 20)) - stage,
                           bounds.toAlignedRect().translated(-stage)});
        }
    }
    return out;
}

} // namespace

// Where a case shows a bitmap 1:1 on a plain background, the decoded pixels
// drawn over that background must give Flash Player's picture within the
// case's tolerance (3 per channel for these cases).
TEST(BitmapsCorpus, MatchFlashPlayersPictures) {
    KAVIMO_REQUIRE_SWF_CORPUS(kCorpus + QStringLiteral("/cases.tsv"));
    for (const char* name : {"image-lossless-alpha", "image-jpeg-alpha", "definebits-palette-5",
                             "definebits-palette-6", "definebits-palette-8"}) {
        const QString path =
            kCorpus + QStringLiteral("/swfdec/") + QLatin1String(name) + QStringLiteral(".swf");
        const auto movie = readCorpusMovie(path);
        ASSERT_TRUE(movie) << name;
        const QImage picture(path + QStringLiteral(".png"));
        ASSERT_FALSE(picture.isNull()) << name;
        const Rgba bg = movie->backgroundColor.value_or(Rgba{255, 255, 255, 255});
        const auto shown = oneToOneBitmaps(*movie);
        ASSERT_FALSE(shown.empty()) << name;
        for (const OneToOne& s : shown) {
            QString error;
            const auto image = decodeBitmap(*s.bitmap, movie->jpegTables, error);
            ASSERT_TRUE(image) << name << ": " << qPrintable(error);
            int worst = 0;
            int compared = 0;
            for (int y = 0; y < image->height(); ++y)
                for (int x = 0; x < image->width(); ++x) {
                    const QPoint at = s.offset + QPoint(x, y);
                    if (!s.area.contains(at) || !picture.rect().contains(at))
                        continue;
                    const std::uint32_t p = pixel(*image, x, y);
                    const int a = int(p >> 24);
                    const auto over = [&](int shift, int back) {
                        return int((p >> shift) & 0xFF) + (back * (255 - a) + 127) / 255;
                    };
                    const QRgb want = picture.pixel(at);
                    worst = std::max({worst, std::abs(over(16, bg.r) - qRed(want)),
                                      std::abs(over(8, bg.g) - qGreen(want)),
                                      std::abs(over(0, bg.b) - qBlue(want))});
                    ++compared;
                }
            EXPECT_GT(compared, 0) << name;
            EXPECT_LE(worst, 3) << name << " bitmap " << s.bitmap->id;
        }
    }
}
