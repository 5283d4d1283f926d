/*
 * Implements the window's FullScreenView in two ways. Video full screen is driven through input
 * sent to the page's video stage: a double click at its centre to enter, an Esc press and release
 * to leave. Animation full screen moves the player control and the exit panel into the window and
 * makes the window cover the screen. It also installs this object as an event filter, on the
 * window to track resizes and on the application to catch Esc. m_active makes repeated enter or
 * leave calls do nothing.
 */
#include "ui/AnimationFullScreen.h"

#include "app/SharedRoutines.h"
#include "ui/PlayerPage.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>

namespace kavimo {

AnimationFullScreen::AnimationFullScreen(QWidget& window, PlayerPage& page,
                                         WindowPlacement& placement)
    : m_window(window), m_page(page), m_placement(placement) {}

// The application filter is only installed while active. Removing it stops the application calling
// into this object once it is gone.
AnimationFullScreen::~AnimationFullScreen() {
    if (m_active)
        qApp->removeEventFilter(this);
}

void AnimationFullScreen::enterVideoFullScreen() {
    // A double click in the middle of the picture: lower down lies the
    // movie's own progress line, where a click would seek.
    QWidget* stage = m_page.videoStage();
    const QPointF local = QRectF(stage->rect()).center();
    const QPointF global = stage->mapToGlobal(local);
    // Press, release, double click, release is the sequence a real double click delivers.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // The button is held for the press and the double click and released for both releases.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(stage, &event);
    }
}

// The movie leaves its own full screen when it gets Esc; the press is sent before the release.
void AnimationFullScreen::leaveVideoFullScreen() {
    QWidget* stage = m_page.videoStage();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(stage, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(stage, &release);
}

// The steps run in order: hide the video panel, lift the control into the window, tell the
// placement, cover the screen, and only then size the control to the window rect that
// showFullScreen produced.
void AnimationFullScreen::enterAnimationFullScreen() {
    if (m_active)
        return;
    m_active = true;
    m_page.pnlPlayFlv->hide();
    QWidget* control = m_page.ShockwaveFlash1;
    control->setParent(&m_window);
    m_placement.enterFullScreen();
    if (QScreen* screen = m_window.screen())
        m_window.setGeometry(screen->geometry());
    m_window.showFullScreen();
    control->setGeometry(m_window.rect());
    control->show();
    control->raise();
    // The window follows its new size (the window manager may settle it later).
    m_window.installEventFilter(this);

    // The panel is moved after the control so that its raise() puts it above the picture.
    QFrame* exitPanel = m_page.pnlExitFullScreen;
    exitPanel->setParent(&m_window);
    exitPanel->move(10, 10);
    exitPanel->show();
    exitPanel->raise();
    control->setFocus(Qt::OtherFocusReason);
    // The application filter is installed last; from here Esc in any widget reaches eventFilter.
    qApp->installEventFilter(this);
}

void AnimationFullScreen::leaveAnimationFullScreen() {
    if (!m_active)
        return;
    // Both filters come off before the window is restored, so the resize this causes no longer
    // resizes the control.
    qApp->removeEventFilter(this);
    m_window.removeEventFilter(this);
    m_active = false;
    m_placement.leaveFullScreen();
    m_page.restoreMovieControl();
    m_page.pnlPlayFlv->show();
}

void AnimationFullScreen::hideExitFullScreenPanel() { m_page.pnlExitFullScreen->hide(); }

void AnimationFullScreen::ShowInfoMessage(const QString& text) { kavimo::ShowInfoMessage(text); }

bool AnimationFullScreen::eventFilter(QObject* watched, QEvent* event) {
    // There is no return here, so the window still gets its resize event.
    if (watched == &m_window && event->type() == QEvent::Resize && m_active)
        m_page.ShockwaveFlash1->setGeometry(m_window.rect());
    // Esc is claimed only while the exit button is visible. Otherwise it passes on to its target.
    if (event->type() == QEvent::KeyPress && m_active &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        m_page.btnExitFullScreen->isVisible()) {
        emit escapePressed();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kavimo
