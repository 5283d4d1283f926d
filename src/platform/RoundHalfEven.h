#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace kavimo {

// Nearest integer, halves to the even neighbour (12.5 -> 12, 13.5 -> 14);
// nullopt when value is not finite or does not fit a signed 32-bit integer.
inline std::optional<std::int32_t> roundHalfEven(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    if (whole < double(std::numeric_limits<std::int32_t>::min()) ||
        whole > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::int32_t(whole);
}

} // namespace kavimo
