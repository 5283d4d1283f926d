/*
 * Implements the audio device interface on an mpv player that has no video. The player is created
 * on the first open, and its fileEnded signal is turned into failed. m_playing and m_pausedByUser
 * record what was last asked for; mode combines them with the player's own state. Times are whole
 * milliseconds rounded from mpv's seconds.
 */
#include "platform/media/MciDevice.h"

#include "platform/media/MpvPlayer.h"

#include <QFileInfo>
#include <QUrl>
#include <cmath>

namespace kavimo {

namespace {

bool isNetworkAddress(const QString& name) {
    const QString scheme = QUrl(name).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Zero, negative and NaN seconds all give 0; 2.5 s gives 2500.
std::int64_t toMilliseconds(double seconds) {
    return seconds > 0 ? std::int64_t(std::llround(seconds * 1000.0)) : 0;
}

} // namespace

MciDevice::MciDevice(QObject* parent) : QObject(parent) {}

MciDevice::~MciDevice() = default;

MpvPlayer& MciDevice::player() {
    if (!m_player) {
        m_player = MpvPlayer::create(MpvPlayer::Output::AudioOnly, this);
        // A failed creation throws and leaves m_player empty, so the next call tries again.
        if (!m_player)
            throw MciError("the audio device cannot be started");
        connect(m_player.get(), &MpvPlayer::fileEnded, this, [this](bool failedToPlay) {
            if (failedToPlay)
                emit failed();
        });
    }
    return *m_player;
}

void MciDevice::requireOpen() const {
    if (!m_open)
        throw MciError("the device is not open");
}

void MciDevice::open() {
    if (m_fileName.isEmpty())
        throw MciError("no file name");
    // Network addresses skip the file check; a "file:" URL is converted to a local path before it
    // is checked.
    if (!isNetworkAddress(m_fileName)) {
        const QFileInfo file(m_fileName.startsWith(QLatin1String("file:"))
                                 ? QUrl(m_fileName).toLocalFile()
                                 : m_fileName);
        if (!file.isFile() || !file.isReadable())
            throw MciError("cannot open " + m_fileName.toStdString());
    }
    MpvPlayer& mpv = player();
    mpv.load(m_fileName, true);
    if (mpv.hasFailed())
        throw MciError("cannot open " + m_fileName.toStdString());
    // m_open is set only after player() has succeeded, so requireOpen also guarantees that
    // m_player exists for the calls that follow it.
    m_open = true;
    m_playing = false;
    m_pausedByUser = false;
}

void MciDevice::close() {
    if (m_player && m_open)
        m_player->unload();
    m_open = false;
    m_playing = false;
    m_pausedByUser = false;
}

void MciDevice::play() {
    requireOpen();
    // At the end, play starts again from the beginning.
    if (m_player->isEndReached())
        m_player->seek(0);
    m_player->setPaused(false);
    m_playing = true;
    m_pausedByUser = false;
}

void MciDevice::pause() {
    requireOpen();
    m_player->setPaused(true);
    m_playing = false;
    m_pausedByUser = true;
}

void MciDevice::stop() {
    requireOpen();
    m_player->setPaused(true);
    m_playing = false;
    m_pausedByUser = false;
}

AudioDevice::Mode MciDevice::mode() const {
    if (!m_open || !m_player || m_player->hasFailed())
        return Mode::NotReady;
    // The end counts as Stopped even while play was asked for; a loaded file then reports Paused
    // only after pause, and Stopped otherwise.
    if (m_player->isEndReached())
        return Mode::Stopped;
    if (m_playing)
        return Mode::Playing;
    if (!m_player->isLoaded())
        return Mode::NotReady;
    return m_pausedByUser ? Mode::Paused : Mode::Stopped;
}

std::int64_t MciDevice::length() const {
    if (!m_open || !m_player)
        return 0;
    return toMilliseconds(m_player->duration());
}

std::int64_t MciDevice::position() const {
    if (!m_open || !m_player)
        return 0;
    // At the end the position is the length, as a finished device reports.
    if (m_player->isEndReached())
        return length();
    // An unknown length of 0 leaves the position unclamped; otherwise it never exceeds the length.
    return std::min(toMilliseconds(m_player->position()), length() > 0 ? length() : INT64_MAX);
}

void MciDevice::seek(std::int64_t position) {
    requireOpen();
    m_player->setPaused(true);
    // Negative positions land at 0; 1500 ms seeks to 1.5 s.
    m_player->seek(double(std::max<std::int64_t>(0, position)) / 1000.0);
    // Seeking stops the device where it lands; play goes on from there.
    m_playing = false;
    m_pausedByUser = false;
}

} // namespace kavimo
