#pragma once

#include <stdexcept>
#include <string>

namespace kavimo {

// Text that should hold a number does not: an item id that is not a 32-bit
// decimal integer, or a play address without a stream number.
class ConversionError : public std::runtime_error {
  public:
    explicit ConversionError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace kavimo
