// Reading movies as they arrive: frames count once their tags are whole,
// damaged and short movies are reported, the blank movie reads back.
#include "swf/BlankMovie.h"
#include "swf/SwfStream.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>

namespace kavimo::swf {
namespace {

// Appends the low 16 bits little-endian, the order used by SWF tag headers and counts.
void putU16(QByteArray& out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// An uncompressed movie of frames frames, each a 40-byte long-form tag
// (code 2) followed by ShowFrame; stated frames may differ from real ones.
QByteArray movieWithFrames(int frames, int statedFrames) {
    // mid(8) drops the 8-byte signature and length. After the truncate, the last two bytes are the
    // u16 frame count, which the next two lines overwrite.
    QByteArray body = makeBlankMovie(20, 20, 24 * 256, 0xffffff).mid(8);
    body.truncate(body.size() - 9); // keep stage, rate and count; drop the tags
    body[body.size() - 2] = char(statedFrames & 0xff);
    body[body.size() - 1] = char(statedFrames >> 8);
    for (int i = 0; i < frames; ++i) {
        // Code 2 shifted left 6 with length 0x3f marks a long tag whose u32 length follows. That
        // is 2 + 4 + 40 bytes, plus a 2-byte ShowFrame (code 1), so 48 bytes per frame.
        putU16(body, (2 << 6) | 0x3f);
        body.append(QByteArray::fromHex("28000000")); // 40 bytes follow
        body.append(QByteArray(40, 'x'));
        putU16(body, 1 << 6);
    }
    putU16(body, 0);
    // The prefix is FWS, version 6, then the total length including these 8 bytes, little-endian.
    QByteArray movie("FWS\x06", 4);
    const quint32 length = quint32(body.size() + 8);
    for (int i = 0; i < 4; ++i)
        movie.append(char((length >> (8 * i)) & 0xff));
    return movie + body;
}

// Deflates everything after the 8-byte prefix with zlib's compress(). The prefix keeps the
// uncompressed length and gets C for F. compressBound sizes the buffer for the worst case before
// it is cut to the real size.
QByteArray compressed(const QByteArray& fws) {
    QByteArray out(int(compressBound(uLong(fws.size()))), '\0');
    uLongf size = uLongf(out.size());
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(fws.constData() + 8), uLong(fws.size() - 8));
    out.resize(qsizetype(size));
    QByteArray cws = fws.left(8);
    cws[0] = 'C';
    return cws + out;
}

TEST(SwfStream, BlankMovieReadsBack) {
    // 12 * 256 is 12 frames a second in 8.8 fixed point.
    const QByteArray movie = makeBlankMovie(400, 300, 12 * 256, 0x000000);
    SwfStream stream;
    ASSERT_TRUE(stream.append(movie));
    ASSERT_TRUE(stream.isComplete());
    EXPECT_EQ(stream.header().widthPixels(), 400);
    EXPECT_EQ(stream.header().heightPixels(), 300);
    EXPECT_EQ(stream.header().frameRate(), 12);
    EXPECT_EQ(stream.header().frameCount, 1);
    EXPECT_EQ(stream.framesLoaded(), 1);
    EXPECT_EQ(stream.backgroundColor(), 0x000000u);
}

TEST(SwfStream, FramesCountOnceTheirTagsAreWhole) {
    for (const bool zlib : {false, true}) {
        SCOPED_TRACE(zlib ? "CWS" : "FWS");
        const QByteArray fws = movieWithFrames(5, 5);
        const QByteArray movie = zlib ? compressed(fws) : fws;
        SwfStream stream;
        // Uncompressed, each frame takes 48 bytes; the header ends at 8 + 9.
        const qsizetype frameBytes = 48;
        // Taking the 2-byte End tag and five 48-byte frames off the end gives the offset of the
        // first tag.
        const qsizetype headerEnd = fws.size() - 2 - 5 * frameBytes;
        if (!zlib) {
            // Stopping one byte short of the first ShowFrame leaves the header readable but the
            // frame unfinished. The next slice of two frames and 10 bytes ends inside the fourth
            // frame.
            stream.append(movie.first(headerEnd + frameBytes - 1));
            EXPECT_TRUE(stream.hasHeader());
            EXPECT_EQ(stream.framesLoaded(), 0); // ShowFrame not here yet
            stream.append(movie.sliced(headerEnd + frameBytes - 1, 1));
            EXPECT_EQ(stream.framesLoaded(), 1);
            stream.append(movie.sliced(headerEnd + frameBytes, 2 * frameBytes + 10));
            EXPECT_EQ(stream.framesLoaded(), 3);
            EXPECT_FALSE(stream.isComplete());
            stream.append(movie.sliced(headerEnd + 3 * frameBytes + 10));
        } else {
            // Compressed, the 7-byte pieces split the header and the zlib stream at arbitrary
            // points.
            for (qsizetype i = 0; i < movie.size(); i += 7)
                stream.append(movie.mid(i, 7));
        }
        EXPECT_TRUE(stream.isComplete());
        EXPECT_EQ(stream.framesLoaded(), 5);
        EXPECT_FALSE(stream.failed());
    }
}

TEST(SwfStream, ShortMovieKeepsTheFramesItHas) {
    const QByteArray movie = movieWithFrames(4, 4);
    SwfStream stream;
    // The 50 bytes cut are the 2-byte End tag and the last 48-byte frame, so three whole frames
    // remain.
    stream.append(movie.first(movie.size() - 50)); // the last frame and End are missing
    EXPECT_FALSE(stream.isComplete());
    // finish() ends the input: the stream is complete and truncated but not failed, and the header
    // still states 4 frames.
    stream.finish();
    EXPECT_TRUE(stream.isComplete());
    EXPECT_TRUE(stream.isTruncated());
    EXPECT_FALSE(stream.failed());
    EXPECT_EQ(stream.framesLoaded(), 3);
    EXPECT_EQ(stream.header().frameCount, 4);
}

TEST(SwfStream, ExtraBytesAfterTheStatedLengthAreIgnored) {
    SwfStream stream;
    // Reading stops at the length stated in the header, so the trailing bytes are never parsed.
    stream.append(movieWithFrames(2, 2) + QByteArray("trailing garbage"));
    EXPECT_TRUE(stream.isComplete());
    EXPECT_FALSE(stream.failed());
    EXPECT_EQ(stream.framesLoaded(), 2);
}

TEST(SwfStream, RefusesWhatIsNotAMovie) {
    const QByteArray good = movieWithFrames(1, 1);
    QByteArray tinyLength = good;
    // A stated length of 8 covers only the signature and length, with no room for the header.
    tinyLength[4] = 8;
    tinyLength[5] = tinyLength[6] = tinyLength[7] = 0;
    QByteArray huge = good;
    // Byte 7 is the top byte of the length, so 0x7f makes it at least 0x7f000000.
    huge[7] = char(0x7f);
    QByteArray damagedZlib = compressed(good);
    damagedZlib[8] = char(0xff); // not a zlib stream header
    // The stated length is 12, then 0xf8 says 31-bit rect fields. That needs 5 + 4 × 31 = 129
    // bits, far more than the 4 bytes the length leaves.
    QByteArray noRoomForHeader = QByteArray("FWS\x06\x0c\x00\x00\x00", 8) + QByteArray("\xf8\x01", 2);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"picture", QByteArray("GIF89a\x01\x00\x01\x00", 10)},
        {"empty", QByteArray()},
        {"only a signature", QByteArray("FWS")},
        {"length below the header", tinyLength},
        {"larger than allowed", huge},
        {"damaged zlib", damagedZlib},
        {"rectangle longer than the movie", noRoomForHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(readSwfHeader(c.bytes, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(SwfStream, DamageCountsTheSameWholeOrInPieces) {
    // good is compressed, so any damage shows only where inflating reaches it.
    const QByteArray good = compressed(movieWithFrames(3, 3));
    // Damage after the body is whole is never looked at.
    QByteArray tail = good;
    tail.append(QByteArray(64, char(0xff)));
    // Damage after the header: the header has been read all the same.
    QByteArray middle = good;
    middle.truncate(good.size() / 2);
    middle.append(QByteArray(64, char(0xff)));
    std::optional<bool> damageFound;
    // 100000 feeds each movie in one piece, while 1 and 5 feed small pieces. The loop runs over
    // tail's size, so mid() past the end of the shorter middle gives empty pieces.
    for (const qsizetype piece : {qsizetype(100000), qsizetype(1), qsizetype(5)}) {
        SCOPED_TRACE(piece);
        SwfStream whole;
        SwfStream damaged;
        for (qsizetype i = 0; i < tail.size(); i += piece) {
            whole.append(tail.mid(i, piece));
            damaged.append(middle.mid(i, piece));
        }
        EXPECT_TRUE(whole.isComplete());
        EXPECT_FALSE(whole.failed());
        EXPECT_EQ(whole.framesLoaded(), 3);
        EXPECT_FALSE(damaged.isComplete());
        EXPECT_TRUE(damaged.hasHeader());
        // The first run's answer on failure is kept, and every piece size must give the same one.
        if (!damageFound)
            damageFound = damaged.failed();
        EXPECT_EQ(damaged.failed(), *damageFound);
    }
}

TEST(SwfStream, StatedFrameCountRulesACompleteMovie) {
    // Frames without their own ShowFrame still count once all is here.
    SwfStream stream;
    // Only two ShowFrames are written but the header states 6, and a complete movie reports the
    // stated 6.
    stream.append(movieWithFrames(2, 6));
    ASSERT_TRUE(stream.isComplete());
    EXPECT_EQ(stream.framesLoaded(), 6);
}

} // namespace
} // namespace kavimo::swf
