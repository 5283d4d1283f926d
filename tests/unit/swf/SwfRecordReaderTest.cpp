/*
 * Checks SwfRecordReader against hand-built bytes and against bytes from the test writer's
 * BitWriter. Bit fields are read from the most significant bit and may cross byte boundaries,
 * while byte-sized reads first drop a partly used byte. After any read past the end, or any
 * impossible request, the reader stays failed: that read and every later one give 0, and
 * remaining() gives 0. Rects, matrices and colour transforms must read back exactly what BitWriter
 * wrote, even when they start unaligned.
 */
#include "swf/SwfRecordReader.h"

#include "SwfWriter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

// These are the bits of 0xb6c3f0 after skipping first. {0, 4, true} reads 1011 as -5. {4, 12,
// true} stays 0x6c3 because its top bit is 0. {5, 11, true} reads 0x6c3 - 0x800 = -0x13d.
TEST(SwfRecordReader, BitFieldsCrossBytesAndSignExtend) {
    // 1011 0110 1100 0011 1111 0000
    const QByteArray data = bytes({0xb6, 0xc3, 0xf0});
    struct Case {
        int first; // bits skipped first
        int count;
        bool isSigned;
        std::int64_t expected;
        bool ok = true;
    };
    // {0, 32} wants 32 of only 24 bits and {20, 5} ends at bit 25, so both fail and give 0. {0, 0}
    // reads nothing and still succeeds.
    const Case cases[] = {
        {0, 4, false, 0xb},       {0, 4, true, -5},         {3, 7, false, 0b1011011},
        {4, 12, false, 0x6c3},    {4, 12, true, 0x6c3},     {5, 11, true, -0x13d}, // 110 1100 0011
        {0, 24, false, 0xb6c3f0}, {8, 1, true, -1},         {0, 0, true, 0},
        {0, 32, false, 0, false}, {20, 5, false, 0, false}, // past the end: 0 and a failure
    };
    for (const Case& c : cases) {
        // Each case gets a new reader, since a failure would otherwise stay set for the cases
        // after it.
        SwfRecordReader in(data);
        in.ub(c.first);
        const std::int64_t got =
            c.isSigned ? std::int64_t(in.sb(c.count)) : std::int64_t(in.ub(c.count));
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        EXPECT_EQ(in.ok(), c.ok);
        EXPECT_EQ(got, c.expected);
    }
}

// 0x80 sets the first bit, so flag() is true. u16() then starts on the second byte and reads 0x34
// 0x12 little-endian, and u32() ends exactly at the seventh byte.
TEST(SwfRecordReader, ByteFieldsAlignAfterBits) {
    const QByteArray inBytes = bytes({0x80, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12});
    SwfRecordReader in(inBytes);
    EXPECT_TRUE(in.flag());
    EXPECT_EQ(in.u16(), 0x1234); // the seven bits left in the first byte are dropped
    EXPECT_EQ(in.u32(), 0x12345678u);
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(in.ok());
}

// s16 reads 0xfffe as -2, and fixed8 reads 0x8000 as -32768 / 256. encodedU32 takes seven bits per
// byte while the top bit is set, so 0x81 0x01 is 1 + (1 << 7), and four 0xff bytes plus 0x0f give
// 28 + 4 one bits.
TEST(SwfRecordReader, ScalarsAndStrings) {
    const QByteArray inBytes = bytes({0xfe, 0xff, 0x00, 0x80, 0x00, 0x00, 0x80, 0xff, 0x81, 0x01, 0xff,
                              0xff, 0xff, 0xff, 0x0f, 'h',  'i',  0,    0x12, 0x34, 0x56});
    SwfRecordReader in(inBytes);
    EXPECT_EQ(in.s16(), -2);
    EXPECT_DOUBLE_EQ(in.fixed8(), -128.0);
    EXPECT_DOUBLE_EQ(in.fixed(), -128.0 + 0.0); // 0xff800000 / 65536
    EXPECT_EQ(in.encodedU32(), 0x81u);
    EXPECT_EQ(in.encodedU32(), 0xffffffffu);
    // string() consumes the NUL, so rgb() starts at 0x12 and supplies alpha 255 itself.
    EXPECT_EQ(in.string(), QByteArrayView("hi"));
    EXPECT_EQ(in.rgb(), (Rgba{0x12, 0x34, 0x56, 255}));
    EXPECT_TRUE(in.ok());
}

