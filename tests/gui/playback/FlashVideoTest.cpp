// The player control running our video player movie on real Flash videos.
#include "LoopbackHttpServer.h"
#include "TestMedia.h"

#include "platform/FlashCallTarget.h"
#include "platform/gui/FlashControl.h"
#include "playback/FlashProtocol.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace kavimo {
namespace {

using test::flashVarsFor;
using test::TestMedia;

// Generous: the machine running the tests may be busy.
constexpr int kWait = 20000;

// Each test gets its own control, sized 320 x 240 and shown, with the media folder as its program
// folder; a test is skipped when the media is missing or mpv cannot start.
class FlashVideo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::prepareMpvForTests(); }

    void SetUp() override {
        const TestMedia& media = TestMedia::get();
        if (!media.ok)
            GTEST_SKIP() << "no test media: " << media.error.toStdString();
        // Made only after the media check, so a skipped test never builds a control.
        control = std::make_unique<FlashControl>();
        if (!control->isPlayerAvailable())
            GTEST_SKIP() << "mpv cannot be started";
        control->setProgramFolder(media.folder);
        control->resize(320, 240);
        control->show();
        // The spy is attached before any movie loads, so it also counts frames drawn during the
        // first play.
        frames = std::make_unique<QSignalSpy>(control.get(), &FlashControl::videoFrameDrawn);
    }

    // The FlashVars go in before the movie, so they are in place when the player movie loads.
    void play(const QString& source) {
        control->setFlashVars(flashVarsFor(source));
        control->setMovie(TestMedia::get().folder + QStringLiteral("flvplayer.swf"));
    }

    // Polls the play state the player movie reports; these tests read 1 as playing, 2 as paused
    // and 0 as ended. Returns false when the timeout runs out.
    bool waitForState(int state, int timeout = kWait) {
        const bool ok = QTest::qWaitFor([&] { return flvPlayState(*control) == state; }, timeout);
        return ok;
    }

    // The raw number of a reply, e.g. "2.04".
    QString rawReply(const QString& request) {
        // The reply is kept as the player formatted it, so two replies can be compared as exact
        // text rather than as rounded numbers.
        QString reply = control->CallFunction(request);
        reply.remove(QStringLiteral("<number>"));
        reply.remove(QStringLiteral("</number>"));
        return reply;
    }

    std::unique_ptr<FlashControl> control;
    std::unique_ptr<QSignalSpy> frames;
};

// The same sequence runs for the Sorenson and the H.264 file, each four seconds long.
TEST_F(FlashVideo, AnswersWhilePlayingAfterSeekPauseAndAtTheEnd) {
    for (const QString& file : {TestMedia::get().sorensonFlv, TestMedia::get().h264Flv}) {
        SCOPED_TRACE(file.toStdString());
        play(file);
        ASSERT_TRUE(waitForState(1));
        EXPECT_EQ(flvDuration(*control), 4);
        // A full second of play must have drawn frames, which the next check counts on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return flvPosition(*control) >= 1; }, kWait));
        EXPECT_GT(frames->count(), 0);

        // A seek answers the target at once and plays on from it.
        flvSeek(*control, 2);
        // Read straight after the seek, before the state settles, so the reply must be the target
        // itself.
        EXPECT_EQ(flvPosition(*control), 2);
        ASSERT_TRUE(waitForState(1));
        // Once playing again, the position is not behind the target and no more than a second past
        // it.
        EXPECT_GE(flvPosition(*control), 2);
        EXPECT_LE(flvPosition(*control), 3);

        // Paused, the position stands still; resumed, it goes on.
        flvTogglePause(*control);
        ASSERT_TRUE(waitForState(2));
        // The first wait lets the pause settle; after 600 ms more the raw reply must be the same
        // text.
        QTest::qWait(300);
        const QString pausedAt = rawReply(positionRequest());
        QTest::qWait(600);
        EXPECT_EQ(rawReply(positionRequest()), pausedAt);
        EXPECT_EQ(flvPlayState(*control), 2);
        flvTogglePause(*control);
        ASSERT_TRUE(waitForState(1));

        // The end: state 0, and the position at the end.
        flvSeek(*control, 3);
        ASSERT_TRUE(waitForState(0));
        EXPECT_EQ(flvPosition(*control), 4);
        EXPECT_EQ(flvDuration(*control), 4);
        // Play after the end starts again from the beginning.
        flvTogglePause(*control);
        ASSERT_TRUE(waitForState(1));
        // A position below 2 shows it started over rather than staying at 4.
        EXPECT_LT(flvPosition(*control), 2);
    }
}

