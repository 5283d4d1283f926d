/*
 * Follows a movie's bytes as they arrive in pieces. append first gathers the 8-byte prologue
 * (signature, version, stated length), then passes the rest through the decompressor, or copies it
 * straight, into m_body up to the stated length. After each piece it retries the header and walks
 * on from m_tagOffset; both stop without change when bytes are short and resume on the next
 * append. A failure keeps its first message and drops the decompressor; completion comes from the
 * body reaching the stated length or from finish().
 */
#include "swf/SwfStream.h"

#include "swf/Decompressor.h"

#include <algorithm>

namespace kavimo::swf {

namespace {

// Three signature bytes, a version byte and a 32-bit little-endian length.
constexpr int kPrologueSize = 8;
constexpr int kTagEnd = 0;
constexpr int kTagShowFrame = 1;
constexpr int kTagSetBackgroundColor = 9;

// Little-endian: bytes 0x34 0x12 give 0x1234.
std::uint16_t readU16(const char* p) {
    return std::uint16_t(std::uint8_t(p[0]) | (std::uint8_t(p[1]) << 8));
}

std::uint32_t readU32(const char* p) {
    return std::uint32_t(readU16(p)) | (std::uint32_t(readU16(p + 2)) << 16);
}

// Reads bits most significant first, as the stage rectangle is stored.
class BitReader {
public:
    BitReader(const char* data, qsizetype size) : m_data(data), m_size(size) {}
    // m_bit counts bits from the start of the data; on running out it returns false with the bits
    // read so far in value.
    bool unsignedBits(int count, std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_bit / 8 >= m_size)
                return false;
            const int byte = std::uint8_t(m_data[m_bit / 8]);
            value = (value << 1) | std::uint32_t((byte >> (7 - m_bit % 8)) & 1);
            ++m_bit;
        }
        return true;
    }
    bool signedBits(int count, std::int32_t& value) {
        std::uint32_t raw = 0;
        if (!unsignedBits(count, raw))
            return false;
        // For example count 5 with raw 0b10110 (22): the top bit is set, so the bits above are
        // filled and the value becomes -10. At 32 bits the raw value already has its full width.
        if (count > 0 && count < 32 && (raw >> (count - 1)) & 1)
            raw |= ~std::uint32_t(0) << count; // sign extension
        value = std::int32_t(raw);
        return true;
    }
    // Rounds up so a partly used byte counts: 5 + 4 × 15 = 65 bits take 9 bytes.
    qsizetype bytesUsed() const { return (m_bit + 7) / 8; }

private:
    const char* m_data;
    qsizetype m_size;
    qsizetype m_bit = 0;
};

} // namespace

SwfStream::SwfStream() = default;
SwfStream::~SwfStream() = default;

// The first message wins; later failures only drop the decompressor.
void SwfStream::fail(const QString& message) {
    if (m_error.isEmpty())
        m_error = message;
    m_decompressor.reset();
}

bool SwfStream::readPrologue() {
    const char* p = m_prologue.constData();
    if (p[1] != 'W' || p[2] != 'S' || (p[0] != 'F' && p[0] != 'C' && p[0] != 'Z')) {
        fail(QStringLiteral("not a Flash movie"));
        return false;
    }
    m_compression = p[0] == 'F' ? Compression::None
                    : p[0] == 'C' ? Compression::Zlib
                                  : Compression::Lzma;
    m_version = std::uint8_t(p[3]);
    m_fileLength = readU32(p + 4);
    // The stated length includes the 8 prologue bytes, so 8 or less leaves no body.
    if (m_fileLength <= kPrologueSize) {
        fail(QStringLiteral("the movie's length is too small"));
        return false;
    }
    if (m_fileLength > kMaxFileLength) {
        fail(QStringLiteral("the movie is too large"));
        return false;
    }
    m_decompressor = Decompressor::create(m_compression);
    return true;
}

bool SwfStream::append(QByteArrayView bytes) {
    // After a failure or completion further bytes are ignored; the result is false only for a
    // failure.
    if (failed() || m_complete)
        return !failed();
    if (m_prologue.size() < kPrologueSize) {
        // A first piece of 5 bytes all goes to the prologue and append returns to wait; the next
        // piece's first 3 bytes finish it and the rest go on as body.
        const qsizetype take = std::min(kPrologueSize - m_prologue.size(), bytes.size());
        m_prologue.append(bytes.first(take));
        bytes = bytes.sliced(take);
        if (m_prologue.size() < kPrologueSize || !readPrologue())
            return !failed();
    }
    // Body bytes past the stated length are dropped.
    const qsizetype limit = qsizetype(m_fileLength) - kPrologueSize;
    QString error;
    if (m_decompressor) {
        m_decompressor->feed(bytes, m_body, limit, error);
    } else {
        // With limit 100, 90 bytes held and 30 arriving, only 10 are appended.
        m_body.append(bytes.first(std::min(bytes.size(), limit - m_body.size())));
    }
    // What came out before any damage counts, however the bytes were cut up.
    parseHeader();
    walkTags();
    // A decompressor error is reported only after the bytes it produced have been parsed.
    if (!error.isEmpty()) {
        fail(error);
        return false;
    }
    checkComplete();
    return !failed();
}

