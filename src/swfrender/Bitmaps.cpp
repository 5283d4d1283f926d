#include "swfrender/Bitmaps.h"

#include "swf/SwfRecordReader.h"

#include <QBuffer>
#include <QImageReader>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace kavimo::swf {

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;

bool isRestart(std::uint8_t m) {
    return m >= 0xD0 && m <= 0xD7;
}

std::uint8_t byteAt(QByteArrayView v, qsizetype i) {
    return std::uint8_t(v[i]);
}

// Appends the segments of one JPEG stream to out, without its start and end
// markers. An end marker after a scan ends the stream (what follows is not
// part of the picture); one before any scan, as in a tables-only stream or
// the stray end-then-start some encoders write first, is passed over.
void appendSegments(QByteArrayView in, QByteArray& out) {
    const qsizetype n = in.size();
    qsizetype i = 0;
    bool sawScan = false;
    while (i < n) {
        if (byteAt(in, i) != kMarker) {
            ++i; // stray bytes between segments: passed over, as decoders do
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && byteAt(in, j) == kMarker)
            ++j; // fill bytes
        if (j >= n)
            return;
        const std::uint8_t m = byteAt(in, j);
        i = j + 1;
        if (m == 0x00 || m == kSoi)
            continue;
        if (m == kEoi) {
            if (sawScan)
                return;
            continue;
        }
        out.append(char(kMarker));
        out.append(char(m));
        if (m == 0x01 || isRestart(m))
            continue; // markers without a length
        if (i + 2 > n)
            return;
        const qsizetype length = (qsizetype(byteAt(in, i)) << 8) | byteAt(in, i + 1);
        if (length < 2)
            return; // damaged: the decoder sees a cut stream and says so
        const qsizetype end = std::min(i + length, n);
        out.append(in.sliced(i, end - i));
        i = end;
        if (m != kSos)
            continue;
        // The entropy-coded data runs to the next marker that is not a
        // stuffed zero or a restart marker.
        sawScan = true;
        qsizetype k = i;
        while (k + 1 < n) {
            if (byteAt(in, k) == kMarker) {
                const std::uint8_t b = byteAt(in, k + 1);
                if (b != 0x00 && !isRestart(b) && b != kMarker)
                    break;
                k += b == kMarker ? 1 : 2;
                continue;
            }
            ++k;
        }
        if (k + 1 >= n)
            k = n;
        out.append(in.sliced(i, k - i));
        i = k;
    }
}

bool startsWith(QByteArrayView data, QByteArrayView prefix) {
    return data.size() >= prefix.size() && data.first(prefix.size()) == prefix;
}

bool isPng(QByteArrayView data) {
    return startsWith(data, QByteArrayView("\x89PNG\r\n\x1a\n", 8));
}

bool isGif(QByteArrayView data) {
    return startsWith(data, "GIF87a") || startsWith(data, "GIF89a");
}

bool withinLimits(std::int64_t width, std::int64_t height, const BitmapLimits& limits,
                  QString& error) {
    if (width <= 0 || height <= 0) {
        error = QStringLiteral("the bitmap has no pixels (%1 x %2)").arg(width).arg(height);
        return false;
    }
    if (width > limits.maxSide || height > limits.maxSide || width * height > limits.maxPixels) {
        error = QStringLiteral("the bitmap is %1 x %2 pixels, more than a movie may show")
                    .arg(width)
                    .arg(height);
        return false;
    }
    return true;
}

std::optional<QImage> newImage(int width, int height, QString& error) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        error = QStringLiteral("no memory for a %1 x %2 bitmap").arg(width).arg(height);
        return std::nullopt;
    }
    return image;
}

enum class InflateEnd { Complete, Short, Damaged };

