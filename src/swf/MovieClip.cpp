/*
 * Plays a Timeline into a display list of DisplayObjects ordered by depth. All clips share a
 * ClipContext, which counts live objects against a limit, hands out serials and instance numbers,
 * caches parsed buttons and holds the observer. Playing forward applies each frame's place and
 * remove tags through enterFrame, apply and place. Going back replays the tags from frame 1 in
 * rebuildTo, which keeps objects made by the same place tag. Scripts place, swap and mask objects.
 * A mask set by a script is held as a pair of links, one in m_masks and one in m_maskees of the
 * clips involved, and both must be dropped when an object is removed or a clip is destroyed.
 */
#include "swf/MovieClip.h"

namespace kavimo::swf {

// Copies only the properties the tag carries. An absent optional leaves the object's current
// value, so a move tag changes just what it names.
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
    // The colour is packed as red, green and blue, with red in the high byte: {0x12, 0x34, 0x56,
    // any nonzero alpha} becomes 0x123456.
    if (p.backgroundColor) {
        // A clear background is none.
        const Rgba c = *p.backgroundColor;
        object.opaqueBackground.reset();
        if (c.a)
            object.opaqueBackground = std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
    }
}

// Results are cached per id, failures included. try_emplace leaves an empty pointer in the slot
// when the id is not a button or fails to parse, and later calls return that empty pointer without
// trying again.
std::shared_ptr<const Button> ClipContext::button(std::uint16_t id) {
    auto [slot, fresh] = buttons.try_emplace(id);
    if (!fresh)
        return slot->second;
    const Character* c = movie->character(id);
    const auto* raw = c ? std::get_if<RawDefinition>(c) : nullptr;
    if (!raw || (raw->code != 7 && raw->code != 34))
        return nullptr;
    const auto extras = movie->characterExtras.find(id);
    QString error;
    if (auto parsed = parseButton(*raw, extras == movie->characterExtras.end() ? nullptr : &extras->second,
                                  error))
        slot->second = std::make_shared<const Button>(std::move(*parsed));
    return slot->second;
}

// Does nothing for an object that is not a button with a clip, or that already shows this look.
// Otherwise the clip switches to the look's timeline, which rebuilds it from frame 1.
void setButtonLook(DisplayObject& object, ButtonLook look) {
    if (!object.button || !object.clip || object.button->look == look)
        return;
    object.button->look = look;
    object.clip->showTimeline(object.button->definition->look(look));
}

namespace {

// A timeline move of an object a script has moved keeps the script's matrix
// and colour.
void keepScripted(DisplayObject& object, const PlaceObject& p) {
    if (!object.scripted) {
        applyPlacement(object, p);
        return;
    }
    // The tag's other properties still apply; only the matrix and the colour transform are
    // dropped.
    PlaceObject rest = p;
    rest.matrix.reset();
    rest.colorTransform.reset();
    applyPlacement(object, rest);
}

} // namespace

// The observer hears of the clip before its first frame places anything. A timeline with frames
// enters frame 1 at once, and the objects it places count against the shared context.
MovieClip::MovieClip(ClipContext& context, const Timeline& timeline, int nesting,
                     MovieClip* parent, std::uint16_t depth)
    : m_context(&context), m_timeline(&timeline), m_nesting(nesting), m_parent(parent),
      m_depth(depth) {
    // The main timeline: the one without a parent at the top (levels,
    // loaded movies and buttons' looks nest deeper).
    if (!parent && nesting == 0) {
        // Only the main timeline owns its own DisplayObject. A child clip finds its object in its
        // parent's list through self().
        m_stageObject = std::make_unique<DisplayObject>();
        m_stageObject->serial = m_context->nextSerial++;
    }
    if (m_context->observer)
        m_context->observer->clipCreated(*this);
    if (!m_timeline->frames.empty()) {
        enterFrame(1);
        reportShown(false);
    }
}

