#pragma once

#include <cstdint>

namespace kavimo {

class SoundView;
class VolumeOutput;

// The volume slider and the mute button. The level (0..255) goes to both
// channels of the output volume as level * 256; the slider's tag remembers
// the level that unmuting restores, and the slider works only while the
// sound is on.
class SoundControl {
public:
    SoundControl(SoundView& view, VolumeOutput& output);

    // The slider moved: level = 255 - position, applied and remembered.
    void TrackBar2Change();
    // Mutes, or restores the remembered level (also a click on imgSound).
    void btnSoundClick();
    bool soundOn() const { return m_soundOn; }

    static std::uint32_t volumeValue(int level);

private:
    SoundView& m_view;
    VolumeOutput& m_output;
    bool m_soundOn = true;
};

// The output volume of this process (every player applies it).
VolumeOutput& processVolumeOutput();

} // namespace kavimo
