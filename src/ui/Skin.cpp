/*
 * Skins a window with one style sheet keyed on a dynamic property: apply walks every child widget,
 * sets the property to what covers says, and re-polishes only the widgets whose value changed,
 * then installs the sheet on the window if it differs. covers joins a kind check with the tag-99
 * opt-out.
 */
#include "ui/Skin.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

namespace kavimo {
namespace {

// Soft blues of the frame with the orange of the logo for what is pressed.
const char* const kStyle = R"(
QAbstractButton[skinned="true"] {
    color: #1b4f7a; background: transparent; border: 1px solid transparent;
    border-radius: 5px; padding: 1px;
}
QAbstractButton[skinned="true"]:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #d6ebfb);
    border-color: #8fc1ea;
}
QAbstractButton[skinned="true"]:pressed { background: #ffe1c2; border-color: #f59a45; }
QAbstractButton[skinned="true"]:disabled { color: #9aaabb; }
QFrame[skinned="true"] { color: #24496e; }
QLineEdit[skinned="true"] {
    background: white; border: 1px solid #9cc6ea; border-radius: 4px; padding: 0 3px;
    selection-background-color: #88b3dd;
}
QLineEdit[skinned="true"]:focus { border-color: #f59a45; }
QSlider[skinned="true"]::groove:vertical {
    width: 6px; border-radius: 3px; background: #cfe4f7; border: 1px solid #9cc6ea;
}
QSlider[skinned="true"]::handle:vertical {
    height: 10px; margin: 0 -5px; border-radius: 5px;
    background: qradialgradient(cx:0.4, cy:0.4, radius:0.8, stop:0 #ffffff, stop:1 #3d8fd6);
    border: 1px solid #2f6fb0;
}
QSlider[skinned="true"]::groove:horizontal {
    height: 6px; border-radius: 3px; background: #cfe4f7; border: 1px solid #9cc6ea;
}
QSlider[skinned="true"]::handle:horizontal {
    width: 10px; margin: -5px 0; border-radius: 5px; background: #3d8fd6;
    border: 1px solid #2f6fb0;
}
QScrollBar[skinned="true"] { background: #eef5fc; border: none; width: 12px; height: 12px; }
QScrollBar[skinned="true"]::handle { background: #9cc6ea; border-radius: 5px; min-height: 20px;
    min-width: 20px; margin: 1px; }
QScrollBar[skinned="true"]::handle:hover { background: #6fa8dc; }
QScrollBar[skinned="true"]::add-line, QScrollBar[skinned="true"]::sub-line { width: 0; height: 0; }
QScrollBar[skinned="true"]::add-page, QScrollBar[skinned="true"]::sub-page { background: none; }
QMenu[skinned="true"] {
    background: white; border: 1px solid #8fc1ea; border-radius: 4px; padding: 4px 0;
    color: #24496e; font-size: 12px;
}
QMenu[skinned="true"]::item { padding: 5px 24px 5px 28px; }
QMenu[skinned="true"]::item:selected { background: #d6ebfb; color: #10385c; }
QMenu[skinned="true"]::separator { height: 1px; background: #cfe4f7; margin: 4px 8px; }
QMenu[skinned="true"]::icon { padding-left: 6px; }
)";

// Buttons, line edits, sliders (scroll bars included, being QAbstractSlider subclasses) and menus
// count with their subclasses; a frame counts only as a plain QFrame, so a label or other QFrame
// subclass is not covered.
bool isCoveredKind(const QWidget& w) {
    return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QLineEdit*>(&w) ||
           qobject_cast<const QAbstractSlider*>(&w) || qobject_cast<const QMenu*>(&w) ||
           w.metaObject() == &QFrame::staticMetaObject;
}

} // namespace

bool Skin::covers(const QWidget& widget) {
    // A tag that is not a number reads as 0, which is skinned.
    return isCoveredKind(widget) && widget.property("tag").toInt() != 99;
}

void Skin::apply(QWidget& window) {
    // The window itself is not among its children and is never marked.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const bool skinned = covers(*w);
        // A widget never marked reads false, so one not covered is left untouched, and repeated
        // calls re-polish only what changed.
        if (w->property(Property).toBool() == skinned)
            continue;
        w->setProperty(Property, skinned);
        // Unpolish then polish makes the style read the new property value; changing the property
        // alone does not restyle a widget already polished.
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
    // Comparing first keeps a repeated apply from setting the sheet again, which would re-polish
    // the whole window.
    if (window.styleSheet() != QLatin1String(kStyle))
        window.setStyleSheet(QString::fromLatin1(kStyle));
}

} // namespace kavimo
