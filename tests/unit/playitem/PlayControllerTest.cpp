/*
 * Tests how PlayController starts a programme, using fakes that record each call it makes on the
 * window, the movie control, the audio pane and the audio output. Rig builds one controller over a
 * fresh temporary tree and a fake delivery engine. Each test checks one of these: where the file
 * to play comes from, the exact order of window calls, how audio is closed between programmes,
 * what failures leave behind, when full screen is left, that item names stay inside their folders,
 * and how play states look and replay.
 */
#include "playback/PlayController.h"

#include "FakeDeliveryEngine.h"
#include "TempTree.h"
#include "delivery/ConversionError.h"
#include "delivery/DeliveryEngine.h"
#include "platform/net/Navigation.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::TempTree;

namespace {

// Records everything starting a programme does to the window, in order.
struct FakeSurface : PlayerSurface, MovieControl, NavigationTarget {
    // Each call appends one readable line, so a test can compare the whole sequence or search for
    // a single step.
    QStringList log;
    // Tests set this to decide whether a change of programme should leave full screen;
    // exitFullScreen clears it again.
    bool panelVisible = false;
    bool fullScreen = false;
    // Starts true so a test can see that the controller turned the timer off and did not turn it
    // back on.
    bool timerOn = true;
    // The last play state number applied; the tests expect 4, the loading state, after a start or
    // a failure.
    int state = 0;

    void setPlayTimerEnabled(bool on) override {
        timerOn = on;
        log << (on ? "timer on" : "timer off");
    }
    void applyPlayState(int s, const PlayStateLook& look) override {
        state = s;
        log << "state " + QString::number(s) + " " + look.caption;
    }
    void resetSeekBar() override { log << "reset seek bar"; }
    bool exitFullScreenPanelVisible() const override { return panelVisible; }
    void exitFullScreen() override {
        panelVisible = false;
        log << "exit full screen";
    }
    bool isFullScreen() const override { return fullScreen; }
    void raiseExitFullScreenPanel() override { log << "raise exit panel"; }
    void showMovieControl() override { log << "show control"; }
    void showAudioPane() override { log << "show audio pane"; }
    // Both accessors return the fake itself, so movie settings and page navigation land in the
    // same log as the window calls, in their true order.
    MovieControl& movieControl() override { return *this; }
    NavigationTarget& audioPane() override { return *this; }
    void setMovie(const QString& m) override { log << "movie " + m; }
    void setFlashVars(const QString& v) override { log << "vars " + v; }
    void setLoop(bool l) override { log << (l ? "loop on" : "loop off"); }
    void setScaleMode(int m) override { log << "scale " + QString::number(m); }
    void setBackgroundColor(int c) override { log << "background " + QString::number(c); }
    void navigate(const QString& a) override { log << "page " + a; }
};

struct FakeAudio : AudioOutput {
    QStringList log;
    // When set, openAndPlay throws before logging, so a failed open leaves no "play" line.
    bool failOpen = false;
    void close() override { log << "close"; }
    void openAndPlay(const QString& f) override {
        if (failOpen)
            throw std::runtime_error("cannot open");
        log << "play " + f;
    }
};

// Builds a shared item; the name defaults to a fixed text, because only the local download lookup
// reads the name.
ContentItemPtr item(const char* id, const char* type, const char* name = "节目") {
    auto i = std::make_shared<ContentItem>();
    i->id = id;
    i->type = type;
    i->name = name;
    return i;
}

// Each Rig owns its own temporary tree, so files written by one test never reach another.
struct Rig {
    TempTree tree;
    FakeSurface surface;
    FakeAudio audio;
    test::FakeDeliveryEngine engine;
    PlayController player;
    Rig()
        : player(PlaySettings{tree.path("prog/"), tree.path("cache/"), tree.path("dl/"),
                              "http://dl.test/", "http://127.0.0.1:1/Mp3", tree.path("mp3.htm")},
                 surface, audio, engine) {
        // Stream numbers differ from item ids, as the engine's do.
        engine.replyFor = [](std::int32_t id) {
            // Item 7 gets stream 1007, so a test can tell the stream id apart from the item id.
            return test::FakeDeliveryEngine::playAddress(id + 1000);
        };
    }
    // Every play uses folder 22, which is why cached files sit under "cache/22/".
    void play(const ContentItemPtr& i) { player.playItem(i, 22); }
};

} // namespace

