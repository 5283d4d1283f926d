#pragma once

#include "platform/gui/VideoFrameBuffer.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace kavimo {

class SwfAnimationMovie;

// The player control's picture: the stage colour, the video picture or an
// animation's frame over it, and the video player's own bar (time digits and
// progress) while the mouse is over the picture. It is the window of the
// movie's full screen.
class FlashStage : public QWidget {
    Q_OBJECT
public:
    explicit FlashStage(QWidget* parent = nullptr);

    void setBackground(const QColor& color);
    QColor background() const { return m_background; }

    // The picture is drawn at the stage's size in device pixels.
    VideoFrameBuffer& videoBuffer() { return m_video; }
    QSize renderSize() const;
    void setVideoShown(bool shown);
    // Forgets the picture: the stage is black until the next one.
    void clearPicture();
    bool isVideoShown() const { return m_videoShown; }

    // Shows the animation's frames (nullptr: none); the movie must stay
    // until it is replaced here. Frames are drawn when painted, at the
    // stage's size in device pixels, into one image kept between frames.
    void setAnimation(SwfAnimationMovie* movie);
    // How the animation's stage fits the picture (0 show all, 1 no border,
    // 2 exact fit, 3 no scale).
    void setScaleMode(int mode);

    void setPlayerBar(bool enabled, bool digits);
    void setBarTimes(double position, double duration);

signals:
    void doubleClicked();
    void escapePressed();
    void resized();
    // A click on the bar's progress line, at this fraction of its length.
    void barClicked(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QRect barRect() const;
    QRect progressRect() const;
    // Draws the animation's frame when it shows one.
    bool paintAnimation(QPainter& painter);
    // The animation that takes the pointer and keys now, if any.
    SwfAnimationMovie* inputAnimation() const;
    // Shows the hand over the animation's buttons.
    void updateCursor();

    QColor m_background = Qt::black;
    VideoFrameBuffer m_video;
    bool m_videoShown = false;
    QPointer<SwfAnimationMovie> m_animation;
    QImage m_frame;
    bool m_frameStale = true;
    int m_scaleMode = 0;
    bool m_barEnabled = false;
    bool m_barDigits = false;
    bool m_hovered = false;
    double m_position = 0;
    double m_duration = 0;
};

} // namespace kavimo
