/*
 * Tests how an item's id and type become a content address, and how the delivery engine's reply
 * becomes a play address and stream number. ResolveContentAddress first decodes the item's
 * percent-escaped name and then parses the id. Next it builds the source address from the base, a
 * folder number, the enciphered id and a type extension, and passes it to the engine. The reply
 * sets the play address and stream id only when the engine accepts and the reply parses. The
 * extension, folder, id and stream helpers are also checked on their own edge cases.
 */
#include "delivery/ContentAddress.h"
#include "FakeDeliveryEngine.h"
#include "delivery/ConversionError.h"
#include "delivery/TextCipher.h"

#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::FakeDeliveryEngine;

namespace {

const QString kBase = "http://content.example/media/";

// Sets only id, type and name; source address, play address and stream id keep their defaults.
ContentItem makeItem(const QString& id, const QString& type, const QString& name = "name") {
    ContentItem item;
    item.id = id;
    item.type = type;
    item.name = name;
    return item;
}

} // namespace

TEST(ContentAddress, ExtensionForType) {
    // The type must be an exact decimal number. Leading zeros and a plus sign are accepted;
    // blanks, fractions, hex and overflowing values give no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"1", ".swf"},
        {"2", ".mp3"},
        {"3", ".txt"},
        {"4", ".flv"},
        {"10", ".rar"},
        {"11", ".zip"},
        {"0", ""},
        {"5", ""},
        {"7", ""},
        {"-1", ""},
        {"", ""},
        {"abc", ""},
        {"04", ".flv"},
        {"+4", ".flv"},
        {" 4", ""},
        {"4 ", ""},
        {"4.0", ""},
        {"0x4", ""},
        {"99999999999999999999999", ""},
    };
    for (const auto& [type, extension] : cases)
        EXPECT_EQ(ExtensionForType(type), extension) << '"' << type << '"';
}

TEST(ContentAddress, FoldersOf128Ids) {
    // Positive ids round up to whole folders of 128, so 128 is folder 1 and 129 is folder 2. Zero
    // and negative ids divide truncating toward zero, so -127 is 0 and -128 is -1.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {1, 1},
        {128, 1},
        {129, 2},
        {256, 2},
        {257, 3},
        {0, 0},
        {-1, 0},
        {-127, 0},
        {-128, -1},
        {-129, -1},
        {-256, -2},
        {2147483647, 16777216},
        {-2147483647 - 1, -16777216},
    };
    for (const auto& [id, folder] : cases)
        EXPECT_EQ(contentFolder(id), folder) << id;
}

TEST(ContentAddress, ItemIdParsing) {
    // Ids read as signed 32-bit decimals with optional leading zeros and one sign. A blank, a
    // letter, hex, an exponent, digits of another script or a value out of range throws
    // ConversionError.
    const std::pair<const char*, std::int32_t> good[] = {
        {"42", 42},
        {"0042", 42},
        {"+7", 7},
        {"-5", -5},
        {"0", 0},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"000000000000000000000000001", 1},
    };
    for (const auto& [text, value] : good)
        EXPECT_EQ(parseItemId(text), value) << text;

    const char* bad[] = {"",
                         "+",
                         "-",
                         " 42",
                         "42 ",
                         "4a",
                         "0x1F",
                         "$1F",
                         "1e3",
                         "4.0",
                         "2147483648",
                         "-2147483649",
                         "99999999999999999999",
                         "١٢"};
    for (const char* text : bad)
        EXPECT_THROW(parseItemId(QString::fromUtf8(text)), ConversionError) << text;
}

