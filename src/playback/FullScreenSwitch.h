#pragma once

namespace kavimo {

class FullScreenView;
class PlayController;

// Full screen by the kind of the current programme: a video goes to the
// player movie's own full screen, an animation fills the screen inside the
// window with an exit button over it, audio is refused with a message.
class FullScreenSwitch {
public:
    FullScreenSwitch(PlayController& player, FullScreenView& view);

    void sbtnFullScreenClick();
    // The exit button, Esc while an animation is full screen, and a new
    // programme of another kind.
    void btnExitFullScreenClick();
    // The video player left its own full screen (Esc on its picture).
    void movieFullScreenLeft();

    bool isFullScreen() const { return m_mode != Mode::Windowed; }
    bool isAnimationFullScreen() const { return m_mode == Mode::Animation; }

private:
    enum class Mode { Windowed, Video, Animation };

    PlayController& m_player;
    FullScreenView& m_view;
    Mode m_mode = Mode::Windowed;
};

} // namespace kavimo
