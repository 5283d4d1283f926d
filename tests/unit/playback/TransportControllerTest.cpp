// The poll timer's tick, the play button and the seek bar over fake players.
#include "playback/TransportController.h"

#include "PlaybackFakes.h"
#include "TempTree.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "playback/MediaPlayerHolder.h"
#include "playback/PlayController.h"
#include "playback/PlayList.h"

#include <gtest/gtest.h>

using namespace kavimo;
using namespace kavimo::test;

namespace {

// The designed seek bar: track 575 wide at 12, thumb 6 wide.
struct FakeSeekBar : SeekBarView, PlayModeView {
    // Track 575 px from x = 12 with a 6 px thumb: 569 px of travel.
    QRect track{12, 6, 575, 6};
    QRect thumb{12, 4, 6, 9};
    int loaded = 0;
    int tag = 0;
    QString time;
    QRect trackRect() const override { return track; }
    QRect thumbRect() const override { return thumb; }
    void moveThumb(int left) override { thumb.moveLeft(left); }
    int loadedWidth() const override { return loaded; }
    void setLoadedWidth(int width) override { loaded = width; }
    void showTime(std::int32_t p, std::int32_t t) override {
        time = QString::number(p) + "/" + QString::number(t);
    }
    // btnPlayClick reads this tag: 0 pauses or stops, 1 resumes, 2 replays, as the last test
    // shows.
    int playButtonTag() const override { return tag; }
    void setPlayModeGlyph(int) override {}
    void checkPlayModeItem(int) override {}
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("Config/local.ini", "[Info]\n");
        // One folder (node 0) holding programmes 1 and 2 at nodes 1 and 2; the list starts in mode
        // "1", which ends after the last programme.
        const int folder = model.appendTopLevel("F", item("100", "0"));
        for (const char* id : {"1", "2"})
            model.appendChild(folder, id, item(id, "4"));
    }

    static ContentItemPtr item(const char* id, const char* type) {
        auto i = std::make_shared<ContentItem>();
        i->id = id;
        i->type = type;
        i->name = id;
        return i;
    }
    // Starts a programme of the type as the tree would, at node 2 (the last).
    void start(const char* type) {
        navigator.setCurrentNodeIndex(2);
        player.playItem(item("2", type), 22);
        // Reset so each start begins with the play button showing a playing programme.
        bar.tag = 0;
    }

    TempTree tree;
    FakeSurface surface;
    FakeEngine engine;
    QStringList audioCalls;
    FakeAudioDevice* device = nullptr;
    // Every player the holder makes logs into audioCalls, and device always points at the latest
    // one.
    MediaPlayerHolder audio{[this] {
        auto d = std::make_unique<FakeAudioDevice>();
        d->calls = &audioCalls;
        device = d.get();
        return d;
    }};
    PlayController player{PlaySettings{tree.path("prog/"), tree.path("cache/"), tree.path("dl/"),
                                       "http://dl.test/", "127.0.0.1:1/Mp3", tree.path("mp3.htm")},
                          surface, audio, engine};
    catalog::CatalogModel model;
    FakeHost host;
    catalog::CatalogNavigator navigator{model, host, tree.path("")};
    FakeSeekBar bar;
    PlayList list{model, navigator, host, surface, bar, tree.path("Config/local.ini"), "1"};
    FakeAnimation animation;
    FakeVideo video;
    // Built last because it takes references to the members declared above it.
    TransportController transport{player, list, navigator, {animation, video, audio}, engine, bar};
};

