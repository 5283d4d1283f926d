#pragma once

#include "swf/SwfRecords.h"

#include <QByteArrayView>
#include <QImage>
#include <QMargins>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavimo::swf {

struct GradientStop {
    Rgba color;
    std::uint8_t ratio = 0;
    bool operator==(const GradientStop&) const = default;
};

// One display-object filter as a placement lists it. The blur-based kinds
// share the blur, strength and flag fields; the rest fall to the kinds that
// use them. Distances and blur sizes are in the movie's pixels.
struct Filter {
    enum class Type : std::uint8_t {
        DropShadow = 0,
        Blur = 1,
        Glow = 2,
        Bevel = 3,
        GradientGlow = 4,
        Convolution = 5,
        ColorMatrix = 6,
        GradientBevel = 7,
    };
    Type type = Type::Blur;

    // Blur, and the blur under every shadow, glow and bevel. Box widths,
    // already limited to what the player draws (0 to 255, at most 15 passes).
    double blurX = 0, blurY = 0;
    int passes = 1;
    // Drop shadow and glow colour; the bevel's shadow colour.
    Rgba color{0, 0, 0, 255};
    Rgba highlightColor{255, 255, 255, 255}; // bevel
    double angle = 0;                        // radians, clockwise on screen from the x axis
    double distance = 0;                     // drop shadow and bevels
    double strength = 1;                     // multiplies the blurred alpha
    bool inner = false;
    bool knockout = false;
    bool compositeSource = true;        // false hides the object under its shadow or glow
    bool onTop = false;                 // bevels: drawn on both sides of the edge
    std::vector<GradientStop> gradient; // gradient glow and bevel

    // Convolution: matrixX columns by matrixY rows, row by row. The colour
    // matrix keeps its 20 values in matrix too.
    int matrixX = 0, matrixY = 0;
    std::vector<float> matrix;
    float divisor = 1, bias = 0;
    bool preserveAlpha = true;
    bool clamp = true;
    Rgba defaultColor{0, 0, 0, 0};
};

// The filter list of a placement as stored (count byte first). nullopt with
// a reason in error when it is damaged or cut short.
std::optional<std::vector<Filter>> parseFilters(QByteArrayView list, QString& error);

// How far the filters reach beyond what they are applied to, in image
// pixels, at the given scale from the movie's pixels to the image's
// (filters scale with the stage: a 4 px blur on a stage drawn at 2x blurs 8).
QMargins filterMargins(const std::vector<Filter>& filters, double scaleX, double scaleY);

// Applies the filters in order to layer (premultiplied ARGB32, already grown
// by filterMargins), in place. Other formats are converted first.
void applyFilters(QImage& layer, const std::vector<Filter>& filters, double scaleX, double scaleY);

} // namespace kavimo::swf
