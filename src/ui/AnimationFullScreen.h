#pragma once

#include "playback/TransportViews.h"

#include <QObject>
#include <QRect>

class QWidget;

namespace kavimo {

class PlayerPage;

// The window's side of full screen. An animation: the player control is
// lifted out of the page into the window, the window covers the screen, the
// exit button floats over the picture and Esc anywhere in the application
// leaves; leaving restores the window (maximized again, or its old bounds)
// and puts the control back. A video: a double click on the picture, which
// the player movie answers with its own full screen, and Esc to leave it.
class AnimationFullScreen : public QObject, public FullScreenView {
    Q_OBJECT
public:
    AnimationFullScreen(QWidget& window, PlayerPage& page);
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
    bool m_active = false;
    bool m_wasMaximized = false;
    QRect m_normalBounds;
};

} // namespace kavimo
