/*
 * Shows a clickable picture with three looks: the constructor loads them from art named after the
 * object name, and the mouse handlers swap them through showLook, emitting clicked on a left
 * release inside.
 */
#include "ui/FrameButton.h"

#include "platform/gui/DesignedName.h"
#include "ui/art/Art.h"

#include <QMouseEvent>

namespace kavimo {

FrameButton::FrameButton(const char* designed, const QString& hint, QWidget* parent)
    : QLabel(parent) {
    named(this, designed, hint);
    setToolTip(hint);
    // Tag 99 keeps the skin off this button.
    setProperty("tag", 99);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    for (int i = 0; i < 3; ++i)
        m_looks[i] = artPixmap(objectName() + QString::number(i + 1));
    if (!m_looks[0].isNull())
        setFixedSize(m_looks[0].size());
    showLook(1);
}

void FrameButton::showLook(int look) {
    m_look = look;
    setPixmap(m_looks[look - 1]);
}

void FrameButton::enterEvent(QEnterEvent*) {
    showLook(2);
}
void FrameButton::leaveEvent(QEvent*) {
    showLook(1);
}

void FrameButton::mouseMoveEvent(QMouseEvent* event) {
    // Only with the left button up, so a held press keeps look 3 while dragging.
    if (!(event->buttons() & Qt::LeftButton))
        showLook(2);
}

void FrameButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        showLook(3);
}

void FrameButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    showLook(2);
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace kavimo
