#pragma once

#include <QByteArray>

namespace kavimo::swf::demo {

// The demo installation's animation, 550 x 400 at 24 frames a second for
// ten seconds: a sky and a hill, a smiling sun whose rays turn, clouds and
// a butterfly crossing the stage, flowers, a girl who waves and a ball that
// bounces beside her. Sprites run their own timelines.
QByteArray demoAnimation();

} // namespace kavimo::swf::demo
