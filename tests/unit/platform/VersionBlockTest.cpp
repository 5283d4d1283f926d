/*
 * Tests finding, reading and rewriting a version block embedded in a file. The block is a fixed
 * signature followed by four 16-bit numbers, read as dotted text.
 */
#include "platform/VersionBlock.h"

#include "TempTree.h"

#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::TempTree;

namespace {
// Builds that block: the signature from versionSignature, then each number low byte first.
QByteArray block(std::array<std::uint16_t, 4> v) {
    const auto sig = versionSignature();
    QByteArray b(sig.data(), int(sig.size()));
    for (auto n : v) {
        b += char(n & 0xff);
        b += char(n >> 8);
    }
    return b;
}
} // namespace

TEST(VersionBlock, ReadsAndStampsTheBlockInsideAFile) {
    TempTree tree;
    const QString file = tree.write("prog", QByteArray(5000, '\x7f') + block({2, 0, 0, 21}) +
                                                QByteArray(300, '\0'));
    auto version = readFileVersion(file);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(), "2.0.0.21");
    EXPECT_EQ(version->build(), 21);

    ASSERT_TRUE(stampFileVersion(file, *parseFileVersion("2.1.65535.22")));
    version = readFileVersion(file);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(), "2.1.65535.22");
    // The block is 24 bytes, 8 of them the numbers, and stamping rewrites it in place without
    // changing the file's length.
    EXPECT_EQ(TempTree::read(file).size(), 5000 + 24 + 300); // nothing else moved
}

TEST(VersionBlock, FilesWithoutACompleteBlock) {
    TempTree tree;
    // Twenty bytes cut the block short, so neither read nor stamp may find it.
    const QByteArray cut = block({2, 0, 0, 21}).left(20);
    for (const QByteArray& content : {QByteArray(), QByteArray("plain text"), cut}) {
        const QString file = tree.write("f", content);
        EXPECT_FALSE(readFileVersion(file));
        EXPECT_FALSE(stampFileVersion(file, FileVersion{}));
    }
    EXPECT_FALSE(readFileVersion(tree.path("missing")));
}

TEST(VersionBlock, AnyNumbersAreReadAsTheyStand) {
    TempTree tree;
    const QString file = tree.write("f", block({0xffff, 0xabcd, 0x0102, 0xfffe}));
    // 0xabcd reads as 43981 and 0x0102 as 258; 0xffff stays 65535, not a negative number.
    EXPECT_EQ(readFileVersion(file)->text(), "65535.43981.258.65534");
}

TEST(VersionBlock, ParsesOnlyFourNumbersInRange) {
    EXPECT_TRUE(parseFileVersion("2.0.0.22"));
    // Rejected: the wrong count of parts, a number past 65535, a sign, an empty part, spaces, hex
    // and digits from another script.
    for (const char* bad : {"", "2.0.0", "2.0.0.0.1", "2.0.0.65536", "2.0.0.-1", "a.b.c.d", "2..0.1",
                            "2.0.0.+22", "2.0. 0.22", "2.0.0x1.0", "2.٠.0.22"})
        EXPECT_FALSE(parseFileVersion(bad)) << bad;
}
