#pragma once

#include <QRect>
#include <QString>
#include <cstdint>

namespace kavimo {

// The frame side of the player control, for Flash animations. CurrentFrame
// and GotoFrame count from 0; FrameNum is the frame on the stage counted
// from 1.
class AnimationControl {
public:
    virtual ~AnimationControl() = default;
    virtual int ReadyState() const = 0;
    virtual int TotalFrames() const = 0;
    virtual int FrameNum() = 0;
    virtual int CurrentFrame() = 0;
    virtual bool IsPlaying() = 0;
    virtual void GotoFrame(int frame) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
};

// The seek bar and time label of the transport bar. Rectangles are in the
// track strip's coordinates: track = pnlLoadAll, thumb = pnlPlayPos; the
// loaded part pnlLoadPercent sits inside the track.
class SeekBarView {
public:
    virtual ~SeekBarView() = default;
    virtual QRect trackRect() const = 0;
    virtual QRect thumbRect() const = 0;
    virtual void moveThumb(int left) = 0;
    virtual int loadedWidth() const = 0;
    virtual void setLoadedWidth(int width) = 0;
    // lblTime: position and length, each as "mm:ss" (or "h:mm:ss").
    virtual void showTime(std::int32_t position, std::int32_t total) = 0;
    // What a click on the play button does: 0 pause, 1 resume, 2 replay.
    virtual int playButtonTag() const = 0;
};

// The volume button and slider.
class SoundView {
public:
    virtual ~SoundView() = default;
    // TrackBar2's position 0..255; the top (0) is full volume.
    virtual int volumeSliderPosition() const = 0;
    virtual void setVolumeSliderEnabled(bool enabled) = 0;
    // The level unmuting restores, kept in the slider's tag.
    virtual int rememberedLevel() const = 0;
    virtual void setRememberedLevel(int level) = 0;
    // 14 sound on, 15 muted.
    virtual void setSoundGlyph(int glyph) = 0;
};

// The process's output volume: low 16 bits the left channel, high 16 bits
// the right one.
class VolumeOutput {
public:
    virtual ~VolumeOutput() = default;
    virtual void setWaveOutVolume(std::uint32_t value) = 0;
};

// The play-mode button and its menu.
class PlayModeView {
public:
    virtual ~PlayModeView() = default;
    // The button's glyph: image `index` of the play-mode images; -1 none.
    virtual void setPlayModeGlyph(int index) = 0;
    // Unchecks every menu item and checks the one at index (none when out of range).
    virtual void checkPlayModeItem(int index) = 0;
};

// What entering and leaving full screen does to the window.
class FullScreenView {
public:
    virtual ~FullScreenView() = default;
    // The video player movie's own full screen, through a double click on
    // the picture; Esc on the picture leaves it.
    virtual void enterVideoFullScreen() = 0;
    virtual void leaveVideoFullScreen() = 0;
    // The player control fills the whole screen inside the window, with the
    // exit button over it; leaving puts everything back.
    virtual void enterAnimationFullScreen() = 0;
    virtual void leaveAnimationFullScreen() = 0;
    virtual void hideExitFullScreenPanel() = 0;
    virtual void ShowInfoMessage(const QString& text) = 0;
};

} // namespace kavimo
