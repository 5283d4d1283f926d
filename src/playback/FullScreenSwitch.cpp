/*
 * Tracks which full screen, if any, the switch put the window in, and tells the view to enter or
 * leave it by the current item's type: "4" video, "1" animation, "2" audio. Other types do
 * nothing. Any exception in the click handlers is swallowed.
 */
#include "playback/FullScreenSwitch.h"

#include "playback/PlayController.h"
#include "playback/TransportViews.h"

namespace kavimo {

FullScreenSwitch::FullScreenSwitch(PlayController& player, FullScreenView& view)
    : m_player(player), m_view(view) {}

void FullScreenSwitch::sbtnFullScreenClick() {
    try {
        const ContentItemPtr item = m_player.currentItem();
        if (!item)
            return;
        if (item->type == QLatin1String("4")) {
            m_mode = Mode::Video;
            // Video has no guard, so each click enters again.
            m_view.enterVideoFullScreen();
        } else if (item->type == QLatin1String("1")) {
            // A second click must not take the full-screen size for the
            // window's own.
            if (m_mode == Mode::Animation)
                return;
            m_mode = Mode::Animation;
            m_view.enterAnimationFullScreen();
        } else if (item->type == QLatin1String("2")) {
            m_view.ShowInfoMessage(QStringLiteral("音频文件不能全屏!"));
        }
    } catch (...) {
    }
}

void FullScreenSwitch::btnExitFullScreenClick() {
    try {
        const ContentItemPtr item = m_player.currentItem();
        if (!item)
            return;
        if (item->type == QLatin1String("4")) {
            // For a video the view is told to leave whatever the mode is, and the exit panel is
            // hidden as well.
            m_view.leaveVideoFullScreen();
            m_view.hideExitFullScreenPanel();
            m_mode = Mode::Windowed;
        } else if (item->type == QLatin1String("1")) {
            // Only an animation that went full screen has bounds to go back to.
            if (m_mode == Mode::Animation)
                m_view.leaveAnimationFullScreen();
            m_mode = Mode::Windowed;
        }
    } catch (...) {
    }
}

void FullScreenSwitch::movieFullScreenLeft() {
    // Only the video mode is cleared here; an animation's full screen stays as it is.
    if (m_mode == Mode::Video)
        m_mode = Mode::Windowed;
}

} // namespace kavimo