// Inflates at most want bytes. The buffer grows with what the stream really
// yields, so a small stream that claims a large picture costs little.
InflateEnd inflateBounded(QByteArrayView in, qsizetype want, QByteArray& out) {
    out.clear();
    if (want <= 0)
        return InflateEnd::Complete;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return InflateEnd::Damaged;
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = uInt(std::min<qsizetype>(in.size(), std::numeric_limits<uInt>::max()));
    qsizetype produced = 0;
    qsizetype capacity = std::min<qsizetype>(want, std::max<qsizetype>(64 * 1024, in.size() * 4));
    out.resize(capacity);
    InflateEnd end = InflateEnd::Short;
    while (true) {
        if (produced == capacity) {
            if (capacity == want) {
                end = InflateEnd::Complete;
                break;
            }
            capacity = std::min<qsizetype>(want, capacity * 2);
            out.resize(capacity);
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = uInt(std::min<qsizetype>(capacity - produced, 1 << 30));
        const uInt before = zs.avail_out;
        const int ret = inflate(&zs, Z_NO_FLUSH);
        produced += before - zs.avail_out;
        if (ret == Z_STREAM_END) {
            end = produced == want ? InflateEnd::Complete : InflateEnd::Short;
            break;
        }
        if (ret == Z_BUF_ERROR && zs.avail_in == 0 && zs.avail_out > 0)
            break; // the data ran out mid-stream
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            end = InflateEnd::Damaged;
            break;
        }
        if (zs.avail_in == 0 && zs.avail_out > 0)
            break;
    }
    out.resize(produced);
    return end;
}

inline std::uint32_t premultipliedPixel(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                        std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Premultiplied colour may not exceed alpha; damaged or lossy data can.
inline std::uint32_t clampedPixel(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                  std::uint32_t b) {
    return premultipliedPixel(a, std::min(r, a), std::min(g, a), std::min(b, a));
}

inline std::uint32_t multiply(std::uint32_t c, std::uint32_t a) {
    return (c * a + 127) / 255;
}

// --- JPEG -------------------------------------------------------------------

using TjHandle = std::unique_ptr<void, int (*)(tjhandle)>;

// The pixel layout whose bytes, read as one native 32-bit word, are AARRGGBB.
constexpr TJPF kNativeArgb = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRA : TJPF_ARGB;

// Decodes one whole JPEG stream to an opaque image.
std::optional<QImage> decodeJpeg(QByteArrayView jpeg, const BitmapLimits& limits, QString& error) {
    const TjHandle tj(tjInitDecompress(), tjDestroy);
    if (!tj) {
        error = QStringLiteral("the JPEG decoder could not start");
        return std::nullopt;
    }
    auto* buffer = reinterpret_cast<const unsigned char*>(jpeg.data());
    const auto size = static_cast<unsigned long>(jpeg.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(tj.get(), buffer, size, &width, &height, &subsampling, &colorspace) !=
        0) {
        error = QStringLiteral("the JPEG data cannot be read: %1")
                    .arg(QString::fromUtf8(tjGetErrorStr2(tj.get())));
        return std::nullopt;
    }
    if (!withinLimits(width, height, limits, error))
        return std::nullopt;
    std::optional<QImage> image = newImage(width, height, error);
    if (!image)
        return std::nullopt;
    // The decoder may stop early after a warning (a damaged stream), and
    // turbojpeg then still reports only the warning: what it did not write
    // stays transparent, and what it did is opaque.
    image->fill(0);
    // A progressive stream with thousands of scans takes minutes to decode;
    // no real picture has that many.
    const int flags = TJFLAG_LIMITSCANS;
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    int ret = 0;
    if (cmyk) {
        // Adobe's CMYK pictures store the inks inverted, so each channel
        // times black gives the light left.
        // Zeroed, so rows the decoder never reached come out defined (black).
        QByteArray inks(qsizetype(width) * height * 4, '\0');
        ret = tjDecompress2(tj.get(), buffer, size, reinterpret_cast<unsigned char*>(inks.data()),
                            width, width * 4, height, TJPF_CMYK, flags);
        const auto* p = reinterpret_cast<const std::uint8_t*>(inks.constData());
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(image->scanLine(y));
            for (int x = 0; x < width; ++x, p += 4)
                line[x] = premultipliedPixel(255, multiply(p[0], p[3]), multiply(p[1], p[3]),
                                             multiply(p[2], p[3]));
        }
    } else {
        // The fourth byte of each decoded pixel is always 0xFF: opaque.
        ret = tjDecompress2(tj.get(), buffer, size, image->bits(), width,
                            int(image->bytesPerLine()), height, kNativeArgb, flags);
    }
    // A warning (a cut or slightly damaged stream) still leaves a picture,
    // grey where data was missing, which is what a viewer shows too.
    if (ret != 0 && tjGetErrorCode(tj.get()) != TJERR_WARNING) {
        error = QStringLiteral("the JPEG data is damaged: %1")
                    .arg(QString::fromUtf8(tjGetErrorStr2(tj.get())));
        return std::nullopt;
    }
    return image;
}

