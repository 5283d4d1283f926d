#pragma once

#include "swf/MovieClip.h"
#include "swf/SwfMovie.h"
#include "swfrender/ShapeGeometry.h"

#include <QImage>
#include <QTransform>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kavimo::swf {

// Low draws without anti-aliasing; high anti-aliases with four samples a
// pixel, as the movies' pictures were made; medium anti-aliases in one pass
// with the painter's own coverage, for when high costs more than a frame
// interval allows.
enum class RenderQuality { Low, Medium, High };

// A colour transform as factors: channel' = channel * mult + add, with
// channels 0..255 and straight (not premultiplied) colour.
struct ColorFactors {
    double mult[4] = {1, 1, 1, 1}; // r, g, b, a
    double add[4] = {0, 0, 0, 0};

    static ColorFactors from(const ColorTransform& c);
    // This transform applied after inner.
    ColorFactors after(const ColorFactors& inner) const;
    Rgba apply(Rgba c) const;
    bool isIdentity() const;
};

// Draws a movie's display lists into images. Keeps what it derived from the
// movie's characters (outlines, decoded bitmaps, texts) between frames;
// one renderer serves one movie, on one thread.
class SwfRenderer {
  public:
    explicit SwfRenderer(std::shared_ptr<const SwfMovie> movie);
    ~SwfRenderer();
    SwfRenderer(const SwfRenderer&) = delete;
    SwfRenderer& operator=(const SwfRenderer&) = delete;

    // Fills image with the stage colour and draws root over it. stageToImage
    // maps the stage's pixels (twips / 20, from the stage's top left) into
    // the image.
    void render(QImage& image, const MovieClip& root, const QTransform& stageToImage,
                RenderQuality quality);

    // How the stage sits in a view of size by the player's scale mode:
    // 0 shows all of it (letterboxed), 1 has no border (cropped), 2 fits
    // exactly (stretched), 3 draws it at its own size centred.
    static QTransform stageTransform(const Rect& stage, QSizeF size, int scaleMode = 0);

    // Draws a clip's content or another picture into a script's pixel
    // picture, over what it holds, as BitmapDraw asks.
    void drawIntoBitmap(BitmapSurface& target, const BitmapDraw& what);

    // Masks, blend modes and filters each draw into a layer the size of the
    // picture. The layers alive at once hold at most this many bytes (four
    // layers are always allowed); what would need more is not drawn.
    void setLayerBudget(std::int64_t bytes) { m_layerBudget = bytes; }
    // The most memory layers held at once while drawing the last picture.
    std::int64_t peakLayerBytes() const { return m_peakLayerBytes; }
    // Decoded bitmaps (and their tinted copies) kept between pictures hold
    // at most this many bytes each, besides the last one decoded; past it
    // the kept ones are let go and decoded again when next drawn.
    void setBitmapBudget(std::int64_t bytes);
    std::int64_t keptBitmapBytes() const;

    // Clips drawn over the main timeline in this order (the levels loaded
    // above it); they must live while pictures are drawn.
    void setLevels(std::vector<const MovieClip*> levels) { m_levels = std::move(levels); }
    // The stage colour when the movie sets none (a loaded level's).
    void setBackground(std::optional<Rgba> colour) { m_background = colour; }
    // The text field (by its object's serial) that has the keyboard focus:
    // an editable one shows its caret. 0: none.
    void setFocusedField(std::uint64_t serial) { m_focusedField = serial; }

  private:
    // One picture without anti-aliasing, pixels sampled at their centres
    // (bitmaps that ask for smoothing are smoothed at every quality).
    void renderSamples(QImage& image, const MovieClip& root, const QTransform& stageToImage,
                       RenderQuality quality, QPointF shift);

    struct Resources;
    struct Pass;
    std::shared_ptr<const SwfMovie> m_movie;
    std::unique_ptr<Resources> m_resources;
    QImage m_samples;                 // one sample's picture
    std::vector<std::uint32_t> m_sum; // the samples' channels added up, two to a word
    std::int64_t m_layerBudget = 256ll * 1024 * 1024;
    std::int64_t m_peakLayerBytes = 0;
    std::vector<const MovieClip*> m_levels;
    std::optional<Rgba> m_background;
    std::uint64_t m_focusedField = 0;
};

} // namespace kavimo::swf
