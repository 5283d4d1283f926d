#pragma once

#include <QByteArray>

namespace kavimo::swf::demo {

// The demo installation's animation, 550 x 400 at 24 frames a second for
// ten seconds: a sky and a hill, a smiling sun whose rays turn, clouds and
// a butterfly crossing the stage, flowers, a girl who waves and a ball that
// bounces beside her. She holds a kite whose cover is a painted bitmap; a
// card in the meadow shows "a o e" in a font of our own, its letters
// hopping in turn; the title "小朋友好" is a text field drawn with the
// system's Chinese font, and beside it a morph twinkles from a round drop
// into a star and back. Sprites run their own timelines.
QByteArray demoAnimation();

} // namespace kavimo::swf::demo
