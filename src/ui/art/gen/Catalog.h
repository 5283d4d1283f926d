// The designed pictures (from ArtList.inc) and their drawings.
#pragma once

#include "Kit.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

namespace kavimo::artgen {

struct Entry {
    QString name;
    QSize size;
};

// Every designed picture, in list order.
const std::vector<Entry>& entries();

// Draws one designed picture; a null image when no drawing has that name.
QImage render(const Registry& drawings, const Entry& e);

// All drawings by name.
Registry allDrawings();

// A contact sheet: every picture enlarged with its name, and the pictures
// put together as the window shows them.
QImage contactSheet(const Registry& drawings);

} // namespace kavimo::artgen
