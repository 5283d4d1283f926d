// Mute and volume; full screen by the kind of programme.
#include "playback/FullScreenSwitch.h"
#include "playback/SoundControl.h"

#include "PlaybackFakes.h"
#include "playback/PlayController.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace kavimo;
using namespace kavimo::test;

namespace {

// One fake serves as both view and output; the start values (slider 55, remembered level 200,
// glyph 14) let each test see which ones SoundControl changed.
struct FakeSound : SoundView, VolumeOutput {
    int position = 55;
    bool enabled = true;
    int tag = 200;
    int glyph = 14;
    // All ones at the start, so any write of another value shows.
    std::uint32_t volume = 0xffffffffu;
    bool fail = false;
    int volumeSliderPosition() const override { return position; }
    void setVolumeSliderEnabled(bool e) override { enabled = e; }
    int rememberedLevel() const override { return tag; }
    void setRememberedLevel(int level) override { tag = level; }
    void setSoundGlyph(int g) override { glyph = g; }
    void setWaveOutVolume(std::uint32_t v) override {
        // The throw comes before the store, so a failed write leaves volume untouched.
        if (fail)
            throw std::runtime_error("no device");
        volume = v;
    }
};

TEST(SoundControl, MuteAndUnmuteRestoreTheLastLevel) {
    FakeSound view;
    SoundControl sound(view, view);
    // Slider position 55 gives level 200; volumeValue puts the level in the high byte of each
    // 16-bit half: 200 is 0xC8, hence 0xC800C800.
    view.position = 55; // level 200
    sound.TrackBar2Change();
    EXPECT_EQ(view.volume, 0xC800C800u);
    EXPECT_EQ(view.tag, 200);

    // Mute writes 0, shows glyph 15 and disables the slider; the next click writes the remembered
    // level 200 back.
    sound.btnSoundClick();
    EXPECT_FALSE(sound.soundOn());
    EXPECT_EQ(view.volume, 0u);
    EXPECT_EQ(view.glyph, 15);
    EXPECT_FALSE(view.enabled);

    sound.btnSoundClick();
    EXPECT_TRUE(sound.soundOn());
    EXPECT_EQ(view.volume, 0xC800C800u);
    EXPECT_EQ(view.glyph, 14);
    EXPECT_TRUE(view.enabled);
    EXPECT_EQ(SoundControl::volumeValue(255), 0xFF00FF00u);
}

TEST(SoundControl, AFailedMuteLeavesTheSliderWorking) {
    FakeSound view;
    SoundControl sound(view, view);
    view.fail = true;
    view.enabled = false;
    // The output throws, yet soundOn stays true and the slider ends enabled although it was
    // disabled before the click.
    sound.btnSoundClick();
    EXPECT_TRUE(sound.soundOn());
    EXPECT_TRUE(view.enabled);
}

struct FakeScreen : FullScreenView {
    // Calls are kept in order; ShowInfoMessage stores its text as it is.
    QStringList calls;
    void enterVideoFullScreen() override { calls << "video in"; }
    void leaveVideoFullScreen() override { calls << "video out"; }
    void enterAnimationFullScreen() override { calls << "animation in"; }
    void leaveAnimationFullScreen() override { calls << "animation out"; }
    void hideExitFullScreenPanel() override { calls << "hide panel"; }
    void ShowInfoMessage(const QString& text) override { calls << text; }
};

class FullScreenTest : public ::testing::Test {
protected:
    // Starts programme id 3 of the given type through playItem, which decides the kind full screen
    // works on.
    void start(const char* type) {
        auto item = std::make_shared<ContentItem>();
        item->id = "3";
        item->type = type;
        player.playItem(item, 22);
    }
    FakeSurface surface;
    FakeEngine engine;
    // Audio output that does nothing, enough for PlayController to start an audio programme.
    struct : AudioOutput {
        void close() override {}
        void openAndPlay(const QString&) override {}
    } audio;
    PlayController player{PlaySettings{"/nonexistent/", "/nonexistent/", "/nonexistent/",
                                       "http://dl.test/", "127.0.0.1:1/", "/nonexistent"},
                          surface, audio, engine};
    FakeScreen screen;
    FullScreenSwitch fullScreen{player, screen};
};

TEST_F(FullScreenTest, ByKind) {
    start("2");
    // Type "2" is audio: full screen is refused with a message and the state is unchanged.
    fullScreen.sbtnFullScreenClick();
    EXPECT_EQ(screen.calls, QStringList{"音频文件不能全屏!"});
    EXPECT_FALSE(fullScreen.isFullScreen());

    screen.calls.clear();
    start("1");
    fullScreen.sbtnFullScreenClick();
    fullScreen.sbtnFullScreenClick(); // once in, a second click changes nothing
    EXPECT_TRUE(fullScreen.isAnimationFullScreen());
    fullScreen.btnExitFullScreenClick();
    EXPECT_FALSE(fullScreen.isFullScreen());
    fullScreen.btnExitFullScreenClick(); // not full screen: no bounds to restore
    EXPECT_EQ(screen.calls, (QStringList{"animation in", "animation out"}));

    screen.calls.clear();
    start("4");
    fullScreen.sbtnFullScreenClick();
    EXPECT_TRUE(fullScreen.isFullScreen());
    fullScreen.movieFullScreenLeft(); // Esc on the picture
    EXPECT_FALSE(fullScreen.isFullScreen());
    fullScreen.sbtnFullScreenClick();
    fullScreen.btnExitFullScreenClick();
    EXPECT_FALSE(fullScreen.isFullScreen());
    // Leaving by Esc records no call; the exit button records "video out" and then hides the
    // panel.
    EXPECT_EQ(screen.calls, (QStringList{"video in", "video in", "video out", "hide panel"}));
}

} // namespace
