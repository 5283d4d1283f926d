#include "ui/WindowFrame.h"

#include "app/Configuration.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/DesignedName.h"
#include "ui/FrameGeometry.h"
#include "ui/StatusBar.h"
#include "ui/TopBar.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace kavimo {

// The grey outline, painted over the window's children: they cover every
// edge of the window. It lets the mouse through and covers only the ring
// along the edges, so nothing repaints under it for the middle's sake.
class FrameOutline : public QWidget {
  public:
    explicit FrameOutline(QWidget* window) : QWidget(window) {
        named(this, "frameOutline", QStringLiteral("窗口边框"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setProperty("tag", 99);
    }

    void fit(const QRect& windowRect) {
        setGeometry(windowRect);
        // The straight sides are one pixel wide; the rounded corners need
        // their squares.
        const int c = (FrameGeometry::OutlineCorner + 1) / 2;
        const QRect r = rect();
        QRegion ring = QRegion(r).subtracted(QRegion(r.adjusted(1, 1, -2, -2)));
        ring += QRegion(r.left(), r.top(), c, c);
        ring += QRegion(r.right() - c, r.top(), c + 1, c);
        ring += QRegion(r.left(), r.bottom() - c, c, c + 1);
        ring += QRegion(r.right() - c, r.bottom() - c, c + 1, c + 1);
        setMask(ring);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        FrameGeometry::paintOutline(painter, size());
    }
};

WindowFrame::WindowFrame(Parts parts, Configuration& config, WindowPlacement& placement,
                         std::function<bool()> isFullScreen)
    : m_window(parts.window), m_top(parts.top), m_status(parts.status),
      m_pageControl(parts.pageControl), m_config(config), m_placement(placement),
      m_isFullScreen(std::move(isFullScreen)), m_outline(new FrameOutline(&parts.window)) {
    connect(&m_top, &TopBar::minimiseClicked, this, &WindowFrame::limgMinClick);
    connect(&m_top, &TopBar::maximiseClicked, this, &WindowFrame::limgMaxClick);
    connect(&m_top, &TopBar::restoreClicked, this, &WindowFrame::limgNorClick);
    connect(&m_top, &TopBar::closeClicked, this, &WindowFrame::limgCloseClick);
    connect(&m_placement, &WindowPlacement::windowedAgain, this,
            &WindowFrame::layoutPageControlWindowed);
    m_caption = m_top.imgTc;
    m_caption->installEventFilter(this);
    m_window.installEventFilter(this);
    FormResize();
}

WindowFrame::~WindowFrame() = default;

QWidget* WindowFrame::outline() const {
    return m_outline;
}

void WindowFrame::limgMenuClick() {
    m_top.limgMenuClick();
}

void WindowFrame::limgMinClick() {
    m_placement.minimize();
}

void WindowFrame::limgMaxClick() {
    m_placement.maximize();
    m_top.showMaximised(true);
}

void WindowFrame::limgNorClick() {
    m_placement.restore();
    m_top.showMaximised(false);
}

void WindowFrame::limgCloseClick() {
    if (m_config.CloseChoice == QLatin1String("1")) {
        if (askOkCancel(QStringLiteral("提示"), QStringLiteral("您确定退出吗?")))
            emit exitRequested();
    } else {
        limgMinClick();
    }
}

void WindowFrame::imgTcDblClick() {
    if (m_placement.isMaximized())
        limgNorClick();
    else
        limgMaxClick();
}

void WindowFrame::FormResize() {
    const QSize size = m_window.size();
    m_window.setMask(FrameGeometry::windowRegion(size));
    m_outline->fit(m_window.rect());
    if (m_isFullScreen && m_isFullScreen()) {
        if (QWidget* parent = m_pageControl.parentWidget())
            m_pageControl.setGeometry(parent->rect());
    } else {
        layoutPageControlWindowed();
    }
}

void WindowFrame::layoutPageControlWindowed() {
    // The caption picture and the bottom picture are as high as their bars.
    m_pageControl.setGeometry(
        FrameGeometry::pageControlBounds(m_window.size(), TopBar::Height, StatusBar::Height));
}

// A press on the caption picture of a window that is not maximised moves the
// window once the mouse moves on: by the window system where it can, by hand
// where it cannot (no window manager). Starting on the move rather than on
// the press leaves the second click of a double click to the window.
bool WindowFrame::captionEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || m_placement.isMaximized())
            return false;
        m_captionHeld = true;
        m_movingByHand = false;
        m_pressGlobal = mouse->globalPosition().toPoint();
        m_pressWindowPos = m_window.pos();
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_captionHeld = m_movingByHand = false;
            return false;
        }
        const QPoint moved = mouse->globalPosition().toPoint() - m_pressGlobal;
        if (m_captionHeld && moved.manhattanLength() >= QApplication::startDragDistance()) {
            m_captionHeld = false;
            QWindow* handle = m_window.windowHandle();
            m_movingByHand = !(handle && handle->startSystemMove());
        }
        if (m_movingByHand)
            m_window.move(m_pressWindowPos + moved);
        return m_movingByHand;
    }
    case QEvent::MouseButtonRelease:
        m_captionHeld = m_movingByHand = false;
        return false;
    case QEvent::MouseButtonDblClick:
        m_captionHeld = m_movingByHand = false;
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            imgTcDblClick();
        return true;
    default:
        return false;
    }
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    // The caption is compared by its own pointer: while the window is torn
    // down its top bar may already be half destroyed.
    if (watched == m_caption)
        return captionEvent(event);
    if (watched == &m_window && event->type() == QEvent::Resize)
        FormResize();
    return QObject::eventFilter(watched, event);
}

} // namespace kavimo
