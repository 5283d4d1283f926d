#pragma once

#include "swf/SwfShape.h"

#include <QPainterPath>
#include <vector>

namespace kavimo::swf {

// A shape's edges turned into paths a painter can fill and stroke. Each
// edge bounds up to two fills (fill0 on its right, fill1 on its left, seen
// along the edge), so a fill's outline is found by taking the edges that
// name it, turning the fill0 ones round, and linking them end to start into
// closed contours. Coordinates stay in the shape's twips.
struct FillPath {
    FillStyle style;
    QPainterPath path;
};

struct StrokePath {
    LineStyle style;
    QPainterPath path; // open or closed subpaths in drawing order
};

// One style table's worth of drawing: its fills, then its lines on top.
// A new-styles record starts the next layer above the last.
struct ShapeLayer {
    std::vector<FillPath> fills;
    std::vector<StrokePath> strokes;
};

struct ShapeGeometry {
    std::vector<ShapeLayer> layers;
    Qt::FillRule fillRule = Qt::OddEvenFill;

    // The area every fill covers, for masks and hit tests.
    QPainterPath fillArea() const;
};

// Curves become lines within curveTolerance twips of the curve: a tenth of
// a pixel for a shape drawn at its own size.
ShapeGeometry buildShapeGeometry(const Shape& shape, double curveTolerance = 2);

// Appends a quadratic curve from `from` (the path's current point) by
// control to `to` as lines within tolerance of the curve, in the path's own
// units, spaced by how sharply it bends; at most maxPieces lines.
void addFlattenedCurve(QPainterPath& path, QPointF from, QPointF control, QPointF to,
                       double tolerance, int maxPieces = 1000);

// A stroke's outline (from a path of lines, so its only curves are the
// arcs of its round caps and joins, of the given radius) with each arc
// drawn the way a shape's curves are: from its start in pieces of at most
// an eighth of a circle, each a quadratic curve cut into lines within
// tolerance.
QPainterPath flattenStrokeArcs(const QPainterPath& outline, double radius, double tolerance);

} // namespace kavimo::swf
