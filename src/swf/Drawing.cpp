/*
 * Turns script drawing calls into a Shape of twip-based records, growing its bounds as it goes.
 * Every public call wraps its work in an Edit, which removes the provisional closing edge, lets
 * the call change records, then puts a closing edge back and stamps a fresh serial, so an open
 * fill always shows closed. Each beginFill starts a new style table holding that fill and the
 * current line, and lineStyle appends to the newest table. Record and table counts are capped;
 * going over sets m_overflowed and drops the change.
 */
#include "swf/Drawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kavimo::swf {

namespace {

std::uint64_t nextSerial() {
    // The counter is shared by every Drawing in the process and starts at 1, so 0 is never handed
    // out. Relaxed order suffices because only distinct values are needed.
    static std::atomic<std::uint64_t> serial{1};
    return serial.fetch_add(1, std::memory_order_relaxed);
}

// Coordinates stay where the difference of two still fits the edges' deltas.
constexpr double kMaxTwips = double((1 << 30) - 1);

} // namespace

Drawing::Drawing() {
    // clear runs under an Edit, so even a fresh drawing gets a serial.
    clear();
}

std::optional<Drawing::Point> Drawing::toTwips(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    auto twips = [](double v) {
        // Pixels times 20, rounded: 10.26 becomes 205.2 and then 205 twips. Non-finite input
        // returns nullopt, and the calling method then does nothing.
        return std::int32_t(std::clamp(std::round(v * 20), -kMaxTwips, kMaxTwips));
    };
    return Point{twips(x), twips(y)};
}

bool Drawing::room(std::size_t records) {
    if (m_shape.records.size() + records <= kMaxRecords)
        return true;
    m_overflowed = true;
    return false;
}

// Every change goes through here: the provisional edge that closes an open
// fill comes off before it and goes back after it.
struct Drawing::Edit {
    Drawing& d;
    // Retracting on entry and providing on exit keeps the provisional edge as the last record
    // between calls.
    explicit Edit(Drawing& drawing) : d(drawing) { d.retract(); }
    ~Edit() {
        d.provide();
        d.m_serial = nextSerial();
    }
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;
};

void Drawing::retract() {
    // pop_back relies on the provisional edge being the last record, which holds because every
    // change goes through Edit.
    if (m_provisional)
        m_shape.records.pop_back();
    m_provisional = false;
}

// An open fill is shown closed, its closing edge drawn with the line in
// force, until the pen draws on.
void Drawing::provide() {
    // No closing edge is added when the pen is already at the subpath start, or at the record cap.
    if (!m_fillOpen || m_pen == m_subpathStart || m_shape.records.size() >= kMaxRecords)
        return;
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::StraightEdge;
    r.dx = m_subpathStart.x - m_pen.x;
    r.dy = m_subpathStart.y - m_pen.y;
    m_shape.records.push_back(r);
    m_provisional = true;
}

void Drawing::clear() {
    const Edit edit(*this);
    m_shape = Shape{};
    m_shape.version = 4;
    // Table 0 stays empty, so fill index 0 and line index 0 select nothing.
    m_shape.styleTables.emplace_back();
    m_pen = m_subpathStart = Point{};
    m_fillOpen = false;
    m_line.reset();
    m_lineIndex = 0;
    m_hasBounds = false;
    m_overflowed = false;
}

void Drawing::include(double x, double y, double margin) {
    // The first point seeds min and max, so the bounds do not include the origin. Example: (100,
    // 200) with margin 20 gives 80..120 by 180..220.
    if (!m_hasBounds) {
        m_minX = m_maxX = x;
        m_minY = m_maxY = y;
        m_hasBounds = true;
    }
    m_minX = std::min(m_minX, x - margin), m_maxX = std::max(m_maxX, x + margin);
    m_minY = std::min(m_minY, y - margin), m_maxY = std::max(m_maxY, y + margin);
    m_shape.bounds = Rect{std::int32_t(std::floor(m_minX)), std::int32_t(std::ceil(m_maxX)),
                          std::int32_t(std::floor(m_minY)), std::int32_t(std::ceil(m_maxY))};
    m_shape.edgeBounds = m_shape.bounds;
}

void Drawing::setLine(std::uint32_t index) {
    ShapeRecord r;
    r.hasLine = true;
    r.line = index;
    m_shape.records.push_back(r);
}

void Drawing::addEdge(Point to) {
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::StraightEdge;
    // Edges are stored as deltas from the pen.
    r.dx = to.x - m_pen.x;
    r.dy = to.y - m_pen.y;
    m_shape.records.push_back(r);
    // Edges neither filled nor stroked draw nothing and take no room.
    if (m_fillOpen || m_lineIndex) {
        // The half line width widens the bounds on every side of a stroked edge.
        const double margin = m_lineIndex ? m_line->width / 2.0 : 0;
        include(m_pen.x, m_pen.y, margin);
        include(to.x, to.y, margin);
    }
    m_pen = to;
}

// The outline the fill is drawing goes back to where it began, with the
// line style in force like the edges before it.
void Drawing::closeSubpath() {
    // Nothing happens when no fill is open or the outline is already closed.
    if (!m_fillOpen || m_pen == m_subpathStart || !room(1))
        return;
    addEdge(m_subpathStart);
}

void Drawing::closeFill() {
    if (!m_fillOpen)
        return;
    closeSubpath();
    m_fillOpen = false;
    if (!room(1))
        return;
    ShapeRecord r;
    r.hasFill1 = true;
    r.fill1 = 0;
    // fill1 = 0 leaves later edges unfilled until the next beginFill.
    m_shape.records.push_back(r);
}