MovieClip::~MovieClip() {
    // The whole list is counted out at once because clear() does not go through remove(). A nested
    // clip destroyed during the clear subtracts its own objects.
    m_context->liveObjects -= m_list.size();
    // Children go first, so whoever watches never sees a child outlive its parent.
    m_list.clear();
    // Links with objects of other clips end there too.
    for (const auto& [serial, mask] : m_masks)
        if (mask.parent != this)
            mask.parent->m_maskees.erase(mask.serial);
    // The other direction: objects here that mask objects of other clips are dropped from those
    // clips' m_masks. Links inside this clip need no such step, because both maps are cleared
    // next.
    for (const auto& [serial, masked] : m_maskees)
        if (masked.parent != this)
            masked.parent->m_masks.erase(masked.serial);
    m_masks.clear();
    m_maskees.clear();
    if (m_context->observer)
        m_context->observer->clipDestroyed(*this);
}

// The masked object first loses any mask it had, on both sides. An empty mask end, or a mask equal
// to the masked object, stops there and leaves the object unmasked. Otherwise the mask is freed
// from whatever it masked before and both links are written, so each object has at most one script
// mask and each mask masks at most one object.
void MovieClip::setScriptMask(MaskEnd masked, MaskEnd mask) {
    if (!masked.parent)
        return;
    // The old mask's reverse link lives in the clip that holds the old mask, which may not be this
    // one.
    if (const auto old = masked.parent->m_masks.find(masked.serial); old != masked.parent->m_masks.end()) {
        old->second.parent->m_maskees.erase(old->second.serial);
        masked.parent->m_masks.erase(old);
    }
    if (!mask.parent || mask == masked)
        return;
    // The mask leaves whatever it masked before.
    if (const auto old = mask.parent->m_maskees.find(mask.serial); old != mask.parent->m_maskees.end()) {
        old->second.parent->m_masks.erase(old->second.serial);
        mask.parent->m_maskees.erase(old);
    }
    masked.parent->m_masks[masked.serial] = mask;
    mask.parent->m_maskees[mask.serial] = masked;
}

// Keys are the serials of objects whose mask end names this clip as parent.
std::optional<MaskEnd> MovieClip::scriptMaskOf(std::uint64_t serial) const {
    const auto it = m_masks.find(serial);
    return it == m_masks.end() ? std::nullopt : std::optional(it->second);
}

std::optional<MaskEnd> MovieClip::scriptMaskeeOf(std::uint64_t serial) const {
    const auto it = m_maskees.find(serial);
    return it == m_maskees.end() ? std::nullopt : std::optional(it->second);
}

// A linear scan of the list; returns null when no object here has this serial.
const DisplayObject* MovieClip::objectOfSerial(std::uint64_t serial) const {
    for (const auto& [depth, object] : m_list)
        if (object.serial == serial)
            return &object;
    return nullptr;
}

// Links are kept in the clip whose list holds the object: the parent for a child clip, this clip
// for the main timeline. The result is empty when a parentless clip has no stage object, or when
// the parent no longer holds this clip at m_depth.
MaskEnd MovieClip::asMaskEnd() {
    // The main timeline keeps the links of its own object itself.
    if (!m_parent)
        return m_stageObject ? MaskEnd{this, m_stageObject->serial} : MaskEnd{};
    const DisplayObject* o = self();
    return o ? MaskEnd{m_parent, o->serial} : MaskEnd{};
}

// Drops both kinds of link the object takes part in: its own mask, and the object it masks, if
// any.
void MovieClip::unlinkMasks(std::uint64_t serial) {
    setScriptMask({this, serial}, {});
    if (const auto it = m_maskees.find(serial); it != m_maskees.end())
        setScriptMask(it->second, {});
}

// Returns false only when both depths are empty; when just one is taken, its object simply moves
// to the other depth. Equal depths only report whether that depth is taken.
bool MovieClip::swapDepths(std::uint16_t a, std::uint16_t b) {
    if (a == b)
        return m_list.contains(a);
    // Both nodes are taken out before either goes back in, so the first insert cannot collide with
    // the object still at the other depth.
    auto first = m_list.extract(a);
    auto second = m_list.extract(b);
    if (first.empty() && second.empty())
        return false;
    // The nodes keep their objects where they are, so pointers to them stay good.
    for (auto* node : {&first, &second}) {
        if (node->empty())
            continue;
        const std::uint16_t to = node == &first ? b : a;
        node->key() = to;
        DisplayObject& object = node->mapped();
        object.depth = to;
        // detached makes timeline removes and moves leave the object alone. placedInFrame 0 keeps
        // rebuildTo from ever matching it to a place tag.
        object.detached = true;
        object.placedInFrame = 0;
        // Without this update, the child clip's self() would look at its old depth and find
        // nothing.
        if (object.clip)
            object.clip->m_depth = to;
        m_list.insert(std::move(*node));
    }
    return true;
}

