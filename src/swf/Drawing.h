#pragma once

#include "swf/SwfShape.h"

#include <cstdint>
#include <optional>

namespace kavimo::swf {

// What a script draws on a clip with its pen, kept as the records and style
// tables of a shape so that it is drawn, measured and hit like the shapes
// of the movie. Coordinates come in the clip's pixels and are kept in
// twips. Each fill begun opens a new style table, so a later fill covers
// the fills and lines drawn before it, and the lines drawn with a fill lie
// on top of it. An open fill is closed back to where its outline started
// (a line is drawn there too) when the pen moves away, the fill ends or
// another begins.
class Drawing {
  public:
    // A movie that draws in a loop without clearing stops adding here.
    static constexpr std::size_t kMaxRecords = 200'000;
    static constexpr std::size_t kMaxStyleTables = 20'000;

    Drawing();

    void beginFill(const FillStyle& fill);
    void endFill();
    // The line style for the edges from here on; none draws no lines.
    void lineStyle(const std::optional<LineStyle>& style);
    // Gives the line style in force a fill instead of its colour (nothing
    // without a line style).
    void lineFill(const FillStyle& fill);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double x, double y);
    // Drops all drawn, the fill and the line style; the pen goes to 0, 0.
    void clear();

    // The records and tables; its bounds cover the edges drawn (with half
    // the width of their lines), empty when nothing is drawn.
    const Shape& shape() const { return m_shape; }
    bool hasEdges() const { return m_hasBounds; }
    // Differs after every change, and between drawings that differ, so
    // that whoever keeps outlines made from it knows when to make new ones.
    std::uint64_t serial() const { return m_serial; }
    // Some drawing was dropped at the limits.
    bool overflowed() const { return m_overflowed; }

  private:
    struct Point {
        std::int32_t x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    static std::optional<Point> toTwips(double x, double y);
    struct Edit;
    bool room(std::size_t records);
    void retract();
    void provide();
    void setLine(std::uint32_t index);
    void addEdge(Point to);
    void closeSubpath();
    void closeFill();
    void include(double x, double y, double margin);

    Shape m_shape;
    std::uint64_t m_serial = 0;
    Point m_pen;
    Point m_subpathStart; // where the fill's current outline began
    bool m_fillOpen = false;
    bool m_provisional = false; // the last record closes the open fill for now
    std::optional<LineStyle> m_line;
    std::uint32_t m_lineIndex = 0; // into the current table's lines, 0 = none
    bool m_hasBounds = false;
    bool m_overflowed = false;
    double m_minX = 0, m_maxX = 0, m_minY = 0, m_maxY = 0;
};

} // namespace kavimo::swf
