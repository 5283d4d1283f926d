/*
 * Owns at most one audio device made by a factory, which by default makes the real MciDevice, and
 * names the device from a serial counter. CloseMp3 releases and then recreates, so afterwards a
 * device exists again.
 */
#include "playback/MediaPlayerHolder.h"

#include "platform/media/MciDevice.h"

namespace kavimo {

MediaPlayerHolder::MediaPlayerHolder(Factory factory) : m_factory(std::move(factory)) {
    if (!m_factory)
        m_factory = [] { return std::make_unique<MciDevice>(); };
}

MediaPlayerHolder::~MediaPlayerHolder() = default;

void MediaPlayerHolder::createMediaPlayer() {
    if (m_player)
        return;
    m_player = m_factory();
    // The name takes the serial at creation, e.g. "FrameMP1" for the first device.
    m_player->setName(QStringLiteral("FrameMP") + QString::number(m_serial));
}

void MediaPlayerHolder::releaseMediaPlayer() {
    if (m_player) {
        // A playing device is kept, so the next createMediaPlayer() reuses it under its old name.
        if (m_player->mode() == AudioDevice::Mode::Playing) {
            m_player->stop();
            if (m_player->canEject())
                m_player->eject();
        } else {
            m_player.reset();
        }
    }
    // The serial is a signed 32-bit counter; it wraps rather than overflows.
    m_serial = std::int32_t(std::uint32_t(m_serial) + 1u);
}

void MediaPlayerHolder::CloseMp3() {
    releaseMediaPlayer();
    createMediaPlayer();
}

void MediaPlayerHolder::openAndPlay(const QString& fileName) {
    createMediaPlayer();
    m_player->setDeviceType(AudioDevice::DeviceType::AutoSelect);
    m_player->setFileName(fileName);
    m_player->open();
    m_player->play();
}

} // namespace kavimo
