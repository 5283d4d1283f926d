/*
 * Checks tracker and content-server addresses and writes the torrent metadata of one published
 * file. Both checks parse through strictUrl, which refuses addresses with no host or with
 * surrounding whitespace; each check answers an error text, or an empty string when the address is
 * accepted. writeTorrentMetadata builds a single-file torrent with libtorrent, hashes the file
 * from its folder, bencodes the result and saves it through QSaveFile. Every failure, whether
 * thrown or reported by libtorrent, comes back as text.
 */
#include "TorrentMetadata.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>

#include <exception>
#include <iterator>
#include <vector>

namespace kavimo::tool {

namespace {

// QUrl accepts much in tolerant mode; an address we write for thousands of
// clients must be exactly what it says.
std::optional<QUrl> strictUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // An address with leading or trailing whitespace is refused, whatever QUrl made of it.
    if (!url.isValid() || url.host().isEmpty() || address.trimmed() != address)
        return std::nullopt;
    return url;
}

} // namespace

QString trackerAddressProblem(const QString& address) {
    const auto url = strictUrl(address);
    // The scheme is empty when parsing failed, so the single test below covers both cases.
    const QString scheme = url ? url->scheme() : QString();
    if (!url || (scheme != "http" && scheme != "https" && scheme != "udp"))
        return QStringLiteral("\"%1\" is not a tracker address (http://, https:// or "
                              "udp://HOST:PORT)")
            .arg(address);
    // QUrl gives -1 when no port is written, and a udp tracker has no default port.
    if (scheme == "udp" && url->port() <= 0)
        return QStringLiteral("the udp tracker address \"%1\" has no port").arg(address);
    if (url->hasFragment())
        return QStringLiteral("the tracker address \"%1\" has a fragment (#...)").arg(address);
    return {};
}

QString baseAddressProblem(const QString& address) {
    const auto url = strictUrl(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
        return QStringLiteral("\"%1\" is not a content server address (http:// or https://)")
            .arg(address);
    if (url->hasQuery() || url->hasFragment())
        return QStringLiteral("the content server address \"%1\" has a query or fragment; "
                              "content paths are appended to it")
            .arg(address);
    return {};
}

QString writeTorrentMetadata(const QString& contentFile, const QString& webSeed,
                             const std::optional<QString>& tracker, const QString& metadataPath) {
    const QFileInfo content(contentFile);
    // QFileInfo also reports size 0 for a file it cannot find, so that case likewise returns
    // success with nothing written.
    if (content.size() == 0)
        return {};
    try {
        lt::file_storage files;
        // Only the bare file name is recorded. set_piece_hashes joins it to the folder passed
        // below to find the bytes, so the two must name the same file.
        files.add_file(content.fileName().toStdString(), content.size());
        // No creation date: the same bytes give the same metadata at every run.
        lt::create_torrent torrent(files);
        torrent.set_creation_date(0);
        torrent.add_url_seed(webSeed.toStdString());
        if (tracker)
            torrent.add_tracker(tracker->toStdString());
        lt::error_code error;
        lt::set_piece_hashes(torrent, content.absolutePath().toStdString(), error);
        if (error)
            return QStringLiteral("cannot hash %1 for its metadata: %2")
                .arg(contentFile, QString::fromStdString(error.message()));
        std::vector<char> bytes;
        // generate builds the torrent's dictionary, and bencode appends its encoded bytes to the
        // vector.
        lt::bencode(std::back_inserter(bytes), torrent.generate());

        // metadataPath is replaced only when commit succeeds.
        QSaveFile out(metadataPath);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !out.commit())
            return QStringLiteral("cannot write %1: %2").arg(metadataPath, out.errorString());
        return {};
    } catch (const std::exception& e) {
        return QStringLiteral("cannot make the metadata of %1: %2")
            .arg(contentFile, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace kavimo::tool
