#pragma once

class QWidget;

namespace kavimo {

// The window's skin: one style for its buttons, panels, edits, track bars,
// scroll bars and menus, in the pictures' palette. A control whose "tag" is
// 99 (the page, channel, window and status-bar buttons) keeps its own look.
class Skin {
  public:
    // The property a skinned control carries.
    static constexpr const char* Property = "skinned";

    // Marks the covered controls of the window (children of any depth, its
    // menus included) and sets the style on the window. Controls made later
    // are marked by calling it again.
    static void apply(QWidget& window);
    // Whether the skin covers this control (its kind, and a tag not 99).
    static bool covers(const QWidget& widget);
};

} // namespace kavimo
