#pragma once

#include <QString>
#include <optional>

namespace kavimo {

// What the players see in a media file, read the way they read it.
struct MediaInfo {
    bool hasVideo = false; // a picture track (cover art does not count)
    double duration = 0;   // seconds, as the players report it
    int width = 0;
    int height = 0;
};

// Opens path in a silent core and waits (at most timeoutMs) until it is
// loaded. Blocks the calling thread: for tools, not for a window.
std::optional<MediaInfo> probeMedia(const QString& path, QString* error = nullptr,
                                    int timeoutMs = 20000);

} // namespace kavimo