DisplayObject* MovieClip::displayObject(std::uint16_t depth) {
    const auto it = m_list.find(depth);
    return it == m_list.end() ? nullptr : &it->second;
}

// For a child clip, the object at m_depth counts only if it still holds this very clip. A
// parentless clip returns its stage object, which is null unless it is the main timeline.
DisplayObject* MovieClip::self() {
    if (!m_parent)
        return m_stageObject.get();
    DisplayObject* o = m_parent->displayObject(m_depth);
    return o && o->clip.get() == this ? o : nullptr;
}

// Whatever is at the depth is removed through remove(), with the observer told and masks unlinked,
// even when the object limit then refuses the new object. The copy of like loses its clip and clip
// depth. It gets a new serial and placedInFrame 0, so rebuildTo treats it as placed by a script.
DisplayObject* MovieClip::placeScripted(std::uint16_t characterId, std::uint16_t depth,
                                        const DisplayObject& like) {
    remove(depth);
    if (m_context->liveObjects >= m_context->maxObjects)
        return nullptr;
    DisplayObject object = like;
    object.clip.reset();
    object.depth = depth;
    object.clipDepth = 0;
    object.serial = m_context->nextSerial++;
    object.placedInFrame = 0;
    ++m_context->liveObjects;
    DisplayObject& placed = m_list.emplace(depth, std::move(object)).first->second;
    // Builds the clip, button or field state the character calls for.
    setCharacter(placed, characterId);
    if (m_context->observer)
        m_context->observer->objectPlaced(*this, placed, nullptr);
    return &placed;
}

// The field is marked scripted, so timeline moves do not override its matrix or colour. It has no
// character id.
DisplayObject* MovieClip::placeTextField(std::uint16_t depth, const QByteArray& name,
                                         TextFieldState state) {
    remove(depth);
    if (m_context->liveObjects >= m_context->maxObjects)
        return nullptr;
    DisplayObject object;
    object.depth = depth;
    object.name = name;
    object.serial = m_context->nextSerial++;
    object.scripted = true;
    object.field = std::make_shared<TextFieldState>(std::move(state));
    ++m_context->liveObjects;
    DisplayObject& placed = m_list.emplace(depth, std::move(object)).first->second;
    if (m_context->observer)
        m_context->observer->objectPlaced(*this, placed, nullptr);
    return &placed;
}

// Refuses at the object limit, or when the new clip's nesting would reach maxNesting. The new clip
// shows the one-frame empty timeline, so its construction enters that frame and places nothing.
DisplayObject* MovieClip::placeEmptyClip(std::uint16_t depth, const DisplayObject& like) {
    remove(depth);
    if (m_context->liveObjects >= m_context->maxObjects || m_nesting + 1 >= m_context->maxNesting)
        return nullptr;
    DisplayObject object = like;
    object.characterId = 0;
    object.button.reset();
    object.depth = depth;
    object.clipDepth = 0;
    object.serial = m_context->nextSerial++;
    object.placedInFrame = 0;
    object.clip = std::make_shared<MovieClip>(*m_context, emptyTimeline(), m_nesting + 1, this, depth);
    ++m_context->liveObjects;
    DisplayObject& placed = m_list.emplace(depth, std::move(object)).first->second;
    if (m_context->observer)
        m_context->observer->objectPlaced(*this, placed, nullptr);
    return &placed;
}

const Timeline& MovieClip::emptyTimeline() {
    // One static instance serves every empty clip. A function-local static outlives all the clips
    // that point at it.
    static const Timeline empty{std::vector<Frame>(1), 1};
    return empty;
}

// Created on first use; setLoaded drops it.
Drawing& MovieClip::editDrawing() {
    if (!m_drawing)
        m_drawing = std::make_unique<Drawing>();
    return *m_drawing;
}

