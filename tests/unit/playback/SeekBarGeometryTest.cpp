// The seek bar's arithmetic on the designed track and thumb sizes.
#include "playback/SeekBarGeometry.h"

#include <QRect>
#include <gtest/gtest.h>

namespace kavimo {
namespace {

// The track 575 px wide from x = 10, the thumb 6 px wide: 569 px of travel.
const QRect kTrack(10, 5, 575, 8);
QRect thumbAt(int left) {
    return QRect(left, 3, 6, 12);
}

TEST(SeekBarGeometry, PositionToThumb) {
    const struct {
        int position;
        int total;
        int left; // expected thumb left; -1: unchanged
    } cases[] = {
        {0, 100, 10},
        {50, 100, 10 + 284},           // floor(284.5)
        {100, 100, 10 + 569},          // right edges meet
        {275, 275, 10 + 569},          // exact at the end even where 569 / 275 * 275 < 569
        {549, 549, 10 + 569},
        {1, 3, 10 + 189},              // floor(189.67)
        {5, 0, -1},                    // total not known: the thumb stays
        {5, -3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << "/" << c.total);
        QRect thumb = thumbAt(300);
        positionToThumb(c.position, c.total, thumb, kTrack);
        EXPECT_EQ(thumb.left(), c.left < 0 ? 300 : c.left);
        EXPECT_EQ(thumb.width(), 6);
        if (c.position == c.total && c.total > 0) {
            EXPECT_EQ(thumb.right(), kTrack.right());
        }
    }
}

TEST(SeekBarGeometry, ThumbToPosition) {
    const struct {
        int thumbLeft;
        int total;
        int position;
    } cases[] = {
        {10, 100, 0},
        {10 + 569, 100, 100},       // the end of the travel maps to the total
        {10 + 569, 275, 275},
        {10 + 569, 7, 7},
        {10 + 1, 2, 0},             // 569 px for 2 s: 1 px is 0.0035 s
        {10 + 284, 100, 50},        // 49.91 -> 50
        {10, 0, -1},                // total not known
        {10 + 100, -5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.thumbLeft << " of " << c.total);
        EXPECT_EQ(thumbToPosition(c.total, thumbAt(c.thumbLeft), kTrack), c.position);
    }
    // Halves go to the even neighbour: 1 px of 2 px travel for a total of 1 is 0.5 -> 0,
    // 3 px for a total of 1 over 2 px travel is 1.5 -> 2.
    const QRect narrowTrack(0, 0, 8, 8);
    EXPECT_EQ(thumbToPosition(1, QRect(1, 0, 6, 8), narrowTrack), 0);
    EXPECT_EQ(thumbToPosition(1, QRect(3, 0, 6, 8), narrowTrack), 2);
    // No travel at all: no position.
    EXPECT_EQ(thumbToPosition(10, QRect(0, 0, 8, 8), narrowTrack), -1);
}

TEST(SeekBarGeometry, LoadBar) {
    const struct {
        int percentage;
        int trackWidth;
        int width; // expected; -1: unchanged
    } cases[] = {
        {100, 300, 298},
        {50, 300, 150},
        {-1, 300, -1},
        {0, 300, 0},
        {50, 575, 288},  // 287.5 -> 288 (even)
        {30, 575, 172},  // 172.5 -> 172 (even)
        {99, 300, 297},
        {100, 1, 0},     // never narrower than nothing
        {-5, 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percentage << "% of " << c.trackWidth);
        QRect bar(0, 0, 77, 8);
        setLoadBar(c.percentage, bar, QRect(0, 0, c.trackWidth, 8));
        EXPECT_EQ(bar.width(), c.width < 0 ? 77 : c.width);
        EXPECT_EQ(bar.left(), 0);
    }
}

} // namespace
} // namespace kavimo
