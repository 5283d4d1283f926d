#pragma once

#include <QByteArrayView>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace kavimo::swf {

class SwfPlayer;

// One step of recorded input: pointer moves, presses and releases (at a
// stage point in pixels), keys, and waits for the next frame.
struct InputEvent {
    enum class Kind { Wait, MouseMove, MouseDown, MouseUp, KeyDown, KeyUp, FocusLost, Other };
    Kind kind = Kind::Other;
    std::optional<QPointF> position; // stage pixels
    Qt::MouseButton button = Qt::LeftButton;
    int key = 0;  // a Qt::Key, 0 when the name is not known
    QString text; // what the key types
};

// Reads recorded input: a JSON array of objects with a "type" (Wait,
// MouseMove, MouseDown, MouseUp, KeyDown, KeyUp, FocusLost (the window lost
// the keyboard); others are kept as Other
// and do nothing), "pos": [x, y], "btn": "Left" | "Middle" | "Right", and
// "key": a key name or a single character. Nothing, with the reason in
// error, for what is not such an array or holds more than maxEvents steps.
std::optional<std::vector<InputEvent>> parseInputScript(QByteArrayView json, QString& error,
                                                        std::size_t maxEvents = 100'000);

// Gives one event to player (a wait does nothing here: the caller ticks).
void applyInput(SwfPlayer& player, const InputEvent& event);

} // namespace kavimo::swf
