/*
 * Computes the frame's shapes from plain sizes: windowRegion turns regionBounds into a region that
 * cuts the window, and paintOutline strokes outlineBounds.
 */
#include "ui/FrameGeometry.h"

#include <QPainter>
#include <QPainterPath>

namespace kavimo {

QRect FrameGeometry::regionBounds(QSize window) {
    return QRect(0, 0, window.width() + 2, window.height() + 1);
}

QRegion FrameGeometry::windowRegion(QSize window) {
    QPainterPath path;
    const qreal radius = RegionCorner / 2.0;
    path.addRoundedRect(QRectF(regionBounds(window)), radius, radius);
    // The rounded path is flattened to an integer polygon, the form a QRegion is built from.
    return QRegion(path.toFillPolygon().toPolygon());
}

QRect FrameGeometry::outlineBounds(QSize window) {
    return QRect(QPoint(0, 0), QPoint(window.width() - 2, window.height() - 2));
}

void FrameGeometry::paintOutline(QPainter& painter, QSize window) {
    const QRect r = outlineBounds(window);
    // A window under 3 pixels wide or high draws nothing.
    if (r.width() < 2 || r.height() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(OutlineColour, 1));
    painter.setBrush(Qt::NoBrush);
    // An aliased 1-pixel pen draws a rectangle's right and bottom sides one
    // pixel past its width and height.
    const qreal radius = OutlineCorner / 2.0;
    // For a 100 x 50 window, r is 99 x 49 and the rectangle passed is 98 x 48, whose pen reaches
    // column 98 and row 48, the last ones outlineBounds allows.
    painter.drawRoundedRect(QRectF(r.x(), r.y(), r.width() - 1, r.height() - 1), radius, radius);
    painter.restore();
}

QRect FrameGeometry::pageControlBounds(QSize window, int captionHeight, int bottomHeight) {
    return QRect(-PageControlOverhang, -PageControlOverhang,
                 window.width() + 2 * PageControlOverhang,
                 window.height() - captionHeight - bottomHeight + 2 * PageControlOverhang);
}

QRect FrameGeometry::maximizedBounds(const QRect& screen, const QRect& workArea) {
    return QRect(screen.left(), workArea.top(), screen.width(), workArea.height());
}

} // namespace kavimo
