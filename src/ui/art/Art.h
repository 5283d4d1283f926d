// The client's pictures, drawn at build time by kavimo-artgen and compiled
// into this library as the resources :/art/NAME.png.
//
// Names and designed sizes (width x height, pixels); ArtList.inc is the list:
//   top bar glyphs, 36x36, drawn above the caption of a 60x58 button:
//     sbtnMain sbtnMusic sbtnSpell sbtnWord stbnNumber sbtnEnglish
//     sbtnknowledge sbtnTools sbtnMore, each also as NAME_hover;
//   imgCurPos 9x8 (marker under the current button, points up);
//   imgTl 5x84, imgTc 64x84 (stretch across), imgTr 5x84, logo 180x60;
//   imgBottomLeft 5x27, imgBottom 64x27 (stretch across), imgBottomRight 5x27;
//   limgMenu1..3, limgMin1..3, limgMax1..3, limgNor1..3 33x19 and
//     limgClose1..3 43x19 (1 normal, 2 hover, 3 pressed);
//   tree0..tree7 16x16 (the catalog tree's images by index);
//   playmode0..playmode3 24x24 (loop, in order, single loop, random);
//   il2_0 16x16 globe, il2_1 16x16 gear (main menu); il2_8 play, il2_9 pause,
//     il2_14 sound on, il2_15 muted, 24x24;
//   btnPre, btnNext, sbtnFullScreen 24x24; btnExitFullScreen 30x24;
//   imgSearch 21x20; imgVolume 30x71; pnlPlayFlvBg 64x50 (stretch across);
//   imgScrollTop 13x9, imgScrollMiddle 13x32 (stretch down), imgScrollBottom
//     13x9 (track); imgScrollTop2 13x3, imgScrollMiddle2 13x32 (stretch
//     down), imgScrollBottom2 13x3 (thumb).
// Stretched pictures change only across the stretch, so any length is clean.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRgb>
#include <QString>

namespace kavimo {

// Colours the widgets drawn next to the pictures should use.
namespace artcolor {
inline constexpr QRgb topBarCaption = 0x1b4f7a; // captions under top bar glyphs
inline constexpr QRgb statusBar = 0xd5dcf1;     // status strip background
} // namespace artcolor

// Registers the pictures with Qt's resource system. Linking the library
// registers them already; calling this is harmless and keeps a linker that
// drops unused objects from dropping them. The helpers below call it.
void initArt();

// The picture NAME at its designed size; a null image (and one warning) for
// an unknown name.
QImage artImage(const QString& name);

// Same as artImage, shared through the pixmap cache; needs a QGuiApplication.
QPixmap artPixmap(const QString& name);

// An icon of NAME; when NAME_hover exists it is the icon's Active look.
QIcon artIcon(const QString& name);

} // namespace kavimo
