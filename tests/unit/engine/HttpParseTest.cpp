/*
 * Table-driven checks of the HTTP parsing helpers: Range resolution against a known length,
 * Content-Range parsing, status and header lines, play paths under a token, and loopback Host
 * values. Each failed expectation prints the input that caused it.
 */
#include "HttpParse.h"

#include <gtest/gtest.h>
#include <vector>

namespace http = kavimo::engine::http;
using Kind = http::ByteRangeRequest::Kind;

namespace {

TEST(HttpParse, RangeHeaderAgainstLength)
{
    // first and last are checked only for Partial cases; other kinds leave them at zero.
    struct Case {
        const char* header;
        std::uint64_t length;
        Kind kind;
        std::uint64_t first;
        std::uint64_t last;
    };
    // On length 100, bytes=-10 is a suffix giving 90-99, a suffix longer than the stream gives all
    // of 0-99, and an end past the stream is clamped to 99. A start at the length, or a zero
    // suffix, is Unsatisfiable. Reversed bounds, several ranges, other units, malformed or
    // overflowing numbers are all treated as Whole, as if no header were sent.
    const Case cases[] = {
        {"", 100, Kind::Whole, 0, 0},
        {"bytes=0-", 100, Kind::Partial, 0, 99},
        {"bytes=10-19", 100, Kind::Partial, 10, 19},
        {"BYTES = 10 - 19", 100, Kind::Partial, 10, 19},
        {"bytes=90-200", 100, Kind::Partial, 90, 99},
        {"bytes=-10", 100, Kind::Partial, 90, 99},
        {"bytes=-500", 100, Kind::Partial, 0, 99},
        {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
        {"bytes=20-10", 100, Kind::Whole, 0, 0},
        {"bytes=0-1,5-6", 100, Kind::Whole, 0, 0},
        {"items=0-1", 100, Kind::Whole, 0, 0},
        {"bytes=x-1", 100, Kind::Whole, 0, 0},
        {"bytes=-", 100, Kind::Whole, 0, 0},
        {"bytes=+1-2", 100, Kind::Whole, 0, 0},
        {"bytes=99999999999999999999-", 100, Kind::Whole, 0, 0},
    };
    for (const Case& c : cases) {
        const auto range = http::resolveRange(c.header, c.length);
        EXPECT_EQ(range.kind, c.kind) << c.header;
        if (c.kind == Kind::Partial) {
            EXPECT_EQ(range.first, c.first) << c.header;
            EXPECT_EQ(range.last, c.last) << c.header;
        }
    }
}

TEST(HttpParse, ContentRangeOfAnswers)
{
    // A star for the complete length leaves complete empty, and a star for the range leaves first
    // empty. Reversed bounds, a last byte at or past the length, a missing length and trailing
    // text are refused.
    auto full = http::parseContentRange("bytes 10-19/100");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full->first, 10u);
    EXPECT_EQ(*full->last, 19u);
    EXPECT_EQ(*full->complete, 100u);
    auto unknown = http::parseContentRange("bytes 0-9/*");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->complete);
    auto none = http::parseContentRange("bytes */42");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->first);
    EXPECT_EQ(*none->complete, 42u);
    for (const char* bad : {"", "bytes", "bytes 10-9/100", "bytes 0-100/100", "bytes */*", "bits 0-1/2", "bytes 0-1",
                            "bytes a-b/c", "bytes 1-2/3x"})
        EXPECT_FALSE(http::parseContentRange(bad)) << bad;
}

TEST(HttpParse, StatusAndHeaderLines)
{
    // The code must be exactly three digits from 100 up; 099 and 2000 are refused.
    EXPECT_EQ(http::parseStatusLine("HTTP/1.1 206 Partial Content\r\n"), 206);
    EXPECT_EQ(http::parseStatusLine("HTTP/2 200\r\n"), 200);
    EXPECT_FALSE(http::parseStatusLine("Content-Length: 5\r\n"));
    EXPECT_FALSE(http::parseStatusLine("HTTP/1.1 2000 x"));
    EXPECT_FALSE(http::parseStatusLine("HTTP/1.1 099 x"));

    // Spaces around the value are trimmed, while the quotes stay; a line starting with whitespace,
    // the old folded form, is refused.
    const auto field = http::parseHeaderLine("ETag:  \"abc\" \r\n");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->name, "ETag");
    EXPECT_EQ(field->value, "\"abc\"");
    EXPECT_FALSE(http::parseHeaderLine("no colon\r\n"));
    EXPECT_FALSE(http::parseHeaderLine(" folded: x\r\n"));
}

TEST(HttpParse, PlayPathOnlyUnderTheToken)
{
    // Refused paths include a stream number with a leading zero, zero, or one past the int32
    // range, lowercase p2p, dot segments, a token off by one character, and extra slashes.
    const std::string token = "0123456789abcdef0123456789abcdef";
    const std::string path = "/" + token + "/P2P/17.flv";
    const auto good = http::parsePlayPath(path, token);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->stream, 17);
    EXPECT_EQ(good->extension, ".flv");
    for (const std::string& bad : std::vector<std::string>{"/", "/" + token, "/" + token + "/P2P/", "/" + token + "/P2P/.flv",
                                  "/" + token + "/P2P/017.flv", "/" + token + "/P2P/0.flv",
                                  "/" + token + "/P2P/17.flvx", "/" + token + "/P2P/17", "/" + token + "/p2p/17.flv",
                                  "/" + token + "/P2P/../17.flv", "/" + token + "x/P2P/17.flv",
                                  "/" + token.substr(1) + "/P2P/17.flv", "/" + token + "/P2P/2147483648.flv",
                                  "/" + token + "/P2P/1.f/v", "//" + token + "/P2P/1.flv"})
        EXPECT_FALSE(http::parsePlayPath(bad, token)) << bad;
    // An empty token still refuses a path with an empty first segment.
    EXPECT_FALSE(http::parsePlayPath("//P2P/1.flv", ""));
}

TEST(HttpParse, LoopbackHosts)
{
    struct Case {
        const char* host;
        bool accepted;
    };
    const Case cases[] = {
        {"127.0.0.1", true},        {"127.0.0.1:8080", true},  {"localhost", true},
        {"LocalHost:8080", true},   {"127.0.0.1:8081", false}, {"example.com", false},
        {"127.0.0.1.evil", false},  {"localhost.", false},     {"", false},
        {"127.0.0.2:8080", false},  {"[::1]:8080", false},     {"127.0.0.1:", false},
        {"127.0.0.1:08080", false}, {"evil.com:8080", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(http::isLoopbackHost(c.host, 8080), c.accepted) << c.host;
}

} // namespace