// Lookup order traced: cache/22/7.flv, named by id, is used first; once it is removed, dl/小星星.flv,
// named by the item's name, is used; only when both are gone is the engine asked.
TEST(PlayItem, LocalCopiesComeFirstCacheBeforeDownloads) {
    Rig rig;
    const QString cached = rig.tree.write("cache/22/7.flv", "x");
    const QString downloaded = rig.tree.write("dl/小星星.flv", "x");

    rig.play(item("7", "4", "小星星"));
    EXPECT_TRUE(rig.surface.log.contains("vars " + PlayController::flashVarsFor(cached)));
    EXPECT_TRUE(rig.player.itemIsLocal());

    QFile::remove(cached);
    rig.play(item("7", "4", "小星星"));
    EXPECT_TRUE(rig.surface.log.contains("vars " + PlayController::flashVarsFor(downloaded)));
    EXPECT_EQ(rig.engine.calls, 0);

    QFile::remove(downloaded);
    rig.play(item("7", "4", "小星星"));
    EXPECT_EQ(rig.engine.calls, 1);
    EXPECT_FALSE(rig.player.itemIsLocal());
    // 7 + 1000 from the Rig's replyFor, stored on the current item as its stream id.
    EXPECT_EQ(rig.player.currentItem()->streamId, 1007u);
    EXPECT_TRUE(rig.surface.log.contains(
        "vars " + PlayController::flashVarsFor("http://127.0.0.1:9/T/P2P/1007.flv")));
}

TEST(PlayItem, AVideoStartsInTheDesignedOrder) {
    Rig rig;
    rig.tree.write("cache/22/7.flv", "x");
    rig.play(item("7", "4"));
    const QString vars = PlayController::flashVarsFor(rig.tree.path("cache/22/7.flv"));
    // A video first shows the loading state with the timer off and loads a placeholder movie, then
    // sets the vars and the player movie, and only then turns the timer back on.
    EXPECT_EQ(rig.surface.log,
              QStringList({"timer off", "state 4 正在装载,请稍等", "reset seek bar",
                           "movie " + rig.tree.path("prog/") + "flvplayer.swf?file=0.swf",
                           "show control", "vars " + vars,
                           "movie " + rig.tree.path("prog/") + "flvplayer.swf", "loop off",
                           "timer on"}));
    EXPECT_EQ(vars, "file=" + rig.tree.path("cache/22/7.flv") +
                        "&overstretch=true&showdigits=true&autostart=true&showplayerbar=true"
                        "&callback=true&enablejs=true&streamscript=http://");
}

TEST(PlayItem, OtherTypesStayLoadingWithTheTimerRunning) {
    // Types that are neither video, audio nor the "1" kind used below: nothing is played and the
    // engine is never called.
    for (const char* type : {"3", "10", "11", "0", "x"}) {
        Rig rig;
        auto i = item("7", type);
        rig.play(i);
        EXPECT_EQ(rig.player.currentItem(), i);
        EXPECT_EQ(rig.surface.state, 4);
        EXPECT_TRUE(rig.surface.timerOn);
        EXPECT_EQ(rig.surface.log.last(), "timer on");
        EXPECT_EQ(rig.engine.calls, 0);
    }
}

TEST(PlayItem, AudioClosesTheAudioBeforeTheNextProgramme) {
    Rig rig;
    rig.tree.write("cache/22/1.mp3", "x");
    rig.tree.write("cache/22/2.mp3", "x");
    // Audio 1 plays, audio 2 closes it first, video 3 closes audio 2, and video 4 after a video
    // closes nothing, which gives four log lines in all.
    rig.play(item("1", "2"));
    rig.play(item("2", "2"));
    rig.play(item("3", "4"));
    rig.play(item("4", "4"));
    EXPECT_EQ(rig.audio.log, QStringList({"play " + rig.tree.path("cache/22/1.mp3"), "close",
                                          "play " + rig.tree.path("cache/22/2.mp3"), "close"}));
    // The audio page is asked for (the site is down here, so the local page shows).
    EXPECT_TRUE(rig.surface.log.contains("page " + rig.tree.path("mp3.htm")));
}

TEST(PlayItem, FailuresLeaveTheDisplayLoadingAndTheTimerOff) {
    Rig rig;
    // The id "12x" is not a number, so the start throws ConversionError, yet the item is already
    // current and the display stays loading with the timer off.
    auto bad = item("12x", "4");
    EXPECT_THROW(rig.play(bad), ConversionError);
    EXPECT_EQ(rig.player.currentItem(), bad);
    EXPECT_FALSE(rig.surface.timerOn);
    EXPECT_EQ(rig.surface.state, 4);

    rig.audio.failOpen = true;
    // The exception from the audio output passes through unchanged, and the timer stays off.
    EXPECT_THROW(rig.play(item("5", "2")), std::runtime_error);
    EXPECT_FALSE(rig.surface.timerOn);

    // A refused address is no error: the player gets the previous play address.
    Rig refused;
    // With the engine refusing, no earlier address exists in this new Rig, so the vars are built
    // from an empty address.
    refused.engine.accept = false;
    refused.play(item("9", "4"));
    EXPECT_TRUE(refused.surface.timerOn);
    EXPECT_TRUE(refused.surface.log.contains("vars " + PlayController::flashVarsFor("")));
}

