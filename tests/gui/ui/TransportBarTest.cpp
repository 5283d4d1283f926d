// The transport bar and the play list on the real player page, with fake
// players and a fake engine.
#include "ui/TransportBar.h"

#include "PlaybackFakes.h"
#include "TempTree.h"
#include "app/SharedRoutines.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "platform/gui/MessageBox.h"
#include "playback/FullScreenSwitch.h"
#include "playback/MediaPlayerHolder.h"
#include "playback/PlayController.h"
#include "playback/PlayList.h"
#include "playback/SoundControl.h"
#include "playback/TransportController.h"
#include "ui/AnimationFullScreen.h"
#include "ui/PlayerPage.h"
#include "ui/WindowPlacement.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kavimo;
using namespace kavimo::test;

namespace {

// Stores the last level written. It starts with every bit set, so a reading of 0 can only come
// from a write, such as the mute below.
struct FakeVolume : VolumeOutput {
    std::uint32_t value = 0xffffffffu;
    void setWaveOutVolume(std::uint32_t v) override { value = v; }
};

// The catalog's host as the window is: the tree's click plays, messages go
// to the information box.
struct Host : catalog::CatalogHost {
    // Set in SetUp. Calling playItem before that would call an empty std::function and throw.
    std::function<void(const ContentItemPtr&)> play;
    void playItem(const ContentItemPtr& item) override { play(item); }
    void ShowInfoMessage(const QString& text) override { kavimo::ShowInfoMessage(text); }
};

// Members are built in declaration order, and several depend on earlier ones. The player and the
// list take paths from tree, the list and the transport take bar() from page, and fullScreen takes
// player and screen. Reordering them hands a constructor an unbuilt object.
class TransportBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every information-box text is collected here instead of showing a dialog. TearDown
        // removes the hook so later tests do not write into a destroyed fixture.
        setInformationBoxHook([this](const QString&, const QString& text) { messages << text; });
        tree.write("Config/local.ini", "[Info]\n");
        // The folder is node 0 and its children "1", "2" and "3" are nodes 1 to 3. So click(n)
        // with n from 1 to 3 plays the programme whose id is n.
        const int folder = model.appendTopLevel("F", item("100", "0"));
        for (const char* id : {"1", "2", "3"})
            model.appendChild(folder, id, item(id, "4"));
        // Records the id before handing the item to the player, so tests can compare played
        // against the ids they expect.
        host.play = [this](const ContentItemPtr& i) {
            played << i->id;
            player.playItem(i, 22);
        };
        // Without margins the page fills the shown 800×560 window. This gives the bar's panels
        // real widths for the pixel checks.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.setGeometry(40, 30, 800, 560);
        window.show();
        page->setFullScreenSwitch(&fullScreen);
        // These connections stand in for the main window's wiring: page and bar signals go to the
        // transport, list, sound and full-screen controllers.
        QObject::connect(page, &PlayerPage::playButtonClicked, [this] { transport.btnPlayClick(); });
        QObject::connect(page, &PlayerPage::playListTick, [this] { transport.TimerPlayListTimer(); });
        QObject::connect(&bar(), &TransportBar::nextClicked, [this] { list.btnNextClick(); });
        QObject::connect(&bar(), &TransportBar::previousClicked, [this] { list.btnPreClick(); });
        QObject::connect(&bar(), &TransportBar::thumbPressed,
                         [this](int x) { transport.pnlPlayPosMouseDown(x); });
        QObject::connect(&bar(), &TransportBar::thumbMoved,
                         [this](int x) { transport.pnlPlayPosMouseMove(x); });
        QObject::connect(&bar(), &TransportBar::thumbReleased,
                         [this] { transport.pnlPlayPosMouseUp(); });
        QObject::connect(&bar(), &TransportBar::soundClicked, [this] { sound.btnSoundClick(); });
        QObject::connect(&bar(), &TransportBar::volumeSliderMoved,
                         [this] { sound.TrackBar2Change(); });
        QObject::connect(&bar(), &TransportBar::fullScreenClicked,
                         [this] { fullScreen.sbtnFullScreenClick(); });
        // Both Escape on the full-screen stage and the exit button leave full screen by the same
        // call.
        QObject::connect(&screen, &AnimationFullScreen::escapePressed,
                         [this] { fullScreen.btnExitFullScreenClick(); });
        QObject::connect(page->btnExitFullScreen, &QToolButton::clicked,
                         [this] { fullScreen.btnExitFullScreenClick(); });
    }
    void TearDown() override { setInformationBoxHook({}); }

    static ContentItemPtr item(const char* id, const char* type) {
        auto i = std::make_shared<ContentItem>();
        i->id = id;
        i->type = type;
        // The name equals the id, so the played list reads as ids too.
        i->name = id;
        return i;
    }
    TransportBar& bar() { return page->transportBar(); }
    // Clicks node as the tree does.
    void click(int node) {
        // Selects the node in the model and runs the navigator's click handler directly, with no
        // mouse event.
        model.select(node);
        navigator.tv1Click();
    }

    TempTree tree;
    QStringList messages;
    QStringList played;
    FakeSurface movie; // the control's movie settings
    QWidget window;
    QWidget* stage = new QWidget;
    PlayerPage* page = new PlayerPage(stage, movie);
    FakeEngine engine;
    MediaPlayerHolder audio{[] { return std::make_unique<FakeAudioDevice>(); }};
    PlayController player{PlaySettings{tree.path("prog/"), tree.path("cache/"), tree.path("dl/"),
                                       "http://dl.test/", "127.0.0.1:1/Mp3", tree.path("mp3.htm")},
                          *page, audio, engine};
    catalog::CatalogModel model;
    Host host;
    catalog::CatalogNavigator navigator{model, host, tree.path("")};
    PlayList list{model, navigator, host, *page, bar(), tree.path("Config/local.ini"), "0"};
    FakeAnimation animation;
    FakeVideo video;
    TransportController transport{player, list, navigator, {animation, video, audio}, engine, bar()};
    FakeVolume volume;
    SoundControl sound{bar(), volume};
    bool maximized = false;
    WindowPlacement placement{window, maximized};
    AnimationFullScreen screen{window, *page, placement};
    FullScreenSwitch fullScreen{player, screen};
};

