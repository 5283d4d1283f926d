// The frame control as the client drives a long animation: without Loop it
// ends on its last frame and says so, and GotoFrame then Play goes on from
// the target; the picture always shows the frame the control reports.
#include "TestMedia.h"

#include "ShapeBuilder.h"
#include "SwfWriter.h"
#include "platform/gui/FlashControl.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kavimo {
namespace {

namespace w = swf::writer;

constexpr int kWait = 20000;
constexpr int kFrames = 60;
constexpr int kRate = 30;

// An 80 x 20 stage at 30 frames a second: frame k shows a red bar one pixel
// wide at x = k - 1, so the picture tells which frame it is.
QByteArray barMovie() {
    w::ShapeBuilder bar(1);
    bar.rectangle({0, 20, 0, 400}, bar.addSolidFill({255, 0, 0, 255}));
    QByteArray tags = bar.tag();
    for (int k = 1; k <= kFrames; ++k) {
        swf::PlaceObject p;
        p.version = 2;
        p.depth = 1;
        p.move = k > 1;
        if (k == 1)
            p.characterId = 1;
        p.matrix = w::placement((k - 1) * 20, 0);
        tags += w::tag(w::placeObjectCode(2), w::placeObject(p)) + w::tag(swf::TagShowFrame, {});
    }
    return w::movie(tags, kFrames, 10, swf::Compression::None, {0, 80 * 20, 0, 20 * 20},
                    kRate * 256);
}

class FlashFrameControl : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::prepareMpvForTests(); }
    void SetUp() override {
        QFile out(dir.filePath(QStringLiteral("bar.swf")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(barMovie());
        out.close();
        control.resize(80, 20);
        control.show();
        // As the client loads an animation.
        control.setBackgroundColor(0);
        control.setScaleMode(2);
        control.setMovie(out.fileName());
        control.setLoop(false);
    }
    // The frame the picture shows (counted from 1), 0 for none.
    int shownFrame() {
        const QImage picture = control.stage()->grab().toImage();
        int shown = 0;
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, 10) == QColor(Qt::red)) {
                if (shown)
                    return -1; // more than one bar: not a frame of the movie
                shown = x + 1;
            }
        }
        return shown;
    }

    QTemporaryDir dir;
    FlashControl control;
};

TEST_F(FlashFrameControl, EndsOnTheLastFrameAndGoesOnFromAGoto) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.ReadyState() == 4; }, kWait));
    ASSERT_EQ(control.TotalFrames(), kFrames);

    // Played through: the control stops on the last frame and stays there.
    int last = 0;
    bool inOrder = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int frame = control.FrameNum();
            inOrder = inOrder && frame >= last;
            last = frame;
            return !control.IsPlaying();
        },
        kWait));
    EXPECT_TRUE(inOrder) << "the frames went back before the end";
    EXPECT_EQ(control.FrameNum(), kFrames);
    EXPECT_EQ(control.CurrentFrame(), kFrames - 1);
    EXPECT_EQ(shownFrame(), kFrames);
    QTest::qWait(300);
    EXPECT_FALSE(control.IsPlaying());
    EXPECT_EQ(control.FrameNum(), kFrames);
    EXPECT_EQ(shownFrame(), kFrames);

    // A goto shows its frame at once and holds it.
    control.GotoFrame(9);
    EXPECT_EQ(shownFrame(), 10);
    EXPECT_EQ(control.FrameNum(), 10);
    EXPECT_FALSE(control.IsPlaying());
    QTest::qWait(300);
    EXPECT_EQ(control.FrameNum(), 10);

    // Play goes on from there, frame by frame at the movie's rate, and the
    // picture keeps up with the frame number.
    QElapsedTimer clock;
    clock.start();
    control.Play();
    EXPECT_TRUE(control.IsPlaying());
    last = 10;
    int mismatches = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int frame = control.FrameNum();
            EXPECT_GE(frame, last) << "went back after " << last;
            // Not ahead of the clock (a frame of slack for the timer).
            const int due = 10 + int(clock.elapsed() * kRate / 1000) + 1;
            EXPECT_LE(frame, due);
            if (shownFrame() != frame)
                ++mismatches;
            last = frame;
            return !control.IsPlaying();
        },
        kWait));
    // A frame may change between reading its number and grabbing the picture.
    EXPECT_LE(mismatches, 2);
    EXPECT_EQ(control.FrameNum(), kFrames);
    EXPECT_EQ(shownFrame(), kFrames);
    // The 50 frames from frame 10 take their time: no jump to the end.
    EXPECT_GE(clock.elapsed(), (kFrames - 10 - 2) * 1000 / kRate);

    // A goto backwards from the end, then Play, runs
    // out to the end again rather than starting over.
    control.GotoFrame(kFrames - 3);
    control.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control.IsPlaying(); }, kWait));
    EXPECT_EQ(control.FrameNum(), kFrames);
    EXPECT_EQ(shownFrame(), kFrames);
}

} // namespace
} // namespace kavimo