TEST_F(TransportTest, VideoTickShowsStateTimeThumbAndLoadedPart) {
    start("4");
    engine.percent = 30;
    video.duration = 100;
    video.position = 50;
    // 50 of 100 s puts the thumb at 12 + floor(569 * 50 / 100) = 296 and the loaded width at 575 /
    // 2 = 287.5, rounded to 288, above the engine's 30 %.
    transport.TimerPlayListTimer();
    EXPECT_EQ(surface.state, 1);
    EXPECT_EQ(bar.time, "50/100");
    EXPECT_EQ(bar.thumb.left(), 12 + 569 / 2);
    EXPECT_EQ(bar.loaded, 288); // half of 575 (played beats the engine's 30)

    engine.percent = -1; // no answer: the loaded part stays
    transport.TimerPlayListTimer();
    EXPECT_EQ(bar.loaded, 288);

    // State 2 shows as surface state 2; state -1 with no duration leaves it there.
    video.state = 2;
    transport.TimerPlayListTimer();
    EXPECT_EQ(surface.state, 2);
    video.state = -1;
    video.duration = 0;
    transport.TimerPlayListTimer();
    EXPECT_EQ(surface.state, 2);
    video.fail = true; // a failing movie leaves the tick without effect
    transport.TimerPlayListTimer();
    EXPECT_EQ(bar.time, "50/100");
}

TEST_F(TransportTest, ALocalProgrammeShowsTheWholeTrackLoaded) {
    // With the programme's file under cache/22/, the loaded part is the full track less 2 px: 573.
    tree.write("cache/22/2.flv", "x");
    start("4");
    engine.percent = 10;
    video.duration = 100;
    transport.TimerPlayListTimer();
    EXPECT_EQ(bar.loaded, 573);
}

TEST_F(TransportTest, VideoEndMovesOnByTheMode) {
    start("4");
    list.setPlayMode("0");
    // State 0 ends the video: surface state 3, and mode "0" loops from node 2 back to node 1.
    video.state = 0;
    transport.TimerPlayListTimer();
    EXPECT_EQ(surface.state, 3);
    EXPECT_EQ(host.played, QStringList{"1"}); // wrapped to the first
}

TEST_F(TransportTest, AnimationEndRules) {
    struct Case {
        int total, frameNum;
        bool ends;
    } cases[] = {{100, 80, false}, {100, 81, true}, {50, 31, true},
                 {49, 48, false},  {49, 49, true},  {10, 10, true}};
    list.setPlayMode("2");
    for (const Case& c : cases) {
        start("1");
        host.played.clear();
        animation.totalFrames = c.total;
        animation.frameNum = c.frameNum;
        animation.currentFrame = c.frameNum - 1;
        transport.TimerPlayListTimer();
        EXPECT_EQ(!host.played.isEmpty(), c.ends) << c.total << " " << c.frameNum;
    }
    // 12 frames a second, halves to even: 18 frames 2 s (1.5), 30 frames 2 s (2.5).
    start("1");
    animation.totalFrames = 30;
    animation.currentFrame = 18;
    animation.frameNum = 19;
    transport.TimerPlayListTimer();
    // At 12 frames a second, frame 18 is 1.5 s and 30 frames 2.5 s; both halves go to the even 2.
    EXPECT_EQ(bar.time, "2/2");
    animation.readyState = 3; // not loaded: nothing
    bar.time.clear();
    transport.TimerPlayListTimer();
    EXPECT_EQ(bar.time, "");
}

