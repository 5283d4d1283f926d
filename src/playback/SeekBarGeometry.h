#pragma once

#include <QRect>
#include <cstdint>

namespace kavimo {

// The seek bar's arithmetic on plain rectangles in one parent's coordinates:
// track = pnlLoadAll, thumb = pnlPlayPos, bar = pnlLoadPercent. Positions
// and totals are seconds (frames for animations). The widget layer applies
// the rectangles to the panels.

// Puts the thumb's left edge at floor(travel * position / total) right of
// the track's; nothing when total <= 0 or the place cannot be computed.
void positionToThumb(std::int32_t position, std::int32_t total, QRect& thumb, const QRect& track);

// Bar width round(percentage * track width / 100), halves to even, and 2
// pixels less at exactly 100; nothing for -1.
void setLoadBar(std::int32_t percentage, QRect& bar, const QRect& track);

// The position at the thumb's place, rounded halves to even; -1 when total
// <= 0 or there is no travel.
std::int32_t thumbToPosition(std::int32_t total, const QRect& thumb, const QRect& track);

} // namespace kavimo
