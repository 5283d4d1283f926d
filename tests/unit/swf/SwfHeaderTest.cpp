// Headers of real movies from the shared corpus, read in place.
#include "swf/SwfStream.h"

#include "SwfCorpus.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <gtest/gtest.h>
#include <lzma.h>

#include <cmath>
#include <cstring>

namespace kavimo::swf {
namespace {

// Joins the compile-time corpus root with a relative path, so `"swfdec/background-5.swf"` becomes
// `<root>/swfdec/background-5.swf`.
QString corpus(const QString& relative) {
    return QStringLiteral(KAVIMO_SWF_CORPUS "/") + relative;
}

// A file that cannot be opened gives an empty array, so the header reader, not the file open, is
// what reports the failure through its error string.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#define REQUIRE_CORPUS() KAVIMO_REQUIRE_SWF_CORPUS(corpus(QStringLiteral("cases.tsv")))

// Stage sizes are doubles in pixels because a stage need not be a whole number of pixels; `rate`
// is frames per second and `frames` is the header's stated frame count.
struct Expected {
    const char* file;
    Compression compression;
    int version;
    double width;
    double height;
    double rate;
    int frames;
};

// Values read with an independent reader (Python's zlib and struct).
const Expected kMovies[] = {
    {"ruffle/avm1__focusrect_swf5/test.swf", Compression::None, 5, 50, 50, 12, 12},
    {"swfdec/clip-change-backward-5.swf", Compression::None, 5, 200, 150, 1, 2},
    {"ruffle/visual__video__colorconversion__h263/test.swf", Compression::None, 6, 640, 480, 25, 1},
    {"ruffle/visual__video__vp6_alphaoffset/test.swf", Compression::None, 8, 976, 400, 30, 1},
    {"ruffle/from_shumway__acid__acid-blend-2/test.swf", Compression::Zlib, 21, 550, 400, 60, 60},
    {"ruffle/from_shumway__acid__acid-text-6/test.swf", Compression::Zlib, 21, 1024, 1024, 24, 296},
    {"swfdec/background-5.swf", Compression::Zlib, 5, 200, 150, 30, 366},
    {"swfdec/crash-0.6.4-huge-image-5.swf", Compression::Zlib, 5, 200, 150, 31, 27},
    // A stage that does not start at 0 and is not a whole number of pixels.
    {"ruffle/from_shumway__gradientTransform/test.swf", Compression::Zlib, 9, 101.3, 25.3, 24, 1},
};

// `EXPECT_DOUBLE_EQ` allows only a few units in the last place, so a fractional stage such as
// 101.3 by 25.3 must come out of the twip conversion essentially exact.
TEST(SwfHeader, ReadsFrameCountRateAndStageOfCorpusMovies) {
    REQUIRE_CORPUS();
    for (const Expected& e : kMovies) {
        SCOPED_TRACE(e.file);
        QString error;
        const auto header = readSwfHeader(readFile(corpus(QString::fromLatin1(e.file))), &error);
        ASSERT_TRUE(header.has_value()) << error.toStdString();
        EXPECT_EQ(header->compression, e.compression);
        EXPECT_EQ(header->version, e.version);
        EXPECT_DOUBLE_EQ(header->widthPixels(), e.width);
        EXPECT_DOUBLE_EQ(header->heightPixels(), e.height);
        EXPECT_DOUBLE_EQ(header->frameRate(), e.rate);
        EXPECT_EQ(header->frameCount, e.frames);
    }
}

// Every movie of the corpus: a header, the stage size its table names, and
// the whole body uncompressed to the stated length.
TEST(SwfHeader, EveryCorpusMovieMatchesItsTable) {
    REQUIRE_CORPUS();
    QFile table(corpus(QStringLiteral("cases.tsv")));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&table);
    // Throws away the table's first line, its column headings.
    in.readLine();
    int checked = 0;
    while (!in.atEnd()) {
        const QStringList columns = in.readLine().split(QLatin1Char('\t'));
        // Skips rows with fewer than three tab-separated columns, such as a blank line, because
        // the stage size is read from the third column.
        if (columns.size() < 3)
            continue;
        // Ruffle entries name a test directory whose movie is always `test.swf`; swfdec entries
        // name the movie file itself.
        const QString file = columns[0].startsWith(QLatin1String("ruffle/"))
                                 ? columns[0] + QStringLiteral("/test.swf")
                                 : columns[0];
        SCOPED_TRACE(file.toStdString());
        SwfStream stream;
        stream.append(readFile(corpus(file)));
        ASSERT_TRUE(stream.hasHeader()) << stream.error().toStdString();
        EXPECT_TRUE(stream.isComplete());
        EXPECT_FALSE(stream.isTruncated());
        // The header's file length counts the 8 leading bytes, while `body()` holds only what
        // follows them, uncompressed.
        EXPECT_EQ(stream.body().size() + 8, qsizetype(stream.header().fileLength));
        // The third column reads like `"550x400"`; it is split into width and height.
        const QStringList stage = columns[2].split(QLatin1Char('x'));
        ASSERT_EQ(stage.size(), 2);
        // The size is rounded because the header may give fractional pixels, as with 101.3, while
        // the table holds whole numbers.
        EXPECT_EQ(std::lround(stream.header().widthPixels()), stage[0].toInt());
        EXPECT_EQ(std::lround(stream.header().heightPixels()), stage[1].toInt());
        ++checked;
    }
    // Guards against a table that is unreadable or cut short and would otherwise pass with almost
    // nothing checked.
    EXPECT_GT(checked, 300);
}

// ZWS: the CWS body compressed again with LZMA, laid out as the format says.
QByteArray toZws(const QByteArray& cws) {
    SwfStream stream;
    stream.append(cws);
    const QByteArray& body = stream.body();
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream lz = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&lz, &options) != LZMA_OK)
        return {};
    // The output buffer is half as large again as the body plus 1024 bytes, so even data that does
    // not compress fits; if it did not, `lzma_code` would not reach stream end and the function
    // would return empty.
    QByteArray alone(body.size() + body.size() / 2 + 1024, '\0');
    lz.next_in = reinterpret_cast<const uint8_t*>(body.constData());
    lz.avail_in = size_t(body.size());
    lz.next_out = reinterpret_cast<uint8_t*>(alone.data());
    lz.avail_out = size_t(alone.size());
    const lzma_ret rc = lzma_code(&lz, LZMA_FINISH);
    // Shrinks the buffer to the bytes the encoder actually wrote.
    alone.resize(alone.size() - qsizetype(lz.avail_out));
    lzma_end(&lz);
    if (rc != LZMA_STREAM_END)
        return {};
    // .lzma: 5 property bytes, 8 size bytes, data. ZWS keeps the properties
    // and the data, with the data's length in front.
    const QByteArray data = alone.mid(13);
    // Keeps the CWS signature, version and uncompressed file length; only the first signature byte
    // changes, marking LZMA.
    QByteArray zws = cws.left(8);
    zws[0] = 'Z';
    const quint32 length = quint32(data.size());
    // Writes the length least significant byte first, so a length of 0x1234 is written as 34 12 00
    // 00.
    for (int i = 0; i < 4; ++i)
        zws.append(char((length >> (8 * i)) & 0xff));
    zws.append(alone.left(5));
    zws.append(data);
    return zws;
}

