#include "playback/FlashProtocol.h"

#include "platform/FlashCallTarget.h"
#include "playback/RoundHalfEven.h"

#include <cmath>
#include <exception>

namespace kavimo {

QString playPauseRequest() {
    return QStringLiteral(
        "<invoke name=\"sendEvent\"><arguments><string>playpause</string></arguments></invoke>");
}

QString durationRequest() {
    return QStringLiteral("<invoke name=\"getDuration\"></invoke>");
}

QString positionRequest() {
    return QStringLiteral("<invoke name=\"getPosition\"></invoke>");
}

QString playStateRequest() {
    return QStringLiteral("<invoke name=\"getPlayState\"></invoke>");
}

QString seekRequest(std::int32_t seconds) {
    return QStringLiteral(
               "<invoke name=\"sendEvent\"><arguments><string>position</string><number>") +
           QString::number(seconds) + QStringLiteral("</number></arguments></invoke>");
}

std::optional<std::int32_t> readNumberReply(const QString& reply) {
    QString text = reply.toLower();
    text.remove(QStringLiteral("<number>"));
    text.remove(QStringLiteral("</number>"));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return roundHalfEven(value);
}

namespace {

// Sends a request; any failure of the control gives nullopt.
std::optional<QString> send(FlashCallTarget& control, const QString& request) {
    try {
        return control.CallFunction(request);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::int32_t askNumber(FlashCallTarget& control, const QString& request, std::int32_t failure) {
    const auto reply = send(control, request);
    if (!reply)
        return failure;
    return readNumberReply(*reply).value_or(failure);
}

} // namespace

void flvTogglePause(FlashCallTarget& control) {
    send(control, playPauseRequest());
}

std::int32_t flvDuration(FlashCallTarget& control) {
    return askNumber(control, durationRequest(), 0);
}

std::int32_t flvPosition(FlashCallTarget& control) {
    return askNumber(control, positionRequest(), 0);
}

std::int32_t flvPlayState(FlashCallTarget& control) {
    return askNumber(control, playStateRequest(), -1);
}

void flvSeek(FlashCallTarget& control, std::int32_t seconds) {
    send(control, seekRequest(seconds));
}

} // namespace kavimo
