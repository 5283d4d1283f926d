/*
 * Turns a URL a movie asks to load into a file in the movie's own folder, and reads such a file as
 * a movie or as a JPEG, PNG or GIF picture. readLoadedFile chooses by the first bytes and enforces
 * the file-size limit, and readPicture enforces the pixel limits. Each failure sets error and
 * returns null. A picture becomes premultiplied ARGB words, and a movie gets a clip context and a
 * root clip at the caller's nesting.
 */
#include "swfrender/FileLoading.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUrl>

namespace kavimo::swf {

std::optional<QString> localFileFor(const QString& folder, const QString& url) {
    if (folder.isEmpty() || url.isEmpty())
        return std::nullopt;
    // What follows a '?' or '#' asks a server for something; a file has no use for it.
    QString name = url.section(u'?', 0, 0).section(u'#', 0, 0);
    // Decoding happens after the query is cut off and before the checks below, so an escaped slash
    // or colon is caught as a real one.
    name = QUrl::fromPercentEncoding(name.toUtf8());
    // One plain name: no folder part, no drive or scheme, no way up.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(u'/') || name.contains(u'\\') || name.contains(u':') ||
        name.contains(QChar(0)))
        return std::nullopt;
    const QFileInfo dir(folder);
    const QFileInfo file(QDir(folder).filePath(name));
    if (!dir.isDir() || !file.isFile())
        return std::nullopt;
    // A link may point into another folder; only where it really is counts.
    const QString real = file.canonicalFilePath();
    // An empty canonical path means the file could not be resolved. Both sides are canonical, so a
    // folder reached through a link still matches itself.
    if (real.isEmpty() || QFileInfo(real).absolutePath() != dir.canonicalFilePath())
        return std::nullopt;
    return real;
}

namespace {

std::unique_ptr<LoadedContent> readPicture(const QByteArray& bytes, QString& error,
                                           const BitmapLimits& limits) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The buffer has no file name, so the format comes from the bytes alone.
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png" && format != "gif") {
        error = QStringLiteral("not a picture or movie");
        return nullptr;
    }
    const QSize size = reader.size();
    // The size is read from the header before decoding. The product is taken in 64 bits so that a
    // huge width times height cannot overflow int.
    if (!size.isValid() || size.width() > limits.maxSide || size.height() > limits.maxSide ||
        std::int64_t(size.width()) * size.height() > limits.maxPixels) {
        error = QStringLiteral("picture too large");
        return nullptr;
    }
    // The limit is in megabytes at 4 bytes a pixel, plus one to round up: 16,777,216 pixels give
    // 64 + 1 = 65.
    reader.setAllocationLimit(int(limits.maxPixels * 4 / (1024 * 1024)) + 1);
    QImage image = reader.read();
    if (image.isNull()) {
        error = reader.errorString();
        return nullptr;
    }
    image.convertTo(QImage::Format_ARGB32);
    auto picture = std::make_shared<LoadedPicture>();
    picture->width = image.width();
    picture->height = image.height();
    picture->pixels.resize(std::size_t(image.width()) * std::size_t(image.height()));
    // Colours are multiplied by their alpha rounding down, as Flash shows
    // the edges of loaded pictures (Qt would round to nearest).
    std::uint32_t* out = picture->pixels.data();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t c = line[x], alpha = c >> 24;
            auto channel = [&](int shift) {
                // Channel 200 at alpha 128 gives 25600 / 255 = 100, not the rounded 100.4 → 100
                // that nearest would also give, but 0.6 above a whole step stays down.
                return (((c >> shift) & 0xff) * alpha / 255) << shift;
            };
            *out++ = alpha == 255 ? c : (alpha << 24) | channel(16) | channel(8) | channel(0);
        }
    }
    auto content = std::make_unique<LoadedContent>();
    content->picture = std::move(picture);
    return content;
}

} // namespace

std::unique_ptr<LoadedContent> readLoadedFile(const QString& path, int nesting, QString& error,
                                              std::uint64_t& bytes, const LoadLimits& limits) {
    // Zeroed first, so a file that cannot be opened or is too large reports 0 bytes.
    bytes = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return nullptr;
    }
    if (file.size() > limits.maxFileBytes) {
        error = QStringLiteral("file too large to load");
        return nullptr;
    }
    // Reading stays capped, so a file that grows after the size check is still cut at the limit.
    const QByteArray data = file.read(limits.maxFileBytes);
    bytes = std::uint64_t(data.size());
    std::unique_ptr<LoadedContent> content;
    // These are the three SWF signatures. Anything else is tried as a picture.
    if (data.startsWith("FWS") || data.startsWith("CWS") || data.startsWith("ZWS")) {
        auto movie = readSwfMovie(data, &error);
        if (!movie)
            return nullptr;
        content = std::make_unique<LoadedContent>();
        content->movie = movie;
        content->context = std::make_unique<ClipContext>(ClipContext{movie});
        content->root =
            std::make_unique<MovieClip>(*content->context, movie->timeline, nesting, nullptr, 0);
    } else {
        content = readPicture(data, error, limits.picture);
        if (!content)
            return nullptr;
    }
    content->bytes = bytes;
    return content;
}

} // namespace kavimo::swf
