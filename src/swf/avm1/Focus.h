#pragma once

#include "swf/MovieClip.h"
#include "swf/avm1/Object.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kavimo::swf::avm1 {

class Machine;

// Which object of the stage has the keyboard, and whether the yellow
// rectangle shows around it. Objects are known by their serial, so one
// that leaves the stage simply stops being found.
struct FocusState {
    std::uint64_t serial = 0; // 0: nothing has the focus
    // Shown after the keyboard or a script moved the focus; a mouse press
    // hides it.
    bool highlight = false;
    // The movie-wide _focusrect; clips of version 6 and later may say
    // otherwise for themselves.
    bool showRect = true;
    std::unordered_map<const MovieClip*, bool> clipShowRect;
    // Selection's and Key's listeners (kept alive by the machine).
    std::vector<Object*> selectionListeners;
    std::vector<Object*> keyListeners;
    // Editable text fields take the focus too: given a display object, the
    // box (in its own twips) of the field it is, or nothing. Unset: no
    // object is a text field.
    std::function<std::optional<Rect>(const DisplayObject&)> textField;
    // The script object of a display object that is not a clip or button
    // (a text field), where scripts set its tabIndex and tabEnabled; unset
    // or null: it has none.
    std::function<Object*(const DisplayObject&)> objectOf;
};

// One object that can take the focus, as the Tab key walks them.
struct Focusable {
    MovieClip* parent = nullptr;
    DisplayObject* object = nullptr;
    // Its box on the stage (twips of the root's coordinates), corners of
    // its transformed bounds: x0 <= x1, y0 <= y1.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::optional<double> tabIndex;
    bool hasBounds = false;
};

// The objects the Tab key moves among, in the order it moves: by tabIndex
// when any object has one (then only those), else in reading order of
// their boxes (top to bottom, then left to right).
std::vector<Focusable> tabOrder(Machine& m);

// The object of serial on the stage with its box, or nothing.
std::optional<Focusable> findFocusable(Machine& m, std::uint64_t serial);

// Whether object (a clip, button or field) may be given the focus by a script.
bool takesFocus(Machine& m, const DisplayObject& object);

// Moves the focus to serial (0: nowhere), telling the clips (onKillFocus,
// onSetFocus) and Selection's listeners (onSetFocus) when it changes.
void setFocus(Machine& m, std::uint64_t serial);

// Moves the focus on by Tab (back with Shift) and shows the rectangle;
// false when nothing takes the focus.
bool tabFocus(Machine& m, bool backwards);

// Whether the rectangle shows now, and the box it goes around.
std::optional<Focusable> focusRectangle(Machine& m);

// Selection, Key.addListener and the clips' focus members.
void installFocus(Machine& m);

} // namespace kavimo::swf::avm1
