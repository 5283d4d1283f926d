/*
 * Supplies the zlib and LZMA decoders that Decompressor::create hands out. Each decoder takes a
 * movie body in arbitrary slices and appends its output to a caller-owned QByteArray that never
 * grows past the given limit. Stream state persists between feed calls, so slices must come in
 * order and one object serves one body. Output grows one chunk at a time through reserveRoom and
 * is trimmed back to what was actually produced after each step. The LZMA decoder first collects 9
 * header bytes and builds a .lzma header from them before any data reaches liblzma.
 */
#include "swf/Decompressor.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kavimo::swf {

namespace {

constexpr qsizetype kChunk = 64 * 1024;

// Grows out by at most one chunk below limit and returns the free room.
qsizetype reserveRoom(QByteArray& out, qsizetype limit, qsizetype used) {
    // Callers only ask while used < limit, so room is always positive. The caller trims out back
    // to the bytes actually written.
    const qsizetype room = std::min(kChunk, limit - used);
    out.resize(used + room);
    return room;
}

class ZlibDecompressor : public Decompressor {
public:
    ZlibDecompressor() {
        // Zeroing leaves zalloc, zfree and opaque null so zlib uses its default allocators. A
        // failed init is remembered and reported on the first feed.
        std::memset(&m_stream, 0, sizeof m_stream);
        m_ready = inflateInit(&m_stream) == Z_OK;
    }
    ~ZlibDecompressor() override {
        if (m_ready)
            inflateEnd(&m_stream);
    }

    bool feed(QByteArrayView input, QByteArray& out, qsizetype limit, QString& error) override {
        if (!m_ready) {
            error = QStringLiteral("zlib cannot be started");
            return false;
        }
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        m_stream.avail_in = uInt(input.size());
        qsizetype used = out.size();
        // m_pending keeps the loop going with no input left, since a step that filled the buffer
        // may have left output inside zlib.
        while (!m_ended && used < limit && (m_stream.avail_in > 0 || m_pending)) {
            const qsizetype room = reserveRoom(out, limit, used);
            m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            m_stream.avail_out = uInt(room);
            const int rc = inflate(&m_stream, Z_NO_FLUSH);
            const qsizetype produced = room - qsizetype(m_stream.avail_out);
            used += produced;
            out.resize(used);
            // Once the body is whole, what follows in the stream does not matter.
            if (used >= limit)
                break;
            if (rc == Z_STREAM_END) {
                m_ended = true;
            } else if (rc == Z_BUF_ERROR) {
                // Z_BUF_ERROR means no progress was possible, so the call returns true and waits
                // for the next slice.
                break; // needs more input
            } else if (rc != Z_OK) {
                error = QStringLiteral("damaged compressed data");
                return false;
            }
            // A full output buffer may leave output pending inside zlib.
            m_pending = m_stream.avail_out == 0;
        }
        return true;
    }

private:
    z_stream m_stream;
    bool m_ready = false;
    bool m_ended = false;
    bool m_pending = false;
};

// ZWS: a 4-byte compressed length and 5 bytes of LZMA properties come before
// the raw LZMA data. The decoder is given the classic .lzma prologue made of
// those properties and an unknown size; the movie's length says where it ends.
class LzmaDecompressor : public Decompressor {
public:
    ~LzmaDecompressor() override { lzma_end(&m_stream); }

    bool feed(QByteArrayView input, QByteArray& out, qsizetype limit, QString& error) override {
        if (!m_started) {
            // The 9 prologue bytes may arrive split across several calls; they are gathered here
            // until complete.
            const qsizetype need = 9 - m_prologue.size();
            m_prologue.append(input.first(std::min(need, input.size())));
            input = input.sliced(std::min(need, input.size()));
            if (m_prologue.size() < 9)
                return true;
            // Dictionaries needing more than kMemoryLimit (128 MiB) fail with LZMA_MEMLIMIT_ERROR,
            // which run reports as too large.
            if (lzma_alone_decoder(&m_stream, kMemoryLimit) != LZMA_OK) {
                error = QStringLiteral("LZMA cannot be started");
                return false;
            }
            m_started = true;
            std::array<char, 13> alone{};
            // Bytes 4..8 are the properties; the 4-byte compressed length is dropped. The 8 bytes
            // of 0xff are the .lzma encoding for an unknown uncompressed size, so the limit
            // decides where decoding stops.
            std::memcpy(alone.data(), m_prologue.constData() + 4, 5);
            std::memset(alone.data() + 5, 0xff, 8);
            // The 13-byte header is run through on its own first; then the rest of this slice
            // follows.
            if (!run(QByteArrayView(alone.data(), alone.size()), out, limit, error))
                return false;
        }
        return run(input, out, limit, error);
    }

private:
    static constexpr std::uint64_t kMemoryLimit = 128u * 1024 * 1024;

    bool run(QByteArrayView input, QByteArray& out, qsizetype limit, QString& error) {
        m_stream.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
        m_stream.avail_in = size_t(input.size());
        qsizetype used = out.size();
        while (!m_ended && used < limit && (m_stream.avail_in > 0 || m_pending)) {
            const qsizetype room = reserveRoom(out, limit, used);
            m_stream.next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
            m_stream.avail_out = size_t(room);
            const lzma_ret rc = lzma_code(&m_stream, LZMA_RUN);
            used += room - qsizetype(m_stream.avail_out);
            out.resize(used);
            if (used >= limit)
                break;
            if (rc == LZMA_STREAM_END) {
                m_ended = true;
            } else if (rc == LZMA_BUF_ERROR) {
                break;
            } else if (rc != LZMA_OK) {
                error = rc == LZMA_MEMLIMIT_ERROR ? QStringLiteral("LZMA dictionary too large")
                                                  : QStringLiteral("damaged compressed data");
                return false;
            }
            m_pending = m_stream.avail_out == 0;
        }
        return true;
    }

    lzma_stream m_stream = LZMA_STREAM_INIT;
    QByteArray m_prologue;
    bool m_started = false;
    bool m_ended = false;
    bool m_pending = false;
};

} // namespace

std::unique_ptr<Decompressor> Decompressor::create(Compression compression) {
    switch (compression) {
    case Compression::Zlib:
        return std::make_unique<ZlibDecompressor>();
    case Compression::Lzma:
        return std::make_unique<LzmaDecompressor>();
    case Compression::None:
        break;
    }
    // Compression::None falls through to nullptr.
    return nullptr;
}

} // namespace kavimo::swf