void SwfStream::parseHeader() {
    if (m_header || failed() || m_body.isEmpty())
        return;
    BitReader bits(m_body.constData(), m_body.size());
    std::uint32_t nbits = 0;
    SwfHeader header;
    // Four fields of nbits bits each after a 5-bit width; a short body returns here and the parse
    // is tried again on the next append.
    if (!bits.unsignedBits(5, nbits) || !bits.signedBits(int(nbits), header.xMin) ||
        !bits.signedBits(int(nbits), header.xMax) || !bits.signedBits(int(nbits), header.yMin) ||
        !bits.signedBits(int(nbits), header.yMax))
        return; // not all here yet
    const qsizetype at = bits.bytesUsed();
    // The 8.8 frame rate and the frame count start on the byte after the rectangle.
    if (m_body.size() < at + 4)
        return;
    header.compression = m_compression;
    header.version = m_version;
    header.fileLength = m_fileLength;
    header.frameRateFixed = readU16(m_body.constData() + at);
    header.frameCount = readU16(m_body.constData() + at + 2);
    m_header = header;
    m_tagOffset = at + 4;
}

void SwfStream::walkTags() {
    if (!m_header || m_tagsEnded)
        return;
    const char* data = m_body.constData();
    while (m_body.size() - m_tagOffset >= 2) {
        const std::uint16_t codeAndLength = readU16(data + m_tagOffset);
        // The upper 10 bits are the tag code, the lower 6 the length; 0x0040 is a ShowFrame of
        // length 0, and 0x3f means a 32-bit length follows.
        const int code = codeAndLength >> 6;
        qsizetype length = codeAndLength & 0x3f;
        qsizetype headerSize = 2;
        if (length == 0x3f) {
            if (m_body.size() - m_tagOffset < 6)
                return;
            length = qsizetype(readU32(data + m_tagOffset + 2));
            headerSize = 6;
        }
        // Only whole tags count: a frame is loaded once its last tag is.
        if (m_body.size() - m_tagOffset - headerSize < length)
            return;
        const char* content = data + m_tagOffset + headerSize;
        if (code == kTagShowFrame) {
            ++m_showFrames;
        } else if (code == kTagSetBackgroundColor && length >= 3 && !m_background) {
            m_background = (std::uint32_t(std::uint8_t(content[0])) << 16) |
                           (std::uint32_t(std::uint8_t(content[1])) << 8) |
                           std::uint32_t(std::uint8_t(content[2]));
        }
        m_tagOffset += headerSize + length;
        // The End tag stops the walk for good; bytes after it are not looked at.
        if (code == kTagEnd) {
            m_tagsEnded = true;
            return;
        }
    }
}

void SwfStream::checkComplete() {
    if (m_complete || failed())
        return;
    // m_fileLength is nonzero only once the prologue has been read.
    if (m_fileLength > 0 && m_body.size() >= qsizetype(m_fileLength) - kPrologueSize) {
        // The whole body arrived yet the header never parsed, so more bytes cannot help.
        if (!m_header) {
            fail(QStringLiteral("damaged header"));
            return;
        }
        m_complete = true;
        m_decompressor.reset();
    }
}

void SwfStream::finish() {
    if (m_complete || failed())
        return;
    if (!m_header) {
        // A short prologue means the bytes never showed a movie; otherwise the header never
        // fitted.
        fail(m_prologue.size() < kPrologueSize ? QStringLiteral("not a Flash movie")
                                               : QStringLiteral("damaged header"));
        return;
    }
    // Reaching here means the body is shorter than the stated length.
    m_truncated = true;
    m_complete = true;
    m_decompressor.reset();
}

int SwfStream::framesLoaded() const {
    if (!m_header)
        return 0;
    const int stated = m_header->frameCount;
    // A complete movie has all its frames, whether or not each is marked.
    if (m_complete && !m_truncated)
        return stated;
    // While loading, only ShowFrame tags already walked count, capped at the header's count.
    return std::min(m_showFrames, stated);
}

std::optional<SwfHeader> readSwfHeader(QByteArrayView file, QString* error) {
    SwfStream stream;
    // A single append of all bytes; finish then turns a missing header into an error message.
    stream.append(file);
    if (!stream.hasHeader() && !stream.failed())
        stream.finish();
    if (error)
        *error = stream.error();
    if (!stream.hasHeader())
        return std::nullopt;
    return stream.header();
}

} // namespace kavimo::swf
