/*
 * Tests the DES block cipher four ways: against published known-answer vectors, through a chain
 * that feeds each result back as the next key, on the rule that the lowest bit of each key byte is
 * ignored, and against the openssl command on random keys and blocks. Every case goes through
 * run(), which ciphers a byte array in place, in whole 8-byte blocks only.
 */
#include "delivery/Des.h"
#include "OpensslReference.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <random>

using kavimo::Des;

namespace {

// Fills the key from hex; a text with fewer than 8 bytes leaves the rest of the key zero.
Des::Key keyFromHex(const char* hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    Des::Key key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// The source and destination are the same buffer. size / 8 drops any trailing partial block, which
// comes back unchanged.
QByteArray run(const Des::Key& key, Des::Direction direction, QByteArray data) {
    auto* p = reinterpret_cast<std::uint8_t*>(data.data());
    Des(key, direction).process(p, p, std::size_t(data.size()) / 8);
    return data;
}

// Gives the 8 raw key bytes, the form that the openssl helper and the failure messages take.
QByteArray keyBytes(const Des::Key& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()), 8);
}

// Holds the hex text of one 8-byte key, one plaintext block and the expected ciphertext.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published known-answer vectors: the worked example of the standard's
// classic walk-through, FIPS 81's "Now is t", the NBS/NIST variable-plaintext,
// variable-key, permutation and S-box tests, and the all-zero/all-one keys.
constexpr Vector kVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"0101010101010102", "0000000000000000", "869EFD7F9F265A09"},
    {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    {"3000000000000000", "1000000000000001", "958E6E627A05557B"},
    {"1111111111111111", "1111111111111111", "F40379AB9E0EC533"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "ED39D950FA74BCC4"},
};

} // namespace

TEST(Des, PublishedVectorsEncryptAndDecrypt) {
    for (const Vector& v : kVectors) {
        // The trace names the failing vector, since the loop runs all of them in a single test.
        SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
        const Des::Key key = keyFromHex(v.key);
        const QByteArray plain = QByteArray::fromHex(v.plain);
        // The ciphertext is compared as upper-case hex, the form the table uses.
        EXPECT_EQ(run(key, Des::Direction::Encrypt, plain).toHex().toUpper(), v.cipher);
        EXPECT_EQ(run(key, Des::Direction::Decrypt, QByteArray::fromHex(v.cipher)), plain);
    }
}

// Rivest's chain: sixteen steps that each use the last result as key and
// block, alternately enciphering and deciphering, reach every S-box entry
// often enough to expose a wrong table value.
TEST(Des, RivestIterativeChain) {
    // x is always one 8-byte block, so it serves both as the next key and as the next input.
    QByteArray x = QByteArray::fromHex("9474B8E8C73BCA7D");
    for (int i = 0; i < 16; ++i) {
        Des::Key key{};
        std::copy(x.begin(), x.end(), key.begin());
        x = run(key, i % 2 == 0 ? Des::Direction::Encrypt : Des::Direction::Decrypt, x);
    }
    EXPECT_EQ(x.toHex().toUpper(), "1B1A2DDB4C642438");
}

// Each byte of the second key differs from the first only in its lowest bit (13 against 12, 34
// against 35, and so on). DES drops those parity bits, so both keys must give the same ciphertext.
TEST(Des, LowestKeyBitsAreIgnored) {
    const QByteArray plain = QByteArray::fromHex("0123456789ABCDEF");
    EXPECT_EQ(run(keyFromHex("133457799BBCDFF1"), Des::Direction::Encrypt, plain),
              run(keyFromHex("123556789ABDDEF0"), Des::Direction::Encrypt, plain));
}

TEST(Des, MatchesOpensslOnRandomKeysAndBlocks) {
    // A fixed seed makes every run draw the same keys and data, so a failure can be reproduced.
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 8; ++round) {
        Des::Key key{};
        for (auto& b : key)
            b = std::uint8_t(random());
        // Each round uses 512 blocks of random data.
        QByteArray data(8 * 512, Qt::Uninitialized);
        for (char& c : data)
            c = char(random());
        const auto expected = kavimo::test::opensslDesEcb(keyBytes(key), data, false);
        // GTEST_SKIP ends the whole test, instead of failing it, when the openssl command or its
        // legacy provider is missing.
        if (!expected)
            GTEST_SKIP() << "openssl with the legacy provider is not available";
        const QByteArray cipher = run(key, Des::Direction::Encrypt, data);
        ASSERT_EQ(cipher, *expected) << "key " << keyBytes(key).toHex().constData();
        ASSERT_EQ(run(key, Des::Direction::Decrypt, cipher), data);
        // Deciphering the random data itself, and not only the ciphertext, checks the decrypt
        // direction against openssl apart from the encrypt path.
        const auto deciphered = kavimo::test::opensslDesEcb(keyBytes(key), data, true);
        ASSERT_TRUE(deciphered);
        ASSERT_EQ(run(key, Des::Direction::Decrypt, data), *deciphered);
    }
}
