#pragma once

#include <QString>

namespace kavimo {

class NavigationTarget;

// The look of the play button and status label for one play state.
struct PlayStateLook {
    bool enabled = true;
    QString hint;
    int tag = 0;   // what a click on the play button does: 0 pause, 1 resume, 2 replay
    int glyph = 0; // image index of the button
    QString caption;
};

// The player control as starting a programme uses it.
class MovieControl {
public:
    virtual ~MovieControl() = default;
    virtual void setMovie(const QString& movie) = 0;
    virtual void setFlashVars(const QString& vars) = 0;
    virtual void setLoop(bool loop) = 0;
    virtual void setScaleMode(int mode) = 0;
    virtual void setBackgroundColor(int color) = 0;
};

// The hidden audio player as starting a programme uses it.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Stops and releases what plays (a fresh device is made for the next one).
    virtual void close() = 0;
    // Opens fileName with automatic device selection and starts it; throws
    // when the file cannot be opened or played.
    virtual void openAndPlay(const QString& fileName) = 0;
};

// What starting a programme changes on the main window's player page.
class PlayerSurface {
public:
    virtual ~PlayerSurface() = default;
    virtual void setPlayTimerEnabled(bool enabled) = 0;
    // State 4 also shows the transport bar.
    virtual void applyPlayState(int state, const PlayStateLook& look) = 0;
    // Loaded part empty, thumb at the track's left edge, "00:00/00:00".
    virtual void resetSeekBar() = 0;
    virtual bool exitFullScreenPanelVisible() const = 0;
    virtual void exitFullScreen() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void raiseExitFullScreenPanel() = 0;
    // Makes the player control visible and brings it to the front.
    virtual void showMovieControl() = 0;
    // Makes the audio page pane visible and brings it to the front.
    virtual void showAudioPane() = 0;
    virtual MovieControl& movieControl() = 0;
    virtual NavigationTarget& audioPane() = 0;
};

} // namespace kavimo
