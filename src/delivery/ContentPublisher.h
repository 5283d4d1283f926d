#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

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

    // Copies every programme's file; an existing target is replaced whole
    // (written beside it, then renamed), so a server never sees half a file.
    static Report publish(const catalog::CatalogModel& model, const QString& mediaDir,
                          const QString& outDir);
};

} // namespace kavimo
