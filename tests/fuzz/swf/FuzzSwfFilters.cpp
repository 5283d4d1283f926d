// Reads arbitrary bytes as a placement's filter list and, when it reads,
// draws the filters on a small layer at a scale the input chooses.
#include "swfrender/Filters.h"

#include <QImage>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the stage's scale (1/4 to 8); the rest is the list.
    const double scale = 0.25 + (data[0] % 32) * 0.25;
    QString error;
    const auto filters = kavimo::swf::parseFilters(
        QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), error);
    if (!filters)
        return error.isEmpty() ? (std::abort(), 0) : 0;
    const QMargins m = kavimo::swf::filterMargins(*filters, scale, scale);
    for (int side : {m.left(), m.top(), m.right(), m.bottom()})
        if (side < 0 || side > 2048)
            std::abort();
    // A small layer, not grown by the margins, keeps each run quick; the
    // filters must cope with whatever layer they are given.
    QImage layer(24, 16, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    for (int y = 4; y < 12; ++y)
        for (int x = 6; x < 18; ++x)
            layer.setPixel(x, y, qRgba(x * 10, y * 10, 128, 255));
    layer.setPixel(2, 2, qRgba(20, 10, 5, 40));
    kavimo::swf::applyFilters(layer, *filters, scale, scale);
    if (layer.size() != QSize(24, 16) || layer.format() != QImage::Format_ARGB32_Premultiplied)
        std::abort();
    // Premultiplied colour never exceeds its alpha.
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x) {
            const QRgb p = layer.pixel(x, y);
            if (qRed(p) > qAlpha(p) || qGreen(p) > qAlpha(p) || qBlue(p) > qAlpha(p))
                std::abort();
        }
    return 0;
}
