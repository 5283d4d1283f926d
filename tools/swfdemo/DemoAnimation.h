#pragma once

#include <QByteArray>
#include <QString>

namespace kavimo::swf::demo {

// What makes one programme's animation its own; the defaults give the demo
// installation's first animation.
struct AnimationLook {
    QString title = QStringLiteral("小朋友好"); // on the banner, shrunk to fit
    // The card's pieces, separated by blanks, hop in turn. Pieces that use
    // only the letters a, o and e are drawn in the movie's own font, others
    // (characters, numbers, words) in fields of the system's font.
    QString card = QStringLiteral("a o e");
    int palette = 0; // sky and hills, 0 to kPalettes - 1 (taken modulo)
    int tune = 0;    // the stream sound's song, 0 to kTunes - 1 (taken modulo)
};

inline constexpr int kPalettes = 4;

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
QByteArray demoAnimation(const AnimationLook& look = {});

inline constexpr int kDemoFrames = 240;
// The play-again button's centre and radius, in stage pixels.
inline constexpr double kPlayAgainX = 250, kPlayAgainY = 145, kPlayAgainRadius = 38;

} // namespace kavimo::swf::demo
