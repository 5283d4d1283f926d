/*
 * Checks FormatPlayTime: mm:ss under an hour, h:mm:ss from 3600 s on with unpadded hours, and what
 * negative and extreme counts produce.
 */
#include "playback/PlayTime.h"

#include <gtest/gtest.h>

using kavimo::FormatPlayTime;

TEST(PlayTime, MinutesAndSecondsHoursFromOneHourOn) {
    const std::pair<int, const char*> cases[] = {
        {0, "00:00"},       {59, "00:59"},       {75, "01:15"},
        {3600, "1:00:00"},  {3725, "1:02:05"},   {36000, "10:00:00"},
        {-5, "59:55"},      {2147483647, "596523:14:07"}, {-2147483647 - 1, "45:52"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatPlayTime(seconds), text) << seconds;
}