// Reads the same movie from its zlib form and from an LZMA form made here; the two must give equal
// bodies and headers.
TEST(SwfHeader, ReadsLzmaMovieLikeItsZlibTwin) {
    REQUIRE_CORPUS();
    const QByteArray cws = readFile(corpus(QStringLiteral("swfdec/background-5.swf")));
    const QByteArray zws = toZws(cws);
    ASSERT_FALSE(zws.isEmpty());
    SwfStream zlib;
    zlib.append(cws);
    // Byte by byte, as a slow network would bring it.
    SwfStream lzma;
    int lastFrames = 0;
    // Feeds the LZMA movie one byte at a time; each append must succeed, and the count of loaded
    // frames may never fall.
    for (qsizetype i = 0; i < zws.size(); ++i) {
        ASSERT_TRUE(lzma.append(zws.mid(i, 1))) << lzma.error().toStdString();
        ASSERT_GE(lzma.framesLoaded(), lastFrames);
        lastFrames = lzma.framesLoaded();
    }
    ASSERT_TRUE(lzma.isComplete());
    EXPECT_EQ(lzma.header().compression, Compression::Lzma);
    // 366 is the frame count the table above gives for this movie.
    EXPECT_EQ(lzma.header().frameCount, 366);
    EXPECT_EQ(lzma.header().frameRateFixed, zlib.header().frameRateFixed);
    EXPECT_EQ(lzma.body(), zlib.body());
}

} // namespace
} // namespace kavimo::swf
