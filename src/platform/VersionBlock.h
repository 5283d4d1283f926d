#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kavimo {

// The client's file version lives in a fixed block inside the executable:
// a 16-byte signature followed by four little-endian 16-bit numbers. The
// block is found by its signature, so a built file can be restamped for
// another edition without rebuilding.
struct FileVersion {
    std::array<std::uint16_t, 4> parts{};
    QString text() const; // "a.b.c.d"
    std::uint16_t build() const { return parts[3]; }
};

constexpr std::size_t kVersionSignatureSize = 16;
constexpr std::size_t kVersionBlockSize = kVersionSignatureSize + 8;

// The signature bytes. They are kept scrambled in the code that searches for
// them, so the only plain copy in an executable is the block itself.
std::array<char, kVersionSignatureSize> versionSignature();

// The version block of a file, or nothing when the file has none.
std::optional<FileVersion> readFileVersion(const QString& path);

// Rewrites the first version block of a file; false when it has none or the
// file cannot be written.
bool stampFileVersion(const QString& path, const FileVersion& version);

// Parses "a.b.c.d" (each 0..65535).
std::optional<FileVersion> parseFileVersion(const QString& text);

} // namespace kavimo
