/*
 * Implements the hexadecimal DES text cipher. foldKey turns key text into a Des key. encipherInto
 * pads and enciphers the plain bytes and writes two hex digits per byte straight into output that
 * cipherTextLength has sized. decipherBytes reverses this: it reads hex pairs, decrypts whole
 * blocks and cuts at the first zero byte. The QString functions convert to and from UTF-8 around
 * the byte functions.
 */
#include "delivery/TextCipher.h"

#include <array>
#include <cstring>

namespace kavimo {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Hexadecimal digit value, or -1.
constexpr std::array<std::int8_t, 256> makeHexValues() {
    // Every byte not set below maps to -1, so one lookup rejects any non-digit; both letter cases
    // are accepted.
    std::array<std::int8_t, 256> values{};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 10; ++i)
        values['0' + i] = std::int8_t(i);
    for (int i = 0; i < 6; ++i) {
        values['A' + i] = std::int8_t(10 + i);
        values['a' + i] = std::int8_t(10 + i);
    }
    return values;
}
constexpr auto kHexValues = makeHexValues();

// Enciphers plain into padded blocks and hands the cipher bytes to write,
// chunk by chunk, so that no second full-size buffer is needed.
template <typename Char> void encipherInto(QByteArrayView plain, QByteArrayView key, Char* out) {
    const Des des(foldKey(key), Des::Direction::Encrypt);
    const auto* in = reinterpret_cast<const std::uint8_t*>(plain.data());
    const std::size_t size = std::size_t(plain.size());
    constexpr std::size_t kChunkBlocks = 64;
    std::uint8_t chunk[kChunkBlocks * 8];
    std::size_t done = 0;
    do {
        const std::size_t take = std::min(size - done, sizeof chunk);
        std::memcpy(chunk, in + done, take);
        // An empty text still makes one all-zero block, which the do-while allows and
        // cipherTextLength counts. Otherwise 13 bytes give 2 blocks with 3 zero pad bytes, and a
        // full chunk of 512 bytes gives 64 blocks.
        const std::size_t blocks = take == 0 ? 1 : (take + 7) / 8;
        std::memset(chunk + take, 0, blocks * 8 - take);
        des.process(chunk, chunk, blocks);
        for (std::size_t i = 0; i < blocks * 8; ++i) {
            *out++ = Char(kHexDigits[chunk[i] >> 4]);
            *out++ = Char(kHexDigits[chunk[i] & 0xf]);
        }
        done += take;
    } while (done < size);
}

std::size_t cipherTextLength(qsizetype plainSize) {
    // There are 16 hex digits per block: 0 bytes give 16 characters, 8 bytes give 16, and 9 bytes
    // give 32.
    const std::size_t blocks = plainSize == 0 ? 1 : (std::size_t(plainSize) + 7) / 8;
    return blocks * 16;
}

} // namespace

Des::Key foldKey(QByteArrayView key) {
    Des::Key folded{};
    for (qsizetype i = 0; i < key.size(); ++i)
        folded[std::size_t((i + 1) % 8)] += std::uint8_t(key[i]);
    return folded;
}

QByteArray encipherBytes(QByteArrayView plain, QByteArrayView key) {
    QByteArray out(qsizetype(cipherTextLength(plain.size())), Qt::Uninitialized);
    encipherInto(plain, key, out.data());
    return out;
}

QByteArray decipherBytes(QByteArrayView cipherText, QByteArrayView key) {
    if (cipherText.isEmpty())
        return {};
    // A lone last digit still takes a byte, so 5 digits give 3 bytes. That count is rounded up to
    // 8 so whole blocks decrypt, and the extra bytes stay zero.
    const qsizetype byteCount = (cipherText.size() + 1) / 2;
    QByteArray bytes(((byteCount + 7) / 8) * 8, '\0');
    for (qsizetype i = 0; i < cipherText.size(); i += 2) {
        const int high = kHexValues[std::uint8_t(cipherText[i])];
        if (high < 0)
            return {};
        int value = high;
        if (i + 1 < cipherText.size()) {
            const int low = kHexValues[std::uint8_t(cipherText[i + 1])];
            if (low < 0)
                return {};
            value = high * 16 + low;
        }
        // A lone last digit keeps its own value: a final "A" gives byte 10, not 0xA0.
        bytes[i / 2] = char(value);
    }
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    Des(foldKey(key), Des::Direction::Decrypt).process(data, data, std::size_t(bytes.size()) / 8);
    // Zero padding and everything after the first zero byte are dropped, so a plain text that
    // holds a zero byte comes back shortened.
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return bytes;
}

QString EncipherText(const QString& text, const QString& key) {
    const QByteArray plain = text.toUtf8();
    QString out(qsizetype(cipherTextLength(plain.size())), Qt::Uninitialized);
    // QString stores char16_t units, so the hex digits are written straight in as characters into
    // the length computed from the UTF-8 size.
    encipherInto(plain, key.toUtf8(), reinterpret_cast<char16_t*>(out.data()));
    return out;
}

QString DecipherText(const QString& cipherText, const QString& key) {
    // A character outside ASCII is no hexadecimal digit; toLatin1 would turn
    // it into '?', which decipherBytes rejects as well.
    return QString::fromUtf8(decipherBytes(cipherText.toLatin1(), key.toUtf8()));
}

} // namespace kavimo
