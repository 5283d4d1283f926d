/*
 * Answers whether a stage point falls on a placed object, and finds the topmost button under a
 * point. Each step maps the point back through an object's matrix into that object's coordinates.
 * Shapes and script drawings are tested against cached outline areas, clips recurse through their
 * display lists, and masks gate every depth they cover. find walks each list from the highest
 * depth down and returns the first button whose hit area, or the first clip judged a button, holds
 * the point. Outline areas are built on first use and kept per shape id or per drawing serial.
 */
#include "swfrender/HitTest.h"

#include "swf/SwfRecordReader.h"
#include "swfrender/ShapeGeometry.h"

#include <QPainterPathStroker>
#include <QTransform>
#include <algorithm>

namespace kavimo::swf {

namespace {

// Deeper than any display list a movie can build (the clips' own nesting
// is bounded lower); guards the walk anyway.
constexpr int kMaxNesting = 64;

// The point in the coordinates of what object places, or none when its
// matrix flattens it to nothing.
std::optional<QPointF> intoObject(const DisplayObject& object, QPointF point) {
    const Matrix& m = object.matrix;
    const QTransform t(m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX,
                       m.translateY);
    bool invertible = false;
    // A matrix with no inverse (for example scaleX and rotateSkew1 both 0) squashes the object
    // flat, so no point can fall on it.
    const QTransform back = t.inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    return back.map(point);
}

} // namespace

// A shape's fills (each by the shape's fill rule) and its lines' outlines.
struct HitTester::Area {
    std::vector<QPainterPath> paths;
    QRectF bounds;
};

HitTester::HitTester(std::shared_ptr<const SwfMovie> movie) : m_movie(std::move(movie)) {}

HitTester::~HitTester() = default;

const HitTester::Area& HitTester::areaOf(const Shape& shape) {
    // operator[] inserts an empty slot for an unseen id, so each shape's area is built on its
    // first test and reused after that.
    auto& slot = m_areas[shape.id];
    if (!slot)
        slot = buildArea(shape);
    return *slot;
}

const HitTester::Area& HitTester::areaOf(const Drawing& drawing) {
    auto found = m_drawingAreas.find(drawing.serial());
    if (found != m_drawingAreas.end())
        return *found->second;
    // A drawing that changes every frame leaves old areas behind.
    if (m_drawingAreas.size() > 256)
        m_drawingAreas.clear();
    return *m_drawingAreas.emplace(drawing.serial(), buildArea(drawing.shape())).first->second;
}

std::unique_ptr<HitTester::Area> HitTester::buildArea(const Shape& shape) {
    auto area = std::make_unique<Area>();
    const ShapeGeometry geometry = buildShapeGeometry(shape);
    for (const ShapeLayer& layer : geometry.layers) {
        for (const FillPath& fill : layer.fills) {
            QPainterPath p = fill.path;
            p.setFillRule(geometry.fillRule);
            area->paths.push_back(std::move(p));
        }
        for (const StrokePath& stroke : layer.strokes) {
            QPainterPathStroker stroker;
            // A hairline is a pixel wide at the shape's own size.
            stroker.setWidth(std::max<double>(stroke.style.width, 20));
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            area->paths.push_back(stroker.createStroke(stroke.path));
        }
    }
    // bounds gathers every path's box for the quick reject in areaContains.
    for (const QPainterPath& p : area->paths)
        area->bounds = area->bounds.united(p.boundingRect());
    return area;
}

bool HitTester::areaContains(const Area& area, QPointF point) const {
    // Points outside every path's box skip the per-path tests.
    if (!area.bounds.contains(point))
        return false;
    return std::any_of(area.paths.begin(), area.paths.end(),
                       [&](const QPainterPath& p) { return p.contains(point); });
}

bool HitTester::contains(const DisplayObject& object, QPointF point) {
    return objectContains(object, point, 0);
}

bool HitTester::objectContains(const DisplayObject& object, QPointF point, int nesting) {
    if (nesting > kMaxNesting)
        return false;
    // Later tests use the point in the object's own coordinates; each child of a clip maps it
    // again through its own matrix.
    const std::optional<QPointF> local = intoObject(object, point);
    if (!local)
        return false;
    if (object.clip) {
        // What scripts drew on the clip counts with its children.
        if (const Drawing* d = object.clip->drawing();
            d && d->hasEdges() && areaContains(areaOf(*d), *local))
            return true;
        return listContains(*object.clip, *local, nesting + 1);
    }
    const Character* c = m_movie->character(object.characterId);
    if (!c)
        return false;
    if (const auto* shape = std::get_if<Shape>(c))
        return areaContains(areaOf(*shape), *local);
    const auto* raw = std::get_if<RawDefinition>(c);
    if (raw && (raw->code == 11 || raw->code == 33 || raw->code == 37)) {
        // Texts and fields answer for their whole box.
        SwfRecordReader in(raw->content);
        // Skips the character id stored before the bounds rectangle.
        in.u16();
        const Rect r = in.rect();
        // ok() turns a record too short to hold the rectangle into a miss; the box's edges count
        // as inside.
        return in.ok() && local->x() >= r.xMin && local->x() <= r.xMax && local->y() >= r.yMin &&
               local->y() <= r.yMax;
    }
    // Every other kind of character counts as never hit.
    return false;
}

bool HitTester::insideMasks(const MovieClip& clip, std::uint16_t depth, QPointF point,
                            int nesting) {
    for (const auto& [maskDepth, mask] : clip.displayList()) {
        // The display list is ordered by depth, so masks at or above depth cannot cover it and the
        // scan can stop.
        if (maskDepth >= depth)
            break;
        // A mask covers the depths above its own up to clipDepth: a mask at depth 3 with clipDepth
        // 7 gates depths 4 to 7. The point must lie inside every mask that covers depth.
        if (mask.clipDepth >= depth && !objectContains(mask, point, nesting + 1))
            return false;
    }
    return true;
}

bool HitTester::listContains(const MovieClip& clip, QPointF point, int nesting) {
    for (const auto& [depth, object] : clip.displayList()) {
        if (object.clipDepth > 0)
            continue; // masks show nothing of their own
        // An object counts only when the point is on it and inside every mask that covers its
        // depth.
        if (objectContains(object, point, nesting) && insideMasks(clip, depth, point, nesting))
            return true;
    }
    return false;
}

HitTester::Hit HitTester::buttonAt(MovieClip& root, QPointF point,
                                   const std::function<bool(MovieClip&)>& clipIsButton) {
    return find(root, point, 0, clipIsButton);
}

HitTester::Hit HitTester::find(MovieClip& clip, QPointF point, int nesting,
                               const std::function<bool(MovieClip&)>& clipIsButton) {
    if (nesting > kMaxNesting)
        return {};
    const auto& list = clip.displayList();
    // Highest depth first, so the first hit found is the one drawn on top.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const DisplayObject& object = it->second;
        // Masks, hidden objects and anything that is not a clip are skipped: only clips hold
        // buttons or children to search.
        if (object.clipDepth > 0 || !object.visible || !object.clip)
            continue;
        const std::optional<QPointF> local = intoObject(object, point);
        // Masks are tested with the point in this list's coordinates; local is the point inside
        // the object.
        if (!local || !insideMasks(clip, object.depth, point, nesting))
            continue;
        if (object.button) {
            if (!object.button->enabled || !object.button->hitArea)
                continue;
            if (listContains(*object.button->hitArea, *local, nesting + 1))
                return {&clip, clip.displayObject(object.depth)};
            continue;
        }
        // clipIsButton may be empty. A clip it accepts is hit by anything it draws, and its
        // children are not searched further.
        if (clipIsButton && clipIsButton(*object.clip)) {
            if (objectContains(object, point, nesting))
                return {&clip, clip.displayObject(object.depth)};
            continue;
        }
        if (Hit hit = find(*object.clip, *local, nesting + 1, clipIsButton))
            return hit;
    }
    return {};
}

} // namespace kavimo::swf
