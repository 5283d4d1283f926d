#pragma once

#include "playback/PlayerSurface.h"
#include "playback/TransportViews.h"

#include <QFrame>

class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace kavimo {

// The transport bar pnlPlayFlv under the player: the seek strip across its
// top, the play, previous and next buttons with the status label, and on the
// right the time, the play-mode button, the volume button with its pop-up
// slider and the full-screen button. It shows what the transport logic tells
// it and reports clicks and drags as signals.
class TransportBar : public QFrame, public SeekBarView, public SoundView, public PlayModeView {
    Q_OBJECT
public:
    // The volume panel pops up above the bar, so it lives on overlayParent.
    explicit TransportBar(QWidget* overlayParent, QWidget* parent = nullptr);
    ~TransportBar() override;

    void applyPlayState(const PlayStateLook& look);
    // Loaded part empty, thumb at the track's start, "00:00/00:00".
    void resetSeekBar();
    // The hint beside the status; an empty one hides it.
    void showHint(const QString& hint);

    // SeekBarView
    QRect trackRect() const override;
    QRect thumbRect() const override;
    void moveThumb(int left) override;
    int loadedWidth() const override;
    void setLoadedWidth(int width) override;
    void showTime(std::int32_t position, std::int32_t total) override;
    int playButtonTag() const override;
    // SoundView
    int volumeSliderPosition() const override;
    void setVolumeSliderEnabled(bool enabled) override;
    int rememberedLevel() const override;
    void setRememberedLevel(int level) override;
    void setSoundGlyph(int glyph) override;
    // PlayModeView
    void setPlayModeGlyph(int index) override;
    void checkPlayModeItem(int index) override;

    // Designed names.
    QFrame* pnlPlayTrackBar;
    QFrame* pnlLoadAll;
    QFrame* pnlLoadPercent;
    QFrame* pnlPlayPos;
    QToolButton* btnPlay;
    QToolButton* btnPre;
    QToolButton* btnNext;
    QLabel* lblStatus;
    QLabel* lblTime;
    QLabel* lblHint;
    QToolButton* sbtnPlayMode;
    QMenu* pMenuPlayMode;
    QAction* N13;
    QAction* N14;
    QAction* N15;
    QAction* N16;
    QToolButton* sbtnFullScreen;
    QToolButton* btnSound;
    QLabel* imgSound;
    QFrame* pnlVolume;
    QLabel* imgVolume;
    QSlider* TrackBar2;

signals:
    void playClicked();
    void previousClicked();
    void nextClicked();
    void fullScreenClicked();
    void soundClicked();
    void volumeSliderMoved();
    // 0..3, the menu item chosen (N13..N16).
    void playModeChosen(int mode);
    void thumbPressed(int x);
    void thumbMoved(int x);
    void thumbReleased();
    void loadedPartPressed(int x);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutBar();
    void showVolumePanel();
    void hideVolumePanel();

    QWidget* m_overlayParent;
};

} // namespace kavimo
