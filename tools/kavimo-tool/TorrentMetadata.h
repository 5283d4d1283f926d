#pragma once

#include <QString>
#include <optional>

namespace kavimo::tool {

// Writes the torrent metadata of one published content file: a v1+v2 hybrid
// single-file torrent named after the file as the server names it (never
// the operator's media name), with webSeed as its HTTP web seed and, when
// given, one tracker. The metadata replaces metadataPath whole. An empty
// file has no metadata (a torrent needs at least one byte); nothing is
// written then. Answers an error text, or nothing on success.
QString writeTorrentMetadata(const QString& contentFile, const QString& webSeed,
                             const std::optional<QString>& tracker, const QString& metadataPath);

// A tracker address the engines can announce to: http, https or udp (with a
// port), with a host and nothing that is not a valid address. Answers why
// not, or nothing when it is.
QString trackerAddressProblem(const QString& address);

// The content server's base address: http or https with a host, no query
// or fragment (the content path is appended to it). Answers why not, or
// nothing when it is.
QString baseAddressProblem(const QString& address);

} // namespace kavimo::tool
