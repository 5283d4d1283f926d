#pragma once

#include "swf/MovieClip.h"
#include "swfrender/HitTest.h"

#include <QByteArray>
#include <QPointF>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kavimo::swf {

// An action block a button asked to run, for the action machine.
struct QueuedButtonAction {
    // The timeline whose list holds the button: its actions run there. Only
    // valid until the display lists change (the next tick or jump).
    MovieClip* clip = nullptr;
    std::uint16_t depth = 0;     // the button's depth in clip
    std::uint64_t serial = 0;    // the button's object serial
    std::uint16_t condition = 0; // the transition (ButtonCondition), 0 for a key
    std::uint8_t keyCode = 0;    // the key (ButtonKey or character), for a key
    QByteArray actions;
};

// A button's sound for a transition, for the mixer: transition as
// DefineButtonSound orders them (0 over to idle, 1 idle to over, 2 press,
// 3 release).
struct ButtonSoundCue {
    std::uint16_t buttonId = 0;
    int transition = 0;
};

// The mouse over a movie's buttons: which button the pointer is over and
// which one it pressed, each button's look, and the action blocks of the
// transitions the pointer makes. A button pressed follows the pointer until
// released (dragged off it, it waits in the over look for the pointer to
// come back); a button tracked as a menu lets go when the pointer leaves and
// takes a press dragged onto it.
class ButtonInput {
  public:
    explicit ButtonInput(std::shared_ptr<const SwfMovie> movie);

    // point: in twips of the root's coordinates.
    void mouseMove(MovieClip& root, QPointF point);
    void mousePress(MovieClip& root);
    void mouseRelease(MovieClip& root);
    // key: a ButtonKey or a printable character (32..126).
    void keyPress(MovieClip& root, std::uint8_t key);
    // Looks again at what is under the pointer, after the lists changed.
    void refresh(MovieClip& root);

    // Clips for which this holds take the pointer as buttons do; their
    // transitions are queued with no actions, for the clip's handlers.
    void setClipButtons(std::function<bool(MovieClip&)> clipIsButton) {
        m_clipIsButton = std::move(clipIsButton);
    }

    bool cursorIsHand() const;
    std::vector<QueuedButtonAction> takeActions();
    // The transitions made since the last call that a button sound can
    // follow, in order.
    std::vector<ButtonSoundCue> takeSounds() { return std::exchange(m_sounds, {}); }
    HitTester& hitTester() { return m_hits; }

  private:
    struct Tracked {
        MovieClip* parent = nullptr;
        DisplayObject* object = nullptr;
        std::uint64_t serial = 0;
        explicit operator bool() const { return object != nullptr; }
    };
    void relocate(MovieClip& root);
    void update(MovieClip& root);
    void transition(const Tracked& button, std::uint16_t condition, ButtonLook look);
    static bool isMenu(const Tracked& t);

    HitTester m_hits;
    std::function<bool(MovieClip&)> m_clipIsButton;
    QPointF m_point;
    bool m_hasPoint = false;
    bool m_down = false;
    Tracked m_hover;   // the button the pointer is over (and, for menus, pressed)
    Tracked m_pressed; // the push button the press went down on
    bool m_pressedOver = false;
    std::vector<QueuedButtonAction> m_queue;
    std::vector<ButtonSoundCue> m_sounds;
};

} // namespace kavimo::swf
