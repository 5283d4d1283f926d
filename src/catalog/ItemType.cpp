#include "catalog/ItemType.h"

#include <charconv>
#include <climits>

namespace kavimo::catalog::ItemType {

std::optional<int> parseDecimal(std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || *begin < '0' || *begin > '9')
        return std::nullopt;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

int hitImage(std::string_view type) {
    const std::optional<int> value = parseDecimal(type);
    if (!value || *value > INT_MAX - 2)
        return 0;
    return *value + 2;
}

int loadedImage(std::string_view type) { return isFolder(type) ? 0 : hitImage(type); }

} // namespace kavimo::catalog::ItemType
