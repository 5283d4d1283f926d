/*
 * Drives the transport bar from a poll timer and mouse events, dispatching on the current item's
 * type to an animation control, an audio device or a video player reached through Flash calls.
 * Each tick reads position and total (frames for animations, seconds otherwise), updates the
 * loaded part, thumb and time label, and calls the play list's automatic next at an end. While the
 * thumb's mouse handlers keep m_isDragging set, ticks read the position from the thumb and seek
 * the player to it. A click on the loaded part seeks at once.
 */
#include "playback/TransportController.h"

#include "catalog/CatalogNavigator.h"
#include "delivery/EngineBinding.h"
#include "platform/AudioDevice.h"
#include "playback/FlashProtocol.h"
#include "playback/MediaPlayerHolder.h"
#include "playback/PlayController.h"
#include "playback/PlayList.h"
#include "playback/RoundHalfEven.h"
#include "playback/SeekBarGeometry.h"
#include "playback/TransportViews.h"

#include <algorithm>

namespace kavimo {
namespace {

std::int32_t rounded(double value) { return roundHalfEven(value).value_or(0); }

// Animations count frames; the time shown takes 12 frames a second.
constexpr double kFramesPerSecond = 12.0;

} // namespace

TransportController::TransportController(PlayController& player, PlayList& playList,
                                         catalog::CatalogNavigator& navigator,
                                         TransportPlayers players, DeliveryEngine& engine,
                                         SeekBarView& view)
    : m_player(player), m_playList(playList), m_navigator(navigator), m_players(players),
      m_engine(engine), m_view(view) {}

std::int32_t TransportController::thumbPosition(std::int32_t total) const {
    return thumbToPosition(total, m_view.thumbRect(), m_view.trackRect());
}

void TransportController::placeThumb(std::int32_t pos, std::int32_t total) {
    QRect thumb = m_view.thumbRect();
    const int before = thumb.left();
    positionToThumb(pos, total, thumb, m_view.trackRect());
    // The view moves only when the left edge changed, so not at all when positionToThumb declined
    // to place it.
    if (thumb.left() != before)
        m_view.moveThumb(thumb.left());
}

void TransportController::centreThumbAt(int x) {
    const QRect track = m_view.trackRect();
    // X is relative to the loaded part, which starts at the track's left; half the thumb width is
    // subtracted, rounded halves to even, so a width of 9 gives 4.
    m_view.moveThumb(x + track.left() - rounded(m_view.thumbRect().width() / 2.0));
}

void TransportController::showFrameTime(std::int32_t pos, std::int32_t total) {
    // At 12 frames a second, frame 300 of 600 shows as 25 of 50 seconds.
    if (total != 0)
        m_view.showTime(rounded(pos / kFramesPerSecond), rounded(total / kFramesPerSecond));
}

void TransportController::applyLoadBar(std::int32_t percentage) {
    // setLoadBar touches only the width, so the bar is built from the current loaded width alone.
    QRect bar(0, 0, m_view.loadedWidth(), 1);
    const int before = bar.width();
    setLoadBar(percentage, bar, m_view.trackRect());
    if (bar.width() != before)
        m_view.setLoadedWidth(bar.width());
}

void TransportController::updateLoadBar(std::int32_t pos, std::int32_t total) {
    if (total == 0)
        return;
    try {
        if (m_player.itemIsLocal()) {
            applyLoadBar(100);
            return;
        }
        const ContentItemPtr& item = m_player.currentItem();
        if (!item)
            return;
        // The engine's download percentage for the item's stream; -1 leaves the bar as it is.
        const int percent = FlvCurDownloadPercent(m_engine, QString::number(item->streamId));
        if (percent == -1)
            return;
        // The played share in percent: pos 30 of 120 is 25, so a 20% download still shows 25.
        const std::int32_t played = rounded(double(pos) * 100.0 / double(total));
        applyLoadBar(std::max(percent, played));
    } catch (...) {
    }
}

void TransportController::TimerPlayListTimer() {
    try {
        const ContentItemPtr item = m_player.currentItem();
        if (!item)
            return;
        // Any other item type makes the tick do nothing.
        if (item->type == QLatin1String("1"))
            tickAnimation();
        else if (item->type == QLatin1String("2"))
            tickAudio();
        else if (item->type == QLatin1String("4"))
            tickVideo();
    } catch (...) {
        // The next tick tries again.
    }
}

void TransportController::tickAnimation() {
    AnimationControl& movie = m_players.animation;
    if (movie.ReadyState() != 4)
        return;
    if (movie.IsPlaying())
        m_player.showPlayState(1);
    const std::int32_t total = movie.TotalFrames();
    std::int32_t pos = 0;
    // A held thumb drives the animation: it jumps to the thumb's frame when that position is
    // valid, then plays.
    if (m_isDragging) {
        pos = thumbPosition(total);
        updateLoadBar(pos, total);
        if (pos >= 0)
            movie.GotoFrame(pos);
        movie.Play();
    } else {
        pos = movie.CurrentFrame();
        updateLoadBar(pos, total);
        placeThumb(pos, total);
    }
    showFrameTime(pos, total);

    // A long animation counts as ended in its last 20 frames; its closing
    // frames are often a still picture.
    const std::int32_t frames = movie.TotalFrames();
    const std::int32_t frame = movie.FrameNum();
    // Below 50 frames the animation ends only when FrameNum, counted from 1, equals total;
    // otherwise a total of 200 ends from frame 181 on, as 200 - 181 = 19.
    const bool ended = frames >= 50 ? total - frame < 20 : frame == total;
    if (ended)
        m_playList.playNext(true);
}

void TransportController::tickAudio() {
    AudioDevice* device = m_players.audio.mediaPlayer();
    if (!device)
        return;
    // Set before length and position are read, so both come in milliseconds.
    device->setTimeFormat(AudioDevice::TimeFormat::Milliseconds);
    // Seconds are rounded halves to even: 2500 ms gives 2, 3500 ms gives 4.
    const std::int32_t total = rounded(double(device->length()) / 1000.0);
    if (device->mode() == AudioDevice::Mode::Playing)
        m_player.showPlayState(1);
    std::int32_t pos = 0;
    if (m_isDragging) {
        pos = thumbPosition(total);
        updateLoadBar(pos, total);
        placeThumb(pos, total);
        if (pos >= 0) {
            device->seek(std::int64_t(pos) * 1000);
            device->play();
        }
    } else {
        pos = rounded(double(device->position()) / 1000.0);
        updateLoadBar(pos, total);
        placeThumb(pos, total);
        // The loaded part never ends before the thumb.
        const int distance = m_view.thumbRect().left() - m_view.trackRect().left();
        // The loaded width grows to one pixel past the thumb's offset from the track.
        if (distance > m_view.loadedWidth())
            m_view.setLoadedWidth(distance + 1);
    }
    if (total != 0)
        m_view.showTime(pos, total);
    // Both values are whole seconds by now, and an empty length never counts as an end.
    if (pos == total && total > 0)
        m_playList.playNext(true);
}

void TransportController::tickVideo() {
    FlashCallTarget& video = m_players.video;
    // States 1, 2 and 0 show play states 1, 2 and 3; state 0 also moves on to the next programme.
    switch (flvPlayState(video)) {
    case 1: {
        m_player.showPlayState(1);
        const std::int32_t total = flvDuration(video);
        std::int32_t pos = 0;
        if (m_isDragging) {
            pos = thumbPosition(total);
            updateLoadBar(pos, total);
            if (pos >= 0)
                flvSeek(video, pos);
        } else {
            pos = flvPosition(video);
            updateLoadBar(pos, total);
            placeThumb(pos, total);
        }
        if (total != 0)
            m_view.showTime(pos, total);
        break;
    }
    case 0:
        m_player.showPlayState(3);
        m_playList.playNext(true);
        break;
    case 2: m_player.showPlayState(2); break;
    default: break; // loading, or no answer
    }
}

void TransportController::btnPlayClick() {
    try {
        const int tag = m_view.playButtonTag();
        const ContentItemPtr item = m_player.currentItem();
        const QString type = item ? item->type : QString();
        // Replay comes before any type check and works without a current item.
        if (tag == 2) {
            m_player.ReplayClick(m_navigator.currentChannel());
            return;
        }
        if (tag != 0 && tag != 1)
            return;
        const bool pause = tag == 0;
        if (type == QLatin1String("4")) {
            // The video toggles rather than following the tag, so here the tag only sets the state
            // shown.
            flvTogglePause(m_players.video);
        } else if (type == QLatin1String("1")) {
            if (pause)
                m_players.animation.Stop();
            else
                m_players.animation.Play();
        } else if (type == QLatin1String("2")) {
            if (AudioDevice* device = m_players.audio.mediaPlayer())
                pause ? device->pause() : device->play();
        }
        // Shown even when no player matched the type or the audio device is missing.
        m_player.showPlayState(pause ? 2 : 1);
    } catch (...) {
    }
}

void TransportController::pnlPlayPosMouseDown(int x) {
    m_isDragging = true;
    // The thumb moves with the mouse, so X - m_dragStartX is the offset from where it was grabbed.
    m_dragStartX = x;
}

void TransportController::pnlPlayPosMouseMove(int x) {
    if (!m_isDragging)
        return;
    const QRect track = m_view.trackRect();
    const QRect thumb = m_view.thumbRect();
    const int loadedEnd = track.left() + m_view.loadedWidth();
    const int candidate = thumb.left() + (x - m_dragStartX);
    int left = candidate;
    // Clamps to the track's left and to the loaded end: with track left 10, loaded width 100 and a
    // thumb 12 wide, a candidate of 115 lands at 98, while one of 105 stays.
    if (candidate < track.left())
        left = track.left();
    else if (candidate > loadedEnd)
        // Never left of the track, even while less than a thumb is loaded.
        left = std::max(track.left(), loadedEnd - thumb.width());
    if (left != thumb.left())
        m_view.moveThumb(left);
}

// Releasing stops the tick's seeking; the next tick reads the position from the player again.
void TransportController::pnlPlayPosMouseUp() { m_isDragging = false; }

void TransportController::pnlLoadPercentMouseDown(int x) {
    try {
        const ContentItemPtr item = m_player.currentItem();
        if (!item)
            return;
        if (item->type == QLatin1String("2")) {
            AudioDevice* device = m_players.audio.mediaPlayer();
            if (!device)
                return;
            // Milliseconds are set before length is read, as in the audio tick.
            device->setTimeFormat(AudioDevice::TimeFormat::Milliseconds);
            const std::int32_t total = rounded(double(device->length()) / 1000.0);
            centreThumbAt(x);
            const std::int32_t pos = thumbPosition(total);
            updateLoadBar(pos, total);
            placeThumb(pos, total);
            // With no length or no travel the thumb stays centred and nothing seeks.
            if (pos < 0)
                return;
            device->seek(std::int64_t(pos) * 1000);
            // Tag 0 means the button offers pause, so playback resumes only if it was running.
            if (m_view.playButtonTag() == 0)
                device->play();
        } else if (item->type == QLatin1String("4")) {
            const std::int32_t state = flvPlayState(m_players.video);
            // Seeks only in states 1 and 2; any other state returns.
            if (state != 1 && state != 2)
                return;
            m_player.showPlayState(1);
            const std::int32_t total = flvDuration(m_players.video);
            centreThumbAt(x);
            const std::int32_t pos = thumbPosition(total);
            updateLoadBar(pos, total);
            if (pos >= 0)
                flvSeek(m_players.video, pos);
            if (total != 0)
                m_view.showTime(pos, total);
        } else if (item->type == QLatin1String("1")) {
            AnimationControl& movie = m_players.animation;
            if (movie.ReadyState() != 4)
                return;
            const std::int32_t total = movie.TotalFrames();
            centreThumbAt(x);
            const std::int32_t pos = thumbPosition(total);
            updateLoadBar(pos, total);
            if (pos >= 0)
                movie.GotoFrame(pos);
            if (m_view.playButtonTag() == 0)
                movie.Play();
            showFrameTime(pos, total);
        }
    } catch (...) {
    }
}

} // namespace kavimo
