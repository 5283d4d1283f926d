#pragma once

#include "swf/MovieClip.h"
#include "swfrender/Bitmaps.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace kavimo::swf {

// The file a movie that lives in folder may load for url: only a plain name
// of a file in that very folder (percent escapes and a query allowed).
// Nothing for other folders, "..", absolute paths, addresses with a scheme
// (http:, file:...), a link that leads elsewhere, or when folder is empty
// (a movie read over the network loads nothing).
std::optional<QString> localFileFor(const QString& folder, const QString& url);

struct LoadLimits {
    std::int64_t maxFileBytes = 64ll * 1024 * 1024;
    BitmapLimits picture;
};

// Reads a file a movie loads: a JPEG, PNG or GIF picture (its first frame)
// or a movie, whose root clip is made with the given nesting. Returns null
// with a one-line reason in error when it is none of these, damaged or past
// the limits; bytes is the file's size when it could be read.
std::unique_ptr<LoadedContent> readLoadedFile(const QString& path, int nesting, QString& error,
                                              std::uint64_t& bytes, const LoadLimits& limits = {});

} // namespace kavimo::swf
