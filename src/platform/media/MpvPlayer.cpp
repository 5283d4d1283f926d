#include "platform/media/MpvPlayer.h"

#include "platform/ProcessVolume.h"
#include "platform/media/MpvLibrary.h"

#include <QByteArray>
#include <QMetaObject>
#include <cmath>
#include <string>
#include <vector>

namespace kavimo {

namespace {

enum PropertyId : std::uint64_t {
    kTimePos = 1,
    kDuration,
    kPause,
    kEofReached,
    kPausedForCache,
    kSeeking,
    kWidth,
    kHeight,
};

struct Observed {
    PropertyId id;
    const char* name;
    mpv_format format;
};

constexpr Observed kObserved[] = {
    {kTimePos, "time-pos", MPV_FORMAT_DOUBLE},
    {kDuration, "duration", MPV_FORMAT_DOUBLE},
    {kPause, "pause", MPV_FORMAT_FLAG},
    {kEofReached, "eof-reached", MPV_FORMAT_FLAG},
    {kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
    {kSeeking, "seeking", MPV_FORMAT_FLAG},
    {kWidth, "width", MPV_FORMAT_INT64},
    {kHeight, "height", MPV_FORMAT_INT64},
};

double doubleOf(const mpv_event_property& p) {
    return p.format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(p.data) : 0.0;
}

bool flagOf(const mpv_event_property& p) {
    return p.format == MPV_FORMAT_FLAG && *static_cast<int*>(p.data) != 0;
}

int intOf(const mpv_event_property& p) {
    return p.format == MPV_FORMAT_INT64 ? int(*static_cast<std::int64_t*>(p.data)) : 0;
}

} // namespace

std::unique_ptr<MpvPlayer> MpvPlayer::create(Output output, QObject* parent) {
    const QByteArray audioOutput = qgetenv("KAVIMO_AUDIO_OUTPUT");
    MpvHandle::Options options = {
        // Nothing of the user's own mpv set-up is read; no keys, no scripts.
        {"config", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"resume-playback", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"osd-level", "0"},
        // Stand on the last frame at the end instead of closing the file.
        {"keep-open", "yes"},
        {"idle", "yes"},
        {"hr-seek", "yes"},
        {"audio-fallback-to-null", "yes"},
    };
    if (!audioOutput.isEmpty())
        options.emplace_back("ao", audioOutput.constData());
    if (output == Output::Video) {
        options.emplace_back("vo", "libmpv");
        options.emplace_back("hwdec", "no");
    } else {
        options.emplace_back("vid", "no");
        options.emplace_back("vo", "null");
        // MP3 seeks by the file's table of contents are coarse; seeks within
        // the demuxer's cache land exactly, and an audio file fits in it.
        options.emplace_back("cache", "yes");
    }
    auto mpv = MpvHandle::create(options);
    if (!mpv)
        return nullptr;
    std::unique_ptr<MpvPlayer> player(new MpvPlayer(std::move(mpv), output, parent));
    if (output == Output::Video && !player->m_render)
        return nullptr;
    return player;
}

MpvPlayer::MpvPlayer(std::unique_ptr<MpvHandle> mpv, Output output, QObject* parent)
    : QObject(parent), m_mpv(std::move(mpv)) {
    mpv_handle* h = m_mpv->get();
    for (const Observed& p : kObserved)
        libmpv().mpv_observe_property(h, p.id, p.name, p.format);
    if (output == Output::Video) {
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (libmpv().mpv_render_context_create(&m_render, h, params) < 0)
            m_render = nullptr;
        else
            libmpv().mpv_render_context_set_update_callback(m_render, &MpvPlayer::onRenderUpdate, this);
    }
    libmpv().mpv_set_wakeup_callback(h, &MpvPlayer::onWakeup, this);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &MpvPlayer::frameReady);
    connect(&ProcessVolume::instance(), &ProcessVolume::changed, this, &MpvPlayer::applyVolume);
    applyVolume();
}

MpvPlayer::~MpvPlayer() {
    libmpv().mpv_set_wakeup_callback(m_mpv->get(), nullptr, nullptr);
    if (m_render) {
        libmpv().mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        libmpv().mpv_render_context_free(m_render);
        m_render = nullptr;
    }
    m_mpv.reset();
}

void MpvPlayer::onWakeup(void* self) {
    auto* player = static_cast<MpvPlayer*>(self);
    if (!player->m_eventsPosted.exchange(true))
        QMetaObject::invokeMethod(player, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::onRenderUpdate(void* self) {
    auto* player = static_cast<MpvPlayer*>(self);
    if (!player->m_renderPosted.exchange(true))
        QMetaObject::invokeMethod(player, &MpvPlayer::takeRenderUpdate, Qt::QueuedConnection);
}

void MpvPlayer::takeRenderUpdate() {
    m_renderPosted = false;
    if (!m_render || !(libmpv().mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        return;
    // The core hands a frame over a little before it is due; it is drawn
    // when due, by a timer rather than by waiting inside render.
    // The first frame after a load or a seek is shown at once: it stands
    // still until playback starts from it.
    mpv_render_frame_info info{};
    mpv_render_param query = {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
    if (!m_showNextAtOnce && libmpv().mpv_render_context_get_info(m_render, query) >= 0 &&
        (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) && info.target_time > 0) {
        const std::int64_t delay = info.target_time - libmpv().mpv_get_time_us(m_mpv->get());
        if (delay > 1000) {
            m_frameTimer.start(int(delay / 1000));
            return;
        }
    }
    m_frameTimer.stop();
    m_showNextAtOnce = false;
    emit frameReady();
}

void MpvPlayer::drainEvents() {
    m_eventsPosted = false;
    for (;;) {
        const mpv_event* event = libmpv().mpv_wait_event(m_mpv->get(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvPlayer::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        const auto* start = static_cast<const mpv_event_start_file*>(event.data);
        if (start->playlist_entry_id == m_entryId)
            m_started = true;
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (m_started && !m_loaded) {
            m_loaded = true;
            // Known from now on, before any property event tells.
            libmpv().mpv_get_property(m_mpv->get(), "duration", MPV_FORMAT_DOUBLE, &m_duration);
            emit fileLoaded();
            emit stateChanged();
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->playlist_entry_id != m_entryId || end->reason == MPV_END_FILE_REASON_REDIRECT)
            break;
        const bool failed = end->reason == MPV_END_FILE_REASON_ERROR;
        m_failed = failed;
        m_eof = end->reason == MPV_END_FILE_REASON_EOF;
        m_started = false;
        emit fileEnded(failed);
        emit stateChanged();
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto& p = *static_cast<const mpv_event_property*>(event.data);
        if (event.reply_userdata == kPause) {
            const bool paused = flagOf(p);
            // The core pauses by itself only at the end of the file, to
            // stand on its last frame. It may then step back onto that
            // frame and report the end as not reached: a pause nobody
            // asked for is the end all the same.
            if (paused && !m_paused && m_started)
                m_pausedAtEnd = true;
            m_paused = paused;
            if (!m_paused)
                m_holdPosition = false;
        } else if (!m_started) {
            break; // a value of the source before, or of none
        } else {
            switch (event.reply_userdata) {
            case kTimePos:
                if (!m_holdPosition)
                    m_position = doubleOf(p);
                break;
            case kDuration:
                m_duration = doubleOf(p);
                break;
            case kEofReached:
                m_eof = flagOf(p);
                break;
            case kPausedForCache:
                m_buffering = flagOf(p);
                break;
            case kSeeking:
                m_seeking = flagOf(p);
                break;
            case kWidth:
                m_videoSize.setWidth(intOf(p));
                break;
            case kHeight:
                m_videoSize.setHeight(intOf(p));
                break;
            default:
                break;
            }
        }
        emit stateChanged();
        break;
    }
    default:
        break;
    }
}

void MpvPlayer::resetSourceState() {
    m_started = false;
    m_loaded = false;
    m_failed = false;
    m_eof = false;
    m_pausedAtEnd = false;
    m_buffering = false;
    m_seeking = false;
    m_duration = 0;
    m_position = 0;
    m_holdPosition = false;
    m_showNextAtOnce = true;
    m_videoSize = QSize();
}

void MpvPlayer::load(const QString& source, bool paused) {
    resetSourceState();
    int pause = paused ? 1 : 0;
    libmpv().mpv_set_property(m_mpv->get(), "pause", MPV_FORMAT_FLAG, &pause);
    m_paused = paused;
    const QByteArray path = source.toUtf8();
    const char* command[] = {"loadfile", path.constData(), "replace", nullptr};
    mpv_node result;
    m_entryId = -2; // no event matches until the core names the entry
    if (libmpv().mpv_command_ret(m_mpv->get(), command, &result) >= 0) {
        if (result.format == MPV_FORMAT_NODE_MAP) {
            for (int i = 0; i < result.u.list->num; ++i) {
                if (std::string(result.u.list->keys[i]) == "playlist_entry_id" &&
                    result.u.list->values[i].format == MPV_FORMAT_INT64)
                    m_entryId = result.u.list->values[i].u.int64;
            }
        }
        libmpv().mpv_free_node_contents(&result);
    } else {
        m_failed = true;
    }
    emit stateChanged();
}

void MpvPlayer::unload() {
    // Waits for the core to take it, so a load that follows cannot be stopped by it.
    const char* command[] = {"stop", nullptr};
    libmpv().mpv_command(m_mpv->get(), command);
    m_entryId = -1;
    resetSourceState();
    emit stateChanged();
}

void MpvPlayer::setPaused(bool paused) {
    int flag = paused ? 1 : 0;
    libmpv().mpv_set_property_async(m_mpv->get(), 0, "pause", MPV_FORMAT_FLAG, &flag);
    if (!paused) {
        m_holdPosition = false;
        m_pausedAtEnd = false;
    }
    if (m_paused != paused) {
        m_paused = paused;
        emit stateChanged();
    }
}

void MpvPlayer::setPropertyText(const char* name, const char* value) {
    libmpv().mpv_set_property_string(m_mpv->get(), name, value);
}

QString MpvPlayer::propertyText(const char* name) const {
    char* text = libmpv().mpv_get_property_string(m_mpv->get(), name);
    const QString value = text ? QString::fromUtf8(text) : QString();
    libmpv().mpv_free(text);
    return value;
}

void MpvPlayer::seek(double seconds) {
    const QByteArray target = QByteArray::number(seconds, 'f', 3);
    const char* command[] = {"seek", target.constData(), "absolute+exact", nullptr};
    libmpv().mpv_command_async(m_mpv->get(), 0, command);
    // The position is the target from now on, until the core reports again.
    // While paused it stays the target: a paused core reports the place of
    // the sound it has buffered ahead, not the place it stands on.
    m_position = seconds;
    m_holdPosition = m_paused;
    m_showNextAtOnce = true;
    m_eof = false;
    m_pausedAtEnd = false;
    emit stateChanged();
}

void MpvPlayer::command(std::initializer_list<const char*> words) {
    std::vector<const char*> args(words);
    args.push_back(nullptr);
    libmpv().mpv_command_async(m_mpv->get(), 0, args.data());
}

bool MpvPlayer::addStreamProtocol(const char* protocol, void* userData,
                                  mpv_stream_cb_open_ro_fn open) {
    return libmpv().mpv_stream_cb_add_ro(m_mpv->get(), protocol, userData, open) >= 0;
}

bool MpvPlayer::render(void* pixels, QSize size, qsizetype stride) {
    if (!m_render || size.isEmpty())
        return false;
    int dims[2] = {size.width(), size.height()};
    size_t bytesPerLine = size_t(stride);
    int block = 0;
    char format[] = "bgr0";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, dims},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &bytesPerLine},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return libmpv().mpv_render_context_render(m_render, params) >= 0;
}

void MpvPlayer::skipFrame() {
    if (!m_render)
        return;
    int skip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    libmpv().mpv_render_context_render(m_render, params);
}

void MpvPlayer::applyVolume() {
    // mpv's volume is cubic; the process volume is a linear level.
    const double level = ProcessVolume::instance().percent() / 100.0;
    double volume = 100.0 * std::cbrt(level);
    libmpv().mpv_set_property_async(m_mpv->get(), 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

} // namespace kavimo
