/*
 * Splits seconds into hours, minutes and seconds and prints them padded to two digits, with the
 * hour field only from one hour on.
 */
#include "playback/PlayTime.h"

#include <cstdio>

namespace kavimo {

QString FormatPlayTime(int seconds) {
    const qint64 s = seconds;
    // Floor division: -1 gives hours -1 and rest 3599, shown as "59:59".
    const qint64 hours = s >= 0 ? s / 3600 : -((-s + 3599) / 3600); // floor
    const qint64 rest = s - hours * 3600;
    const qint64 minutes = rest / 60;
    const qint64 secs = rest - minutes * 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%.2lld:%.2lld", hours, minutes, secs);
    else
        std::snprintf(text, sizeof text, "%.2lld:%.2lld", minutes, secs);
    return QString::fromLatin1(text);
}

} // namespace kavimo
