#pragma once

#include "platform/AudioDevice.h"
#include "playback/PlayerSurface.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kavimo {

// The hidden audio player of the main window: at most one device, named
// "FrameMP" + serial, made, kept or replaced as programmes change.
class MediaPlayerHolder : public AudioOutput {
public:
    using Factory = std::function<std::unique_ptr<AudioDevice>()>;

    // The serial starts at 1. Without a factory the real device is made.
    explicit MediaPlayerHolder(Factory factory = {});
    ~MediaPlayerHolder() override;

    // The device, or nullptr.
    AudioDevice* mediaPlayer() const { return m_player.get(); }
    std::int32_t mediaPlayerSerial() const { return m_serial; }
    void setMediaPlayerSerial(std::int32_t serial) { m_serial = serial; }

    // Makes the device when there is none.
    void createMediaPlayer();
    // A playing device is stopped (and ejected where it can be) and kept;
    // any other is destroyed. The serial then grows by one. A device error
    // ends the routine at once and passes to the caller.
    void releaseMediaPlayer();
    void CloseMp3();

    // AudioOutput
    void close() override { CloseMp3(); }
    // Device type automatic, file name, open, play; device errors pass on.
    void openAndPlay(const QString& fileName) override;

private:
    Factory m_factory;
    std::unique_ptr<AudioDevice> m_player;
    std::int32_t m_serial = 1;
};

} // namespace kavimo
