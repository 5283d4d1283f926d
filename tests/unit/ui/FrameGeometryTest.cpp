// The window frame's arithmetic: the shape the window is cut to, the outline
// painted inside it, the page control's place and the maximised bounds.
#include "ui/FrameGeometry.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using kavimo::FrameGeometry;

namespace {

TEST(FrameGeometryTest, TheShapeIsTwoPixelsWiderAndOneTallerWithSmallRoundedCorners) {
    for (const QSize window : {QSize(823, 592), QSize(1280, 860), QSize(40, 30)}) {
        const QRegion region = FrameGeometry::windowRegion(window);
        const int w = window.width(), h = window.height();
        EXPECT_EQ(region.boundingRect(), QRect(0, 0, w + 2, h + 1)) << w << "x" << h;
        // The whole window edge is inside, away from the corners...
        for (const QPoint p : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0),
                               QPoint(w / 2, h - 1), QPoint(w + 1, h / 2), QPoint(w / 2, h)})
            EXPECT_TRUE(region.contains(p)) << p.x() << "," << p.y();
        // ...the corners are cut by a 5-pixel radius, and no more than that.
        for (const QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(w + 1, 0),
                               QPoint(0, h), QPoint(w + 1, h)})
            EXPECT_FALSE(region.contains(p)) << p.x() << "," << p.y();
        for (const QPoint p : {QPoint(3, 3), QPoint(w - 2, 3), QPoint(3, h - 3)})
            EXPECT_TRUE(region.contains(p)) << p.x() << "," << p.y();
        EXPECT_FALSE(region.contains(QPoint(0, 2)));
        EXPECT_TRUE(region.contains(QPoint(0, 6)));
    }
}

// Paints the outline of a window of that size on white.
QImage outlined(QSize window) {
    QImage image(window, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    FrameGeometry::paintOutline(painter, window);
    return image;
}

TEST(FrameGeometryTest, TheOutlineRunsInsideTheWindowWithWideRoundedCorners) {
    const QSize window(120, 80);
    EXPECT_EQ(FrameGeometry::outlineBounds(window), QRect(0, 0, 119, 79));
    const QImage image = outlined(window);
    const QRgb grey = qRgb(128, 128, 128), white = qRgb(255, 255, 255);
    auto at = [&](int x, int y) { return image.pixel(x, y); };
    // The straight sides: left and top on the window's first column and row,
    // right and bottom one pixel in from its last.
    EXPECT_EQ(at(0, 40), grey);
    EXPECT_EQ(at(60, 0), grey);
    EXPECT_EQ(at(118, 40), grey);
    EXPECT_EQ(at(60, 78), grey);
    EXPECT_EQ(at(119, 40), white);
    EXPECT_EQ(at(60, 79), white);
    // One pixel wide, not filled.
    EXPECT_EQ(at(1, 40), white);
    EXPECT_EQ(at(60, 40), white);
    // The corners round with a radius of about 10: the straight side starts
    // some 10 pixels from each corner, and the corner pixels stay clear.
    for (const QPoint corner : {QPoint(0, 0), QPoint(118, 0), QPoint(0, 78), QPoint(118, 78)})
        EXPECT_EQ(at(corner.x(), corner.y()), white) << corner.x() << "," << corner.y();
    EXPECT_EQ(at(0, 5), white);
    EXPECT_EQ(at(0, 12), grey);
    EXPECT_EQ(at(5, 0), white);
    EXPECT_EQ(at(12, 0), grey);
    // The arc runs through the corner square.
    int arc = 0;
    for (int i = 0; i < 10; ++i)
        arc += at(i, i) == grey;
    EXPECT_GE(arc, 1);
}

TEST(FrameGeometryTest, ATinyWindowPaintsNoOutline) {
    for (const QSize window : {QSize(1, 1), QSize(2, 50), QSize(0, 0)}) {
        if (window.isEmpty())
            continue;
        const QImage image = outlined(window);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                EXPECT_EQ(image.pixel(x, y), qRgb(255, 255, 255));
    }
}

TEST(FrameGeometryTest, ThePageControlReachesFivePixelsPastTheMiddleOnEachSide) {
    const struct {
        QSize window;
        int caption, bottom;
        QRect expected;
    } rows[] = {
        {{823, 592}, 84, 27, QRect(-5, -5, 833, 491)},
        {{1280, 900}, 84, 27, QRect(-5, -5, 1290, 799)},
        {{823, 592}, 0, 0, QRect(-5, -5, 833, 602)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FrameGeometry::pageControlBounds(row.window, row.caption, row.bottom),
                  row.expected)
            << row.window.width() << "x" << row.window.height();
}

TEST(FrameGeometryTest, MaximisedAsWideAsTheScreenAndAsHighAsTheWorkArea) {
    const struct {
        QRect screen, workArea, expected;
    } rows[] = {
        // Task bar at the bottom, at the top, at the left; a second screen.
        {{0, 0, 1280, 900}, {0, 0, 1280, 860}, {0, 0, 1280, 860}},
        {{0, 0, 1280, 900}, {0, 32, 1280, 868}, {0, 32, 1280, 868}},
        {{0, 0, 1280, 900}, {60, 0, 1220, 900}, {0, 0, 1280, 900}},
        {{1280, 0, 1920, 1080}, {1280, 0, 1920, 1040}, {1280, 0, 1920, 1040}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FrameGeometry::maximizedBounds(row.screen, row.workArea), row.expected);
}

} // namespace
