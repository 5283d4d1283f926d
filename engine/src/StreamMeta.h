#pragma once

#include "RangeSet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavimo::engine {

// What the store keeps beside a stream's data file, as "key=value" lines.
// A stream file holds only the bytes listed in ranges; it is complete only
// when complete is set, which is written after its length was verified.
struct StreamMeta {
    std::string address;
    std::optional<std::uint64_t> length;
    bool lengthVerified = false;
    std::string validator; // ETag or Last-Modified of the content
    bool complete = false;
    std::int64_t usedMs = 0; // last use, milliseconds since the epoch
    RangeSet ranges;

    std::string serialize() const;
    // Nothing for text that is not a consistent record (bytes beyond the
    // length, a complete stream without a verified length, ...).
    static std::optional<StreamMeta> parse(std::string_view text);

    bool operator==(const StreamMeta&) const = default;
};

} // namespace kavimo::engine