TEST(ContentAddress, ResolveBuildsAddressAndPlayAddress) {
    FakeDeliveryEngine engine;
    engine.reply = "http://127.0.0.1:4711/tok/P2P/1234.flv";
    ContentItem item = makeItem("42", "4", "Big%20Bird%20Song");

    // A single call decodes the name, builds the address under folder 1 for id 42 and hands it to
    // the engine with the parsed id.
    ResolveContentAddress(item, kBase, engine);

    EXPECT_EQ(item.name, "Big Bird Song");
    EXPECT_EQ(item.sourceAddress, kBase + "1/40509B3B834A12F2.flv");
    EXPECT_EQ(engine.address, item.sourceAddress.toStdString());
    EXPECT_EQ(engine.id, 42);
    EXPECT_EQ(engine.a, 2);
    EXPECT_EQ(engine.b, 2);
    // The engine gets a 1024-byte reply buffer that is zeroed before the call.
    EXPECT_EQ(engine.size, 1024u);
    EXPECT_TRUE(engine.bufferWasZeroed);
    // The stream id is the number between P2P/ and the four-character extension: 1234.
    EXPECT_EQ(item.streamId, 1234u);
    EXPECT_EQ(item.playAddress, "http://127.0.0.1:4711/tok/P2P/1234.flv");
    EXPECT_EQ(item.id, "42"); // the id text itself is left as it stands
}

TEST(ContentAddress, AddressRules) {
    struct Case {
        const char* id;
        const char* type;
        QString expected;
    };
    // Id 123456789 fills 964506 folders of 128 with 21 left over, hence folder 964507.
    const Case cases[] = {
        // Leading zeros and a plus sign are dropped before enciphering.
        {"0042", "4", kBase + "1/" + EncipherText("42", contentKey) + ".flv"},
        {"+42", "4", kBase + "1/" + EncipherText("42", contentKey) + ".flv"},
        {"129", "3", kBase + "2/" + EncipherText("129", contentKey) + ".txt"},
        {"257", "0", kBase + "3/" + EncipherText("257", contentKey)},
        {"0", "7", kBase + "0/" + EncipherText("0", contentKey)},
        {"-5", "1", kBase + "0/" + EncipherText("-5", contentKey) + ".swf"},
        // Nine characters: two blocks of cipher text.
        {"123456789", "2", kBase + "964507/" + EncipherText("123456789", contentKey) + ".mp3"},
    };
    for (const Case& c : cases) {
        FakeDeliveryEngine engine;
        // With the engine declining, only the source address is under test.
        engine.accept = false;
        ContentItem item = makeItem(c.id, c.type);
        ResolveContentAddress(item, kBase, engine);
        EXPECT_EQ(item.sourceAddress, c.expected) << c.id;
    }
    EXPECT_EQ(EncipherText("123456789", contentKey).size(), 32);
}

TEST(ContentAddress, EngineDecliningKeepsEarlierResolution) {
    FakeDeliveryEngine engine;
    engine.accept = false;
    ContentItem item = makeItem("42", "4");
    item.streamId = 9;
    item.playAddress = "http://127.0.0.1:1/t/P2P/9.flv";
    // A declining engine is still called once. The source address is rewritten, but the earlier
    // stream id and play address stay.
    ResolveContentAddress(item, kBase, engine);
    EXPECT_EQ(engine.calls, 1);
    EXPECT_EQ(item.sourceAddress, kBase + "1/40509B3B834A12F2.flv");
    EXPECT_EQ(item.streamId, 9u);
    EXPECT_EQ(item.playAddress, "http://127.0.0.1:1/t/P2P/9.flv");

    ContentItem fresh = makeItem("42", "4");
    ResolveContentAddress(fresh, kBase, engine);
    // A fresh item keeps its zero stream id and empty play address.
    EXPECT_EQ(fresh.streamId, 0u);
    EXPECT_TRUE(fresh.playAddress.isEmpty());
}

