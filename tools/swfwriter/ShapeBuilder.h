#pragma once

#include "swf/SwfShape.h"

#include <QByteArray>
#include <QPointF>
#include <cstdint>
#include <vector>

namespace kavimo::swf::writer {

// Builds a shape from outlines given in absolute stage positions (twips):
// each closed outline becomes the records a DefineShape stores, relative
// to the pen, with its fill on the inner side whichever way it runs.
class ShapeBuilder {
  public:
    explicit ShapeBuilder(std::uint16_t id, int version = 3);

    // Styles of the shape's one table; each returns its 1-based index.
    std::uint32_t addFill(const FillStyle& fill);
    std::uint32_t addSolidFill(Rgba color);
    std::uint32_t addLine(std::uint16_t width, Rgba color);
    std::uint32_t addLine(const LineStyle& line);

    // Closed outlines in fill (0: none) drawn with line (0: none).
    // points are corners; curved outlines give each edge's control point
    // after its start: start, control, start, control...
    void polygon(const std::vector<QPointF>& points, std::uint32_t fill, std::uint32_t line = 0);
    void curvedPolygon(const std::vector<QPointF>& points, std::uint32_t fill,
                       std::uint32_t line = 0);
    void rectangle(const Rect& r, std::uint32_t fill, std::uint32_t line = 0);
    void ellipse(QPointF centre, double rx, double ry, std::uint32_t fill, std::uint32_t line = 0);
    // An open line through points (no fill).
    void polyline(const std::vector<QPointF>& points, std::uint32_t line);

    // Outlines edge by edge: the pen moves to at, and the edges that follow
    // have leftFill on their left and rightFill on their right (as seen on
    // screen, y growing downwards; 0: none).
    void moveTo(QPointF at, std::uint32_t leftFill, std::uint32_t rightFill, std::uint32_t line);
    void lineTo(QPointF to);
    void curveTo(QPointF control, QPointF to);

    const Shape& shape() const { return m_shape; }
    // The whole DefineShape tag.
    QByteArray tag() const;

  private:
    void include(QPointF p);

    Shape m_shape;
    std::int32_t m_x = 0, m_y = 0; // the pen
    int m_lineWidth = 0;           // the widest line, for the bounds
    bool m_empty = true;
};

// Fills whose gradient square (-16384..16384 twips) is laid over box:
// a linear gradient from left to right (turned by angle degrees around the
// box's centre), and a radial one from its centre to its edge.
FillStyle linearGradient(const Rect& box, std::vector<GradientRecord> records, double angle = 0);
FillStyle radialGradient(const Rect& box, std::vector<GradientRecord> records);

// A matrix that turns by degrees, scales and then moves by (x, y) twips.
Matrix placement(std::int32_t x, std::int32_t y, double degrees = 0, double scale = 1);

} // namespace kavimo::swf::writer