// After the blank movie loads, every request answers without throwing, duration and position are
// 0, the state is none of 0, 1 or -1, and the stage stays black with no frames drawn.
TEST_F(FlashVideo, BlankMovieShowsAnEmptyBlackStage) {
    play(TestMedia::get().sorensonFlv);
    ASSERT_TRUE(waitForState(1));
    // FlashVars still name the video; the query's file wins.
    control->setMovie(TestMedia::get().folder + QStringLiteral("flvplayer.swf?file=0.swf"));
    for (const QString& request : {durationRequest(), positionRequest(), playStateRequest(),
                                   playPauseRequest(), seekRequest(1)})
        EXPECT_NO_THROW(control->CallFunction(request)) << request.toStdString();
    EXPECT_EQ(flvDuration(*control), 0);
    EXPECT_EQ(flvPosition(*control), 0);
    const int state = flvPlayState(*control);
    EXPECT_NE(state, 0);
    EXPECT_NE(state, 1);
    EXPECT_NE(state, -1);
    EXPECT_EQ(control->ReadyState(), 4);
    // Cleared so that frames from the earlier video do not count.
    frames->clear();
    QTest::qWait(800);
    EXPECT_EQ(frames->count(), 0);
    const QImage stage = control->grab().toImage();
    EXPECT_EQ(stage.pixelColor(stage.rect().center()), QColor(Qt::black));
    EXPECT_EQ(stage.pixelColor(5, 5), QColor(Qt::black));
}

TEST_F(FlashVideo, PictureReachesTheStage) {
    play(TestMedia::get().sorensonFlv);
    ASSERT_TRUE(waitForState(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames->count() >= 10; }, kWait));
    const QImage picture = control->grab().toImage();
    // The test picture is colourful; a quarter of the stage in, it is not black.
    int coloured = 0;
    // Samples every 20 pixels at x = 10, 30, …, 310: 16 points on a 320-pixel stage, and more than
    // 5 must be bright.
    for (int x = 10; x < picture.width(); x += 20)
        coloured += picture.pixelColor(x, picture.height() / 4).value() > 40 ? 1 : 0;
    EXPECT_GT(coloured, 5);
    // When this variable names a path, the grabbed picture is saved there for a look by eye.
    const QByteArray shot = qgetenv("KAVIMO_PLAYER_SCREENSHOT");
    if (!shot.isEmpty())
        picture.save(QString::fromLocal8Bit(shot));
}

TEST_F(FlashVideo, PlaysFromAnHttpPlayAddress) {
    QFile file(TestMedia::get().h264Flv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string body = file.readAll().toStdString();
    // The server ignores method and path and returns the whole H.264 file, so the test checks only
    // that the control fetches it over HTTP and plays it.
    test::LoopbackHttpServer server([&](const std::string&, const std::string&) {
        return test::LoopbackHttpServer::Response{200, body, {{"Content-Type", "video/x-flv"}}};
    });
    play(QString::fromStdString(server.url("/T0KEN/P2P/1234.flv")));
    ASSERT_TRUE(waitForState(1));
    EXPECT_EQ(flvDuration(*control), 4);
    EXPECT_GE(server.requestCount(), 1);
}

TEST_F(FlashVideo, RefusesWhatItCannotAnswer) {
    play(TestMedia::get().sorensonFlv);
    // An unknown function and a request that is not an invoke both throw.
    EXPECT_THROW(control->CallFunction(QStringLiteral(R"(<invoke name="loadFile"></invoke>)")),
                 FlashCallError);
    EXPECT_THROW(control->CallFunction(QStringLiteral("getDuration")), FlashCallError);
    // An animation has no player functions: the requests give their failure results.
    control->setMovie(QStringLiteral(KAVIMO_SWF_CORPUS "/swfdec/background-5.swf"));
    EXPECT_THROW(control->CallFunction(playStateRequest()), FlashCallError);
    // The flv helpers turn the thrown failure into -1 for the state and 0 for the duration.
    EXPECT_EQ(flvPlayState(*control), -1);
    EXPECT_EQ(flvDuration(*control), 0);
}

TEST_F(FlashVideo, DoubleClickEntersFullScreenAndEscLeaves) {
    play(TestMedia::get().sorensonFlv);
    ASSERT_TRUE(waitForState(1));
    QSignalSpy changes(control.get(), &FlashControl::movieFullScreenChanged);
    // A double click detaches the stage as its own window; Escape puts it back as the child
    // filling the control, with exactly one change signal each way.
    QTest::mouseDClick(control->stage(), Qt::LeftButton, {}, QPoint(160, 200));
    ASSERT_TRUE(control->isMovieFullScreen());
    EXPECT_TRUE(control->stage()->isWindow());
    // A frame drawn while in full screen shows the picture still reaches the detached stage.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames->count() > 0; }, kWait));
    QTest::keyClick(control->stage(), Qt::Key_Escape);
    EXPECT_FALSE(control->isMovieFullScreen());
    EXPECT_EQ(control->stage()->parentWidget(), control.get());
    EXPECT_EQ(control->stage()->geometry(), control->rect());
    EXPECT_EQ(changes.count(), 2);
    // Closing the full-screen window leaves full screen too.
    QTest::mouseDClick(control->stage(), Qt::LeftButton, {}, QPoint(160, 200));
    ASSERT_TRUE(control->isMovieFullScreen());
    control->stage()->close();
    EXPECT_FALSE(control->isMovieFullScreen());
    EXPECT_TRUE(control->stage()->isVisible());
    // The video plays on through all the changes.
    EXPECT_EQ(flvPlayState(*control), 1);
    // An animation has no full screen of its own.
    control->setMovie(QStringLiteral(KAVIMO_SWF_CORPUS "/swfdec/background-5.swf"));
    QTest::mouseDClick(control->stage(), Qt::LeftButton);
    EXPECT_FALSE(control->isMovieFullScreen());
}

} // namespace
} // namespace kavimo
