#pragma once

#include "swf/SwfMovie.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavimo::swf {

// The four looks of a button, as indexes into Button::states.
enum class ButtonLook : int { Up = 0, Over = 1, Down = 2, Hit = 3 };

// One character of a button and the looks it belongs to.
struct ButtonRecord {
    std::uint8_t looks = 0; // bit 0 up, 1 over, 2 down, 3 hit
    std::uint16_t characterId = 0;
    std::uint16_t depth = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    std::optional<QByteArray> filters; // as stored, count byte included
    std::uint8_t blendMode = 0;
};

// The mouse transitions an action block can run on, as bits of
// ButtonAction::conditions.
enum ButtonCondition : std::uint16_t {
    CondIdleToOverUp = 1 << 0,      // roll over
    CondOverUpToIdle = 1 << 1,      // roll out
    CondOverUpToOverDown = 1 << 2,  // press
    CondOverDownToOverUp = 1 << 3,  // release
    CondOverDownToOutDown = 1 << 4, // drag out
    CondOutDownToOverDown = 1 << 5, // drag over
    CondOutDownToIdle = 1 << 6,     // release outside
    CondIdleToOverDown = 1 << 7,    // drag over (menus)
    CondOverDownToIdle = 1 << 8,    // drag out (menus)
};

// Key codes of ButtonAction::keyCode besides the printable characters
// (32..126, which stand for themselves).
enum ButtonKey : std::uint8_t {
    ButtonKeyLeft = 1,
    ButtonKeyRight = 2,
    ButtonKeyHome = 3,
    ButtonKeyEnd = 4,
    ButtonKeyInsert = 5,
    ButtonKeyDelete = 6,
    ButtonKeyBackspace = 8,
    ButtonKeyEnter = 13,
    ButtonKeyUp = 14,
    ButtonKeyDown = 15,
    ButtonKeyPageUp = 16,
    ButtonKeyPageDown = 17,
    ButtonKeyTab = 18,
    ButtonKeyEscape = 19,
};

// An action block and when it runs: on any of the transitions in
// conditions, or on the key keyCode (0 = none). The bytes are the action
// records as stored, for the action machine.
struct ButtonAction {
    std::uint16_t conditions = 0;
    std::uint8_t keyCode = 0;
    QByteArray actions;
};

struct Button {
    std::uint16_t id = 0;
    int version = 1; // 1 for DefineButton, 2 for DefineButton2
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records;
    std::vector<ButtonAction> actions;
    // Each look as a timeline of one frame that places its records, in the
    // order stored, so that a button's look is shown as a clip's frame.
    std::array<Timeline, 4> looks;

    const Timeline& look(ButtonLook l) const { return looks[std::size_t(l)]; }
};

// Reads DefineButton (7) or DefineButton2 (34); extras are the tags that add
// to it (a DefineButtonCxform tints the records of a DefineButton). Returns
// nothing, with the reason in error, when the records are damaged; damaged
// action blocks after good records only end the action list.
std::optional<Button> parseButton(const RawDefinition& definition,
                                  const std::vector<RawDefinition>* extras, QString& error);

} // namespace kavimo::swf
