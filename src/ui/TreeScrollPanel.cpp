/*
 * Draws the tree's scroll bar from six scaled pictures, loaded from resources by their object
 * names: a track with top, middle and bottom parts, and a thumb made the same way. showBar lays
 * them all out from TreeScrollBar's numbers and matches the bar's visibility. Only the thumb body
 * takes the mouse: the event filter passes press, move and release to the bar. During a drag, each
 * move recomputes the thumb, redraws it, and emits topRowDragged when the bar names a new top
 * node.
 */
#include "ui/TreeScrollPanel.h"

#include "catalog/CatalogModel.h"
#include "catalog/TreeScrollBar.h"
#include "platform/gui/DesignedName.h"

#include <QLabel>
#include <QMouseEvent>

namespace kavimo {
namespace {

using catalog::TreeScrollBar;

// The resource path comes from the object name that named sets, so each name must match a picture
// file.
QLabel* image(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* label = named(new QLabel(parent), name, accessibleName);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(QStringLiteral(":/art/%1.png").arg(label->objectName())));
    return label;
}

} // namespace

TreeScrollPanel::TreeScrollPanel(TreeScrollBar& bar, QWidget* parent) : QFrame(parent), m_bar(bar) {
    named(this, "pnlScroll", QStringLiteral("滚动条"));
    setFrameShape(QFrame::NoFrame);
    setFixedWidth(TreeScrollBar::Width);
    imgScrollTop = image(this, "imgScrollTop", QStringLiteral("滚动条上端"));
    imgScrollMiddle = image(this, "imgScrollMiddle", QStringLiteral("滚动条"));
    imgScrollBottom = image(this, "imgScrollBottom", QStringLiteral("滚动条下端"));
    imgScrollTop2 = image(this, "imgScrollTop2", QStringLiteral("滑块上端"));
    imgScrollMiddle2 = image(this, "imgScrollMiddle2", QStringLiteral("滑块"));
    imgScrollBottom2 = image(this, "imgScrollBottom2", QStringLiteral("滑块下端"));
    imgScrollMiddle2->installEventFilter(this);
    // Laying out at construction gives the panel its pictures and its visibility before the first
    // sync.
    showBar();
}

void TreeScrollPanel::placeThumb() {
    const catalog::ThumbPlacement& t = m_bar.thumb();
    const int w = TreeScrollBar::Width;
    // The caps keep a fixed height and only the body stretches; the positions come from the bar's
    // ThumbPlacement.
    imgScrollTop2->setGeometry(0, t.topCapTop, w, TreeScrollBar::ThumbCapHeight);
    imgScrollMiddle2->setGeometry(0, t.bodyTop, w, t.bodyHeight);
    imgScrollBottom2->setGeometry(0, t.bottomCapTop, w, TreeScrollBar::ThumbCapHeight);
}

void TreeScrollPanel::showBar() {
    const int w = TreeScrollBar::Width;
    const int cap = TreeScrollBar::TrackCapHeight;
    const int h = m_bar.panelHeight();
    imgScrollTop->setGeometry(0, 0, w, cap);
    imgScrollMiddle->setGeometry(0, cap, w, m_bar.trackBodyHeight());
    // The bottom cap sits cap pixels above the panel's bottom: with a height of 300 and a cap of 6
    // it starts at 294.
    imgScrollBottom->setGeometry(0, h - cap, w, cap);
    placeThumb();
    setVisible(m_bar.isVisible());
    // The panel is raised over the tree, which is added to the same parent before it.
    if (m_bar.isVisible())
        raise();
}

void TreeScrollPanel::imgScrollMiddle2MouseDown(int y) {
    m_bar.thumbMouseDown(y);
}

void TreeScrollPanel::imgScrollMiddle2MouseMove(int y) {
    // Moves without a press on the body are ignored.
    if (!m_bar.thumbDragging())
        return;
    const int node = m_bar.thumbMouseMove(y);
    placeThumb();
    // NoNode means the drag did not change the top row, so nothing is emitted.
    if (node != catalog::NoNode)
        emit topRowDragged(node);
}

void TreeScrollPanel::imgScrollMiddle2MouseUp() {
    m_bar.thumbMouseUp();
}

bool TreeScrollPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != imgScrollMiddle2)
        return QFrame::eventFilter(watched, event);
    // The body keeps the mouse from the press to the release, so a drag
    // goes on when the pointer leaves it.
    switch (event->type()) {
    // Each mouse event is consumed, so the label itself never handles it.
    case QEvent::MouseButtonPress:
        imgScrollMiddle2MouseDown(static_cast<QMouseEvent*>(event)->position().toPoint().y());
        return true;
    case QEvent::MouseMove:
        imgScrollMiddle2MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint().y());
        return true;
    case QEvent::MouseButtonRelease:
        imgScrollMiddle2MouseUp();
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

} // namespace kavimo
