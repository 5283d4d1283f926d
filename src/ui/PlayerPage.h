#pragma once

#include "playback/PlayerSurface.h"

#include <QWidget>

class QFrame;
class QLabel;
class QTimer;
class QToolButton;

namespace kavimo {

class WebPane;

// Page "演播厅" of the main window: the player control and the audio page in
// one place, the transport bar under them. The page only shows what the play
// logic tells it.
class PlayerPage : public QWidget, public PlayerSurface {
    Q_OBJECT
public:
    // movieWidget is the player control ShockwaveFlash1 (the page takes it
    // over); movie drives it.
    PlayerPage(QWidget* movieWidget, MovieControl& movie, QWidget* parent = nullptr);
    ~PlayerPage() override;

    // PlayerSurface
    void setPlayTimerEnabled(bool enabled) override;
    void applyPlayState(int state, const PlayStateLook& look) override;
    void resetSeekBar() override;
    bool exitFullScreenPanelVisible() const override;
    void exitFullScreen() override;
    bool isFullScreen() const override { return m_isFullScreen; }
    void raiseExitFullScreenPanel() override;
    void showMovieControl() override;
    void showAudioPane() override;
    MovieControl& movieControl() override { return m_movie; }
    NavigationTarget& audioPane() override;

    // Designer names of the page's controls.
    QWidget* ShockwaveFlash1;
    WebPane* wbMp3;
    QFrame* pnlLeft;
    QFrame* pnlplayMain;
    QFrame* pnlPlayFlv;
    QFrame* pnlPlayTrackBar;
    QFrame* pnlLoadAll;
    QFrame* pnlLoadPercent;
    QFrame* pnlPlayPos;
    QToolButton* btnPlay;
    QLabel* lblStatus;
    QLabel* lblTime;
    QFrame* pnlExitFullScreen;
    QToolButton* btnExitFullScreen;
    QTimer* TimerPlayList;

signals:
    void playButtonClicked();
    void playListTick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTrack();

    MovieControl& m_movie;
    bool m_isFullScreen = false;
};

} // namespace kavimo
