// kavimo-tool inspect reports what the players themselves report.
#include "SwfCorpus.h"
#include "TestMedia.h"

#include "platform/ExternalCall.h"
#include "platform/media/MciDevice.h"
#include "platform/gui/FlashControl.h"
#include "playback/FlashProtocol.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace kavimo {
namespace {

using test::TestMedia;

// Runs the tool on one file, waiting up to a minute, and returns its trimmed standard output; the
// exit code is stored only when a pointer is given.
QString inspect(const QString& file, int* exitCode = nullptr) {
    QProcess tool;
    tool.start(QStringLiteral(KAVIMO_TOOL), {QStringLiteral("inspect"), file});
    tool.waitForFinished(60000);
    if (exitCode)
        *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

class Inspect : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::prepareMpvForTests(); }
    void SetUp() override {
        if (!TestMedia::get().ok)
            GTEST_SKIP() << "no test media";
    }
};

TEST_F(Inspect, VideoDurationIsThePlayersAnswer) {
    for (const QString& video : {TestMedia::get().sorensonFlv, TestMedia::get().h264Flv}) {
        SCOPED_TRACE(video.toStdString());
        FlashControl control;
        ASSERT_TRUE(control.isPlayerAvailable());
        control.setProgramFolder(TestMedia::get().folder);
        control.setFlashVars(test::flashVarsFor(video));
        control.setMovie(TestMedia::get().folder + QStringLiteral("flvplayer.swf"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return flvPlayState(control) == 1; }, 20000));
        QString reply = control.CallFunction(durationRequest());
        reply.remove(QStringLiteral("<number>")).remove(QStringLiteral("</number>"));
        // The tool must print exactly the player's own duration text, so both format the number
        // the same way.
        EXPECT_EQ(inspect(video),
                  QStringLiteral("kind=video duration=%1 width=160 height=120").arg(reply));
    }
}

TEST_F(Inspect, AudioDurationIsTheDevicesLength) {
    MciDevice device;
    device.setFileName(TestMedia::get().mp3);
    device.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.length() > 0; }, 20000));
    EXPECT_EQ(inspect(TestMedia::get().mp3),
              QStringLiteral("kind=audio duration=") +
                  formatExternalNumber(double(device.length()) / 1000.0));
}

TEST_F(Inspect, MoviesAndFilesThatAreNeither) {
    EXPECT_EQ(inspect(TestMedia::get().folder + QStringLiteral("flvplayer.swf")),
              QStringLiteral("kind=swf version=6 width=400 height=300 rate=12 frames=1"));
    int exitCode = 0;
    // A missing file and the tool's own binary are neither a movie nor media: no output and exit
    // code 1.
    EXPECT_EQ(inspect(TestMedia::get().folder + QStringLiteral("none.flv"), &exitCode), QString());
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(inspect(QStringLiteral(KAVIMO_TOOL), &exitCode), QString());
    EXPECT_EQ(exitCode, 1);
    const QString corpus =
        QStringLiteral(KAVIMO_SWF_CORPUS "/ruffle/from_shumway__gradientTransform/test.swf");
    KAVIMO_REQUIRE_SWF_CORPUS(corpus);
    // The width and height keep their decimal part rather than being rounded to whole pixels.
    EXPECT_EQ(inspect(corpus),
              QStringLiteral("kind=swf version=9 width=101.3 height=25.3 rate=24 frames=1"));
}

} // namespace
} // namespace kavimo