// An empty timeline clears the list in one go and leaves the clip at frame 0. A timeline with
// frames is rebuilt at frame 1, which keeps only objects that match its place tags.
void MovieClip::showTimeline(const Timeline& timeline) {
    m_timeline = &timeline;
    if (timeline.frames.empty()) {
        m_context->liveObjects -= m_list.size();
        m_list.clear();
        m_frame = 0;
        return;
    }
    rebuildTo(1);
}

// Compares labels without regard to case; the first match wins. Returns a frame number counted
// from 1, or 0 when no frame has the label.
int MovieClip::frameOfLabel(QByteArrayView label) const {
    for (std::size_t i = 0; i < m_timeline->frames.size(); ++i) {
        const auto& l = m_timeline->frames[i].label;
        if (l && QByteArrayView(*l).compare(label, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    }
    return 0;
}

LoadedContent::~LoadedContent() = default;

// Each object goes through remove(), so the observer and the mask links see every removal. The
// clip is then left stopped at frame 1 of the empty timeline, with the loaded content ticked first
// in tick().
void MovieClip::setLoaded(std::unique_ptr<LoadedContent> content) {
    while (!m_list.empty())
        remove(m_list.begin()->first);
    m_drawing.reset();
    m_timeline = &emptyTimeline();
    m_frame = 1;
    m_playing = false;
    m_loaded = std::move(content);
}

void MovieClip::tick() {
    if (m_loaded && m_loaded->root)
        m_loaded->root->tick();
    // Children first: one placed by this tick's frame shows its own first
    // frame now and moves on only at the next tick.
    for (auto& [depth, object] : m_list)
        if (object.clip)
            object.clip->tick();
    // A stopped clip or a clip with one frame does not move on. At the last frame it loops through
    // gotoFrame(1), which rebuilds instead of entering frames forward.
    if (!m_playing || totalFrames() <= 1)
        return;
    if (m_frame < totalFrames()) {
        enterFrame(m_frame + 1);
        reportShown(false);
    } else
        gotoFrame(1);
}

// Clamps the target: with 10 frames, gotoFrame(15) goes to 10 and gotoFrame(0) goes to 1. Reaching
// the current frame does nothing, so no frame is reported shown.
void MovieClip::gotoFrame(int frame) {
    if (totalFrames() == 0)
        return;
    frame = std::clamp(frame, 1, totalFrames());
    if (frame == m_frame)
        return;
    if (frame > m_frame) {
        // Only the frame arrived at counts as shown: its scripts run, not
        // those of the frames passed on the way.
        while (m_frame < frame)
            enterFrame(m_frame + 1, m_frame + 1 == frame);
    } else {
        // Tags cannot be undone, so going back replays the timeline from frame 1.
        rebuildTo(frame);
    }
    reportShown(true);
}

// m_frame is set before the observer hears, so the observer sees the new frame. The frame's tags
// apply in their stored order. frame must lie between 1 and the number of frames.
void MovieClip::enterFrame(int frame, bool shown) {
    m_frame = frame;
    if (shown && m_context->observer)
        m_context->observer->frameEntered(*this, frame);
    for (const ControlTag& tag : m_timeline->frames[std::size_t(frame - 1)].tags)
        apply(tag, frame);
}

// Control tags other than place and remove are ignored here.
void MovieClip::apply(const ControlTag& tag, int frame) {
    if (const auto* p = std::get_if<PlaceObject>(&tag)) {
        place(*p, frame);
    } else if (const auto* r = std::get_if<RemoveObject>(&tag)) {
        // What a script moved to this depth is not the timeline's to remove.
        if (const DisplayObject* o = displayObject(r->depth); o && !o->detached)
            remove(r->depth);
    }
}

// The old clip, button and field go first, so the object holds only what the new id gives it. A
// text field definition gets fresh state from its stored form, or no field if that form is
// damaged. The nesting limit stops sprites and buttons but not fields. Any other kind of character
// leaves just the id.
void MovieClip::setCharacter(DisplayObject& object, std::uint16_t id) {
    object.characterId = id;
    object.clip.reset();
    object.button.reset();
    object.field.reset();
    if (const auto* raw = std::get_if<RawDefinition>(m_context->movie->character(id));
        raw && raw->code == 37) { // a text field keeps what it shows on its object
        QString error;
        if (const std::optional<EditText> field = parseEditText(*raw, error))
            object.field = std::make_shared<TextFieldState>(
                textFieldFromDefinition(*field, m_context->movie->header.version));
        return;
    }
    // A sprite that places itself, directly or not, would nest forever.
    if (m_nesting + 1 >= m_context->maxNesting)
        return;
    const Character* c = m_context->movie->character(id);
    if (const auto* sprite = c ? std::get_if<Sprite>(c) : nullptr) {
        object.clip = std::make_shared<MovieClip>(*m_context, sprite->timeline, m_nesting + 1,
                                                  this, object.depth);
        return;
    }
    if (auto button = m_context->button(id)) {
        auto instance = std::make_shared<ButtonInstance>();
        instance->definition = button;
        // The hit area and the look clip get no parent, so neither has an object that self() can
        // return.
        instance->hitArea =
            std::make_shared<MovieClip>(*m_context, button->look(ButtonLook::Hit), m_nesting + 1);
        object.clip = std::make_shared<MovieClip>(*m_context, button->look(ButtonLook::Up), m_nesting + 1);
        object.button = std::move(instance);
    }
}

// Sprites, text fields and buttons are the characters that get an instance name when the tag gives
// none.
bool MovieClip::scriptable(std::uint16_t id) const {
    const Character* c = m_context->movie->character(id);
    const auto* raw = c ? std::get_if<RawDefinition>(c) : nullptr;
    return (c && std::holds_alternative<Sprite>(*c)) ||
           (raw && (raw->code == 37 || raw->code == 7 || raw->code == 34)); // field, buttons
}

// A new placement is ignored at a taken depth, without a character id, or at the object limit. A
// move is ignored when the depth is empty or holds a detached object.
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
        // Named before its own timeline places anything, so a parent
        // takes its number before its children do.
        if (object.name.isEmpty() && scriptable(*p.characterId))
            object.name = object.instanceName =
                "instance" + QByteArray::number(++m_context->unnamedInstances);
        DisplayObject& placed = m_list.emplace(p.depth, std::move(object)).first->second;
        setCharacter(placed, *p.characterId);
        if (m_context->observer)
            m_context->observer->objectPlaced(*this, placed, &p);
        return;
    }
    if (it == m_list.end() || it->second.detached)
        return; // nothing to move, or what a script moved here
    DisplayObject& object = it->second;
    // Swaps the character only when it differs and both characters are replaceable. A move that
    // names a clip in place of another clip keeps the existing clip.
    const bool replace = p.characterId && *p.characterId != object.characterId &&
                         replaceable(object.characterId) && replaceable(*p.characterId);
    // A new character takes the placement whole, whatever a script did to the old one.
    if (replace)
        object.scripted = false;
    keepScripted(object, p);
    if (replace) {
        // The object gets a new serial because it now shows a different character.
        object.serial = m_context->nextSerial++;
        setCharacter(object, *p.characterId);
    }
}