TEST_F(TransportTest, AudioEndsOnItsLastSecondButNotWhenTooShortToTime) {
    start("2");
    ASSERT_NE(device, nullptr);
    // 1400 ms shows as second 1; at 2000 ms the position reaches the 2 s length and, node 2 being
    // last in mode "1", the list ends with its message.
    device->lengthMs = 2500; // 2 s (halves to even)
    device->positionMs = 1400;
    transport.TimerPlayListTimer();
    EXPECT_EQ(bar.time, "1/2");
    EXPECT_TRUE(host.played.isEmpty());
    device->positionMs = 2000;
    transport.TimerPlayListTimer();
    EXPECT_EQ(host.messages, QStringList{"节目列表按顺序播放完成!"}); // sequential, last one

    start("2");
    // 400 ms rounds to a length of 0 s: nothing is shown and nothing ends.
    device->lengthMs = 400;
    device->positionMs = 0;
    bar.time.clear();
    host.messages.clear();
    transport.TimerPlayListTimer();
    EXPECT_EQ(bar.time, "");
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(TransportTest, TheThumbCannotPassTheLoadedPart) {
    start("4");
    bar.loaded = 100;
    // Pressed at x 3, a move to 53 shifts the thumb 50 px to 62; on the right it stops at 12 + 100
    // loaded - 6 thumb = 106, on the left at the track start 12.
    transport.pnlPlayPosMouseDown(3);
    transport.pnlPlayPosMouseMove(3 + 50);
    EXPECT_EQ(bar.thumb.left(), 62);
    transport.pnlPlayPosMouseMove(3 + 500);
    EXPECT_EQ(bar.thumb.left(), 12 + 100 - 6);
    transport.pnlPlayPosMouseMove(3 - 500);
    EXPECT_EQ(bar.thumb.left(), 12);
    // A loaded part narrower than the thumb keeps it at the track start.
    bar.loaded = 2; // less than a thumb loaded: still on the track
    transport.pnlPlayPosMouseMove(3 + 50);
    EXPECT_EQ(bar.thumb.left(), 12);
    transport.pnlPlayPosMouseUp();
    transport.pnlPlayPosMouseMove(3 + 50); // released: the thumb stays
    EXPECT_EQ(bar.thumb.left(), 12);
}

TEST_F(TransportTest, AHeldThumbSeeksOnTheTickAndAReleasedOneFollowsThePlayer) {
    start("4");
    bar.loaded = 575;
    video.duration = 569;
    video.position = 10;
    transport.pnlPlayPosMouseDown(0);
    // The 200 px drag over 569 px of travel for 569 s maps to 200 s, sought on the next tick;
    // after release the tick moves the thumb to the player's 10 s: 12 + 10 = 22, with no new seek.
    transport.pnlPlayPosMouseMove(200);
    transport.TimerPlayListTimer();
    EXPECT_EQ(video.calls, QStringList{"seek 200"});
    transport.pnlPlayPosMouseUp();
    transport.TimerPlayListTimer();
    EXPECT_EQ(video.calls, QStringList{"seek 200"});
    EXPECT_EQ(bar.thumb.left(), 22);
}

TEST_F(TransportTest, AClickOnTheLoadedPartSeeksAtOnce) {
    start("4");
    video.duration = 569;
    // Offset 100 of 569 px for 569 s is 100 s, sought and shown at once.
    transport.pnlLoadPercentMouseDown(103); // thumb centred: left 103 + 12 - 3
    EXPECT_EQ(video.calls, QStringList{"seek 100"});
    EXPECT_EQ(bar.time, "100/569");
    video.state = -1; // still loading: nothing
    transport.pnlLoadPercentMouseDown(303);
    EXPECT_EQ(video.calls, QStringList{"seek 100"});

    start("2");
    // 569000 ms makes the same click 100 s: the device seeks to 100000 ms, then plays.
    device->lengthMs = 569000;
    transport.pnlLoadPercentMouseDown(103);
    EXPECT_EQ(audioCalls.mid(audioCalls.size() - 2), (QStringList{"seek 100000", "play"}));
}

TEST_F(TransportTest, PlayButtonPausesResumesAndReplaysByItsTag) {
    start("4");
    // For video, tag 0 and tag 1 both go through playpause, moving surface state to 2 and back to
    // 1.
    transport.btnPlayClick();
    EXPECT_EQ(surface.state, 2);
    bar.tag = 1;
    transport.btnPlayClick();
    EXPECT_EQ(surface.state, 1);
    EXPECT_EQ(video.calls, (QStringList{"playpause", "playpause"}));

    start("1");
    bar.tag = 0;
    transport.btnPlayClick();
    bar.tag = 1;
    transport.btnPlayClick();
    EXPECT_EQ(animation.calls, (QStringList{"stop", "play"}));

    start("2");
    audioCalls.clear();
    bar.tag = 0;
    transport.btnPlayClick();
    bar.tag = 1;
    transport.btnPlayClick();
    EXPECT_EQ(audioCalls, (QStringList{"pause", "play"}));

    // Tag 2 restarts the programme: surface state 4 and the poll timer turned on again.
    bar.tag = 2; // replay: the programme starts again (loading)
    surface.state = 3;
    surface.timerOn = false;
    transport.btnPlayClick();
    EXPECT_EQ(surface.state, 4);
    EXPECT_TRUE(surface.timerOn);
}

} // namespace
