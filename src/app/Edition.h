#pragma once

#include <QString>

namespace kavimo {

// What the build number of the file version selects: the window title and
// the name that keeps one copy of the edition running.
struct EditionInfo {
    QString title;
    QString mutexName;
};

EditionInfo editionInfo(int edition);

} // namespace kavimo
