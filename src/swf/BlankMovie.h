#pragma once

#include <QByteArray>
#include <cstdint>

namespace kavimo::swf {

// An uncompressed movie of one empty frame on a stage of one colour
// (0xRRGGBB). frameRateFixed is frames per second in 8.8 fixed point.
QByteArray makeBlankMovie(int widthPixels, int heightPixels, std::uint16_t frameRateFixed,
                          std::uint32_t rgb, int version = 6);

} // namespace kavimo::swf
