#pragma once

#include "playback/PlayerSurface.h"

#include <QWidget>

class QFrame;
class QLabel;
class QTimer;
class QToolButton;

namespace kavimo {

class FullScreenSwitch;
class TransportBar;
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
    bool isFullScreen() const override;
    void raiseExitFullScreenPanel() override;
    void showMovieControl() override;
    void showAudioPane() override;
    MovieControl& movieControl() override { return m_movie; }
    NavigationTarget& audioPane() override;

    TransportBar& transportBar() { return *m_bar; }
    // Leaving full screen and asking about it go to the full-screen logic
    // once it is there.
    void setFullScreenSwitch(FullScreenSwitch* fullScreen) { m_fullScreen = fullScreen; }
    // Puts the player control back in its place after the animation's full
    // screen, and the exit panel back on the page, hidden.
    void restoreMovieControl();
    // The video picture (which a double click takes to full screen).
    QWidget* videoStage() const;

    // Designer names of the page's controls.
    QWidget* ShockwaveFlash1;
    WebPane* wbMp3;
    QFrame* pnlLeft;
    QFrame* pnlplayMain;
    QFrame* pnlPlayFlv; // the transport bar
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

private:
    MovieControl& m_movie;
    TransportBar* m_bar = nullptr;
    FullScreenSwitch* m_fullScreen = nullptr;
};

} // namespace kavimo