TEST_F(TransportBarTest, PlayButtonPausesResumesAndReplays) {
    // A click only starts loading, so the play button stays disabled until the first play-list
    // tick reports playing.
    click(1);
    EXPECT_FALSE(bar().btnPlay->isEnabled());
    transport.TimerPlayListTimer();
    EXPECT_EQ(bar().lblStatus->text(), "正在播放");
    EXPECT_EQ(bar().btnPlay->toolTip(), "暂停");

    QTest::mouseClick(bar().btnPlay, Qt::LeftButton);
    EXPECT_EQ(bar().lblStatus->text(), "暂停中");
    EXPECT_EQ(bar().btnPlay->toolTip(), "继续播放");
    QTest::mouseClick(bar().btnPlay, Qt::LeftButton);
    EXPECT_EQ(bar().lblStatus->text(), "正在播放");
    // Pause and resume each reach the video fake as one "playpause" call.
    EXPECT_EQ(video.calls, (QStringList{"playpause", "playpause"}));

    list.setPlayMode("1");
    // Node 3 is the last child, so in mode "1" its end stops playback. Setting video.state to 0
    // makes the next tick see the end.
    click(3); // the last one ends in sequential mode: stopped
    video.state = 0;
    transport.TimerPlayListTimer();
    EXPECT_EQ(bar().lblStatus->text(), "已停止");
    EXPECT_EQ(bar().btnPlay->toolTip(), "重播");
    played.clear();
    QTest::mouseClick(bar().btnPlay, Qt::LeftButton);
    // In the stopped state the button replays: loading starts again and the play-list timer runs.
    EXPECT_EQ(bar().lblStatus->text(), "正在装载,请稍等"); // started again
    EXPECT_TRUE(page->TimerPlayList->isActive());
}

