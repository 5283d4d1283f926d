#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kavimo::engine {

// The byte ranges of a stream that are on disk, as disjoint half-open
// intervals [begin, end). Touching intervals are merged.
class RangeSet {
public:
    static constexpr std::uint64_t npos = UINT64_MAX;

    // Adds [begin, end) and returns how many of its bytes were missing before.
    std::uint64_t add(std::uint64_t begin, std::uint64_t end);
    void clear() { m_ranges.clear(); }

    bool contains(std::uint64_t offset) const;
    // End of the present run that holds offset, or offset when it is missing.
    std::uint64_t contiguousEnd(std::uint64_t offset) const;
    // First byte of the present run that reaches up to end (end itself when
    // the byte before end is missing).
    std::uint64_t contiguousBegin(std::uint64_t end) const;
    // First missing byte at or after offset.
    std::uint64_t firstMissing(std::uint64_t offset) const;
    // First present byte at or after offset, npos when there is none.
    std::uint64_t nextPresent(std::uint64_t offset) const;
    bool covers(std::uint64_t begin, std::uint64_t end) const;
    std::uint64_t coveredBytes() const;
    bool empty() const { return m_ranges.empty(); }
    std::size_t intervalCount() const { return m_ranges.size(); }
    // Drops every byte at or beyond end.
    void truncate(std::uint64_t end);

    // "0-100,200-300" (half-open); parse answers nothing for malformed text,
    // overlapping or unordered intervals.
    std::string toString() const;
    static std::optional<RangeSet> parse(std::string_view text);

    bool operator==(const RangeSet&) const = default;

private:
    std::map<std::uint64_t, std::uint64_t> m_ranges; // begin -> end
};

} // namespace kavimo::engine
