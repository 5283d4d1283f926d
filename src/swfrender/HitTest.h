#pragma once

#include "swf/MovieClip.h"
#include "swf/SwfMovie.h"

#include <QPainterPath>
#include <QPointF>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kavimo::swf {

// Finds what lies under a point of the stage: the outlines of shapes (their
// fills by the shape's fill rule, and their lines), through the display
// lists' matrices, where masks let it through. Points are in twips of the
// coordinates the object or list is placed in. Keeps the outlines it built;
// one tester serves one movie.
class HitTester {
  public:
    explicit HitTester(std::shared_ptr<const SwfMovie> movie);
    ~HitTester();
    HitTester(const HitTester&) = delete;
    HitTester& operator=(const HitTester&) = delete;

    // Whether point falls on what object draws (invisible objects too: a
    // mask or a hit area is never shown).
    bool contains(const DisplayObject& object, QPointF point);

    struct Hit {
        MovieClip* parent = nullptr; // the timeline whose list holds the button
        DisplayObject* object = nullptr;
        explicit operator bool() const { return object != nullptr; }
    };
    // The topmost visible, enabled button whose hit area holds point (in the
    // root's coordinates), looking through nested clips from the highest
    // depth down; none when no button is there. A clip for which
    // clipIsButton holds is a button over all it draws (what it holds
    // takes no input of its own).
    Hit buttonAt(MovieClip& root, QPointF point,
                 const std::function<bool(MovieClip&)>& clipIsButton = {});

  private:
    struct Area;
    bool listContains(const MovieClip& clip, QPointF point, int nesting);
    bool objectContains(const DisplayObject& object, QPointF point, int nesting);
    bool insideMasks(const MovieClip& clip, std::uint16_t depth, QPointF point, int nesting);
    Hit find(MovieClip& clip, QPointF point, int nesting,
             const std::function<bool(MovieClip&)>& clipIsButton);
    const Area& areaOf(const Shape& shape);
    const Area& areaOf(const Drawing& drawing);
    static std::unique_ptr<Area> buildArea(const Shape& shape);
    bool areaContains(const Area& area, QPointF point) const;

    std::shared_ptr<const SwfMovie> m_movie;
    std::map<std::uint16_t, std::unique_ptr<Area>> m_areas;
    // What scripts drew, by the drawing's serial.
    std::map<std::uint64_t, std::unique_ptr<Area>> m_drawingAreas;
};

} // namespace kavimo::swf
