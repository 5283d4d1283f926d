#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class QWidget;

namespace kavimo {

struct Configuration;
class FrameOutline;
class StatusBar;
class TopBar;
class WindowPlacement;

// The main window's own frame: the window buttons of the top bar (menu,
// minimise, maximise/restore, close), moving the window by the caption
// picture and its double click, the rounded shape with the grey outline, and
// the layout that keeps the page control's frame outside the visible middle.
class WindowFrame : public QObject {
    Q_OBJECT
  public:
    struct Parts {
        QWidget& window;
        TopBar& top;
        StatusBar& status;
        QWidget& pageControl; // in its own parent between the bars, not laid out
    };
    // isFullScreen: whether the player is full screen now (the page control
    // then fills its parent).
    WindowFrame(Parts parts, Configuration& config, WindowPlacement& placement,
                std::function<bool()> isFullScreen);
    ~WindowFrame() override;

    void limgMenuClick();
    void limgMinClick();
    void limgMaxClick();
    void limgNorClick();
    // "1" asks and exits; anything else minimises.
    void limgCloseClick();
    void imgTcDblClick();

    // Shape, outline and page control, on every size change.
    void FormResize();
    // The page control between the bars, as a window shows it.
    void layoutPageControlWindowed();

    // The widget that paints the outline over the window's children.
    QWidget* outline() const;

  signals:
    // OK to "您确定退出吗?": the application ends.
    void exitRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool captionEvent(QEvent* event);

    QWidget& m_window;
    TopBar& m_top;
    QObject* m_caption = nullptr; // imgTc, watched for the drag
    StatusBar& m_status;
    QWidget& m_pageControl;
    Configuration& m_config;
    WindowPlacement& m_placement;
    std::function<bool()> m_isFullScreen;
    FrameOutline* m_outline;
    // A press on the caption picture that may become a move of the window.
    bool m_captionHeld = false;
    bool m_movingByHand = false;
    QPoint m_pressGlobal;
    QPoint m_pressWindowPos;
};

} // namespace kavimo
