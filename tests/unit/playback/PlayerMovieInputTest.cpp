// What the player movie reads: its start parameters and the calls into it.
#include "platform/ExternalCall.h"
#include "platform/PlayerParameters.h"

#include <gtest/gtest.h>

namespace kavimo {
namespace {

TEST(PlayerParameters, ReadsTheClientsStartParameters) {
    // The file value keeps an ampersand and a second equals sign, and the parse still returns it
    // whole among 8 pairs.
    const auto p = parsePlayerParameters(QStringLiteral(
        "file=/home/a b/DL/Tom & Jerry=1.flv&overstretch=true&showdigits=true&autostart=true"
        "&showplayerbar=true&callback=true&enablejs=true&streamscript=http://"));
    EXPECT_EQ(p.value(QStringLiteral("file")), QStringLiteral("/home/a b/DL/Tom & Jerry=1.flv"));
    EXPECT_EQ(p.value(QStringLiteral("overstretch")), QStringLiteral("true"));
    EXPECT_EQ(p.value(QStringLiteral("autostart")), QStringLiteral("true"));
    // Text after "=" is kept as written, even when it looks like an unfinished address.
    EXPECT_EQ(p.value(QStringLiteral("streamscript")), QStringLiteral("http://"));
    EXPECT_EQ(p.size(), 8);

    // Values stand as written: no URL decoding of the source.
    EXPECT_EQ(parsePlayerParameters(QStringLiteral("file=a%20b.flv")).value(QStringLiteral("file")),
              QStringLiteral("a%20b.flv"));
    EXPECT_EQ(parsePlayerParameters(QStringLiteral("file=0.swf")).value(QStringLiteral("file")),
              QStringLiteral("0.swf"));
    // Empty input, and a key with no "=", both give no entries at all.
    EXPECT_TRUE(parsePlayerParameters(QString()).isEmpty());
    EXPECT_TRUE(parsePlayerParameters(QStringLiteral("file")).isEmpty());
}

TEST(ExternalCall, ParsesCallsAndRefusesOthers) {
    // Argument elements map to variants: string to text, number to double, true to bool, null to a
    // nullptr-typed variant, undefined to an invalid QVariant.
    auto call = parseExternalCall(QStringLiteral(
        R"(<invoke name="sendEvent" returntype="xml"><arguments><string>position</string>)"
        R"(<number>75</number><true/><null/><undefined/></arguments></invoke>)"));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->name, QStringLiteral("sendEvent"));
    ASSERT_EQ(call->arguments.size(), 5);
    EXPECT_EQ(call->arguments[0].toString(), QStringLiteral("position"));
    EXPECT_EQ(call->arguments[1].toDouble(), 75.0);
    EXPECT_EQ(call->arguments[2].toBool(), true);
    EXPECT_EQ(call->arguments[3].typeId(), QMetaType::Nullptr);
    EXPECT_FALSE(call->arguments[4].isValid());

    // An invoke with no arguments element parses with an empty argument list.
    call = parseExternalCall(QStringLiteral(R"(<invoke name="getDuration"></invoke>)"));
    ASSERT_TRUE(call.has_value());
    EXPECT_TRUE(call->arguments.isEmpty());

    // Refused: empty text, plain text, an invoke without a name, an unclosed invoke, another root
    // element, a non-numeric number, an object argument and two invokes in one string.
    for (const char* bad : {"", "getDuration", "<invoke></invoke>", R"(<invoke name="x">)",
                            R"(<call name="x"></call>)",
                            R"(<invoke name="x"><arguments><number>ten</number></arguments></invoke>)",
                            R"(<invoke name="x"><arguments><object/></arguments></invoke>)",
                            R"(<invoke name="x"></invoke><invoke name="y"></invoke>)"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseExternalCall(QString::fromUtf8(bad)).has_value());
    }
}

TEST(ExternalCall, WritesReplies) {
    // Doubles are written in shortest form, so 3.0 gives 3 and -0.0 gives 0; ints become numbers,
    // text is escaped for < and &, an invalid variant becomes undefined.
    EXPECT_EQ(externalValueXml(QVariant(12.5)), QStringLiteral("<number>12.5</number>"));
    EXPECT_EQ(externalValueXml(QVariant(3.0)), QStringLiteral("<number>3</number>"));
    EXPECT_EQ(externalValueXml(QVariant(0.04)), QStringLiteral("<number>0.04</number>"));
    EXPECT_EQ(externalValueXml(QVariant(-0.0)), QStringLiteral("<number>0</number>"));
    EXPECT_EQ(externalValueXml(QVariant(2)), QStringLiteral("<number>2</number>"));
    EXPECT_EQ(externalValueXml(QVariant(QStringLiteral("a<b&c"))),
              QStringLiteral("<string>a&lt;b&amp;c</string>"));
    EXPECT_EQ(externalValueXml(QVariant()), QStringLiteral("<undefined/>"));
    EXPECT_EQ(externalValueXml(QVariant(true)), QStringLiteral("<true/>"));
}

} // namespace
} // namespace kavimo
