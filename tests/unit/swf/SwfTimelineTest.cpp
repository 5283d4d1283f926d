// The frame clock against a clock of our own: frames fall due exactly on
// their times, without drift, and the clock waits for frames still loading.
#include "swf/SwfTimeline.h"

#include <gtest/gtest.h>

namespace kavimo::swf {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1000 * kMs;

SwfTimeline loadedTimeline(int frames, std::uint16_t rate, bool loop) {
    SwfTimeline timeline;
    timeline.start(frames, rate, 0);
    timeline.setLoop(loop, 0);
    timeline.setFramesLoaded(frames, true, 0);
    return timeline;
}

TEST(SwfTimeline, FramesFallDueOnTheirExactTimes) {
    // 12 fps: frame k is due at k/12 s; one nanosecond before it the frame before shows.
    SwfTimeline timeline = loadedTimeline(100, 12 * 256, false);
    for (const int k : {1, 5, 11, 12, 13, 99}) {
        const std::int64_t due = (k * kSecond + 11) / 12; // ceil(k / 12 s)
        SwfTimeline early = timeline;
        early.advance(due - 1);
        EXPECT_EQ(early.currentFrame(), k - 1) << k;
        SwfTimeline onTime = timeline;
        onTime.advance(due);
        EXPECT_EQ(onTime.currentFrame(), k) << k;
    }
}

TEST(SwfTimeline, AnHourOfFractionalRateDoesNotDrift) {
    // 29.97 is stored as 29 + 248/256 = 29.96875 frames per second.
    const std::uint16_t rate = 29 * 256 + 248;
    SwfTimeline timeline = loadedTimeline(60000, rate, true);
    timeline.advance(3600 * kSecond);
    // 3600 * 29.96875 = 107887.5 frames due; 107887 % 60000.
    EXPECT_EQ(timeline.currentFrame(), 107887 % 60000);
    // Many small steps land on the same frame as one big one.
    SwfTimeline stepped = loadedTimeline(60000, rate, true);
    for (std::int64_t t = 0; t <= 3600 * kSecond; t += 7 * kMs + 3)
        stepped.advance(t);
    stepped.advance(3600 * kSecond);
    EXPECT_EQ(stepped.currentFrame(), timeline.currentFrame());
}

TEST(SwfTimeline, StopsOnTheLastFrameWithoutLoopAndWrapsWithIt) {
    SwfTimeline once = loadedTimeline(10, 10 * 256, false);
    once.advance(5 * kSecond);
    EXPECT_EQ(once.currentFrame(), 9);
    EXPECT_FALSE(once.isPlaying());
    EXPECT_EQ(once.nextFrameTime(), -1);

    SwfTimeline looping = loadedTimeline(10, 10 * 256, true);
    looping.advance(2300 * kMs); // 23 frames due
    EXPECT_EQ(looping.currentFrame(), 3);
    EXPECT_TRUE(looping.isPlaying());
}

TEST(SwfTimeline, GotoStopsThereAndPlayGoesOnFromIt) {
    SwfTimeline timeline = loadedTimeline(50, 10 * 256, false);
    timeline.advance(1 * kSecond);
    timeline.gotoFrame(30, 1 * kSecond);
    EXPECT_EQ(timeline.currentFrame(), 30);
    EXPECT_FALSE(timeline.isPlaying());
    timeline.advance(3 * kSecond);
    EXPECT_EQ(timeline.currentFrame(), 30);
    timeline.play(3 * kSecond);
    EXPECT_EQ(timeline.nextFrameTime(), 3 * kSecond + 100 * kMs);
    timeline.advance(3 * kSecond + 250 * kMs);
    EXPECT_EQ(timeline.currentFrame(), 32);
    // Beyond the end and before the start.
    timeline.gotoFrame(500, 4 * kSecond);
    EXPECT_EQ(timeline.currentFrame(), 49);
    timeline.gotoFrame(-3, 4 * kSecond);
    EXPECT_EQ(timeline.currentFrame(), 0);
}

TEST(SwfTimeline, StopAndPlayKeepTheFrame) {
    SwfTimeline timeline = loadedTimeline(100, 20 * 256, false);
    timeline.stop(500 * kMs); // frame 10
    timeline.advance(2 * kSecond);
    EXPECT_EQ(timeline.currentFrame(), 10);
    timeline.play(2 * kSecond);
    timeline.advance(2 * kSecond + 49 * kMs);
    EXPECT_EQ(timeline.currentFrame(), 10);
    timeline.advance(2 * kSecond + 50 * kMs);
    EXPECT_EQ(timeline.currentFrame(), 11);
}

TEST(SwfTimeline, WaitsForFramesStillLoading) {
    SwfTimeline timeline;
    timeline.start(20, 10 * 256, 0);
    timeline.setLoop(false, 0);
    // Nothing has arrived: the clock has not started.
    timeline.advance(1 * kSecond);
    EXPECT_EQ(timeline.currentFrame(), 0);
    // Frames 0..4 arrive at 1 s: frame 0 shows now, frame 4 is due at 1.4 s.
    timeline.setFramesLoaded(5, false, 1 * kSecond);
    timeline.advance(1400 * kMs);
    EXPECT_EQ(timeline.currentFrame(), 4);
    // It stands on frame 4 until frame 5 comes; then frame 5 shows at once.
    timeline.advance(3 * kSecond);
    EXPECT_EQ(timeline.currentFrame(), 4);
    EXPECT_TRUE(timeline.isPlaying());
    timeline.setFramesLoaded(20, true, 3 * kSecond);
    EXPECT_EQ(timeline.currentFrame(), 5);
    timeline.advance(3 * kSecond + 100 * kMs);
    EXPECT_EQ(timeline.currentFrame(), 6);
    // A goto beyond what has arrived takes the last frame that has.
    SwfTimeline partial;
    partial.start(20, 10 * 256, 0);
    partial.setFramesLoaded(8, false, 0);
    partial.gotoFrame(15, 0);
    EXPECT_EQ(partial.currentFrame(), 7);
}

TEST(SwfTimeline, MovieShorterThanStatedEndsOnItsLastFrame) {
    SwfTimeline timeline;
    timeline.start(20, 10 * 256, 0);
    timeline.setLoop(false, 0);
    timeline.setFramesLoaded(3, false, 0);
    timeline.advance(1 * kSecond);
    EXPECT_TRUE(timeline.isPlaying()); // waiting for frame 3
    timeline.setFramesLoaded(3, true, 1 * kSecond);
    EXPECT_EQ(timeline.currentFrame(), 2);
    EXPECT_FALSE(timeline.isPlaying());
}

TEST(SwfTimeline, FollowsALeadingClockAndGoesOnWhenNoLongerTold) {
    // 10 fps: a leading clock holds frame 3 for longer than its interval;
    // the frame clock stands there, and counts on from the last word.
    SwfTimeline timeline = loadedTimeline(10, 10 * 256, false);
    timeline.follow(3, 50 * kMs);
    timeline.advance(140 * kMs);
    timeline.follow(3, 140 * kMs);
    timeline.advance(230 * kMs);
    EXPECT_EQ(timeline.currentFrame(), 3);
    EXPECT_EQ(timeline.nextFrameTime(), 240 * kMs);
    timeline.advance(240 * kMs);
    EXPECT_EQ(timeline.currentFrame(), 4);
    // Backwards too (a jump of the leading clock); a frame past the end
    // stands on the last one, and it still plays.
    timeline.follow(1, 250 * kMs);
    EXPECT_EQ(timeline.currentFrame(), 1);
    timeline.follow(40, 260 * kMs);
    EXPECT_EQ(timeline.currentFrame(), 9);
    EXPECT_TRUE(timeline.isPlaying());

    // A stopped clock, or one waiting for frames, is not moved.
    SwfTimeline stopped = loadedTimeline(10, 10 * 256, false);
    stopped.gotoFrame(2, 0);
    stopped.follow(6, 10 * kMs);
    EXPECT_EQ(stopped.currentFrame(), 2);
    EXPECT_FALSE(stopped.isPlaying());
    SwfTimeline loading;
    loading.start(10, 10 * 256, 0);
    loading.setFramesLoaded(0, false, 0);
    loading.follow(4, 10 * kMs);
    EXPECT_EQ(loading.currentFrame(), 0);
}

TEST(SwfTimeline, EdgeRatesAndEmptyMovies) {
    SwfTimeline zeroRate = loadedTimeline(100, 0, false);
    EXPECT_DOUBLE_EQ(zeroRate.frameRate(), 12.0);
    zeroRate.advance(1 * kSecond);
    EXPECT_EQ(zeroRate.currentFrame(), 12);

    SwfTimeline empty = loadedTimeline(0, 12 * 256, false);
    empty.play(0);
    empty.gotoFrame(3, 0);
    empty.advance(kSecond);
    EXPECT_EQ(empty.currentFrame(), 0);
    EXPECT_FALSE(empty.isPlaying());
}

} // namespace
} // namespace kavimo::swf
