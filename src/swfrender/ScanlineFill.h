#pragma once

#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <vector>

namespace kavimo::swf {

// Fills without anti-aliasing the way the movie format expects: a pixel is
// in when its centre is, a centre exactly on an edge belonging to the area
// on the edge's right or below, with points placed to 1/256 pixel. Edges are placed exactly (the painter's own
// aliased fills round them to 1/64 pixel, which moves whole rows of pixels
// across an edge that passes through their centres) and curves are cut into
// lines close to the true curve in the image's pixels.
class ScanlineFill {
  public:
    // The pixels of path (in its own coordinates, mapped by toImage) inside
    // clip (image pixels), as a region of one-row spans.
    static QRegion region(const QPainterPath& path, const QTransform& toImage, const QRect& clip);

    // How far a flattened curve may stray from the curve, in image pixels.
    static constexpr double kCurveTolerance = 0.2;

  private:
    struct Crossing {
        int column; // the first pixel whose centre is at or past the crossing
        int winding;
    };
};

} // namespace kavimo::swf