// A move naming another character swaps only what has no timeline or
// script object of its own (shapes, morphs, static text, video); a clip, a
// button or a text field stays itself and takes only the other properties.
bool MovieClip::replaceable(std::uint16_t id) const {
    // A missing character counts as replaceable; a sprite does not.
    const Character* c = m_context->movie->character(id);
    if (!c || std::holds_alternative<Sprite>(*c))
        return !c; // a missing character has nothing to keep
    if (const auto* raw = std::get_if<RawDefinition>(c))
        return raw->code != 7 && raw->code != 34 && raw->code != 37;
    return true;
}

// The observer is told while the object is still in the list, and its masks are unlinked before it
// is erased.
bool MovieClip::remove(std::uint16_t depth) {
    const auto it = m_list.find(depth);
    if (it == m_list.end())
        return false;
    if (m_context->observer)
        m_context->observer->objectRemoved(*this, it->second);
    unlinkMasks(it->second.serial);
    m_list.erase(it);
    --m_context->liveObjects;
    return true;
}

// First replays frames 1 to frame into wanted. Then each existing object is either kept and
// refreshed, kept as the script's, or removed. Last, new objects are made for what is still
// wanted.
void MovieClip::rebuildTo(int frame) {
    // What the timeline alone holds at frame: for each depth, the object
    // its place tag made, with everything later tags changed applied.
    struct Wanted {
        DisplayObject state; // properties and character only
        int placedInFrame = 0;
        const PlaceObject* tag = nullptr;
    };
    std::map<std::uint16_t, Wanted> wanted;
    // For example, a depth placed in frame 2, removed in frame 4 and placed again in frame 6 ends
    // with the frame-6 tag when rebuilding to frame 7. An object still held from frame 2 does not
    // match it and is replaced.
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
                // A place tag at a depth already wanted is ignored, as place() does.
                if (it == wanted.end() && p->characterId) {
                    Wanted w{{}, f, p};
                    applyPlacement(w.state, *p);
                    w.state.characterId = *p->characterId;
                    wanted.emplace(p->depth, std::move(w));
                }
                continue;
            }
            if (it == wanted.end())
                continue;
            applyPlacement(it->second.state, *p);
            // The same rule as in place(): only replaceable characters swap, while the other
            // properties apply either way.
            if (p->characterId && replaceable(it->second.state.characterId) &&
                replaceable(*p->characterId))
                it->second.state.characterId = *p->characterId;
        }
    }

    // The properties an object takes from the timeline.
    auto takeProperties = [](DisplayObject& object, const DisplayObject& from) {
        // A scripted object keeps its own matrix and colour, as keepScripted does during play.
        if (!object.scripted) {
            object.matrix = from.matrix;
            object.colorTransform = from.colorTransform;
        }
        object.ratio = from.ratio;
        // Falls back to the instance name the object got when it was placed, because the tags give
        // no name.
        object.name = from.name.isEmpty() ? object.instanceName : from.name;
        object.clipDepth = from.clipDepth;
        object.blendMode = from.blendMode;
        object.filters = from.filters;
        object.cacheAsBitmap = from.cacheAsBitmap;
        object.visible = from.visible;
        object.opaqueBackground = from.opaqueBackground;
    };
    // Objects that the target frame holds from the same place tag stay.
    for (auto it = m_list.begin(); it != m_list.end();) {
        auto w = wanted.find(it->first);
        // The frame of placing and the character must both match. If a move has swapped in another
        // character, a new object is made.
        const bool keep = w != wanted.end() && it->second.placedInFrame == w->second.placedInFrame &&
                          it->second.characterId == w->second.state.characterId;
        if (keep) {
            takeProperties(it->second, w->second.state);
            wanted.erase(w);
            ++it;
        } else if ((it->first >= kScriptedDepths && it->second.placedInFrame == 0) ||
                   it->second.detached) {
            // What a script placed above the timeline's depths stays, and
            // so does what a script moved to another depth.
            if (w != wanted.end() && it->second.detached)
                wanted.erase(w);
            ++it;
        } else {
            if (m_context->observer)
                m_context->observer->objectRemoved(*this, it->second);
            unlinkMasks(it->second.serial);
            it = m_list.erase(it);
            --m_context->liveObjects;
        }
    }
    // The frame is entered before the new objects are placed, so the observer sees those
    // placements as part of this frame.
    m_frame = frame;
    if (m_context->observer)
        m_context->observer->frameEntered(*this, frame);
    for (auto& [depth, w] : wanted) {
        // At the object limit, the rest of the wanted objects are skipped, in order from the
        // lowest depth.
        if (m_context->liveObjects >= m_context->maxObjects)
            break;
        DisplayObject object;
        object.depth = depth;
        object.serial = m_context->nextSerial++;
        object.placedInFrame = w.placedInFrame;
        takeProperties(object, w.state);
        // Named in the same way as in place(), so it counts on the same shared numbers.
        if (object.name.isEmpty() && scriptable(w.state.characterId))
            object.name = object.instanceName =
                "instance" + QByteArray::number(++m_context->unnamedInstances);
        ++m_context->liveObjects;
        DisplayObject& placed = m_list.emplace(depth, std::move(object)).first->second;
        setCharacter(placed, w.state.characterId);
        if (m_context->observer)
            m_context->observer->objectPlaced(*this, placed, w.tag);
    }
}

} // namespace kavimo::swf
