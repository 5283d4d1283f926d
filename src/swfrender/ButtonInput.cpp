/*
 * Tracks the pointer over a movie's buttons and turns moves, presses, releases and key presses
 * into button looks, queued action blocks and sound cues. Each entry point first finds the hovered
 * and pressed buttons again by serial (relocate), because display objects may have moved or gone
 * since the last call. It then compares what the hit tester finds under the point with the tracked
 * state (update) and fires transitions. Actions and sounds pile up, each capped at kMaxQueued,
 * until takeActions or takeSounds hands them over and empties them.
 */
#include "swfrender/ButtonInput.h"

namespace kavimo::swf {

namespace {

// A button can queue a block per transition; a movie whose buttons have
// thousands of blocks is not waited on past this many.
constexpr std::size_t kMaxQueued = 10'000;

// Finds the object of serial in the lists below clip (not inside buttons,
// whose looks take no input).
bool locate(MovieClip& clip, std::uint64_t serial, MovieClip*& parent, DisplayObject*& found,
            int nesting = 0) {
    // Past 64 levels of nesting the search gives up and reports not found rather than recursing
    // further.
    if (nesting > 64)
        return false;
    for (const auto& [depth, object] : clip.displayList()) {
        // The match is by serial rather than by a kept pointer, which may no longer be valid; the
        // object pointer is taken fresh from the clip by depth.
        if (object.serial == serial) {
            parent = &clip;
            found = clip.displayObject(depth);
            return true;
        }
        if (object.clip && !object.button &&
            locate(*object.clip, serial, parent, found, nesting + 1))
            return true;
    }
    return false;
}

template <typename Visit> void forEachButton(MovieClip& clip, Visit visit, int nesting = 0) {
    if (nesting > 64)
        return;
    for (const auto& [depth, object] : clip.displayList()) {
        if (object.button)
            visit(clip, *clip.displayObject(depth));
        else if (object.clip)
            forEachButton(*object.clip, visit, nesting + 1);
    }
}

} // namespace

ButtonInput::ButtonInput(std::shared_ptr<const SwfMovie> movie) : m_hits(std::move(movie)) {}

bool ButtonInput::isMenu(const Tracked& t) {
    return t && t.object->button && t.object->button->definition->trackAsMenu;
}

void ButtonInput::relocate(MovieClip& root) {
    for (Tracked* t : {&m_hover, &m_pressed}) {
        if (!*t)
            continue;
        // A tracked object is dropped when it is gone from the lists, or when it is neither a
        // button nor a clip that the callback still accepts as one.
        if (!locate(root, t->serial, t->parent, t->object) ||
            !(t->object->button || (t->object->clip && m_clipIsButton &&
                                    m_clipIsButton(*t->object->clip))))
            *t = {};
    }
}

void ButtonInput::transition(const Tracked& button, std::uint16_t condition, ButtonLook look) {
    // A clip button gets no look and no sound; one entry with empty actions is queued for each
    // transition.
    if (!button.object->button) {
        // A clip acting as a button: its handlers answer the transition.
        if (m_queue.size() < kMaxQueued)
            m_queue.push_back({button.parent, button.object->depth, button.serial, condition, 0, {}});
        return;
    }
    setButtonLook(*button.object, look);
    // Maps the four transitions in DefineButtonSound's order to cues 0..3, and every other
    // transition to -1, which gives no sound; for example, CondOverUpToOverDown gives 2, the
    // press.
    const int sound = condition == CondOverUpToIdle       ? 0
                      : condition == CondIdleToOverUp     ? 1
                      : condition == CondOverUpToOverDown ? 2
                      : condition == CondOverDownToOverUp ? 3
                                                          : -1;
    if (sound >= 0 && m_sounds.size() < kMaxQueued)
        m_sounds.push_back({button.object->button->definition->id, sound});
    for (const ButtonAction& a : button.object->button->definition->actions) {
        // A block runs when its conditions share a bit with the transition's condition.
        if (!(a.conditions & condition) || m_queue.size() >= kMaxQueued)
            continue;
        m_queue.push_back(
            {button.parent, button.object->depth, button.serial, condition, 0, a.actions});
    }
}

void ButtonInput::update(MovieClip& root) {
    Tracked target;
    if (m_hasPoint) {
        if (const HitTester::Hit hit = m_hits.buttonAt(root, m_point, m_clipIsButton))
            target = {hit.parent, hit.object, hit.object->serial};
    }
    // While a push button is held, only it reacts: the pointer over it switches between the Down
    // and Over looks, and no other button takes hover.
    if (m_pressed) {
        const bool over = target && target.serial == m_pressed.serial;
        if (over != m_pressedOver) {
            m_pressedOver = over;
            if (over)
                transition(m_pressed, CondOutDownToOverDown, ButtonLook::Down);
            else
                transition(m_pressed, CondOverDownToOutDown, ButtonLook::Over);
        }
        m_hover = over ? m_pressed : Tracked{};
        return;
    }
    // An unchanged target fires nothing. Both the serial and the presence are compared, because an
    // empty Tracked also has serial 0.
    if (target.serial == m_hover.serial && bool(target) == bool(m_hover))
        return;
    if (m_hover) {
        if (m_down)
            transition(m_hover, CondOverDownToIdle, ButtonLook::Up);
        else
            transition(m_hover, CondOverUpToIdle, ButtonLook::Up);
        m_hover = {};
    }
    if (!target)
        return;
    // With the mouse up, the pointer enters as OverUp; with it down, only a menu button takes the
    // pointer, going straight to OverDown.
    if (!m_down) {
        transition(target, CondIdleToOverUp, ButtonLook::Over);
        m_hover = target;
    } else if (isMenu(target)) {
        transition(target, CondIdleToOverDown, ButtonLook::Down);
        m_hover = target;
    }
    // A push button that a press from elsewhere is dragged over stays as
    // it is; it notices the pointer when the press ends.
}

void ButtonInput::refresh(MovieClip& root) {
    relocate(root);
    update(root);
}

void ButtonInput::mouseMove(MovieClip& root, QPointF point) {
    m_point = point;
    m_hasPoint = true;
    refresh(root);
}

void ButtonInput::mousePress(MovieClip& root) {
    if (m_down)
        return;
    // The refresh runs before m_down is set, so the hover is found as if the mouse were still up.
    refresh(root);
    m_down = true;
    if (!m_hover)
        return;
    transition(m_hover, CondOverUpToOverDown, ButtonLook::Down);
    // A menu button is not captured as pressed, so it lets go when the pointer leaves.
    if (!isMenu(m_hover)) {
        m_pressed = m_hover;
        m_pressedOver = true;
    }
}

void ButtonInput::mouseRelease(MovieClip& root) {
    if (!m_down)
        return;
    // Only relocate runs here, not update, so that the release goes to the button tracked during
    // the press before the hover changes.
    relocate(root);
    m_down = false;
    if (m_pressed) {
        if (m_pressedOver) {
            transition(m_pressed, CondOverDownToOverUp, ButtonLook::Over);
            m_hover = m_pressed;
        } else {
            transition(m_pressed, CondOutDownToIdle, ButtonLook::Up);
        }
        m_pressed = {};
    } else if (m_hover) {
        transition(m_hover, CondOverDownToOverUp, ButtonLook::Over);
    }
    // Released off the button it pressed, the pointer may be over another.
    update(root);
}

void ButtonInput::keyPress(MovieClip& root, std::uint8_t key) {
    // Key 0 is ignored. Every enabled button in the tree is checked, not just the hovered one, and
    // each block with a matching keyCode is queued with condition 0.
    if (key == 0)
        return;
    forEachButton(root, [&](MovieClip& parent, DisplayObject& object) {
        if (!object.button->enabled)
            return;
        for (const ButtonAction& a : object.button->definition->actions)
            if (a.keyCode == key && m_queue.size() < kMaxQueued)
                m_queue.push_back({&parent, object.depth, object.serial, 0, key, a.actions});
    });
}

bool ButtonInput::cursorIsHand() const {
    return bool(m_hover) || (m_pressed && m_pressedOver);
}

std::vector<QueuedButtonAction> ButtonInput::takeActions() {
    // The queue is handed over and left empty.
    return std::exchange(m_queue, {});
}

} // namespace kavimo::swf
