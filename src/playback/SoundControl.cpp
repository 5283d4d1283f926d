/*
 * Turns the inverted volume slider and a mute toggle into process output volume values; m_soundOn
 * holds the mute state, and the level kept in the view is what unmuting restores.
 */
#include "playback/SoundControl.h"

#include "platform/ProcessVolume.h"
#include "playback/TransportViews.h"

#include <algorithm>

namespace kavimo {

SoundControl::SoundControl(SoundView& view, VolumeOutput& output)
    : m_view(view), m_output(output) {}

std::uint32_t SoundControl::volumeValue(int level) {
    const auto byte = std::uint32_t(std::clamp(level, 0, 255));
    // The level goes into bits 8-15 and 24-31, so each channel gets level * 256: 255 gives
    // 0xFF00FF00.
    return (byte << 8) | (byte << 24);
}

void SoundControl::TrackBar2Change() {
    try {
        const int level = 255 - m_view.volumeSliderPosition();
        m_output.setWaveOutVolume(volumeValue(level));
        // Remembered only once the output took the level, since a throw skips this line.
        m_view.setRememberedLevel(level);
    } catch (...) {
    }
}

void SoundControl::btnSoundClick() {
    try {
        if (m_soundOn) {
            m_output.setWaveOutVolume(0);
            m_soundOn = false;
            m_view.setSoundGlyph(15);
        } else {
            m_output.setWaveOutVolume(volumeValue(m_view.rememberedLevel()));
            m_soundOn = true;
            m_view.setSoundGlyph(14);
        }
    } catch (...) {
    }
    // Whatever failed above, the slider tells the truth about the sound.
    m_view.setVolumeSliderEnabled(m_soundOn);
}

namespace {
class ProcessVolumeOutput : public VolumeOutput {
public:
    void setWaveOutVolume(std::uint32_t value) override { ProcessVolume::instance().setValue(value); }
};
} // namespace

VolumeOutput& processVolumeOutput() {
    // Built on first use and shared by every caller.
    static ProcessVolumeOutput output;
    return output;
}

} // namespace kavimo
