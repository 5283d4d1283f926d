#pragma once

#include "playback/TransportViews.h"

#include <QObject>

class QWidget;

namespace kavimo {

class PlayerPage;
class WindowPlacement;

// The window's side of full screen. An animation: the player control is
// lifted out of the page into the window, the window covers the screen, the
// exit button floats over the picture and Esc anywhere in the application
// leaves; leaving puts the window back where its placement keeps it
// (maximized again, or at its normal bounds) and the control into the page. A video: a double click on the picture, which
// the player movie answers with its own full screen, and Esc to leave it.
class AnimationFullScreen : public QObject, public FullScreenView {
    Q_OBJECT
public:
    AnimationFullScreen(QWidget& window, PlayerPage& page, WindowPlacement& placement);
    ~AnimationFullScreen() override;

    bool isActive() const { return m_active; }

    // FullScreenView
    void enterVideoFullScreen() override;
    void leaveVideoFullScreen() override;
    void enterAnimationFullScreen() override;
    void leaveAnimationFullScreen() override;
    void hideExitFullScreenPanel() override;
    void ShowInfoMessage(const QString& text) override;

signals:
    // Esc while the exit button shows (connected to the exit action).
    void escapePressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    PlayerPage& m_page;
    WindowPlacement& m_placement;
    bool m_active = false;
};

} // namespace kavimo
