#include "delivery/TextCipher.h"
#include "delivery/ContentAddress.h"

#include <gtest/gtest.h>

using namespace kavimo;

namespace {

QByteArray folded(QByteArrayView key) {
    const Des::Key k = foldKey(key);
    return QByteArray(reinterpret_cast<const char*>(k.data()), 8).toHex().toUpper();
}

} // namespace

TEST(TextCipher, KeyFolding) {
    struct Case {
        QByteArray key;
        const char* bytes;
    };
    const Case cases[] = {
        {"", "0000000000000000"},
        // Characters 1 to 7 go to bytes 1 to 7, character 8 to byte 0.
        {"ABCDEFGH", "4841424344454647"},
        // Character 9 adds into byte 1 again, modulo 256.
        {"\xff\x01\x01\x01\x01\x01\x01\x01\xff", "01FE010101010101"},
        // The content key: characters 1, 9, 17 into byte 1; 8 and 16 into byte 0.
        {QByteArray(contentKey.data(), contentKey.size()), "7DD096997773767C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folded(c.key), c.bytes) << c.key.toHex().constData();
}

// Fixed cipher texts under the content key (reference: openssl des-ecb with the
// folded key 7DD096997773767C). The server side names its files this way, so
// these must never change.
TEST(TextCipher, KnownCipherTextsUnderContentKey) {
    EXPECT_EQ(EncipherText("42", contentKey), "40509B3B834A12F2");
    EXPECT_EQ(EncipherText("", contentKey), "F66ED1A4DA00705B");
    EXPECT_EQ(EncipherText("12345678", contentKey), "6B0DFA7E967A5BA0");
    EXPECT_EQ(DecipherText("40509B3B834A12F2", contentKey), "42");
}

TEST(TextCipher, LengthIsSixteenDigitsPerStartedBlock) {
    const std::pair<QString, int> cases[] = {
        {"", 16},
        {"1", 16},
        {"12345678", 16},
        {"123456789", 32},
        {QString(16, u'x'), 32},
        {QString(17, u'x'), 48},
        // Three UTF-8 bytes per character: 9 bytes.
        {QString::fromUtf8("拼音儿"), 32},
    };
    for (const auto& [text, digits] : cases) {
        const QString cipher = EncipherText(text, "k");
        EXPECT_EQ(cipher.size(), digits) << text.toStdString();
        EXPECT_EQ(cipher, cipher.toUpper());
    }
    // A text of 9 characters starts with the cipher of its first 8.
    EXPECT_TRUE(EncipherText("123456789", contentKey).startsWith("6B0DFA7E967A5BA0"));
}

TEST(TextCipher, RoundTrip) {
    const QString texts[] = {"",
                             "7",
                             "12345678",
                             "2147483647",
                             "a_b c\"d%20",
                             QString(100, u'z'),
                             QString::fromUtf8("儿歌 第一集")};
    const QString keys[] = {"", contentKey, "k", QString(40, u'#'), QString::fromUtf8("钥匙")};
    for (const QString& key : keys)
        for (const QString& text : texts)
            EXPECT_EQ(DecipherText(EncipherText(text, key), key), text)
                << "text " << text.toStdString() << " key " << key.toStdString();
}

TEST(TextCipher, ZeroByteCutsDecipheredText) {
    const QString text = QString("ab") + QChar(0) + "cd";
    EXPECT_EQ(DecipherText(EncipherText(text, "k"), "k"), "ab");
    // A zero byte in a later block cuts as well.
    const QString late = QString("12345678x") + QChar(0) + "y";
    EXPECT_EQ(DecipherText(EncipherText(late, "k"), "k"), "12345678x");
}

TEST(TextCipher, EquivalentKeysEncipherIdentically) {
    const QString text = "1234567890";
    // Characters 1 and 9 add into the same byte.
    EXPECT_EQ(EncipherText(text, "ABCDEFGHI"), EncipherText(text, "IBCDEFGHA"));
    // 'a' and '`' differ only in the lowest bit of key byte 1.
    EXPECT_EQ(EncipherText(text, "a"), EncipherText(text, "`"));
    EXPECT_NE(EncipherText(text, "a"), EncipherText(text, "b"));
}

TEST(TextCipher, DecipherInput) {
    const QString cipher = EncipherText("hello, world", "k");
    EXPECT_EQ(DecipherText(cipher.toLower(), "k"), "hello, world");
    // A lone last digit is a byte of its own: "..C" reads like "..0C".
    EXPECT_EQ(decipherBytes("ABC", "k"), decipherBytes("AB0C", "k"));
    EXPECT_EQ(decipherBytes("1", "k"), decipherBytes("01", "k"));

    const QString invalid[] = {
        "",
        cipher + "G",
        "G" + cipher.mid(1),
        cipher.left(8) + " " + cipher.mid(9),
        cipher + "\n",
        "0x" + cipher,
        "-1",
        cipher.left(15) + QString::fromUtf8("Ａ"), // full-width letter
        cipher.left(15) + QChar(0x100 + 'A'),      // would be 'A' if cut to 8 bits
    };
    for (const QString& text : invalid)
        EXPECT_EQ(DecipherText(text, "k"), QString()) << text.toStdString();
}
