#include "ui/WindowPlacement.h"

#include "ui/FrameGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace kavimo {
namespace {

QScreen* screenOf(const QWidget& window) {
    QScreen* screen = window.screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

WindowPlacement::WindowPlacement(QWidget& window, bool& isMaximized)
    : m_window(window), m_isMaximized(isMaximized) {
    // A new window stands centred on the desktop, its caption on the screen
    // even where the screen is smaller than the window.
    if (QScreen* screen = screenOf(m_window)) {
        const QRect area = screen->availableGeometry();
        QRect centred =
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_window.size(), area);
        centred.moveTo(std::max(centred.x(), area.x()), std::max(centred.y(), area.y()));
        m_window.setGeometry(centred);
    }
    m_normalBounds = m_window.geometry();
}

QRect WindowPlacement::maximizedBounds() const {
    QScreen* screen = screenOf(m_window);
    if (!screen)
        return m_window.geometry();
    return FrameGeometry::maximizedBounds(screen->geometry(), screen->availableGeometry());
}

// The bounds first: setting a window's geometry takes it out of the
// maximised state.
void WindowPlacement::applyMaximized() {
    m_window.setGeometry(maximizedBounds());
    m_window.setWindowState(
        (m_window.windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) |
        Qt::WindowMaximized);
}

void WindowPlacement::maximize() {
    if (!m_isMaximized && !m_inFullScreen && !m_window.isMinimized())
        m_normalBounds = m_window.geometry();
    m_isMaximized = true;
    applyMaximized();
}

void WindowPlacement::restore() {
    m_window.setWindowState(m_window.windowState() &
                            ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    m_window.setGeometry(m_normalBounds);
    m_isMaximized = false;
    m_normalBounds.setSize(m_window.size());
}

void WindowPlacement::minimize() {
    m_window.showMinimized();
}

void WindowPlacement::enterFullScreen() {
    // The size as well as the place: a window the window system restored
    // behind the frame's back has no size saved by the restore button.
    if (!m_isMaximized && !m_inFullScreen)
        m_normalBounds = m_window.geometry();
    m_inFullScreen = true;
}

void WindowPlacement::leaveFullScreen() {
    m_inFullScreen = false;
    if (m_isMaximized) {
        applyMaximized();
    } else {
        m_window.setWindowState(m_window.windowState() &
                                ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        m_window.setGeometry(m_normalBounds);
    }
    emit windowedAgain();
}

} // namespace kavimo
