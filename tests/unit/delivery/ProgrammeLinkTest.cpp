#include "delivery/ProgrammeLink.h"
#include "delivery/ContentAddress.h"
#include "delivery/TextCipher.h"

#include <gtest/gtest.h>

using namespace kavimo;

TEST(ProgrammeLink, SplittingRule) {
    const std::pair<QString, QStringList> cases[] = {
        {"", {}},
        {"   ", {}},
        {"a_b_c_d", {"a", "b", "c", "d"}},
        // Blanks and control characters separate too; around "_" they merge.
        {"a b_c", {"a", "b", "c"}},
        {"a\tb\r\nc", {"a", "b", "c"}},
        {"  a  _  b ", {"a", "b"}},
        // Empty fields: between two "_" (also with blanks) and after a final "_".
        {"a__b", {"a", "", "b"}},
        {"a_  _b", {"a", "", "b"}},
        {"_a", {"", "a"}},
        {"a_", {"a", ""}},
        {"a_ ", {"a"}},
        {"__", {"", "", ""}},
        // Quoted fields hold "_" and blanks; "" inside is one quote.
        {"\"x_y z\"_b", {"x_y z", "b"}},
        {"\"say \"\"hi\"\"\"_b", {"say \"hi\"", "b"}},
        {"\"\"_b", {"", "b"}},
        {"\"open_rest of it", {"open_rest of it"}},
        {"a_\"", {"a", ""}},
        // A quote inside an unquoted field is an ordinary character; text
        // right after a closing quote starts the next field.
        {"a\"b_c", {"a\"b", "c"}},
        {"\"ab\"cd_e", {"ab", "cd", "e"}},
        // Only ASCII blanks and controls separate; other characters belong to fields.
        {QString::fromUtf8("儿歌\u3000一_x\u00a0y"),
         {QString::fromUtf8("儿歌\u3000一"), QString::fromUtf8("x\u00a0y")}},
    };
    for (const auto& [text, fields] : cases)
        EXPECT_EQ(splitLinkFields(text), fields) << text.toStdString();
}

TEST(ProgrammeLink, ParsesLinkIntoNewItem) {
    const QString id = EncipherText("42", contentKey);
    const std::pair<QString, const char*> links[] = {
        {"http://site.example/play/TJID_" + id + "_Big%20Bird_4_7", "upper-case marker"},
        {"http://site.example/play/tjid_" + id + "_Big%20Bird_4_7", "lower-case marker"},
        {"http://site.example/TjId_" + id.toLower() + "_Big%20Bird_4_7_extra_fields", "mixed"},
        {"TJID_" + id + "_\"Big%20Bird\"_4_7", "quoted name"},
        // The first marker counts; a later one is part of the fields.
        {"x/TJID_" + id + "_Big%20Bird_4_7_TJID_" + EncipherText("9", contentKey), "two markers"},
    };
    for (const auto& [link, what] : links) {
        SCOPED_TRACE(what);
        const ContentItemPtr item = parseProgrammeLink(link);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->id, "42");
        EXPECT_EQ(item->name, "Big%20Bird");
        EXPECT_EQ(item->type, "4");
        EXPECT_EQ(item->parentId, "7");
        EXPECT_EQ(item->streamId, 0u);
        EXPECT_TRUE(item->sourceAddress.isEmpty());
        EXPECT_TRUE(item->playAddress.isEmpty());
    }
}

TEST(ProgrammeLink, BlankInNameShiftsFields) {
    const ContentItemPtr item =
        parseProgrammeLink("TJID_" + EncipherText("42", contentKey) + "_Big Bird_4_7");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name, "Big");
    EXPECT_EQ(item->type, "Bird");
    EXPECT_EQ(item->parentId, "4");
}

TEST(ProgrammeLink, NotAProgrammeLink) {
    const QString id = EncipherText("42", contentKey);
    const std::pair<QString, const char*> links[] = {
        {"http://site.example/index.html", "no marker"},
        {"http://site.example/TJID-" + id + "_a_4_7", "marker without underscore"},
        {"TJID_" + id + "_a_4", "three fields"},
        {"TJID_", "marker at the end"},
        {"TJID_ZZZZ_a_4_7", "id that is no cipher text"},
        {"TJID__a_4_7", "empty id"},
        // An id whose cipher text starts with a zero byte deciphers to nothing.
        {"TJID_" + EncipherText("", contentKey) + "_a_4_7", "empty plain id"},
    };
    for (const auto& [link, what] : links)
        EXPECT_FALSE(parseProgrammeLink(link)) << what;
}

TEST(ProgrammeLink, AddressTextDecodesAllButBlanks) {
    const std::pair<QByteArray, QString> cases[] = {
        {"http://x/TJID_AB_Big%20Bird_4_7", "http://x/TJID_AB_Big%20Bird_4_7"},
        // Chinese names arrive as UTF-8 escapes.
        {"TJID_AB_%E5%B0%8F%E6%98%9F%E6%98%9F_4_7", QString::fromUtf8("TJID_AB_小星星_4_7")},
        {"%E5%B0%8F%20%E6%98%9F", QString::fromUtf8("小%20星")},
        // Quotes written by the page keep their meaning for the split.
        {"TJID_AB_%22a_b%22_4_7", "TJID_AB_\"a_b\"_4_7"},
        {"%2520", "%20"},
        {"%20%20", "%20%20"},
        {"a%2", "a%2"},
        {"", ""},
    };
    for (const auto& [encoded, text] : cases)
        EXPECT_EQ(linkAddressText(encoded), text) << encoded.toStdString();
}
