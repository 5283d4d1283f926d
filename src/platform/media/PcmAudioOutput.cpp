#include "platform/media/PcmAudioOutput.h"

#include "platform/media/MpvPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavimo {

namespace {

constexpr char kProtocol[] = "kavimo-pcm";
constexpr int kFrameBytes = 4; // two 16-bit channels
// Smoothing between mpv's reports never runs further than this ahead of
// the last one, so a core that stops reporting is not taken for playing.
constexpr double kMaxSmoothing = 0.25;
// Sound that waits this long to be heard while playing means no sound
// plays at all (a driver that would not open, a core that stopped).
constexpr qint64 kStallMs = 3000;

} // namespace

// The bytes written and not yet read by mpv. mpv reads on a thread of its
// own and waits here while the buffer is empty, until more arrives or the
// core cancels the read as it shuts down.
struct PcmAudioOutput::Ring {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<char> bytes;
    std::size_t at = 0; // bytes already read
    bool cancelled = false;

    void write(const char* data, std::size_t n) {
        {
            const std::lock_guard lock(mutex);
            // What was read goes once it is most of the buffer, so the
            // buffer stays about as large as the lead.
            if (at > 0 && at * 2 >= bytes.size()) {
                bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(at));
                at = 0;
            }
            bytes.insert(bytes.end(), data, data + n);
        }
        arrived.notify_all();
    }

    std::int64_t read(char* out, std::uint64_t n) {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [this] { return cancelled || at < bytes.size(); });
        if (cancelled)
            return 0;
        const std::size_t take = std::min<std::size_t>(bytes.size() - at, std::size_t(n));
        std::memcpy(out, bytes.data() + at, take);
        at += take;
        return std::int64_t(take);
    }

    // Bytes written and not read, dropped.
    std::size_t drop() {
        const std::lock_guard lock(mutex);
        const std::size_t n = bytes.size() - at;
        bytes.clear();
        at = 0;
        return n;
    }

    void cancel() {
        {
            const std::lock_guard lock(mutex);
            cancelled = true;
        }
        arrived.notify_all();
    }

    static std::int64_t readFn(void* cookie, char* out, std::uint64_t n) {
        return static_cast<Ring*>(cookie)->read(out, n);
    }
    static void cancelFn(void* cookie) { static_cast<Ring*>(cookie)->cancel(); }
    static void closeFn(void*) {}
    static int openFn(void* user, char*, mpv_stream_cb_info* info) {
        info->cookie = user;
        info->read_fn = &Ring::readFn;
        info->seek_fn = nullptr; // a live stream: no going back
        info->size_fn = nullptr;
        info->close_fn = &Ring::closeFn;
        info->cancel_fn = &Ring::cancelFn;
        return 0;
    }
};

std::unique_ptr<PcmAudioOutput> PcmAudioOutput::create(QObject* parent,
                                                       const CoreProperties& properties) {
    auto player = MpvPlayer::create(MpvPlayer::Output::AudioOnly);
    if (!player)
        return nullptr;
    auto ring = std::make_shared<Ring>();
    // The ring outlives the core (see the member order), so mpv may hold
    // it by its address.
    if (!player->addStreamProtocol(kProtocol, ring.get(), &Ring::openFn))
        return nullptr;
    // Raw samples with nothing to probe; no cache, and a small output
    // buffer, so what is heard stays close behind what is written.
    player->setPropertyText("cache", "no");
    player->setPropertyText("demuxer", "rawaudio");
    player->setPropertyText("demuxer-rawaudio-rate", "44100");
    player->setPropertyText("demuxer-rawaudio-channels", "2");
    player->setPropertyText("demuxer-rawaudio-format", "s16le");
    player->setPropertyText("demuxer-readahead-secs", "0");
    player->setPropertyText("audio-buffer", "0.05");
    player->setPropertyText("keep-open", "no");
    for (const auto& [name, value] : properties)
        player->setPropertyText(name, value);
    std::unique_ptr<PcmAudioOutput> output(
        new PcmAudioOutput(std::move(player), std::move(ring), parent));
    return output;
}

PcmAudioOutput::PcmAudioOutput(std::unique_ptr<MpvPlayer> player, std::shared_ptr<Ring> ring,
                               QObject* parent)
    : QObject(parent), m_ring(std::move(ring)), m_player(std::move(player)) {
    connect(m_player.get(), &MpvPlayer::stateChanged, this, &PcmAudioOutput::positionChanged);
    connect(m_player.get(), &MpvPlayer::fileEnded, this, [this] { m_failed = true; });
    m_player->load(QString::fromLatin1(kProtocol) + QStringLiteral("://sound"), true);
    if (m_player->hasFailed())
        m_failed = true;
    m_since.start();
}

PcmAudioOutput::~PcmAudioOutput() {
    // A read waiting for sound ends now, before the core shuts down.
    m_ring->cancel();
    m_player.reset();
}

void PcmAudioOutput::write(const std::int16_t* samples, int frames) {
    if (frames <= 0)
        return;
    m_ring->write(reinterpret_cast<const char*>(samples), std::size_t(frames) * kFrameBytes);
    m_written += std::uint64_t(frames);
}

void PcmAudioOutput::positionChanged() {
    const double position = m_player->position();
    if (position != m_position) {
        m_position = position;
        m_since.restart();
    }
}

std::uint64_t PcmAudioOutput::heard() const {
    if (m_position < 0)
        return 0;
    double seconds = m_position;
    if (!m_paused)
        seconds += std::min(kMaxSmoothing, double(m_since.nsecsElapsed()) / 1e9);
    const auto frames = std::uint64_t(std::llround(std::max(0.0, seconds) * kRate));
    return std::min(frames, m_written);
}

void PcmAudioOutput::setPaused(bool paused) {
    if (paused == m_paused)
        return;
    // The smoothing counts from the report or the resumption, whichever
    // came last: a pause adds nothing to what is heard.
    m_paused = paused;
    m_since.restart();
    m_player->setPaused(paused);
}

void PcmAudioOutput::dropUnheard() {
    // What mpv never read is taken back; what it holds already (a small
    // buffer) is heard out. Asking the core to drop its own buffers crashed
    // it when the ask came while it was still opening the stream.
    m_written -= std::uint64_t(m_ring->drop() / kFrameBytes);
}

QString PcmAudioOutput::coreProperty(const char* name) const {
    return m_player->propertyText(name);
}

bool PcmAudioOutput::hasFailed() const {
    if (m_failed)
        return true;
    return !m_paused && m_written > heard() + leadFrames() / 2 && m_since.elapsed() > kStallMs;
}

} // namespace kavimo
