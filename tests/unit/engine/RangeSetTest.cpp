/*
 * Tests RangeSet, a set of half-open byte intervals: adding merges touching and overlapping
 * intervals and reports only the newly covered bytes, the queries answer around gaps and ends, and
 * parse takes back only the canonical text that toString writes.
 */
#include "RangeSet.h"

#include <gtest/gtest.h>

using kavimo::engine::RangeSet;

namespace {

struct AddCase {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> adds;
    std::uint64_t lastAdded; // missing bytes the last add filled
    const char* after;
};

TEST(RangeSet, AddMergesAndCountsOnlyNewBytes)
{
    // bridges three: 5-45 over 0-10, 20-30, 40-50 fills 10-20 and 30-40, 20 new bytes; covers all:
    // 100 minus the 20 already present gives 80.
    const AddCase cases[] = {
        {"empty interval", {{5, 5}}, 0, ""},
        {"single", {{0, 10}}, 10, "0-10"},
        {"touching merge", {{0, 10}, {10, 20}}, 10, "0-20"},
        {"gap stays", {{0, 10}, {11, 20}}, 9, "0-10,11-20"},
        {"overlap left", {{10, 20}, {5, 15}}, 5, "5-20"},
        {"inside", {{0, 100}, {10, 20}}, 0, "0-100"},
        {"bridges three", {{0, 10}, {20, 30}, {40, 50}, {5, 45}}, 20, "0-50"},
        {"covers all", {{10, 20}, {30, 40}, {0, 100}}, 80, "0-100"},
    };
    for (const AddCase& c : cases) {
        RangeSet set;
        std::uint64_t added = 0;
        // Only the result of the last add is kept and compared.
        for (const auto& [begin, end] : c.adds)
            added = set.add(begin, end);
        EXPECT_EQ(added, c.lastAdded) << c.name;
        EXPECT_EQ(set.toString(), c.after) << c.name;
    }
}

TEST(RangeSet, QueriesAroundGaps)
{
    RangeSet set;
    set.add(0, 10);
    set.add(20, 30);
    EXPECT_TRUE(set.contains(0));
    EXPECT_TRUE(set.contains(9));
    EXPECT_FALSE(set.contains(10));
    // At a gap, contiguousEnd returns the position itself, as at 15.
    EXPECT_EQ(set.contiguousEnd(5), 10u);
    EXPECT_EQ(set.contiguousEnd(15), 15u);
    // contiguousBegin treats its argument as an end, so 10 and 30 belong to the runs before them,
    // while 15 in the gap returns itself.
    EXPECT_EQ(set.contiguousBegin(10), 0u);
    EXPECT_EQ(set.contiguousBegin(5), 0u);
    EXPECT_EQ(set.contiguousBegin(25), 20u);
    EXPECT_EQ(set.contiguousBegin(30), 20u);
    EXPECT_EQ(set.contiguousBegin(15), 15u);
    EXPECT_EQ(set.contiguousBegin(20), 20u);
    EXPECT_EQ(set.contiguousBegin(0), 0u);
    EXPECT_EQ(set.firstMissing(0), 10u);
    EXPECT_EQ(set.firstMissing(25), 30u);
    EXPECT_EQ(set.nextPresent(10), 20u);
    EXPECT_EQ(set.nextPresent(25), 25u);
    // Past the last interval there is nothing present, so the answer is npos.
    EXPECT_EQ(set.nextPresent(30), RangeSet::npos);
    EXPECT_TRUE(set.covers(20, 30));
    EXPECT_FALSE(set.covers(0, 11));
    EXPECT_EQ(set.coveredBytes(), 20u);
    // truncate drops every byte at or after the offset, cutting 20-30 to 20-25 and then removing
    // it.
    set.truncate(25);
    EXPECT_EQ(set.toString(), "0-10,20-25");
    set.truncate(10);
    EXPECT_EQ(set.toString(), "0-10");
}

TEST(RangeSet, ParseAcceptsOnlyWhatToStringWrites)
{
    EXPECT_EQ(RangeSet::parse("")->toString(), "");
    EXPECT_EQ(RangeSet::parse("0-10,20-30")->toString(), "0-10,20-30");
    // Intervals must be non-empty, in ascending order, separated by a gap rather than touching,
    // joined by single commas with no spaces, and fit in 64 bits.
    for (const char* bad : {"0-10,10-20", "5-5", "10-5", "0-10,", ",0-10", "20-30,0-10", "a-b", "0-10;20-30",
                            "0-99999999999999999999", "-1-2", "0-10 "})
        EXPECT_FALSE(RangeSet::parse(bad).has_value()) << bad;
}

} // namespace
