#pragma once

#include "swf/SwfHeader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace kavimo::swf {

class Decompressor;

// Reads a movie as its bytes arrive (from a file or over the network):
// uncompresses the body, reads the header, and counts the frames whose tags
// have fully arrived, so a player can run the frames it already has.
class SwfStream {
public:
    // A movie larger than this once uncompressed is refused.
    static constexpr std::uint32_t kMaxFileLength = 256u * 1024 * 1024;

    SwfStream();
    ~SwfStream();
    SwfStream(const SwfStream&) = delete;
    SwfStream& operator=(const SwfStream&) = delete;

    // The next bytes of the file. Returns false once the stream has failed.
    bool append(QByteArrayView bytes);
    // No more bytes will come; a short movie keeps the frames it has.
    void finish();

    bool hasHeader() const { return m_header.has_value(); }
    // Valid only when hasHeader().
    const SwfHeader& header() const { return *m_header; }
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // True when the whole movie is here, or when finish() said nothing more comes.
    bool isComplete() const { return m_complete; }
    // True when the movie ended before its stated length.
    bool isTruncated() const { return m_truncated; }
    // Frames that can be shown: all of them once the movie is complete.
    int framesLoaded() const;
    // The movie's own stage colour (0xRRGGBB), once its tag has arrived.
    std::optional<std::uint32_t> backgroundColor() const { return m_background; }
    // The uncompressed movie after its first 8 bytes.
    const QByteArray& body() const { return m_body; }

private:
    void fail(const QString& message);
    bool readPrologue();
    void parseHeader();
    void walkTags();
    void checkComplete();

    QByteArray m_prologue; // the first 8 bytes, until they are all here
    QByteArray m_body;
    std::unique_ptr<Decompressor> m_decompressor;
    std::optional<SwfHeader> m_header;
    Compression m_compression = Compression::None;
    int m_version = 0;
    std::uint32_t m_fileLength = 0;
    qsizetype m_tagOffset = 0; // next tag to read in m_body
    int m_showFrames = 0;
    bool m_tagsEnded = false;
    bool m_complete = false;
    bool m_truncated = false;
    std::optional<std::uint32_t> m_background;
    QString m_error;
};

// The header of a movie whose first bytes (or all of them) are in file;
// nullopt with a reason in error when there is none.
std::optional<SwfHeader> readSwfHeader(QByteArrayView file, QString* error = nullptr);

} // namespace kavimo::swf
