#pragma once

#include <QString>

namespace kavimo {

// "mm:ss", or "h:mm:ss" from one hour on.
QString FormatPlayTime(int seconds);

} // namespace kavimo
