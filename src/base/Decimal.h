#pragma once

// Plain C++ without Qt: the engine uses it as well as the client.

#include <concepts>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace kavimo {

enum class DecimalSign {
    None,   // digits only, as in an HTTP length or a version field
    Allowed // an optional '+' or '-' in front of the digits
};

// The one reader of decimal integers from outside text. The text is the whole
// number: an optional sign where allowed, then one or more ASCII digits
// ("007" is 7), and nothing else: no blanks, no other scripts' digits, no base
// prefix. Empty when the text is no such number or its value does not fit T.
template <std::integral T, class Char>
    requires(!std::same_as<T, bool>)
constexpr std::optional<T> parseDecimal(const Char* first, const Char* last,
                                        DecimalSign sign = DecimalSign::None) {
    using Magnitude = std::make_unsigned_t<T>;
    bool negative = false;
    if (sign == DecimalSign::Allowed && first != last &&
        (*first == Char('+') || *first == Char('-'))) {
        negative = *first == Char('-');
        ++first;
    }
    if (first == last)
        return std::nullopt;
    // The largest magnitude T holds with this sign (a negative signed value
    // reaches one further than the positive maximum).
    Magnitude limit = Magnitude(std::numeric_limits<T>::max());
    if (negative)
        limit = std::is_signed_v<T> ? Magnitude(limit + 1u) : Magnitude(0);
    Magnitude value = 0;
    for (; first != last; ++first) {
        if (*first < Char('0') || *first > Char('9'))
            return std::nullopt;
        const Magnitude digit = Magnitude(*first - Char('0'));
        if (value > limit / 10u || (value == limit / 10u && digit > limit % 10u))
            return std::nullopt;
        value = Magnitude(value * 10u + digit);
    }
    // Unsigned arithmetic wraps the magnitude of a negative value onto T's
    // negative range; the conversion back is exact since C++20.
    return negative ? T(Magnitude(Magnitude(0) - value)) : T(value);
}

template <std::integral T>
constexpr std::optional<T> parseDecimal(std::string_view text,
                                        DecimalSign sign = DecimalSign::None) {
    return parseDecimal<T>(text.data(), text.data() + text.size(), sign);
}

// Text that hands out its UTF-16 code units (Qt's strings); a code unit
// outside ASCII is never a digit.
template <std::integral T, class Text>
    requires requires(const Text& t) {
        { *t.utf16() } -> std::convertible_to<char16_t>;
        t.size();
    }
constexpr std::optional<T> parseDecimal(const Text& text, DecimalSign sign = DecimalSign::None) {
    const auto* units = text.utf16();
    return parseDecimal<T>(units, units + text.size(), sign);
}

} // namespace kavimo