// PNG and GIF data, which JPEG2 and later tags may hold instead of JPEG.
std::optional<QImage> decodeWithQt(QByteArrayView data, const char* format,
                                   const BitmapLimits& limits, QString& error) {
    QByteArray copy = data.toByteArray();
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, format);
    reader.setAutoTransform(false);
    const QSize declared = reader.size();
    if (declared.isValid() && !withinLimits(declared.width(), declared.height(), limits, error))
        return std::nullopt;
    // Backs the check above for a header that lies or cannot be read early.
    const std::int64_t bytes = limits.maxPixels * 4;
    reader.setAllocationLimit(int(std::min<std::int64_t>(bytes / (1024 * 1024) + 1, 1 << 30)));
    QImage image = reader.read();
    if (image.isNull()) {
        error = QStringLiteral("the %1 data cannot be read: %2")
                    .arg(QString::fromLatin1(format).toUpper(), reader.errorString());
        return std::nullopt;
    }
    if (!withinLimits(image.width(), image.height(), limits, error))
        return std::nullopt;
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        error = QStringLiteral("no memory for the bitmap");
        return std::nullopt;
    }
    return image;
}

// The alpha plane of JPEG3 and JPEG4: one byte a pixel, row by row. The
// JPEG colour is already multiplied by it (that is what tools store, and
// Flash Player's pictures show colour left as decoded), so the plane only
// sets alpha, and colour that JPEG's loss pushed above it is clamped. A
// plane that is missing, short or damaged leaves the picture opaque.
void applyAlphaPlane(QImage& image, QByteArrayView compressed) {
    if (compressed.isEmpty())
        return;
    const qsizetype count = qsizetype(image.width()) * image.height();
    QByteArray plane;
    if (inflateBounded(compressed, count, plane) != InflateEnd::Complete)
        return;
    const auto* a = reinterpret_cast<const std::uint8_t*>(plane.constData());
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, ++a) {
            // Pixels the decoder did not reach stay transparent.
            const std::uint32_t p = line[x];
            line[x] = clampedPixel(std::min<std::uint32_t>(*a, p >> 24), (p >> 16) & 0xFF,
                                   (p >> 8) & 0xFF, p & 0xFF);
        }
    }
}

