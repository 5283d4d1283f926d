#pragma once

#include <QColor>
#include <QRect>
#include <QRegion>

class QPainter;

namespace kavimo {

// The arithmetic of the window's drawn frame, on plain sizes and rectangles:
// the rounded shape that cuts the window, the grey outline painted inside it,
// the place of the page control between the top bar and the status strip, and
// the bounds of the maximised window.
class FrameGeometry {
  public:
    // Corner ellipses: the shape's are 10 x 10, the outline's 21 x 21.
    static constexpr int RegionCorner = 10;
    static constexpr int OutlineCorner = 21;
    // How far the page control reaches past the visible middle on each side,
    // so that its frame lies outside the window's visible area.
    static constexpr int PageControlOverhang = 5;
    static inline const QColor OutlineColour{128, 128, 128};

    // The rounded rectangle the window is cut to: 2 pixels wider and 1 taller
    // than the window, so its right and bottom corners round a little outside.
    static QRect regionBounds(QSize window);
    static QRegion windowRegion(QSize window);

    // The pixels the outline runs through: from (0, 0) to (width - 2,
    // height - 2), the last column and row of the window left alone.
    static QRect outlineBounds(QSize window);
    // A 1-pixel grey rounded rectangle over outlineBounds, no fill.
    static void paintOutline(QPainter& painter, QSize window);

    // The page control in its parent between the bars when windowed: 5 pixels
    // beyond each side of the middle area.
    static QRect pageControlBounds(QSize window, int captionHeight, int bottomHeight);

    // Maximised, the window is as wide as the screen and as high as the work
    // area (which leaves the task bar visible), at the work area's top.
    static QRect maximizedBounds(const QRect& screen, const QRect& workArea);
};

} // namespace kavimo
