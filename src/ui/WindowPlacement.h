#pragma once

#include <QObject>
#include <QRect>

class QWidget;

namespace kavimo {

// Where the main window stands outside full screen: maximised (as wide as the
// screen, as high as its work area) or at its normal bounds. The window frame
// maximises and restores through it, full screen leaves through it, so both
// share one idea of the normal bounds. The geometry is set here rather than
// left to the window manager, so the window lands where the frame says with
// or without one.
class WindowPlacement : public QObject {
    Q_OBJECT
  public:
    // isMaximized: the process-wide flag this placement keeps.
    WindowPlacement(QWidget& window, bool& isMaximized);

    bool isMaximized() const { return m_isMaximized; }
    // The bounds a restore and a return from full screen bring back.
    const QRect& normalBounds() const { return m_normalBounds; }
    bool inFullScreen() const { return m_inFullScreen; }

    // Maximised state and bounds; a window that was normal keeps its bounds
    // for the restore.
    void maximize();
    // Normal state at the normal bounds, whose size is then the window's.
    void restore();
    void minimize();

    // Full screen from a normal window remembers where the window stood.
    void enterFullScreen();
    // Back to maximised, or to the remembered bounds; then windowedAgain.
    void leaveFullScreen();

    // Where a maximised window goes on its screen now.
    QRect maximizedBounds() const;

  signals:
    // The window left full screen and lays itself out as a window again.
    void windowedAgain();

  private:
    void applyMaximized();

    QWidget& m_window;
    bool& m_isMaximized;
    QRect m_normalBounds;
    bool m_inFullScreen = false;
};

} // namespace kavimo
