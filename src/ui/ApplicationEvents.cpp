/*
 * Runs one application-wide event filter that decides, event by event, whether to swallow it.
 * Right-button mouse events and context menu requests are swallowed inside registered web panes,
 * and Ctrl+A, Ctrl+F and Ctrl+N are swallowed everywhere. Panes are held as QPointer, so a deleted
 * pane turns null and is skipped, and it is removed on the next addWebPane.
 */
#include "ui/ApplicationEvents.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kavimo {
namespace {

bool isSwallowedShortcut(const QKeyEvent& key) {
    // The keypad modifier is masked off, and then only Control is tested. So Ctrl+Shift+A is
    // swallowed too.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::ControlModifier))
        return false;
    const int k = key.key();
    return k == Qt::Key_A || k == Qt::Key_F || k == Qt::Key_N;
}

} // namespace

ApplicationEvents::ApplicationEvents(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("ApplicationEvents1"));
}

ApplicationEvents::~ApplicationEvents() {
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void ApplicationEvents::install() {
    // With no application object this returns without setting m_installed, so a later call can
    // still install.
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void ApplicationEvents::addWebPane(QWidget* pane) {
    pane->setContextMenuPolicy(Qt::NoContextMenu);
    // Panes come and go (each news popup brings its own); gone ones leave.
    std::erase_if(m_panes, [](const QPointer<QWidget>& p) { return p.isNull(); });
    m_panes.emplace_back(pane);
}

// A target matches when it is a pane or any descendant of one. Non-widget targets never match.
bool ApplicationEvents::insideWebPane(QObject* target) const {
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget)
        return false;
    for (const QPointer<QWidget>& pane : m_panes)
        if (pane && (pane == widget || pane->isAncestorOf(widget)))
            return true;
    return false;
}

bool ApplicationEvents::ApplicationEvents1Message(QObject* target, QEvent* event) const {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Left and middle clicks in a pane pass; only the right button is swallowed.
        return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
               insideWebPane(target);
    case QEvent::ContextMenu:
        return insideWebPane(target);
    case QEvent::ShortcutOverride:
        // Claimed, so that no shortcut of the window acts on the key; the
        // key press that follows is swallowed below.
        if (isSwallowedShortcut(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        return isSwallowedShortcut(*static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

bool ApplicationEvents::eventFilter(QObject* watched, QEvent* event) {
    // The base filter runs only for events that are not swallowed.
    return ApplicationEvents1Message(watched, event) || QObject::eventFilter(watched, event);
}

} // namespace kavimo