std::optional<QImage> decodeJpegFamily(const RawDefinition& def,
                                       const std::optional<QByteArray>& jpegTables,
                                       const BitmapLimits& limits, QString& error) {
    SwfRecordReader in(def.content);
    in.u16(); // character id
    QByteArrayView image;
    QByteArrayView alpha;
    if (def.code == TagDefineBitsJpeg3 || def.code == TagDefineBitsJpeg4) {
        const std::uint32_t alphaOffset = in.u32();
        if (def.code == TagDefineBitsJpeg4)
            in.u16(); // deblocking, read by bitmapDeblocking
        if (!in.ok()) {
            error = QStringLiteral("the bitmap header is cut short");
            return std::nullopt;
        }
        // An offset past the end leaves the image cut short and no plane;
        // the decoder then says whether anything can be drawn.
        const QByteArrayView rest = in.rest();
        const qsizetype imageSize = std::min<qsizetype>(rest.size(), alphaOffset);
        image = rest.first(imageSize);
        alpha = rest.sliced(imageSize);
    } else {
        image = in.rest();
    }
    if (image.isEmpty()) {
        error = QStringLiteral("the bitmap holds no image data");
        return std::nullopt;
    }
    if (def.code != TagDefineBits && (isPng(image) || isGif(image)))
        return decodeWithQt(image, isPng(image) ? "png" : "gif", limits, error);
    const QByteArray jpeg = joinJpegStreams(
        def.code == TagDefineBits && jpegTables ? QByteArrayView(*jpegTables) : QByteArrayView(),
        image);
    std::optional<QImage> decoded = decodeJpeg(jpeg, limits, error);
    if (decoded)
        applyAlphaPlane(*decoded, alpha);
    return decoded;
}

// --- Lossless -----------------------------------------------------------------

std::optional<QImage> decodeLossless(const RawDefinition& def, const BitmapLimits& limits,
                                     QString& error) {
    const bool withAlpha = def.code == TagDefineBitsLossless2;
    SwfRecordReader in(def.content);
    in.u16(); // character id
    const int format = in.u8();
    const int width = in.u16();
    const int height = in.u16();
    const int colors = format == 3 ? in.u8() + 1 : 0;
    if (!in.ok()) {
        error = QStringLiteral("the bitmap header is cut short");
        return std::nullopt;
    }
    if (format != 3 && format != 5 && !(format == 4 && !withAlpha)) {
        error = QStringLiteral("the bitmap format %1 is unknown").arg(format);
        return std::nullopt;
    }
    if (!withinLimits(width, height, limits, error))
        return std::nullopt;
    // Rows of palette indices and of 15-bit pixels are padded to 32 bits.
    const int entrySize = withAlpha ? 4 : 3;
    const qsizetype paletteBytes = qsizetype(colors) * entrySize;
    const qsizetype stride = format == 3   ? (qsizetype(width) + 3) & ~qsizetype(3)
                             : format == 4 ? (qsizetype(width) * 2 + 3) & ~qsizetype(3)
                                           : qsizetype(width) * 4;
    const std::int64_t needed = paletteBytes + std::int64_t(stride) * height;
    if (needed > limits.maxInflatedBytes) {
        error = QStringLiteral("the bitmap needs %1 bytes, more than a movie may use").arg(needed);
        return std::nullopt;
    }
    QByteArray data;
    const InflateEnd end = inflateBounded(in.rest(), qsizetype(needed), data);
    if (end != InflateEnd::Complete) {
        error = end == InflateEnd::Damaged
                    ? QStringLiteral("the bitmap's pixel data is damaged")
                    : QStringLiteral("the bitmap's pixel data is cut short (%1 of %2 bytes)")
                          .arg(data.size())
                          .arg(needed);
        return std::nullopt;
    }
    std::optional<QImage> image = newImage(width, height, error);
    if (!image)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    if (format == 3) {
        // Indices past the palette draw nothing. RGBA entries are stored
        // premultiplied, as 32-bit pixels are.
        std::uint32_t palette[256] = {};
        for (int i = 0; i < colors; ++i) {
            const std::uint8_t* e = bytes + i * entrySize;
            const std::uint32_t a = withAlpha ? e[3] : 255;
            palette[i] = clampedPixel(a, e[0], e[1], e[2]);
        }
        const std::uint8_t* rows = bytes + paletteBytes;
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(image->scanLine(y));
            const std::uint8_t* row = rows + stride * y;
            for (int x = 0; x < width; ++x)
                line[x] = palette[row[x]];
        }
    } else if (format == 4) {
        const auto expand = [](std::uint32_t v) { return (v << 3) | (v >> 2); };
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(image->scanLine(y));
            const std::uint8_t* row = bytes + stride * y;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = (std::uint32_t(row[2 * x]) << 8) | row[2 * x + 1];
                line[x] = premultipliedPixel(255, expand((v >> 10) & 31), expand((v >> 5) & 31),
                                             expand(v & 31));
            }
        }
    } else {
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(image->scanLine(y));
            const std::uint8_t* p = bytes + stride * y;
            for (int x = 0; x < width; ++x, p += 4) {
                if (!withAlpha) {
                    line[x] = premultipliedPixel(255, p[1], p[2], p[3]); // first byte unused
                    continue;
                }
                line[x] = clampedPixel(p[0], p[1], p[2], p[3]); // stored premultiplied
            }
        }
    }
    return image;
}

} // namespace

