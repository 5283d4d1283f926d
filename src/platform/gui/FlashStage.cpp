/*
 * Draws the picture under the player control, choosing in order: an animation frame when an
 * attached animation has a picture, else the latest video picture padded with black, else the
 * background colour. Animation frames are rendered into a cached image in device pixels, which is
 * redrawn only when a picture change, resize or scale-mode change marks it stale. Over a shown
 * video, a translucent bar with progress and optional clock appears while the pointer is over the
 * stage, and a click on its track reports a fraction. Mouse and key input goes to an animation
 * that has a picture, while Esc, double clicks and window close become signals for the control.
 */
#include "platform/gui/FlashStage.h"

#include "platform/gui/SwfAnimationMovie.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kavimo {

namespace {

constexpr int kBarHeight = 22;

QString clockText(double seconds) {
    // Non-positive and NaN times show as "00:00", and minutes are not capped. Example: 125.7 gives
    // "02:05", and 3600 gives "60:00".
    const int whole = seconds > 0 ? int(seconds) : 0;
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

FlashStage::FlashStage(QWidget* parent) : QWidget(parent) {
    // Tells Qt that the paint handler draws its own background, so Qt does not erase the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
}

void FlashStage::setBackground(const QColor& color) {
    if (color == m_background)
        return;
    m_background = color;
    update();
}

QSize FlashStage::renderSize() const {
    const qreal ratio = devicePixelRatioF();
    // Example: a 400x300 stage at ratio 1.5 renders at 600x450 device pixels.
    return QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
}

void FlashStage::setVideoShown(bool shown) {
    m_videoShown = shown;
    // Hiding the video drops its picture, so showing it again paints black until a new picture
    // arrives.
    if (!shown)
        m_video.clear();
    update();
}

void FlashStage::clearPicture() {
    m_video.clear();
    update();
}

void FlashStage::setAnimation(SwfAnimationMovie* movie) {
    // The old movie is disconnected so its pictureChanged no longer marks frames stale, and the
    // cached frame is dropped because it belongs to that movie.
    if (m_animation)
        disconnect(m_animation, nullptr, this, nullptr);
    m_animation = movie;
    m_frame = QImage();
    m_frameStale = true;
    if (movie) {
        connect(movie, &SwfAnimationMovie::pictureChanged, this, [this] {
            m_frameStale = true;
            update();
        });
    }
    update();
}

void FlashStage::setScaleMode(int mode) {
    if (mode == m_scaleMode)
        return;
    m_scaleMode = mode;
    m_frameStale = true;
    update();
}

bool FlashStage::paintAnimation(QPainter& painter) {
    if (!m_animation || !m_animation->hasPicture())
        return false;
    const QSize size = renderSize();
    // An empty stage counts as painted, so the other branches draw nothing either.
    if (size.isEmpty())
        return true;
    // A new render size needs a new buffer, and the new buffer must be rendered before it is
    // drawn.
    if (m_frame.size() != size) {
        m_frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_frameStale = true;
    }
    if (m_frameStale) {
        m_animation->render(m_frame, m_scaleMode);
        m_frameStale = false;
    }
    m_frame.setDevicePixelRatio(devicePixelRatioF());
    // The frame is opaque (the stage colour lies under it): a copy, not a blend.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_frame);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

void FlashStage::setPlayerBar(bool enabled, bool digits) {
    m_barEnabled = enabled;
    m_barDigits = digits;
    update();
}

void FlashStage::setBarTimes(double position, double duration) {
    // Unchanged times cause no repaint. Changed times repaint only the bar, and only while it is
    // visible, that is enabled and hovered.
    if (position == m_position && duration == m_duration)
        return;
    m_position = position;
    m_duration = duration;
    if (m_barEnabled && m_hovered)
        update(barRect());
}

QRect FlashStage::barRect() const {
    return QRect(0, height() - kBarHeight, width(), kBarHeight);
}

QRect FlashStage::progressRect() const {
    const QRect bar = barRect();
    const int digitsWidth = m_barDigits ? 96 : 0;
    // Example: a 400-wide stage with digits gives a track starting at x 8 that is 400 - 16 - 96 =
    // 288 wide and 5 high, around the bar's middle row.
    return QRect(bar.left() + 8, bar.center().y() - 2, std::max(0, bar.width() - 16 - digitsWidth),
                 5);
}

void FlashStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (paintAnimation(painter))
        return;
    if (m_videoShown && !m_video.isEmpty()) {
        QImage picture = m_video.image();
        picture.setDevicePixelRatio(devicePixelRatioF());
        painter.drawImage(QPoint(0, 0), picture);
        // The picture is drawn at the last rendered size; colour any rest.
        const QSizeF shown = QSizeF(m_video.size()) / devicePixelRatioF();
        // Example: a 640x360 picture on an 800x450 stage leaves a 160-wide strip on the right and
        // a 90-high strip below, and both are filled black.
        if (shown.width() < width())
            painter.fillRect(QRectF(shown.width(), 0, width() - shown.width(), height()),
                             Qt::black);
        if (shown.height() < height())
            painter.fillRect(QRectF(0, shown.height(), width(), height() - shown.height()),
                             Qt::black);
    } else {
        // With the video shown but no picture yet, the stage is black; otherwise it shows the
        // background colour.
        painter.fillRect(rect(), m_videoShown ? QColor(Qt::black) : m_background);
    }
    // The bar is drawn only over a shown video with the pointer inside. An animation frame returns
    // earlier and never gets a bar.
    if (!m_barEnabled || !m_hovered || !m_videoShown)
        return;
    const QRect bar = barRect();
    painter.fillRect(bar, QColor(0, 0, 0, 160));
    const QRect line = progressRect();
    painter.fillRect(line, QColor(90, 90, 90));
    if (m_duration > 0) {
        // Clamping keeps a position below zero or past the duration inside the track. Example: 30
        // of 120 seconds fills a quarter of it.
        const double done = std::clamp(m_position / m_duration, 0.0, 1.0);
        painter.fillRect(QRect(line.left(), line.top(), int(line.width() * done), line.height()),
                         QColor(230, 230, 230));
    }
    if (m_barDigits) {
        painter.setPen(Qt::white);
        painter.drawText(QRect(line.right() + 8, bar.top(), 88, bar.height()), Qt::AlignCenter,
                         clockText(m_position) + QStringLiteral(" / ") + clockText(m_duration));
    }
}

void FlashStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

void FlashStage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

SwfAnimationMovie* FlashStage::inputAnimation() const {
    // An animation gets input and sets the cursor only once it has a picture. Before that, events
    // are handled like those of a plain widget.
    return m_animation && m_animation->hasPicture() ? m_animation.data() : nullptr;
}

void FlashStage::updateCursor() {
    const bool hand = inputAnimation() && inputAnimation()->cursorIsHand();
    if (hand)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void FlashStage::mouseMoveEvent(QMouseEvent* event) {
    if (SwfAnimationMovie* movie = inputAnimation()) {
        // The frame is drawn in device pixels at the stage's size.
        movie->mouseMove(event->position() * devicePixelRatioF(), renderSize(), m_scaleMode);
        updateCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void FlashStage::mouseReleaseEvent(QMouseEvent* event) {
    // The pointer position is sent before the release so the movie hit-tests at the point of
    // release.
    if (SwfAnimationMovie* movie = inputAnimation(); movie && event->button() == Qt::LeftButton) {
        movie->mouseMove(event->position() * devicePixelRatioF(), renderSize(), m_scaleMode);
        movie->mouseRelease();
        updateCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

void FlashStage::keyReleaseEvent(QKeyEvent* event) {
    // The movie never sees Esc, which keyPressEvent turns into escapePressed instead.
    if (SwfAnimationMovie* movie = inputAnimation(); movie && event->key() != Qt::Key_Escape)
        movie->keyRelease(event->key());
    QWidget::keyReleaseEvent(event);
}

void FlashStage::mousePressEvent(QMouseEvent* event) {
    if (SwfAnimationMovie* movie = inputAnimation(); movie && event->button() == Qt::LeftButton) {
        movie->mouseMove(event->position() * devicePixelRatioF(), renderSize(), m_scaleMode);
        movie->mousePress();
        updateCursor();
    }
    if (!m_barEnabled || !m_videoShown || event->button() != Qt::LeftButton)
        return;
    const QRect line = progressRect().adjusted(0, -6, 0, 6);
    // The clickable area is the track widened by 6 pixels above and below. The fraction is
    // measured from the track's left edge: a click 72 pixels into a 288-wide track emits 0.25.
    if (line.contains(event->position().toPoint()) && line.width() > 0)
        emit barClicked((event->position().x() - line.left()) / double(line.width()));
}

void FlashStage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit escapePressed();
        return;
    }
    // Esc stays with the window (it leaves full screen); other keys reach
    // the movie's buttons.
    SwfAnimationMovie* movie = inputAnimation();
    if (movie && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        movie->takesTab()) {
        // The movie's own focus moves; no parent passes Tab on.
        movie->keyPress(event->key(), event->text());
        event->accept();
        return;
    }
    if (movie)
        movie->keyPress(event->key(), event->text());
    // The base handler ignores the event, so keys other than a taken Tab also reach the parent
    // after the movie.
    QWidget::keyPressEvent(event);
}

// A movie with buttons to Tab among keeps Tab (and Shift+Tab) while the
// stage has the keyboard; otherwise Tab moves on through the window.
bool FlashStage::focusNextPrevChild(bool next) {
    if (SwfAnimationMovie* movie = inputAnimation(); movie && movie->takesTab())
        return false; // keyPressEvent passes it to the movie
    return QWidget::focusNextPrevChild(next);
}

void FlashStage::focusOutEvent(QFocusEvent* event) {
    if (SwfAnimationMovie* movie = inputAnimation())
        movie->focusLost();
    QWidget::focusOutEvent(event);
}

void FlashStage::closeEvent(QCloseEvent* event) {
    // Closing the full-screen window (by the window manager) leaves full
    // screen; the stage itself stays.
    event->ignore();
    emit escapePressed();
}

void FlashStage::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The hover state decides whether the bar shows, so entering and leaving repaint only the
    // bar's area.
    m_hovered = true;
    if (m_barEnabled)
        update(barRect());
}

void FlashStage::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    if (m_barEnabled)
        update(barRect());
}

} // namespace kavimo
