#pragma once

#include "swf/SwfRecords.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace kavimo::swf {

// Reads the movie's basic types from a byte range, never past its end.
// Failure is sticky: once a read runs out of bytes (or meets a bad value)
// every later read returns zero and ok() stays false, so a parser can read a
// whole record and check once. Bit fields are read most significant first;
// any byte read first skips to the next whole byte, as the format requires.
class SwfRecordReader {
  public:
    explicit SwfRecordReader(QByteArrayView data) : m_data(data) {}

    bool ok() const { return m_ok; }
    // Marks the data as bad (a value out of its range, a limit passed).
    void fail() { m_ok = false; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    qsizetype position() const { return m_pos; }
    qsizetype remaining() const { return m_ok ? m_data.size() - m_pos : 0; }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int16_t s16() { return std::int16_t(u16()); }
    // 16.16 and 8.8 fixed point.
    double fixed() { return std::int32_t(u32()) / 65536.0; }
    double fixed8() { return s16() / 256.0; }
    // Up to five bytes, seven bits each, low bits first.
    std::uint32_t encodedU32();
    // The next count bytes (fewer at the end: then ok() is false).
    QByteArrayView bytes(qsizetype count);
    QByteArrayView rest() { return bytes(remaining()); }
    void skip(qsizetype count) { (void)bytes(count); }
    // A NUL-terminated string; its bytes without the NUL.
    QByteArrayView string();

    // Bit fields of 0 to 32 bits; SB sign-extends, FB is 16.16 fixed point.
    std::uint32_t ub(int count);
    std::int32_t sb(int count);
    double fb(int count) { return sb(count) / 65536.0; }
    bool flag() { return ub(1) != 0; }
    // Drops the bits left in the current byte.
    void align() {
        if (m_bit != 0) {
            m_bit = 0;
            ++m_pos;
        }
    }

    Rgba rgb();
    Rgba rgba();
    Rgba argb();
    Rect rect();
    Matrix matrix();
    ColorTransform cxform();
    ColorTransform cxformWithAlpha();

  private:
    ColorTransform colorTransform(bool withAlpha);
    bool take(qsizetype count);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    int m_bit = 0; // bits used of the byte at m_pos (0 = aligned)
    bool m_ok = true;
};

// Reads past a filter list (its count byte and each filter, whose length
// depends on its kind); a damaged list fails the reader.
void skipFilterList(SwfRecordReader& in);

} // namespace kavimo::swf