TEST(SwfRecordReader, TruncationIsStickyAndReadsZero) {
    struct Case {
        const char* name;
        QByteArray data;
        std::function<void(SwfRecordReader&)> read;
    };
    // 0xf8 starts a rect with 31-bit fields, which needs 129 bits where only 16 exist. ub(33)
    // fails with 40 bits present, so the width itself is limited, not only the data.
    const Case cases[] = {
        {"u16", bytes({0x01}), [](SwfRecordReader& in) { in.u16(); }},
        {"u32", bytes({1, 2, 3}), [](SwfRecordReader& in) { in.u32(); }},
        {"string without NUL", QByteArray("abc"), [](SwfRecordReader& in) { in.string(); }},
        {"encoded u32 open", bytes({0x80, 0x80}), [](SwfRecordReader& in) { in.encodedU32(); }},
        {"rect", bytes({0xf8, 0}), [](SwfRecordReader& in) { in.rect(); }},
        {"matrix", bytes({0xff}), [](SwfRecordReader& in) { in.matrix(); }},
        {"cxform", bytes({0xcf, 0xff}), [](SwfRecordReader& in) { in.cxformWithAlpha(); }},
        {"bytes", bytes({1, 2}), [](SwfRecordReader& in) { in.bytes(3); }},
        {"negative count", bytes({1, 2}), [](SwfRecordReader& in) { in.bytes(-1); }},
        {"33 bits", bytes({1, 2, 3, 4, 5}), [](SwfRecordReader& in) { in.ub(33); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfRecordReader in(c.data);
        c.read(in);
        EXPECT_FALSE(in.ok());
        EXPECT_EQ(in.u8(), 0);
        EXPECT_EQ(in.ub(3), 0u);
        EXPECT_EQ(in.remaining(), 0);
    }
}

TEST(SwfRecordReader, CompoundRecordsRoundTrip) {
    // -1048576 and 1048575 are the ends of a 21-bit signed field, and -1.0 / 65536 is the smallest
    // 16.16 step.
    const Rect rects[] = {{0, 0, 0, 0}, {-20, 11000, -1, 8000}, {-1048576, 1048575, 5, 6}};
    const Matrix matrices[] = {
        Matrix(),
        {1, 1, 0, 0, -400, 200},
        {0.5, -2.25, 0.125, -1.0 / 65536, 0, 0},
        {3, 3, 0.75, -0.75, 1 << 20, -(1 << 20)},
    };
    ColorTransform tint;
    tint.redMult = -256;
    tint.alphaMult = 128;
    tint.blueAdd = 255;
    tint.alphaAdd = -255;
    const ColorTransform transforms[] = {ColorTransform(), tint};
    for (const Rect& r : rects)
        for (const Matrix& m : matrices)
            for (const ColorTransform& c : transforms) {
                w::BitWriter out;
                out.ub(3, 5); // leaves the records unaligned at first
                out.rect(r);
                out.matrix(m);
                out.cxform(c, true);
                out.cxform(c, false);
                out.argb(Rgba{1, 2, 3, 4});
                SwfRecordReader in(out.data());
                EXPECT_EQ(in.ub(3), 5u);
                EXPECT_EQ(in.rect(), r);
                EXPECT_EQ(in.matrix(), m);
                EXPECT_EQ(in.cxformWithAlpha(), c);
                // cxform() reads a record without alpha terms and reports alpha as multiply 256,
                // add 0.
                ColorTransform noAlpha = c;
                noAlpha.alphaMult = 256;
                noAlpha.alphaAdd = 0;
                EXPECT_EQ(in.cxform(), noAlpha);
                EXPECT_EQ(in.argb(), (Rgba{1, 2, 3, 4}));
                EXPECT_TRUE(in.atEnd());
                EXPECT_TRUE(in.ok());
            }
}

// The 18-bit scale fields hold 16.16 values: 0x18000 / 65536 = 1.5 and -0x8000 / 65536 = -0.5. In
// all, 1 + 5 + 36 + 1 + 5 + 8 = 56 bits fill seven whole bytes, which is why atEnd() holds after
// matrix().
TEST(SwfRecordReader, KnownMatrixBytes) {
    // Has scale (5 bits = 17: 1.0 as 0x10000), no rotation, translate 5 bits: (3, -3).
    w::BitWriter out;
    out.flag(true);
    out.ub(5, 18);
    out.sb(18, 0x18000); // 1.5
    out.sb(18, -0x8000); // -0.5
    out.flag(false);
    out.ub(5, 4);
    out.sb(4, 3);
    out.sb(4, -3);
    SwfRecordReader in(out.data());
    const Matrix m = in.matrix();
    EXPECT_DOUBLE_EQ(m.scaleX, 1.5);
    EXPECT_DOUBLE_EQ(m.scaleY, -0.5);
    EXPECT_EQ(m.translateX, 3);
    EXPECT_EQ(m.translateY, -3);
    EXPECT_TRUE(in.atEnd());
}
