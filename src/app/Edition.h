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

// The hint the transport bar shows in a channel (edition) without practice:
// "提示:"练"暂不可用" for 21, empty for any other.
QString channelHint(int channel);

} // namespace kavimo
