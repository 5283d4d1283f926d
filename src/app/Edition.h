#pragma once

#include <QString>

namespace kavimo {

// What the build number of the file version selects: the window title, the
// name that keeps one copy of the edition running, and the title on the top
// bar. 21..25 are the one-channel editions; any other number is the full one.
struct EditionInfo {
    QString title;
    QString mutexName;
    QString barTitle;
};

EditionInfo editionInfo(int edition);

} // namespace kavimo
