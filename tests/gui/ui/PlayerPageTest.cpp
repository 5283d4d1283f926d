// The player page with the real player control and audio device; only the
// delivery engine is a fake.
#include "ui/PlayerPage.h"

#include "FakeDeliveryEngine.h"
#include "TempTree.h"
#include "platform/gui/FlashControl.h"
#include "playback/MediaPlayerHolder.h"
#include "playback/PlayController.h"
#include "ui/FlashMovieControl.h"
#include "ui/WebPane.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::TempTree;

namespace {

// Runs the ffmpeg command line with quiet logging and overwrite enabled, putting the output path
// last. It succeeds only if ffmpeg finishes within 60 seconds with exit code 0, so a missing or
// failing ffmpeg fails the suite setup.
bool makeMedia(const QString& path, const QStringList& args) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args + QStringList{path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

class PlayerPageTest : public ::testing::Test {
protected:
    // The media is generated once and shared by every test: a 3-second FLV with flv1 video and MP3
    // audio at 44100 Hz, and a 3-second MP3. Tests copy these files into their own tree rather
    // than touching them.
    static void SetUpTestSuite() {
        media = new TempTree;
        ASSERT_TRUE(makeMedia(media->path("v.flv"),
                              {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-f",
                               "lavfi", "-i", "sine=duration=3", "-c:v", "flv1", "-c:a",
                               "libmp3lame", "-ar", "44100"}));
        ASSERT_TRUE(makeMedia(media->path("a.mp3"),
                              {"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "libmp3lame"}));
    }
    static void TearDownTestSuite() { delete media; }

    // The empty flvplayer.swf gives the control's program folder the movie file that the player
    // loads. Objects are built in dependency order: the movie wraps the control, the page uses
    // both, and the PlayController holds references to the page, the audio holder and the fake
    // engine.
    void SetUp() override {
        engine.replyFor = &test::FakeDeliveryEngine::playAddress;
        engine.progressKnown = true;
        tree.write("prog/flvplayer.swf", QByteArray());
        control = new FlashControl;
        control->setProgramFolder(tree.path("prog/"));
        movie = std::make_unique<FlashMovieControl>(*control);
        page = std::make_unique<PlayerPage>(control, *movie);
        page->resize(700, 500);
        page->show();
        audio = std::make_unique<MediaPlayerHolder>();
        audio->createMediaPlayer();
        player = std::make_unique<PlayController>(
            PlaySettings{tree.path("prog/"), tree.path("cache/"), tree.path("dl/"), "http://dl.test/",
                         "http://127.0.0.1:1/Mp3", tree.path("mp3.htm")},
            *page, *audio, engine);
    }

    // The player is reset first because it refers to the page, the audio holder and the engine,
    // which must still exist while it is destroyed.
    void TearDown() override {
        player.reset();
        audio.reset();
        page.reset();
    }

    // Creates the parent folders first, so copies into nested paths such as cache/22 or dl
    // succeed. It returns the target path for later checks.
    QString copyMedia(const QString& from, const QString& to) {
        const QString target = tree.path(to);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(media->path(from), target);
        return target;
    }

    // Only id, type and name are set; every other field keeps the ContentItem default.
    ContentItemPtr item(const char* id, const char* type, const char* name) {
        auto i = std::make_shared<ContentItem>();
        i->id = id;
        i->type = type;
        i->name = name;
        return i;
    }

    static TempTree* media;
    TempTree tree;
    test::FakeDeliveryEngine engine;
    FlashControl* control = nullptr;
    std::unique_ptr<FlashMovieControl> movie;
    std::unique_ptr<PlayerPage> page;
    std::unique_ptr<MediaPlayerHolder> audio;
    std::unique_ptr<PlayController> player;
};
TempTree* PlayerPageTest::media = nullptr;

} // namespace

// The lookup order is the cache copy at cache/<22>/<id>.flv, then the download named after the
// item, then the engine.
TEST_F(PlayerPageTest, VideoFromTheCacheThenDownloadsThenTheEngine) {
    const QString cached = copyMedia("v.flv", "cache/22/7.flv");
    const QString downloaded = copyMedia("v.flv", "dl/小星星.flv");

    // The spy is attached before playing, so a frame drawn before the wait starts is still
    // recorded and accepted by the isEmpty check.
    QSignalSpy drawn(control, &FlashControl::videoFrameDrawn);
    player->playItem(item("7", "4", "小星星"), 22);
    EXPECT_EQ(control->Movie(), tree.path("prog/") + "flvplayer.swf");
    EXPECT_TRUE(control->FlashVars().startsWith("file=" + cached + "&"));
    EXPECT_TRUE(page->TimerPlayList->isActive());
    EXPECT_TRUE(page->pnlPlayFlv->isVisible());
    EXPECT_EQ(page->lblStatus->text(), "正在装载,请稍等");
    EXPECT_FALSE(page->btnPlay->isEnabled());
    // The picture really arrives on the stage.
    EXPECT_TRUE(drawn.wait(20000) || !drawn.isEmpty());

    // With the cache copy gone, the same item falls back to dl/小星星.flv and the engine is still not
    // asked.
    QFile::remove(cached);
    player->playItem(item("7", "4", "小星星"), 22);
    EXPECT_TRUE(control->FlashVars().startsWith("file=" + downloaded + "&"));
    EXPECT_EQ(engine.calls, 0);

    // With both copies gone, the engine is called once and its play address becomes the file
    // variable.
    QFile::remove(downloaded);
    player->playItem(item("7", "4", "小星星"), 22);
    EXPECT_EQ(engine.calls, 1);
    EXPECT_TRUE(control->FlashVars().startsWith("file=http://127.0.0.1:9/T/P2P/7.flv&"));
    EXPECT_FALSE(player->itemIsLocal());
}

// Type "3" gets no media file: the movie is given file=0.swf and the page remains in its loading
// state.
TEST_F(PlayerPageTest, AnUnplayableTypeStaysLoadingWithTheTimerRunning) {
    player->playItem(item("9", "3", "文字"), 22);
    EXPECT_EQ(page->lblStatus->text(), "正在装载,请稍等");
    EXPECT_TRUE(page->TimerPlayList->isActive());
    EXPECT_EQ(control->Movie(), tree.path("prog/") + "flvplayer.swf?file=0.swf");
    EXPECT_EQ(engine.calls, 0);
}

TEST_F(PlayerPageTest, AudioThenVideoClosesTheAudioDevice) {
    copyMedia("a.mp3", "cache/22/1.mp3");
    copyMedia("v.flv", "cache/22/2.flv");
    player->playItem(item("1", "2", "歌"), 22);
    ASSERT_TRUE(audio->mediaPlayer());
    EXPECT_EQ(audio->mediaPlayer()->mode(), AudioDevice::Mode::Playing);
    EXPECT_TRUE(page->wbMp3->isVisible());
    // The serial is recorded so the video can be shown to replace the audio device exactly once.
    const int serial = audio->mediaPlayerSerial();

    player->playItem(item("2", "4", "影"), 22);
    EXPECT_EQ(audio->mediaPlayerSerial(), serial + 1);
    // After the switch the holder may have no device at all, so the mode is checked only if one
    // exists.
    if (AudioDevice* device = audio->mediaPlayer()) {
        EXPECT_NE(device->mode(), AudioDevice::Mode::Playing);
    }
}
