// Reads arbitrary bytes as a morph shape (the first byte picks DefineMorphShape
// or DefineMorphShape2) and interpolates what it read at both ends and between.
#include "swf/MorphShape.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int version = (data[0] & 1) + 1;
    const QByteArrayView content(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    kavimo::swf::ShapeLimits limits;
    limits.maxRecords = 100'000; // keeps each run quick; the reader checks the limit itself
    QString error;
    const auto morph = kavimo::swf::parseMorphShape(content, version, error, limits);
    if (!morph)
        return error.isEmpty() ? (std::abort(), 0) : 0;
    if (morph->version != version)
        std::abort();
    auto edges = [](const std::vector<kavimo::swf::ShapeRecord>& records) {
        std::size_t n = 0;
        for (const auto& r : records)
            n += r.kind != kavimo::swf::ShapeRecord::Kind::StyleChange;
        return n;
    };
    const std::size_t count = edges(morph->startEdges);
    if (count != edges(morph->endEdges))
        std::abort(); // the reader refuses edge lists that do not pair up
    for (std::uint16_t ratio : {0, 21845, 65535}) {
        const kavimo::swf::Shape shape = kavimo::swf::morphShapeAt(*morph, ratio);
        if (shape.styleTables.size() != 1 || edges(shape.records) != count ||
            shape.styleTables[0].fills.size() != morph->fills.size() ||
            shape.styleTables[0].lines.size() != morph->lines.size())
            std::abort();
    }
    return 0;
}
