#pragma once

#include <QString>
#include <QWidget>

namespace kavimo {

// Names a control for code, tests and assistive technology: objectName and
// accessible description are the designed name, the accessible name is what
// a user reads (the caption, else the hint; a label's text).
template <class W> W* named(W* widget, const char* designed, const QString& readable) {
    const QString name = QString::fromLatin1(designed);
    widget->setObjectName(name);
    widget->setAccessibleDescription(name);
    widget->setAccessibleName(readable);
    return widget;
}

} // namespace kavimo
