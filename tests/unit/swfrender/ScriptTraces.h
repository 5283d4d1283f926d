#pragma once
// What a player's scripts traced, for tests that compare it with a list.
#include "swfrender/SwfPlayer.h"

#include <QStringList>

namespace kavimo::swf {

inline QStringList traces(SwfPlayer& p) {
    QStringList out;
    for (const QString& s : p.scripts().traces())
        out << s;
    return out;
}

} // namespace kavimo::swf
