#include "base/Decimal.h"

#include <QString>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

using kavimo::DecimalSign;
using kavimo::parseDecimal;

namespace {

// One table for every width: the text, and the value when it is a number of
// that type (nullopt when it is not).
struct Case {
    const char* text;
    std::optional<long long> asInt32;  // signs allowed
    std::optional<long long> asUint16; // digits only
};

const Case cases[] = {
    {"0", 0, 0},
    {"007", 7, 7},
    {"65535", 65535, 65535},
    {"65536", 65536, std::nullopt},
    {"2147483647", 2147483647LL, std::nullopt},
    {"2147483648", std::nullopt, std::nullopt},
    {"-2147483648", -2147483648LL, std::nullopt},
    {"-2147483649", std::nullopt, std::nullopt},
    {"+12", 12, std::nullopt},
    {"-0", 0, std::nullopt},
    {"99999999999999999999999", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
    {"+", std::nullopt, std::nullopt},
    {"-", std::nullopt, std::nullopt},
    {"+-1", std::nullopt, std::nullopt},
    {" 1", std::nullopt, std::nullopt},
    {"1 ", std::nullopt, std::nullopt},
    {"1.0", std::nullopt, std::nullopt},
    {"0x10", std::nullopt, std::nullopt},
    {"1e3", std::nullopt, std::nullopt},
    {"12a", std::nullopt, std::nullopt},
    {"١٢", std::nullopt, std::nullopt},   // Arabic-Indic digits
    {"１２", std::nullopt, std::nullopt}, // full-width digits
};

template <class T> std::optional<long long> widen(std::optional<T> v) {
    return v ? std::optional<long long>(*v) : std::nullopt;
}

} // namespace

TEST(Decimal, StrictWholeTextWithinTheType) {
    for (const Case& c : cases) {
        EXPECT_EQ(widen(parseDecimal<std::int32_t>(c.text, DecimalSign::Allowed)), c.asInt32)
            << c.text;
        EXPECT_EQ(widen(parseDecimal<std::uint16_t>(c.text)), c.asUint16) << c.text;
        // Qt text reads the same as its UTF-8 form.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(widen(parseDecimal<std::int32_t>(text, DecimalSign::Allowed)), c.asInt32)
            << c.text;
        EXPECT_EQ(widen(parseDecimal<std::uint16_t>(QStringView(text))), c.asUint16) << c.text;
    }
}

TEST(Decimal, EdgesOfEveryWidth) {
    EXPECT_EQ(parseDecimal<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_FALSE(parseDecimal<std::uint64_t>("18446744073709551616"));
    EXPECT_EQ(parseDecimal<std::int64_t>("-9223372036854775808", DecimalSign::Allowed), INT64_MIN);
    EXPECT_FALSE(parseDecimal<std::int64_t>("9223372036854775808", DecimalSign::Allowed));
    EXPECT_EQ(parseDecimal<std::int8_t>("-128", DecimalSign::Allowed), -128);
    EXPECT_FALSE(parseDecimal<std::int8_t>("128", DecimalSign::Allowed));
    EXPECT_EQ(parseDecimal<std::uint8_t>("255"), 255);
    EXPECT_FALSE(parseDecimal<std::uint8_t>("256"));
    // A negative value never fits an unsigned type, whatever its digits.
    EXPECT_FALSE(parseDecimal<std::uint32_t>("-5", DecimalSign::Allowed));
    EXPECT_FALSE(parseDecimal<std::uint32_t>("-4294967295", DecimalSign::Allowed));
    EXPECT_EQ(parseDecimal<std::uint32_t>("+4294967295", DecimalSign::Allowed), UINT32_MAX);
    // The text ends where its view ends, not at a NUL.
    const char withNul[] = {'1', '2', '\0', '3'};
    EXPECT_FALSE(parseDecimal<int>(std::string_view(withNul, sizeof withNul)));
    static_assert(parseDecimal<int>(std::string_view("-42"), DecimalSign::Allowed) == -42);
}