TEST_F(TransportBarTest, TheThumbIsDraggedNoFurtherThanTheLoadedPart) {
    click(1);
    // With 40 percent loaded, the loaded panel is 40 percent of the track's width. For an
    // 800-pixel-wide track that would be 320 pixels.
    engine.percent = 40;
    video.duration = 100;
    transport.TimerPlayListTimer();
    const int trackLeft = bar().pnlLoadAll->x();
    const int loaded = bar().pnlLoadPercent->width();
    ASSERT_EQ(loaded, qRound(bar().pnlLoadAll->width() * 0.4));
    auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(x, 4), bar().pnlPlayPos->mapToGlobal(QPointF(x, 4)),
                      Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(bar().pnlPlayPos, &e);
    };
    send(QEvent::MouseButtonPress, 3, Qt::LeftButton);
    // A drag 2000 pixels to the right is held at the loaded part's right end, less the thumb's
    // 6-pixel width.
    send(QEvent::MouseMove, 3 + 2000, Qt::LeftButton);
    EXPECT_EQ(bar().pnlPlayPos->x(), trackLeft + loaded - 6);
    // While the thumb is held, the tick issues exactly one call to the video fake.
    transport.TimerPlayListTimer(); // the held thumb seeks the video
    EXPECT_EQ(video.calls.size(), 1);
    send(QEvent::MouseButtonRelease, 3, Qt::NoButton);
    EXPECT_FALSE(transport.isDragging());
}

TEST_F(TransportBarTest, MuteAndUnmuteRestoreTheLevel) {
    bar().TrackBar2->setValue(55); // level 200
    EXPECT_EQ(volume.value, 0xC800C800u);
    QTest::mouseClick(bar().btnSound, Qt::LeftButton);
    EXPECT_EQ(volume.value, 0u);
    EXPECT_FALSE(bar().TrackBar2->isEnabled());
    QTest::mouseClick(bar().btnSound, Qt::LeftButton);
    EXPECT_EQ(volume.value, 0xC800C800u);
    EXPECT_TRUE(bar().TrackBar2->isEnabled());
}

TEST_F(TransportBarTest, TheEndOfAProgrammeByMode) {
    struct Case {
        const char* mode;
        int from;
        QStringList started;
    } cases[] = {{"0", 3, {"1"}}, {"0", 2, {"3"}}, {"1", 2, {"3"}}, {"2", 2, {"2"}}, {"3", 2, {}}};
    for (const Case& c : cases) {
        list.setPlayMode(c.mode);
        click(c.from);
        played.clear();
        // The ending is seen on this tick. The state goes back to 1 so the programme just started
        // is not taken as ended on the next case.
        video.state = 0;
        transport.TimerPlayListTimer();
        video.state = 1;
        if (QLatin1String(c.mode) == QLatin1String("3")) {
            ASSERT_EQ(played.size(), 1);
            EXPECT_NE(played.front(), "2") << "random picked the same one";
        } else {
            EXPECT_EQ(played, c.started) << c.mode << " from " << c.from;
        }
    }
    // No case ends at the last child in mode "1", so none reaches the end-of-list message.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TransportBarTest, SequentialEndShowsItsMessageOnce) {
    list.setPlayMode("1");
    click(3);
    // At 5 ms the real timer ticks dozens of times in 200 ms. The message still appears once, and
    // the timer ends up stopped.
    page->TimerPlayList->setInterval(5);
    video.state = 0;
    played.clear();
    QTest::qWait(200); // many ticks of the real timer
    EXPECT_EQ(messages, QStringList{"节目列表按顺序播放完成!"});
    EXPECT_TRUE(played.isEmpty());
    EXPECT_FALSE(page->TimerPlayList->isActive());
}

