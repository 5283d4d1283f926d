/*
 * Builds the XML invoke requests that the player movie answers, and reads its numeric replies. The
 * flv* calls send through a FlashCallTarget. send() turns a std::exception into nullopt, and
 * askNumber() maps both that and an unreadable reply to a failure value chosen per call, so no
 * std::exception leaves them.
 */
#include "playback/FlashProtocol.h"

#include "platform/FlashCallTarget.h"
#include "playback/RoundHalfEven.h"

#include <QByteArray>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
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
    // Tags are removed wherever they occur, so "<number>75.5</number>" becomes "75.5".
    // Lower-casing lets "<NUMBER>" match too.
    QString text = reply.toLower();
    text.remove(QStringLiteral("<number>"));
    text.remove(QStringLiteral("</number>"));
    // A plain decimal number with "." as its point, blanks around it allowed.
    const QByteArray latin = text.toLatin1();
    const char* first = latin.constData();
    const char* last = first + latin.size();
    // Any byte up to ' ' counts as a blank, control characters included.
    while (first < last && std::uint8_t(*first) <= ' ')
        ++first;
    while (last > first && std::uint8_t(last[-1]) <= ' ')
        --last;
    // std::from_chars rejects a leading '+', so the '+' is skipped when a digit or '.' follows it.
    // A lone "+" stays and fails.
    if (last - first > 1 && *first == '+' && (std::isdigit(std::uint8_t(first[1])) || first[1] == '.'))
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole trimmed text must be the number. from_chars also reads "inf" and "nan", which
    // isfinite turns away. E.g. 75.5 rounds to 76 and 74.5 rounds to 74.
    if (first == last || error != std::errc() || end != last || !std::isfinite(value))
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
