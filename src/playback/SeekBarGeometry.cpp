#include "playback/SeekBarGeometry.h"

#include "playback/RoundHalfEven.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavimo {

namespace {

// Width the thumb can travel over the track.
double travelOf(const QRect& thumb, const QRect& track) {
    return double(track.width()) - double(thumb.width());
}

} // namespace

void positionToThumb(std::int32_t position, std::int32_t total, QRect& thumb, const QRect& track) {
    if (total <= 0)
        return;
    // Multiplying before dividing keeps position == total exactly at the end
    // of the travel (travel / total * total can fall a pixel short).
    const double left = double(track.left()) + std::floor(travelOf(thumb, track) * position / total);
    if (!std::isfinite(left) || left < std::numeric_limits<int>::min() ||
        left > std::numeric_limits<int>::max())
        return;
    thumb.moveLeft(int(left));
}

void setLoadBar(std::int32_t percentage, QRect& bar, const QRect& track) {
    if (percentage == -1)
        return;
    const double product = double(std::int64_t(percentage) * track.width());
    const auto rounded = roundHalfEven(product / 100.0);
    if (!rounded)
        return;
    std::int32_t width = *rounded;
    if (percentage == 100)
        width -= 2;
    // A bar cannot be narrower than nothing (a tiny track, a negative percentage).
    bar.setWidth(std::max(0, width));
}

std::int32_t thumbToPosition(std::int32_t total, const QRect& thumb, const QRect& track) {
    if (total <= 0)
        return -1;
    const double travel = travelOf(thumb, track);
    const double offset = double(thumb.left()) - double(track.left());
    return roundHalfEven(offset * total / travel).value_or(-1);
}

} // namespace kavimo