TEST_F(TransportBarTest, NextAndPreviousWrapRound) {
    // From node 3, Next wraps to 1, then Previous wraps back to 3, and Previous again gives 2.
    list.setPlayMode("1"); // the buttons wrap in every mode
    click(3);
    played.clear();
    QTest::mouseClick(bar().btnNext, Qt::LeftButton);
    QTest::mouseClick(bar().btnPre, Qt::LeftButton);
    QTest::mouseClick(bar().btnPre, Qt::LeftButton);
    EXPECT_EQ(played, (QStringList{"1", "3", "2"}));
}

TEST_F(TransportBarTest, AnAnimationFillsTheScreenAndEscLeaves) {
    // The animation becomes top-level node 4, after the folder and its three children.
    model.appendTopLevel("anim", item("7", "1"));
    click(4);
    const QRect before = window.geometry();
    QTest::mouseClick(bar().sbtnFullScreen, Qt::LeftButton);
    ASSERT_TRUE(fullScreen.isAnimationFullScreen());
    // In full screen the stage is reparented into the window and covers it, with the bar hidden.
    EXPECT_EQ(stage->parentWidget(), &window);
    EXPECT_EQ(stage->geometry(), window.rect());
    EXPECT_FALSE(bar().isVisible());
    EXPECT_TRUE(page->pnlExitFullScreen->isVisible());
    EXPECT_EQ(page->pnlExitFullScreen->pos(), QPoint(10, 10));

    // The key goes to the stage, whose escapePressed signal is wired to leaving full screen.
    QTest::keyClick(stage, Qt::Key_Escape);
    EXPECT_FALSE(fullScreen.isFullScreen());
    EXPECT_EQ(stage->parentWidget(), page->pnlplayMain);
    EXPECT_TRUE(bar().isVisible());
    EXPECT_FALSE(page->pnlExitFullScreen->isVisible());
    // Leaving full screen restores the window's previous size.
    EXPECT_EQ(window.geometry().size(), before.size());

    QTest::mouseClick(bar().sbtnFullScreen, Qt::LeftButton); // in again, out by the button
    QTest::mouseClick(page->btnExitFullScreen, Qt::LeftButton);
    EXPECT_FALSE(fullScreen.isFullScreen());
    EXPECT_EQ(stage->parentWidget(), page->pnlplayMain);

    // Starting a video, node 1, while the animation fills the screen leaves full screen on its
    // own.
    QTest::mouseClick(bar().sbtnFullScreen, Qt::LeftButton); // a video next leaves it
    click(1);
    EXPECT_FALSE(fullScreen.isFullScreen());
    EXPECT_EQ(stage->parentWidget(), page->pnlplayMain);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TransportBarTest, AudioCannotGoFullScreen) {
    // A type "2" item refuses full screen with a message, and the stage stays in the page.
    model.appendTopLevel("song", item("8", "2"));
    click(4);
    QTest::mouseClick(bar().sbtnFullScreen, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"音频文件不能全屏!"});
    EXPECT_FALSE(fullScreen.isFullScreen());
    EXPECT_EQ(stage->parentWidget(), page->pnlplayMain);
}

TEST_F(TransportBarTest, ControlsCarryTheirNames) {
    // Each control must carry its own name as its accessible description and must have a non-empty
    // accessible name.
    for (const char* name : {"btnPlay", "btnPre", "btnNext", "lblStatus", "lblTime", "sbtnPlayMode",
                             "btnSound", "imgSound", "TrackBar2", "sbtnFullScreen", "pnlLoadAll",
                             "pnlPlayPos"}) {
        auto* w = window.findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->accessibleDescription(), name);
        EXPECT_FALSE(w->accessibleName().isEmpty()) << name;
    }
    EXPECT_EQ(bar().height(), 50);
    EXPECT_EQ(bar().pnlPlayTrackBar->height(), 17);
    EXPECT_EQ(bar().pnlLoadAll->geometry().topLeft(), QPoint(12, 6));
    // The thumb is 6 pixels wide, which is the 6 subtracted in the drag test.
    EXPECT_EQ(bar().pnlPlayPos->size(), QSize(6, 9));
    EXPECT_EQ(bar().pnlVolume->size(), QSize(30, 71));
}

} // namespace
