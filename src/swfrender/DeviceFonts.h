#pragma once

#include <QImage>
#include <QPoint>
#include <QStringList>
#include <memory>

namespace kavimo::swf {

// One glyph of a system font as drawn at a pixel size: its coverage
// (Alpha8), where the picture's top-left corner sits from the pen on the
// baseline, and how far the pen then moves, in whole pixels.
struct DeviceGlyph {
    QImage coverage;
    QPoint offset;
    int advance = 0;
};

// Text in the system's fonts drawn glyph by glyph, each glyph hinted by the
// font's own instructions at the pixel size it is drawn at and put on whole
// pixels: the look such text has always had in the players movies were
// made for, sharp stems and pen steps of whole pixels.
//
// A font is the first family the system has of a list, and after it the
// others that have a file, so that a character the first font lacks (a
// Chinese one in a Latin font) comes from a later one. Safe to use from
// several threads; glyphs are kept once drawn, within a budget.
class DeviceFont {
  public:
    // nullptr when no family of the list has a font file the system can
    // read (the caller then draws the system's outlines its own way).
    static std::shared_ptr<const DeviceFont> find(const QStringList& families, bool bold,
                                                  bool italic);

    // Whole pixels the pen moves after c at the pixel size.
    int advance(char32_t c, int pixels) const;
    // The glyph of c at the pixel size (an empty coverage for a blank one).
    DeviceGlyph glyph(char32_t c, int pixels) const;

    // The pixel size text of so many twips is drawn at, scaled by so many
    // pixels to a twip.
    static int pixelSize(double twips, double pixelsPerTwip);

    struct Faces;
    explicit DeviceFont(std::shared_ptr<Faces> faces) : m_faces(std::move(faces)) {}

  private:
    std::shared_ptr<Faces> m_faces;
};

} // namespace kavimo::swf