void Drawing::beginFill(const FillStyle& fill) {
    const Edit edit(*this);
    // Any fill still open is closed first.
    closeFill();
    if (!room(1) || m_shape.styleTables.size() >= kMaxStyleTables) {
        m_overflowed = true;
        return;
    }
    StyleTable table;
    table.fills.push_back(fill);
    if (m_line)
        table.lines.push_back(*m_line);
    m_shape.styleTables.push_back(std::move(table));
    ShapeRecord r;
    r.hasNewStyles = true;
    // The new table is selected, and within it the fill is index 1 and the current line, if any,
    // is also index 1.
    r.newStylesIndex = std::uint32_t(m_shape.styleTables.size() - 1);
    r.hasMoveTo = true;
    r.moveX = m_pen.x, r.moveY = m_pen.y;
    r.hasFill1 = true;
    r.fill1 = 1;
    r.hasLine = true;
    r.line = m_line ? 1 : 0;
    m_shape.records.push_back(r);
    m_lineIndex = r.line;
    m_fillOpen = true;
    // The subpath starts at the pen, so closing returns here.
    m_subpathStart = m_pen;
}

void Drawing::endFill() {
    const Edit edit(*this);
    closeFill();
}

void Drawing::lineStyle(const std::optional<LineStyle>& style) {
    const Edit edit(*this);
    m_line = style;
    if (!room(1))
        return;
    std::uint32_t index = 0;
    if (style) {
        // Line indices are 1-based within the newest table: a table already holding two lines
        // gives the new one index 3.
        auto& lines = m_shape.styleTables.back().lines;
        if (lines.size() >= std::size_t(ShapeLimits{}.maxStyles)) {
            m_overflowed = true;
            m_line.reset();
        } else {
            lines.push_back(*style);
            index = std::uint32_t(lines.size());
        }
    }
    m_lineIndex = index;
    // The line change is recorded even when the new style is null, with index 0 meaning no line.
    setLine(index);
}

void Drawing::lineFill(const FillStyle& fill) {
    if (!m_line)
        return;
    // A copy of the current line with the new fill is added as a new entry through lineStyle.
    LineStyle style = *m_line;
    style.fill = fill;
    lineStyle(style);
}

void Drawing::moveTo(double x, double y) {
    const Edit edit(*this);
    const std::optional<Point> to = toTwips(x, y);
    if (!to)
        return;
    // The open fill's outline closes where it was, before the pen leaves.
    closeSubpath();
    // Moves in a row keep only the last.
    if (!m_shape.records.empty()) {
        ShapeRecord& last = m_shape.records.back();
        // Only a bare move is reused; a record that also changes styles must stay as it is.
        if (last.kind == ShapeRecord::Kind::StyleChange && last.hasMoveTo && !last.hasNewStyles &&
            !last.hasFill0 && !last.hasFill1 && !last.hasLine) {
            last.moveX = to->x, last.moveY = to->y;
            m_pen = m_subpathStart = *to;
            return;
        }
    }
    if (!room(1))
        return;
    ShapeRecord r;
    r.hasMoveTo = true;
    r.moveX = to->x, r.moveY = to->y;
    m_shape.records.push_back(r);
    m_pen = m_subpathStart = *to;
}

void Drawing::lineTo(double x, double y) {
    const Edit edit(*this);
    const std::optional<Point> to = toTwips(x, y);
    if (!to || !room(1))
        return;
    addEdge(*to);
}

void Drawing::curveTo(double controlX, double controlY, double x, double y) {
    const Edit edit(*this);
    const std::optional<Point> control = toTwips(controlX, controlY);
    const std::optional<Point> to = toTwips(x, y);
    if (!control || !to || !room(1))
        return;
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::CurvedEdge;
    // cx/cy is the control point relative to the pen, and ax/ay is the anchor relative to the
    // control point.
    r.cx = control->x - m_pen.x, r.cy = control->y - m_pen.y;
    r.ax = to->x - control->x, r.ay = to->y - control->y;
    m_shape.records.push_back(r);
    // The curve's bounds: its ends, and where it turns in x or in y.
    if (m_fillOpen || m_lineIndex) {
        const double margin = m_lineIndex ? m_line->width / 2.0 : 0;
        include(m_pen.x, m_pen.y, margin);
        include(to->x, to->y, margin);
        auto at = [](double a, double b, double c, double t) {
            return (1 - t) * (1 - t) * a + 2 * t * (1 - t) * b + t * t * c;
        };
        for (int axis = 0; axis < 2; ++axis) {
            const double a = axis ? m_pen.y : m_pen.x, b = axis ? control->y : control->x,
                         c = axis ? to->y : to->x;
            const double denominator = a - 2 * b + c;
            if (denominator == 0)
                continue;
            // t is where the quadratic's derivative in this axis is zero. Example: x values 0,
            // 100, 0 give t = -100/-200 = 0.5, and the curve reaches x = 50 rather than the
            // control's 100.
            const double t = (a - b) / denominator;
            // The extremum point is included with both coordinates taken at the same t.
            if (t > 0 && t < 1)
                include(at(m_pen.x, control->x, to->x, t), at(m_pen.y, control->y, to->y, t),
                        margin);
        }
    }
    m_pen = *to;
}

} // namespace kavimo::swf
