#pragma once

#include <cstdint>

namespace kavimo {

class AnimationControl;
class DeliveryEngine;
class FlashCallTarget;
class MediaPlayerHolder;
class PlayController;
class PlayList;
class SeekBarView;

namespace catalog {
class CatalogNavigator;
}

// The three players the transport drives, by the current programme's type:
// "1" an animation in the player control, "2" audio on the hidden device,
// "4" a video through the player movie's requests.
struct TransportPlayers {
    AnimationControl& animation;
    FlashCallTarget& video;
    MediaPlayerHolder& audio;
};

// The poll timer's tick, the play button and the seek bar. Every handler
// swallows its failures: a failed player call leaves the display as it was
// and the next tick or click tries again.
class TransportController {
public:
    TransportController(PlayController& player, PlayList& playList,
                        catalog::CatalogNavigator& navigator, TransportPlayers players,
                        DeliveryEngine& engine, SeekBarView& view);

    // One tick of TimerPlayList: state, time, thumb and loaded part from the
    // player; a held thumb seeks; the end of a programme moves on.
    void TimerPlayListTimer();
    // By the play button's tag: 0 pause, 1 resume, 2 replay.
    void btnPlayClick();

    // The thumb, X in its own coordinates. It follows the mouse within the
    // loaded part; the tick does the seeking.
    void pnlPlayPosMouseDown(int x);
    void pnlPlayPosMouseMove(int x);
    void pnlPlayPosMouseUp();
    bool isDragging() const { return m_isDragging; }
    // A click on the loaded part (X in its coordinates) seeks there at once.
    void pnlLoadPercentMouseDown(int x);

    // The loaded part: full for a local file, else the engine's percentage,
    // never less than the part already played. Nothing while total is 0.
    void updateLoadBar(std::int32_t pos, std::int32_t total);

private:
    void tickAnimation();
    void tickAudio();
    void tickVideo();
    std::int32_t thumbPosition(std::int32_t total) const;
    void placeThumb(std::int32_t pos, std::int32_t total);
    void centreThumbAt(int x);
    void showFrameTime(std::int32_t pos, std::int32_t total);
    void applyLoadBar(std::int32_t percentage);

    PlayController& m_player;
    PlayList& m_playList;
    catalog::CatalogNavigator& m_navigator;
    TransportPlayers m_players;
    DeliveryEngine& m_engine;
    SeekBarView& m_view;
    bool m_isDragging = false;
    int m_dragStartX = 0;
};

} // namespace kavimo
