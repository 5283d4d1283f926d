#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace kavimo {

class FlashCallTarget;

// The requests that the player movie answers.
QString playPauseRequest();
QString durationRequest();
QString positionRequest();
QString playStateRequest();
// seconds in decimal, e.g. ...<number>75</number>...
QString seekRequest(std::int32_t seconds);

// A numeric reply: lower-cased, number tags removed, read as a decimal
// number and rounded halves to even. nullopt for anything else (a string,
// <undefined/>, an empty reply, a number beyond 32 bits).
std::optional<std::int32_t> readNumberReply(const QString& reply);

// The calls of the poll timer and the transport bar. None throws: a failed
// call gives 0 for duration and position and -1 for the play state.
void flvTogglePause(FlashCallTarget& control);
std::int32_t flvDuration(FlashCallTarget& control);
std::int32_t flvPosition(FlashCallTarget& control);
// 1 playing, 2 paused, 0 ended or stopped; other values while loading.
std::int32_t flvPlayState(FlashCallTarget& control);
void flvSeek(FlashCallTarget& control, std::int32_t seconds);

} // namespace kavimo
