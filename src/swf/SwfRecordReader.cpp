/*
 * Reads little-endian SWF fields, bit fields and composite records from a byte view. It tracks a
 * byte position, a bit offset within the current byte and an ok flag. Byte-level reads go through
 * take, which first aligns to the next whole byte, so a byte read after bit fields starts on a
 * fresh byte. An overrun or a bad count clears ok and moves the position to the end, after which
 * byte and bit reads return zero or empty, so callers can read a whole record and check ok once.
 */
#include "swf/SwfRecordReader.h"

namespace kavimo::swf {

// take(0) still aligns and checks ok, which string relies on.
bool SwfRecordReader::take(qsizetype count) {
    align();
    if (!m_ok || count < 0 || m_data.size() - m_pos < count) {
        m_ok = false;
        m_pos = m_data.size();
        return false;
    }
    return true;
}

std::uint8_t SwfRecordReader::u8() {
    if (!take(1))
        return 0;
    return std::uint8_t(m_data[m_pos++]);
}

std::uint16_t SwfRecordReader::u16() {
    if (!take(2))
        return 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(m_data.data() + m_pos);
    m_pos += 2;
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t SwfRecordReader::u32() {
    if (!take(4))
        return 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(m_data.data() + m_pos);
    m_pos += 4;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Seven bits per byte, low group first; a set top bit means another byte follows, up to five
// bytes. Example: bytes 0x96 0x01 give 0x16 + (1 << 7) = 150.
std::uint32_t SwfRecordReader::encodedU32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const std::uint8_t byte = u8();
        // The fifth byte brings the top 4 bits; anything above is dropped.
        value |= std::uint32_t(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80))
            break;
    }
    return m_ok ? value : 0;
}

QByteArrayView SwfRecordReader::bytes(qsizetype count) {
    if (!take(count))
        return {};
    const QByteArrayView out = m_data.sliced(m_pos, count);
    m_pos += count;
    return out;
}

QByteArrayView SwfRecordReader::string() {
    if (!take(0))
        return {};
    // The string ends at the first zero byte, which is consumed but not included; without one the
    // reader fails.
    const qsizetype end = m_data.indexOf('\0', m_pos);
    if (end < 0) {
        m_ok = false;
        m_pos = m_data.size();
        return {};
    }
    const QByteArrayView out = m_data.sliced(m_pos, end - m_pos);
    m_pos = end + 1;
    return out;
}

// Reads count bits, most significant first, starting at bit m_bit of the current byte. It does not
// align, so consecutive bit fields pack together. Example: byte 0xA0 read with ub(3) gives binary
// 101 = 5. A count of 0 reads nothing and returns 0.
std::uint32_t SwfRecordReader::ub(int count) {
    if (count < 0 || count > 32) {
        m_ok = false;
        return 0;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (!m_ok || m_pos >= m_data.size()) {
            m_ok = false;
            m_pos = m_data.size();
            m_bit = 0;
            return 0;
        }
        const int byte = std::uint8_t(m_data[m_pos]);
        value = (value << 1) | std::uint32_t((byte >> (7 - m_bit)) & 1);
        if (++m_bit == 8) {
            m_bit = 0;
            ++m_pos;
        }
    }
    return m_ok ? value : 0;
}

// Sign-extends from bit count-1: ub(3) of 5 (binary 101) becomes -3. At 32 bits the cast alone
// supplies the sign.
std::int32_t SwfRecordReader::sb(int count) {
    std::uint32_t raw = ub(count);
    if (count > 0 && count < 32 && ((raw >> (count - 1)) & 1))
        raw |= ~std::uint32_t(0) << count;
    return std::int32_t(raw);
}

Rgba SwfRecordReader::rgb() {
    Rgba c;
    c.r = u8();
    c.g = u8();
    c.b = u8();
    return c;
}

Rgba SwfRecordReader::rgba() {
    Rgba c = rgb();
    c.a = u8();
    return c;
}

Rgba SwfRecordReader::argb() {
    Rgba c;
    c.a = u8();
    c.r = u8();
    c.g = u8();
    c.b = u8();
    return c;
}

// A 5-bit width is followed by four signed fields of that width; aligning afterwards makes the
// next byte field start on a fresh byte.
Rect SwfRecordReader::rect() {
    align();
    const int bits = int(ub(5));
    Rect r;
    r.xMin = sb(bits);
    r.xMax = sb(bits);
    r.yMin = sb(bits);
    r.yMax = sb(bits);
    align();
    return r;
}

// The scale and rotate pairs each follow a flag bit and share a width per pair; the translation is
// always present with its own width. Absent pairs keep the values Matrix starts with.
Matrix SwfRecordReader::matrix() {
    align();
    Matrix m;
    if (flag()) {
        const int bits = int(ub(5));
        m.scaleX = fb(bits);
        m.scaleY = fb(bits);
    }
    if (flag()) {
        const int bits = int(ub(5));
        m.rotateSkew0 = fb(bits);
        m.rotateSkew1 = fb(bits);
    }
    const int bits = int(ub(5));
    m.translateX = sb(bits);
    m.translateY = sb(bits);
    align();
    return m;
}

namespace {
// Colour transform terms are 16-bit values in the file; wider fields are cut.
std::int16_t term(std::int32_t v) {
    return std::int16_t(v);
}
} // namespace

ColorTransform SwfRecordReader::cxform() {
    return colorTransform(false);
}

ColorTransform SwfRecordReader::cxformWithAlpha() {
    return colorTransform(true);
}

// CXFORM and CXFORMWITHALPHA differ only in the alpha term of each half.
ColorTransform SwfRecordReader::colorTransform(bool withAlpha) {
    align();
    ColorTransform c;
    const bool hasAdd = flag();
    const bool hasMult = flag();
    // One 4-bit width serves every term. The add flag comes first in the file, but the multiply
    // terms are stored before the add terms.
    const int bits = int(ub(4));
    if (hasMult) {
        c.redMult = term(sb(bits));
        c.greenMult = term(sb(bits));
        c.blueMult = term(sb(bits));
        if (withAlpha)
            c.alphaMult = term(sb(bits));
    }
    if (hasAdd) {
        c.redAdd = term(sb(bits));
        c.greenAdd = term(sb(bits));
        c.blueAdd = term(sb(bits));
        if (withAlpha)
            c.alphaAdd = term(sb(bits));
    }
    align();
    return c;
}

// Kinds 0 to 3 have fixed sizes after the kind byte; the other kinds carry counts that give their
// size. A kind above 7 fails the reader.
void skipFilterList(SwfRecordReader& in) {
    const int count = in.u8();
    for (int i = 0; i < count && in.ok(); ++i) {
        static constexpr int kFixedSize[] = {23, 9, 15, 27, -1, -1, -1, -1};
        const int kind = in.u8();
        if (kind > 7) {
            in.fail();
            return;
        }
        if (kFixedSize[kind] >= 0) {
            in.skip(kFixedSize[kind]);
        } else if (kind == 4 || kind == 7) { // gradient glow and gradient bevel
            const int colors = in.u8();
            // Example: 3 colours skip 3 * 5 + 19 = 34 bytes.
            in.skip(colors * 5 + 19);
        } else if (kind == 5) { // convolution
            const int columns = in.u8();
            const int rows = in.u8();
            // Example: a 3 by 3 matrix skips 8 + 36 + 4 + 1 = 49 bytes.
            in.skip(8 + qsizetype(columns) * rows * 4 + 4 + 1);
        } else { // colour matrix
            in.skip(20 * 4);
        }
    }
}

} // namespace kavimo::swf