TEST(PlayItem, FullScreenIsLeftOnlyForAnotherKind) {
    struct Case {
        const char* before;
        const char* next;
        bool panel;
        bool leaves;
    } cases[] = {{"1", "4", true, true},  {"1", "2", true, true},  {"1", "1", true, false},
                 {"4", "1", true, true},  {"4", "2", true, true},  {"2", "4", true, false},
                 {"1", "4", false, false}};
    // With the panel visible, full screen is left for 1→4, 1→2, 4→1 and 4→2, but not for 1→1 or
    // 2→4; without the panel it is not left for 1→4.
    for (const Case& c : cases) {
        Rig rig;
        rig.play(item("1", c.before));
        rig.surface.panelVisible = c.panel;
        rig.surface.log.clear();
        rig.play(item("2", c.next));
        EXPECT_EQ(rig.surface.log.contains("exit full screen"), c.leaves) << c.before << c.next;
    }
}

TEST(PlayItem, NamesFromOutsideNeverLeaveTheirFolders) {
    Rig rig;
    rig.tree.write("secret.flv", "x");
    rig.tree.write("dl/sub/ok.flv", "x");
    rig.tree.write("cache/22/sub/7.flv", "x");
    // Each name or id, joined to its folder as it stands, names secret.flv
    // beside the folders (a rooted one too: "dl/" + "/.." climbs as well; the
    // backslash one where a backslash separates folders).
    for (const char* name : {"../secret", "sub/../../secret", "/../secret", "..\\secret"}) {
        rig.play(item("8", "4", name));
        EXPECT_FALSE(rig.player.itemIsLocal()) << name;
    }
    // Ids are tried against the cache folder in the same ways; with no local file, each one must
    // throw from the engine path.
    for (const char* id : {"../../secret", "sub/../../../secret", "/../../secret"}) {
        // Not found locally, the id goes to the content address, which
        // refuses it.
        EXPECT_ANY_THROW(rig.play(item(id, "4", "none"))) << id;
        EXPECT_FALSE(rig.player.itemIsLocal()) << id;
    }
    // No window call may have carried the outside file's path.
    EXPECT_FALSE(rig.surface.log.join('\n').contains("secret"));
    // A plain subfolder inside dl/ or inside the cache folder is still allowed.
    rig.play(item("8", "4", "sub/ok"));
    EXPECT_TRUE(rig.player.itemIsLocal());
    rig.play(item("sub/7", "4", "none"));
    EXPECT_TRUE(rig.player.itemIsLocal());
}

TEST(PlayItem, PlayStatesAndReplay) {
    struct Case {
        int state;
        bool enabled;
        const char* hint;
        int tag, glyph;
        const char* caption;
    } cases[] = {{1, true, "暂停", 0, 9, "正在播放"},
                 {2, true, "继续播放", 1, 8, "暂停中"},
                 {3, true, "重播", 2, 8, "已停止"},
                 {4, false, "暂停", 0, 9, "正在装载,请稍等"}};
    for (const Case& c : cases) {
        // Only states 1 to 4 have a look; 0 and 5 yield none.
        const auto look = playStateLook(c.state);
        ASSERT_TRUE(look);
        EXPECT_EQ(look->enabled, c.enabled);
        EXPECT_EQ(look->hint, c.hint);
        EXPECT_EQ(look->tag, c.tag);
        EXPECT_EQ(look->glyph, c.glyph);
        EXPECT_EQ(look->caption, c.caption);
    }
    EXPECT_FALSE(playStateLook(0));
    EXPECT_FALSE(playStateLook(5));

    Rig rig;
    // Replay with no current item touches nothing.
    rig.player.ReplayClick(22); // nothing current: nothing happens
    EXPECT_TRUE(rig.surface.log.isEmpty());
    rig.tree.write("cache/22/3.swf", "x");
    rig.play(item("3", "1"));
    const QStringList first = rig.surface.log;
    rig.surface.log.clear();
    rig.player.ReplayClick(22);
    // Replay of item 3 (type "1") repeats exactly the same window calls as the first start.
    EXPECT_EQ(rig.surface.log, first);
}
