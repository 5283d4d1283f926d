/*
 * Opens a file in a headless, paused mpv core and reads its duration and first real picture track
 * once it has loaded. probeMedia sets up the core, sends loadfile, then blocks in waitForLoad on
 * the core's event queue until the file loads, ends or the time runs out.
 */
#include "platform/media/MediaProbe.h"

#include "platform/media/MpvHandle.h"
#include "platform/media/MpvLibrary.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <string>

namespace kavimo {

namespace {

// A failed read gives 0, so a missing property cannot be told apart from a real zero.
std::int64_t intProperty(mpv_handle* h, const std::string& name) {
    std::int64_t value = 0;
    return libmpv().mpv_get_property(h, name.c_str(), MPV_FORMAT_INT64, &value) >= 0 ? value : 0;
}

QString stringProperty(mpv_handle* h, const std::string& name) {
    char* text = libmpv().mpv_get_property_string(h, name.c_str());
    const QString value = text ? QString::fromUtf8(text) : QString();
    libmpv().mpv_free(text);
    return value;
}

// Ignores every event except FILE_LOADED and END_FILE; the time left is worked out again on each
// pass, so other events cannot stretch the total wait.
bool waitForLoad(mpv_handle* h, int timeoutMs, QString& error) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // For example, with timeoutMs 20000 and 1500 ms gone, the wait is 18.5 seconds.
        const double left = (timeoutMs - clock.elapsed()) / 1000.0;
        if (left <= 0) {
            error = QStringLiteral("timed out");
            return false;
        }
        const mpv_event* event = libmpv().mpv_wait_event(h, left);
        if (event->event_id == MPV_EVENT_FILE_LOADED)
            return true;
        if (event->event_id == MPV_EVENT_END_FILE) {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            error = QString::fromUtf8(libmpv().mpv_error_string(end->error));
            return false;
        }
    }
}

} // namespace

std::optional<MediaInfo> probeMedia(const QString& path, QString* error, int timeoutMs) {
    QString reason;
    auto core = MpvHandle::create({{"config", "no"},
                                   {"terminal", "no"},
                                   {"load-scripts", "no"},
                                   {"ytdl", "no"},
                                   {"vo", "null"},
                                   {"ao", "null"},
                                   {"pause", "yes"},
                                   {"idle", "yes"},
                                   {"keep-open", "yes"}});
    if (!core) {
        if (error)
            *error = QStringLiteral("mpv cannot be started");
        return std::nullopt;
    }
    mpv_handle* h = core->get();
    const QByteArray file = path.toUtf8();
    const char* command[] = {"loadfile", file.constData(), nullptr};
    // A failed loadfile leaves reason empty, so the generic message is used; a failed load uses
    // mpv's own error text.
    if (libmpv().mpv_command(h, command) < 0 || !waitForLoad(h, timeoutMs, reason)) {
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("cannot be opened") : reason;
        return std::nullopt;
    }
    MediaInfo info;
    // The result is not checked; duration stays 0 when the core has none.
    libmpv().mpv_get_property(h, "duration", MPV_FORMAT_DOUBLE, &info.duration);
    const std::int64_t tracks = intProperty(h, "track-list/count");
    for (std::int64_t i = 0; i < tracks; ++i) {
        const std::string track = "track-list/" + std::to_string(i) + "/";
        // Takes the first video track that is not album art. For example, with audio, album-art
        // and video tracks in that order, the size comes from the third.
        if (stringProperty(h, track + "type") != QLatin1String("video") ||
            stringProperty(h, track + "albumart") == QLatin1String("yes"))
            continue;
        info.hasVideo = true;
        info.width = int(intProperty(h, track + "demux-w"));
        info.height = int(intProperty(h, track + "demux-h"));
        break;
    }
    return info;
}

} // namespace kavimo
