#include "swf/MovieClip.h"

namespace kavimo::swf {

void applyPlacement(DisplayObject& object, const PlaceObject& p) {
    if (p.matrix)
        object.matrix = *p.matrix;
    if (p.colorTransform)
        object.colorTransform = *p.colorTransform;
    if (p.ratio)
        object.ratio = *p.ratio;
    if (p.name)
        object.name = *p.name;
    if (p.clipDepth)
        object.clipDepth = *p.clipDepth;
    if (p.blendMode)
        object.blendMode = *p.blendMode;
    if (p.filters)
        object.filters = *p.filters;
    if (p.cacheAsBitmap)
        object.cacheAsBitmap = *p.cacheAsBitmap;
    if (p.visible)
        object.visible = *p.visible;
}

MovieClip::MovieClip(ClipContext& context, const Timeline& timeline, int nesting)
    : m_context(&context), m_timeline(&timeline), m_nesting(nesting) {
    if (!m_timeline->frames.empty()) {
        enterFrame(1);
        shown(false);
    }
}

MovieClip::~MovieClip() { m_context->liveObjects -= m_list.size(); }

int MovieClip::frameOfLabel(QByteArrayView label) const {
    for (std::size_t i = 0; i < m_timeline->frames.size(); ++i) {
        const auto& l = m_timeline->frames[i].label;
        if (l && QByteArrayView(*l).compare(label, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    }
    return 0;
}

void MovieClip::tick() {
    // Children first: one placed by this tick's frame shows its own first
    // frame now and moves on only at the next tick.
    for (auto& [depth, object] : m_list)
        if (object.clip)
            object.clip->tick();
    if (!m_playing || totalFrames() <= 1)
        return;
    if (m_frame < totalFrames()) {
        enterFrame(m_frame + 1);
        shown(false);
    } else
        gotoFrame(1);
}

void MovieClip::gotoFrame(int frame) {
    if (totalFrames() == 0)
        return;
    frame = std::clamp(frame, 1, totalFrames());
    if (frame == m_frame)
        return;
    if (frame > m_frame) {
        while (m_frame < frame)
            enterFrame(m_frame + 1);
    } else {
        rebuildTo(frame);
    }
    shown(true);
}

void MovieClip::enterFrame(int frame) {
    m_frame = frame;
    for (const ControlTag& tag : m_timeline->frames[std::size_t(frame - 1)].tags)
        apply(tag, frame);
}

void MovieClip::apply(const ControlTag& tag, int frame) {
    if (const auto* p = std::get_if<PlaceObject>(&tag))
        place(*p, frame);
    else if (const auto* r = std::get_if<RemoveObject>(&tag))
        remove(r->depth);
}

void MovieClip::setCharacter(DisplayObject& object, std::uint16_t id) {
    object.characterId = id;
    object.clip.reset();
    const Character* c = m_context->movie->character(id);
    if (const auto* sprite = c ? std::get_if<Sprite>(c) : nullptr) {
        // A sprite that places itself, directly or not, would nest forever.
        if (m_nesting + 1 < m_context->maxNesting)
            object.clip = std::make_shared<MovieClip>(*m_context, sprite->timeline, m_nesting + 1);
    }
}

void MovieClip::place(const PlaceObject& p, int frame) {
    auto it = m_list.find(p.depth);
    if (!p.move) {
        // A depth that is taken keeps what is there.
        if (it != m_list.end() || !p.characterId)
            return;
        if (m_context->liveObjects >= m_context->maxObjects)
            return;
        DisplayObject object;
        object.depth = p.depth;
        object.serial = m_context->nextSerial++;
        object.placedInFrame = frame;
        applyPlacement(object, p);
        ++m_context->liveObjects;
        DisplayObject& placed = m_list.emplace(p.depth, std::move(object)).first->second;
        setCharacter(placed, *p.characterId);
        return;
    }
    if (it == m_list.end())
        return; // nothing to move
    DisplayObject& object = it->second;
    applyPlacement(object, p);
    if (p.characterId && *p.characterId != object.characterId) {
        object.serial = m_context->nextSerial++;
        setCharacter(object, *p.characterId);
    }
}

void MovieClip::remove(std::uint16_t depth) {
    if (m_list.erase(depth))
        --m_context->liveObjects;
}

void MovieClip::rebuildTo(int frame) {
    // What the timeline alone holds at frame: for each depth, the object
    // its place tag made, with everything later tags changed applied.
    struct Wanted {
        DisplayObject state; // properties and character only
        int placedInFrame = 0;
    };
    std::map<std::uint16_t, Wanted> wanted;
    for (int f = 1; f <= frame; ++f) {
        for (const ControlTag& tag : m_timeline->frames[std::size_t(f - 1)].tags) {
            if (const auto* r = std::get_if<RemoveObject>(&tag)) {
                wanted.erase(r->depth);
                continue;
            }
            const auto* p = std::get_if<PlaceObject>(&tag);
            if (!p)
                continue;
            auto it = wanted.find(p->depth);
            if (!p->move) {
                if (it == wanted.end() && p->characterId) {
                    Wanted w{{}, f};
                    applyPlacement(w.state, *p);
                    w.state.characterId = *p->characterId;
                    wanted.emplace(p->depth, std::move(w));
                }
                continue;
            }
            if (it == wanted.end())
                continue;
            applyPlacement(it->second.state, *p);
            if (p->characterId)
                it->second.state.characterId = *p->characterId;
        }
    }

    // The properties an object takes from the timeline.
    auto takeProperties = [](DisplayObject& object, const DisplayObject& from) {
        object.matrix = from.matrix;
        object.colorTransform = from.colorTransform;
        object.ratio = from.ratio;
        object.name = from.name;
        object.clipDepth = from.clipDepth;
        object.blendMode = from.blendMode;
        object.filters = from.filters;
        object.cacheAsBitmap = from.cacheAsBitmap;
        object.visible = from.visible;
    };
    // Objects that the target frame holds from the same place tag stay.
    for (auto it = m_list.begin(); it != m_list.end();) {
        auto w = wanted.find(it->first);
        const bool keep = w != wanted.end() && it->second.placedInFrame == w->second.placedInFrame &&
                          it->second.characterId == w->second.state.characterId;
        if (keep) {
            takeProperties(it->second, w->second.state);
            wanted.erase(w);
            ++it;
        } else {
            it = m_list.erase(it);
            --m_context->liveObjects;
        }
    }
    m_frame = frame;
    for (auto& [depth, w] : wanted) {
        if (m_context->liveObjects >= m_context->maxObjects)
            break;
        DisplayObject object;
        object.depth = depth;
        object.serial = m_context->nextSerial++;
        object.placedInFrame = w.placedInFrame;
        takeProperties(object, w.state);
        ++m_context->liveObjects;
        DisplayObject& placed = m_list.emplace(depth, std::move(object)).first->second;
        setCharacter(placed, w.state.characterId);
    }
}

} // namespace kavimo::swf
