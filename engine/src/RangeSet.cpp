/*
 * Keeps disjoint half-open byte intervals in a map from begin to end, merging overlapping and
 * touching ones as they are added. Each lookup uses upper_bound to find the single interval that
 * could hold an offset, then derives runs, gaps, coverage and truncation from it. toString writes
 * the intervals as comma-separated "begin-end" text. parse builds the map directly from such text
 * and refuses any input that add would have merged, so every parsed set has the same shape add
 * produces.
 */
#include "RangeSet.h"

#include <charconv>

namespace kavimo::engine {

// Example: with {0-10, 20-30}, add(5, 15) starts at 0-10 and subtracts the overlap [5, 10), widens
// to 0-15 and erases 0-10. It stops at 20-30 because 20 > 15 and returns 5.
std::uint64_t RangeSet::add(std::uint64_t begin, std::uint64_t end)
{
    if (begin >= end)
        return 0;
    std::uint64_t added = end - begin;
    // Start from the first interval that could touch [begin, end).
    auto it = m_ranges.upper_bound(begin);
    // An interval ending exactly at begin also qualifies, so touching intervals merge: add(10, 20)
    // on {0-10} leaves 0-20.
    if (it != m_ranges.begin() && std::prev(it)->second >= begin)
        --it;
    // "<= end" pulls in an interval that starts exactly at end, which merges it as well.
    while (it != m_ranges.end() && it->first <= end) {
        const std::uint64_t overlapBegin = std::max(begin, it->first);
        const std::uint64_t overlapEnd = std::min(end, it->second);
        // Touching intervals overlap by zero bytes, so nothing is subtracted for them.
        if (overlapEnd > overlapBegin)
            added -= overlapEnd - overlapBegin;
        begin = std::min(begin, it->first);
        end = std::max(end, it->second);
        it = m_ranges.erase(it);
    }
    m_ranges.emplace(begin, end);
    return added;
}

bool RangeSet::contains(std::uint64_t offset) const
{
    return contiguousEnd(offset) > offset;
}

std::uint64_t RangeSet::contiguousEnd(std::uint64_t offset) const
{
    // Only the last interval starting at or before offset can hold it. With {0-10}, offset 5 gives
    // 10, and offset 10 gives 10, which is missing.
    auto it = m_ranges.upper_bound(offset);
    if (it == m_ranges.begin())
        return offset;
    --it;
    return it->second > offset ? it->second : offset;
}

std::uint64_t RangeSet::contiguousBegin(std::uint64_t end) const
{
    // Guards end - 1 against wrapping below zero.
    if (end == 0)
        return 0;
    auto it = m_ranges.upper_bound(end - 1);
    if (it == m_ranges.begin())
        return end;
    --it;
    // With {0-10}, contiguousBegin(10) looks up 9 and answers 0; contiguousBegin(12) answers 12.
    return it->second >= end ? it->first : end;
}

std::uint64_t RangeSet::firstMissing(std::uint64_t offset) const
{
    return contiguousEnd(offset);
}

std::uint64_t RangeSet::nextPresent(std::uint64_t offset) const
{
    if (contains(offset))
        return offset;
    // offset is missing here, so the interval before it ends at or before offset, and the next one
    // present is the first starting after offset.
    auto it = m_ranges.upper_bound(offset);
    return it == m_ranges.end() ? npos : it->first;
}

bool RangeSet::covers(std::uint64_t begin, std::uint64_t end) const
{
    // An empty range is always covered. Merged intervals mean one run must reach end.
    return begin >= end || contiguousEnd(begin) >= end;
}

std::uint64_t RangeSet::coveredBytes() const
{
    std::uint64_t total = 0;
    for (const auto& [begin, end] : m_ranges)
        total += end - begin;
    return total;
}

void RangeSet::truncate(std::uint64_t end)
{
    // Intervals starting at or after end go whole; only the last survivor can straddle end.
    // Example: {0-10, 20-30} truncated at 25 becomes {0-10, 20-25}.
    auto it = m_ranges.lower_bound(end);
    m_ranges.erase(it, m_ranges.end());
    if (!m_ranges.empty()) {
        auto last = std::prev(m_ranges.end());
        if (last->second > end)
            last->second = end;
    }
}

std::string RangeSet::toString() const
{
    std::string text;
    for (const auto& [begin, end] : m_ranges) {
        if (!text.empty())
            text += ',';
        text += std::to_string(begin) + '-' + std::to_string(end);
    }
    return text;
}

namespace {

bool readNumber(std::string_view& text, std::uint64_t& value)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Fails on no digits or a value too large for 64 bits; text advances only on success.
    if (ec != std::errc() || ptr == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
    return true;
}

} // namespace

std::optional<RangeSet> RangeSet::parse(std::string_view text)
{
    RangeSet set;
    std::uint64_t previousEnd = 0;
    bool first = true;
    while (!text.empty()) {
        if (!first) {
            if (text.front() != ',')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        if (!readNumber(text, begin) || text.empty() || text.front() != '-')
            return std::nullopt;
        text.remove_prefix(1);
        // Touching or overlapping intervals are refused, since add would have merged them; empty
        // text yields an empty set.
        if (!readNumber(text, end) || end <= begin || (!first && begin <= previousEnd))
            return std::nullopt;
        set.m_ranges.emplace(begin, end);
        previousEnd = end;
        first = false;
    }
    return set;
}

} // namespace kavimo::engine