bool isBitmapTag(int code) {
    switch (code) {
    case TagDefineBits:
    case TagDefineBitsLossless:
    case TagDefineBitsJpeg2:
    case TagDefineBitsJpeg3:
    case TagDefineBitsLossless2:
    case TagDefineBitsJpeg4:
        return true;
    default:
        return false;
    }
}

QByteArray joinJpegStreams(QByteArrayView tables, QByteArrayView image) {
    QByteArray out;
    out.reserve(tables.size() + image.size() + 4);
    out.append(char(kMarker));
    out.append(char(kSoi));
    appendSegments(tables, out);
    appendSegments(image, out);
    out.append(char(kMarker));
    out.append(char(kEoi));
    return out;
}

std::optional<QImage> decodeBitmap(const RawDefinition& def,
                                   const std::optional<QByteArray>& jpegTables, QString& error,
                                   const BitmapLimits& limits) {
    error.clear();
    switch (def.code) {
    case TagDefineBits:
    case TagDefineBitsJpeg2:
    case TagDefineBitsJpeg3:
    case TagDefineBitsJpeg4:
        return decodeJpegFamily(def, jpegTables, limits, error);
    case TagDefineBitsLossless:
    case TagDefineBitsLossless2:
        return decodeLossless(def, limits, error);
    default:
        error = QStringLiteral("tag %1 is not a bitmap").arg(def.code);
        return std::nullopt;
    }
}

std::optional<double> bitmapDeblocking(const RawDefinition& def) {
    if (def.code != TagDefineBitsJpeg4)
        return std::nullopt;
    SwfRecordReader in(def.content);
    in.skip(6); // character id, alpha offset
    const std::uint16_t value = in.u16();
    if (!in.ok())
        return std::nullopt;
    return value / 256.0;
}

std::shared_ptr<BitmapSurface> loadScriptBitmap(const SwfMovie& movie, std::uint16_t id,
                                                std::shared_ptr<BitmapBudget> budget) {
    const Character* c = movie.character(id);
    const auto* raw = c ? std::get_if<RawDefinition>(c) : nullptr;
    if (!raw || !isBitmapTag(raw->code))
        return nullptr;
    QString error;
    std::optional<QImage> image = decodeBitmap(*raw, movie.jpegTables, error);
    if (!image || image->isNull())
        return nullptr;
    const bool transparent = raw->code == TagDefineBitsJpeg3 || raw->code == TagDefineBitsJpeg4 ||
                             raw->code == TagDefineBitsLossless2;
    auto surface = BitmapSurface::create(image->width(), image->height(), transparent, 0,
                                         std::move(budget));
    if (!surface)
        return nullptr;
    const QImage pixels = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
        std::uint32_t* out = surface->pixels() + std::size_t(y) * std::size_t(pixels.width());
        for (int x = 0; x < pixels.width(); ++x)
            out[x] = transparent ? line[x] : (line[x] | 0xff000000u);
    }
    surface->changed();
    return surface;
}

} // namespace kavimo::swf
