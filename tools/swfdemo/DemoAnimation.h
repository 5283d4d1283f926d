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
// into a star and back. Sprites run their own timelines. A song plays as
// the movie's stream sound; the last frame stops the movie and shows a
// round "play again" button, which chirps when pressed and on release
// plays the movie from its first frame.
QByteArray demoAnimation();

inline constexpr int kDemoFrames = 240;
// The play-again button's centre and radius, in stage pixels.
inline constexpr double kPlayAgainX = 250, kPlayAgainY = 145, kPlayAgainRadius = 38;

} // namespace kavimo::swf::demo
