/*
 * Turns a catalog item's id and type text into the address of its content file, then asks the
 * delivery engine for a play address and takes the stream number from it. ResolveContentAddress
 * runs the chain: parseItemId, then contentAddress (contentFolder, the enciphered id,
 * ExtensionForType), then the engine, then streamIdFromPlayAddress. The parsers report bad text by
 * throwing ConversionError.
 */
#include "delivery/ContentAddress.h"

#include "base/Decimal.h"
#include "delivery/ConversionError.h"
#include "delivery/DeliveryEngine.h"
#include "delivery/TextCipher.h"

#include <array>
#include <optional>

namespace kavimo {

namespace {

std::string quoted(const QString& text) {
    return '"' + text.toStdString() + '"';
}

} // namespace

QString ExtensionForType(const QString& type) {
    const auto code = parseDecimal<std::int64_t>(type, DecimalSign::Allowed);
    // Text that is not an integer gets the same empty extension as an unknown code.
    if (!code)
        return {};
    switch (*code) {
    case 1:
        return QStringLiteral(".swf");
    case 2:
        return QStringLiteral(".mp3");
    case 3:
        return QStringLiteral(".txt");
    case 4:
        return QStringLiteral(".flv");
    case 10:
        return QStringLiteral(".rar");
    case 11:
        return QStringLiteral(".zip");
    default:
        return {};
    }
}

std::int32_t parseItemId(const QString& id) {
    const auto value = parseDecimal<std::int32_t>(id, DecimalSign::Allowed);
    if (!value)
        throw ConversionError("programme id " + quoted(id) + " is not a 32-bit decimal integer");
    return *value;
}

std::int32_t contentFolder(std::int32_t id) {
    // Division truncates towards zero, which rounds negative quotients up.
    const std::int64_t n = id;
    // Positive ids add 127 before dividing so that they round up: 128 gives 255/128 = 1, 129 gives
    // 256/128 = 2. The sum is taken in 64 bits because ids near the int32 maximum would overflow
    // when 127 is added.
    return std::int32_t(n > 0 ? (n + 127) / 128 : n / 128);
}

QString contentAddress(const QString& downloadBaseUrl, std::int32_t id, const QString& type) {
    // The id is written back from its parsed value, so "007" and "7" give the same folder,
    // enciphered text and address.
    return downloadBaseUrl + QString::number(contentFolder(id)) + u'/' +
           EncipherText(QString::number(id), contentKey) + ExtensionForType(type);
}

std::uint32_t streamIdFromPlayAddress(const QString& playAddress) {
    static const QString marker = QStringLiteral("P2P/");
    const qsizetype at = playAddress.indexOf(marker);
    if (at >= 0) {
        const qsizetype start = at + marker.size();
        // The marker and the last four characters are excluded: in "x/P2P/123.flv", start is 6 and
        // length is 13 - 4 - 6 = 3, which selects "123".
        const qsizetype length = playAddress.size() - 4 - start;
        if (length > 0) {
            // A stream number beyond 32 bits would silently name another
            // stream; it is as wrong as no number at all.
            const auto value = parseDecimal<std::uint32_t>(
                QStringView(playAddress).mid(start, length), DecimalSign::Allowed);
            if (value)
                return *value;
        }
    }
    throw ConversionError("play address " + quoted(playAddress) + " holds no stream number");
}

void ResolveContentAddress(ContentItem& item, const QString& downloadBaseUrl,
                           DeliveryEngine& engine) {
    item.name.replace(QStringLiteral("%20"), QStringLiteral(" "));
    const std::int32_t id = parseItemId(item.id);
    item.sourceAddress = contentAddress(downloadBaseUrl, id, item.type);

    // The buffer is zero-filled, as the engine's contract requires of the caller.
    std::array<char, 1024> buffer{};
    const QByteArray address = item.sourceAddress.toUtf8();
    if (!engine.setProgramInfo(address.constData(), id, 2, 2, buffer.data(), buffer.size()))
        return;
    // The engine may fill the whole buffer without a terminating zero.
    const QString playAddress =
        QString::fromUtf8(buffer.data(), qstrnlen(buffer.data(), buffer.size()));
    // The stream number is parsed before anything is stored, so a throw here leaves both fields
    // unchanged.
    item.streamId = streamIdFromPlayAddress(playAddress);
    item.playAddress = playAddress;
}

} // namespace kavimo
