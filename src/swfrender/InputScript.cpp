/*
 * Turns recorded input, a JSON list of events, into InputEvent values and hands them one at a time
 * to a SwfPlayer. parseInputScript rejects the whole document when it is not a JSON array, holds
 * too many entries, or has an entry that is not an object or lacks a type. For each event it reads
 * the kind, position, mouse button and key, and keyOf turns key names or typed characters into a
 * Qt key code and text. applyInput moves the pointer before a press or release, so the player
 * handles it at the event's position.
 */
#include "swfrender/InputScript.h"

#include "swfrender/SwfPlayer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

namespace kavimo::swf {

namespace {

// Key names as recorded, with what they type.
std::pair<int, QString> keyOf(const QString& name) {
    // Names are matched without regard to case; these keys type no text.
    static const std::pair<const char*, int> named[] = {
        {"Tab", Qt::Key_Tab},
        {"Escape", Qt::Key_Escape},
        {"Enter", Qt::Key_Return},
        {"Return", Qt::Key_Return},
        {"Backspace", Qt::Key_Backspace},
        {"Delete", Qt::Key_Delete},
        {"Insert", Qt::Key_Insert},
        {"Home", Qt::Key_Home},
        {"End", Qt::Key_End},
        {"PageUp", Qt::Key_PageUp},
        {"PageDown", Qt::Key_PageDown},
        {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right},
        {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},
        {"ArrowLeft", Qt::Key_Left},
        {"ArrowRight", Qt::Key_Right},
        {"ArrowUp", Qt::Key_Up},
        {"ArrowDown", Qt::Key_Down},
        {"Shift", Qt::Key_Shift},
        {"Control", Qt::Key_Control},
        {"Alt", Qt::Key_Alt},
    };
    // The first match wins; "Enter" and "Return" both give Key_Return, and "Left" and "ArrowLeft"
    // both give Key_Left.
    for (const auto& [n, key] : named)
        if (name.compare(QLatin1StringView(n), Qt::CaseInsensitive) == 0)
            return {key, QString()};
    // Space is the only named key that also types text.
    if (name.compare(u"Space", Qt::CaseInsensitive) == 0)
        return {Qt::Key_Space, QStringLiteral(" ")};
    // "1" gives the code of '1' with text "1"; "a" gives the code of 'A' with text "a".
    if (name.size() == 1) {
        // Letters and digits are named by their character; Qt's codes for
        // them are the upper-case character's.
        return {int(name[0].toUpper().unicode()), name};
    }
    // An unknown longer name gives key 0 and no text; the event is still kept.
    return {0, QString()};
}

} // namespace

std::optional<std::vector<InputEvent>> parseInputScript(QByteArrayView json, QString& error,
                                                        std::size_t maxEvents) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not JSON: %1").arg(parseError.errorString());
        return std::nullopt;
    }
    if (!doc.isArray()) {
        error = QStringLiteral("the input is not a list of events");
        return std::nullopt;
    }
    const QJsonArray list = doc.array();
    // The count is checked before any event is built, and the reserve below relies on it.
    if (std::size_t(list.size()) > maxEvents) {
        error = QStringLiteral("the input has too many events");
        return std::nullopt;
    }
    std::vector<InputEvent> events;
    events.reserve(std::size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        // toObject gives an empty object for a non-object entry, so its type is empty and the
        // check below rejects it.
        const QJsonObject o = list[i].toObject();
        const QString type = o.value(u"type").toString();
        InputEvent e;
        static const std::pair<const char*, InputEvent::Kind> kinds[] = {
            {"Wait", InputEvent::Kind::Wait},           {"MouseMove", InputEvent::Kind::MouseMove},
            {"MouseDown", InputEvent::Kind::MouseDown}, {"MouseUp", InputEvent::Kind::MouseUp},
            {"KeyDown", InputEvent::Kind::KeyDown},     {"KeyUp", InputEvent::Kind::KeyUp},
            {"FocusLost", InputEvent::Kind::FocusLost},
        };
        // A type not in the table leaves the kind as Other; the event is kept and does nothing.
        for (const auto& [name, kind] : kinds)
            if (type == QLatin1StringView(name))
                e.kind = kind;
        if (!list[i].isObject() || type.isEmpty()) {
            // Events are numbered from 1 in the message.
            error = QStringLiteral("event %1 has no type").arg(i + 1);
            return std::nullopt;
        }
        const QJsonArray pos = o.value(u"pos").toArray();
        // Only an array of exactly two numbers sets a position; otherwise position stays empty and
        // applyInput does not move the pointer.
        if (pos.size() == 2 && pos[0].isDouble() && pos[1].isDouble())
            e.position = QPointF(pos[0].toDouble(), pos[1].toDouble());
        const QString button = o.value(u"btn").toString();
        // A missing or unknown btn counts as the left button.
        e.button = button == u"Right"    ? Qt::RightButton
                   : button == u"Middle" ? Qt::MiddleButton
                                         : Qt::LeftButton;
        // A key is named ("Tab"), or given by what it types: {"Char": "1"},
        // or a digit of the number pad: {"Numpad": "1"}.
        const QJsonValue key = o.value(u"key");
        if (key.isString()) {
            std::tie(e.key, e.text) = keyOf(key.toString());
        } else if (key.isObject()) {
            // Char is used when present; Numpad is only the fallback. A numpad digit gives the
            // same key and text as the plain digit.
            const QString typed = key.toObject().value(u"Char").toString(key.toObject().value(u"Numpad").toString());
            if (typed.size() == 1)
                std::tie(e.key, e.text) = keyOf(typed);
        }
        events.push_back(std::move(e));
    }
    return events;
}

void applyInput(SwfPlayer& player, const InputEvent& event) {
    using Kind = InputEvent::Kind;
    // The pointer moves first so that a press or release lands where it was recorded.
    if (event.position && (event.kind == Kind::MouseMove || event.kind == Kind::MouseDown ||
                           event.kind == Kind::MouseUp))
        player.mouseMove(*event.position);
    switch (event.kind) {
    case Kind::MouseDown:
        // Buttons answer the main mouse button only.
        if (event.button == Qt::LeftButton)
            player.mousePress();
        break;
    case Kind::MouseUp:
        if (event.button == Qt::LeftButton)
            player.mouseRelease();
        break;
    case Kind::KeyDown:
        player.keyPress(event.key, event.text);
        break;
    case Kind::KeyUp:
        player.keyRelease(event.key);
        break;
    case Kind::FocusLost:
        player.focusLost();
        break;
    // Wait and Other reach here and do nothing.
    default:
        break;
    }
}

} // namespace kavimo::swf
