#pragma once

#include <cstddef>
#include <cstdint>

namespace kavimo {

// The client's view of the delivery engine's calls that return something.
// The real binding forwards to libkavimoreta; tests substitute fakes.
class DeliveryEngine {
public:
    virtual ~DeliveryEngine() = default;
    // Writes a NUL-terminated play address into buffer (size bytes, zeroed by
    // the caller) and returns true, or returns false.
    virtual bool setProgramInfo(const char* contentAddress, std::int32_t id, std::int32_t a,
                                std::int32_t b, char* buffer, std::size_t size) = 0;
    // Download percentage of a stream in percent, true when known.
    virtual bool getProgInfo(std::int32_t stream, std::int32_t* percent) = 0;
};

} // namespace kavimo