TEST(ContentAddress, BadIdThrowsAfterNameOnly) {
    // The ids are empty, not a number, past the 32-bit range, and led by a blank.
    for (const char* id : {"", "abc", "4294967296", " 1"}) {
        FakeDeliveryEngine engine;
        ContentItem item = makeItem(id, "4", "a%20b");
        EXPECT_THROW(ResolveContentAddress(item, kBase, engine), ConversionError) << id;
        EXPECT_EQ(item.name, "a b");
        EXPECT_TRUE(item.sourceAddress.isEmpty());
        // The id fails before the address is built, so the engine is never called, yet the name is
        // already decoded.
        EXPECT_EQ(engine.calls, 0);
    }
}

TEST(ContentAddress, StreamNumberOfPlayAddress) {
    // The stream number is the text after the first P2P/ with the last four characters removed,
    // read as an unsigned 32-bit decimal.
    const std::pair<QByteArray, std::uint32_t> good[] = {
        {"http://127.0.0.1:80/t/P2P/1234.flv", 1234},
        {"P2P/0.mp3", 0},
        {"P2P/4294967295.swf", 4294967295u},
        // The last four characters are dropped whatever they are.
        {"http://h/P2P/00012abcd", 12},
    };
    for (const auto& [address, stream] : good)
        EXPECT_EQ(streamIdFromPlayAddress(QString::fromUtf8(address)), stream)
            << address.constData();

    // Only the first "P2P/" counts, so "77/P2P/5" is no number.
    const char* bad[] = {"http://127.0.0.1/t/1234.flv",
                         "P2P/.flv",
                         "P2P/12",
                         "P2P/12a4.flv",
                         "p2p/12.flv",
                         "P2P/ 12.flv",
                         "x/P2P/77/P2P/5.flv",
                         "P2P/4294967296.flv",
                         "",
                         "P2P/-1.flv"};
    // These fail for a missing or lower-case marker, too little text after it, non-digits, a
    // blank, a sign, or 4294967296.
    for (const char* address : bad)
        EXPECT_THROW(streamIdFromPlayAddress(address), ConversionError) << address;
}

TEST(ContentAddress, MalformedPlayAddressStoresOnlySourceAddress) {
    FakeDeliveryEngine engine;
    engine.reply = "http://127.0.0.1:4711/tok/stream.flv";
    ContentItem item = makeItem("42", "4");
    // The reply has no P2P/, so the throw comes after the source address is stored and before the
    // play address or stream id change.
    EXPECT_THROW(ResolveContentAddress(item, kBase, engine), ConversionError);
    EXPECT_EQ(item.sourceAddress, kBase + "1/40509B3B834A12F2.flv");
    EXPECT_EQ(item.streamId, 0u);
    EXPECT_TRUE(item.playAddress.isEmpty());
}

TEST(ContentAddress, PlayAddressEndsAtNulOrBufferEnd) {
    FakeDeliveryEngine engine;
    // The 44-byte reply has a NUL after the first address; only the text before it is used.
    engine.reply = QByteArray("http://127.0.0.1:1/t/P2P/7.flv\0P2P/99999.flv", 44);
    ContentItem item = makeItem("1", "4");
    ResolveContentAddress(item, kBase, engine);
    EXPECT_EQ(item.playAddress, "http://127.0.0.1:1/t/P2P/7.flv");
    EXPECT_EQ(item.streamId, 7u);

    // A reply that fills all 1024 bytes without a terminating zero is read up
    // to the buffer's end and no further.
    QByteArray full = "http://127.0.0.1:1/" + QByteArray(1024 - 19 - 11, 'a') + "/P2P/31.flv";
    // A 19-byte prefix, 994 bytes of filler and an 11-byte tail make exactly 1024.
    ASSERT_EQ(full.size(), 1024);
    engine.reply = full + "trailing bytes beyond the buffer";
    ContentItem big = makeItem("1", "4");
    ResolveContentAddress(big, kBase, engine);
    // The whole buffer and none of the trailing bytes form the play address, giving stream 31.
    EXPECT_EQ(big.playAddress.toUtf8(), full);
    EXPECT_EQ(big.streamId, 31u);
}
