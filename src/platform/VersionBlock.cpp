/*
 * Finds, reads and rewrites a version block stored inside a file: a signature followed by four
 * little-endian 16-bit numbers. The signature is rebuilt at run time from a scrambled table and
 * located with memmem. Reading maps the file into memory when it can and falls back to reading the
 * whole file. parseFileVersion turns "a.b.c.d" text into the same structure, ready for stamping.
 */
#include "platform/VersionBlock.h"

#include "base/Decimal.h"

#include <QFile>
#include <QStringList>
#include <cstring>

namespace kavimo {
namespace {

// The signature, each byte XOR 0x5a.
constexpr unsigned char kScrambledSignature[kVersionSignatureSize] = {
    0x11, 0x1b, 0x0c, 0x13, 0x17, 0x15, 0x77, 0x0c, 0x1f, 0x08, 0x09, 0x13, 0x15, 0x14, 0x5a, 0x5b};

// Offset of the first block in data, or -1.
qsizetype findBlock(const char* data, qsizetype size) {
    const auto signature = versionSignature();
    const void* hit = memmem(data, size_t(size), signature.data(), signature.size());
    if (!hit)
        return -1;
    const qsizetype offset = static_cast<const char*>(hit) - data;
    // A signature found too close to the end has no room for its eight number bytes, so it counts
    // as absent. Example: in a 100-byte file a hit at offset 80 needs 80 + 24 = 104 bytes and is
    // rejected.
    if (offset + qsizetype(kVersionBlockSize) > size)
        return -1; // cut off at the end of the file
    return offset;
}

} // namespace

QString FileVersion::text() const {
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

std::array<char, kVersionSignatureSize> versionSignature() {
    std::array<char, kVersionSignatureSize> s{};
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = char(kScrambledSignature[i] ^ 0x5a);
    return s;
}

std::optional<FileVersion> readFileVersion(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return std::nullopt;
    const uchar* map = file.map(0, file.size());
    QByteArray fallback;
    const char* data = reinterpret_cast<const char*>(map);
    if (!map) {
        fallback = file.readAll();
        data = fallback.constData();
    }
    const qsizetype offset = findBlock(data, map ? file.size() : fallback.size());
    if (offset < 0)
        return std::nullopt;
    FileVersion version;
    const auto* numbers = reinterpret_cast<const unsigned char*>(data + offset + kVersionSignatureSize);
    for (int i = 0; i < 4; ++i)
        version.parts[i] = std::uint16_t(numbers[2 * i] | (numbers[2 * i + 1] << 8));
    return version;
}

bool stampFileVersion(const QString& path, const FileVersion& version) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // The whole file is read only to search it. Afterwards just the eight number bytes of the
    // first block are overwritten in place, and the file is never resized.
    const QByteArray data = file.readAll();
    const qsizetype offset = findBlock(data.constData(), data.size());
    if (offset < 0)
        return false;
    char numbers[8];
    for (int i = 0; i < 4; ++i) {
        numbers[2 * i] = char(version.parts[i] & 0xff);
        numbers[2 * i + 1] = char(version.parts[i] >> 8);
    }
    if (!file.seek(offset + qsizetype(kVersionSignatureSize)))
        return false;
    return file.write(numbers, sizeof numbers) == qint64(sizeof numbers) && file.flush();
}

std::optional<FileVersion> parseFileVersion(const QString& text) {
    const QStringList fields = text.trimmed().split(QLatin1Char('.'));
    // "1.2.3" and "1.2.3.4.5" fail here. After that, any field that parseDecimal rejects for
    // std::uint16_t makes the whole text fail.
    if (fields.size() != 4)
        return std::nullopt;
    FileVersion version;
    for (int i = 0; i < 4; ++i) {
        const auto value = parseDecimal<std::uint16_t>(fields[i]);
        if (!value)
            return std::nullopt;
        version.parts[i] = *value;
    }
    return version;
}

} // namespace kavimo
