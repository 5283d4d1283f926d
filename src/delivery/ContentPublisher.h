#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace kavimo {

namespace catalog {
class CatalogModel;
}

// Lays out media files the way the content server serves them: the file of a
// programme with id ID and type T, MEDIA_DIR/ID.EXT, goes to
// OUT_DIR/FOLDER/ENCIPHERED-ID.EXT, the path part of its content address.
class ContentPublisher {
  public:
    struct Report {
        int programmes = 0;   // catalog entries that are not folders
        int published = 0;    // files copied (an id listed twice is copied once)
        QStringList problems; // one line per programme left out
    };

    // FOLDER/ENCIPHERED-ID.EXT for a programme.
    static QString serverPath(std::int32_t id, const QString& type);

    // A content file's torrent metadata lies beside it under its name plus
    // this suffix, so that its address is the content address plus it.
    static inline const QLatin1String metadataSuffix{".torrent"};

    // Called with the published file's path and its server path once it is in
    // place; answers an error text, or nothing when all went well.
    using AfterCopy = std::function<QString(const QString& target, const QString& serverPath)>;

    // Copies every programme's file; an existing target is replaced whole
    // (written beside it, then renamed), so a server never sees half a file.
    // Metadata beside a replaced file goes first: it may describe the old
    // bytes, and a client finding none simply downloads over HTTP.
    static Report publish(const catalog::CatalogModel& model, const QString& mediaDir,
                          const QString& outDir, const AfterCopy& afterCopy = {});
};

} // namespace kavimo
