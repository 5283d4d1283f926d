#pragma once

#include "platform/media/MpvHandle.h"

#include <mpv/stream_cb.h>

#include <QObject>
#include <QSize>
#include <QTimer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>

struct mpv_render_context;
struct mpv_event;

namespace kavimo {

// One mpv core playing one source at a time. mpv's callbacks only post a
// queued call; events and property changes reach the user-interface thread
// as the signals below. With video output the frames are drawn in software
// ("bgr0") into memory that the caller gives. The process volume applies.
//
// Audio output: the environment variable KAVIMO_AUDIO_OUTPUT names mpv's
// audio driver (e.g. "null" for test runs); otherwise mpv picks one and
// falls back to no sound when there is no device.
class MpvPlayer : public QObject {
    Q_OBJECT
public:
    enum class Output { Video, AudioOnly };

    // nullptr when mpv cannot be started.
    static std::unique_ptr<MpvPlayer> create(Output output, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // Opens source (a path or an address); paused: it stands on its start.
    void load(const QString& source, bool paused);
    // Closes the source; the core stays ready for the next one.
    void unload();
    void setPaused(bool paused);
    // Sets or reads one of mpv's properties by its text form.
    void setPropertyText(const char* name, const char* value);
    QString propertyText(const char* name) const;
    // Moves to seconds exactly (not to the nearest key frame).
    void seek(double seconds);
    // Runs one of mpv's commands without waiting for it.
    void command(std::initializer_list<const char*> words);
    // Registers a protocol whose streams the caller serves (mpv's stream
    // callbacks); false when the core refuses it.
    bool addStreamProtocol(const char* protocol, void* userData,
                           mpv_stream_cb_open_ro_fn open);

    // A source has been given and not closed.
    bool hasSource() const { return m_entryId >= 0; }
    bool isLoaded() const { return m_loaded; }
    bool hasFailed() const { return m_failed; }
    bool isPaused() const { return m_paused; }
    bool isEndReached() const { return m_eof || m_pausedAtEnd; }
    // Waiting for data of a network source.
    bool isBuffering() const { return m_buffering; }
    bool isSeeking() const { return m_seeking; }
    // Seconds; 0 until known.
    double duration() const { return m_duration; }
    double position() const { return m_position; }
    // The picture's size; empty until known or without video.
    QSize videoSize() const { return m_videoSize; }

    // Video output only: draws the current frame, scaled into size, into
    // pixels (4 bytes "bgr0" per pixel, stride bytes per line).
    bool render(void* pixels, QSize size, qsizetype stride);
    // Takes a frame that is offered without drawing it. Every offered frame
    // must be taken one way or the other, or the core waits for it.
    void skipFrame();

signals:
    // Any of the values above changed.
    void stateChanged();
    void fileLoaded();
    // The source ended; failed: it could not be played at all.
    void fileEnded(bool failed);
    // A new frame is ready to be drawn (video output only).
    void frameReady();

private:
    MpvPlayer(std::unique_ptr<MpvHandle> mpv, Output output, QObject* parent);
    static void onWakeup(void* self);
    static void onRenderUpdate(void* self);
    void drainEvents();
    void takeRenderUpdate();
    void handleEvent(const mpv_event& event);
    void applyVolume();
    void resetSourceState();

    std::unique_ptr<MpvHandle> m_mpv;
    mpv_render_context* m_render = nullptr; // freed before the core
    std::atomic<bool> m_eventsPosted{false};
    std::atomic<bool> m_renderPosted{false};
    QTimer m_frameTimer; // draws a frame handed over early when it is due

    std::int64_t m_entryId = -1;
    bool m_started = false;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_paused = false;
    bool m_eof = false;
    bool m_pausedAtEnd = false; // the core paused itself on the last frame
    bool m_buffering = false;
    bool m_seeking = false;
    double m_duration = 0;
    double m_position = 0;
    bool m_holdPosition = false; // sought while paused
    bool m_showNextAtOnce = true; // no frame drawn since the last load or seek
    QSize m_videoSize;
};

} // namespace kavimo
