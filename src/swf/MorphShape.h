#pragma once

#include "swf/SwfShape.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavimo::swf {

// A fill that changes along a morph: start and end have the same type, the
// same bitmap and, for gradients, the same spread, interpolation and number
// of records; everything else (colours, matrices, record ratios and colours,
// focal point) goes from the start value to the end value.
struct MorphFillStyle {
    FillStyle start;
    FillStyle end;
};

// A line that changes along a morph: width and colour (or fill) go from
// start to end; caps, join, flags and miter limit are the same at both ends.
struct MorphLineStyle {
    LineStyle start;
    LineStyle end;
};

// DefineMorphShape (version 1) or DefineMorphShape2 (version 2).
struct MorphShape {
    std::uint16_t id = 0;
    int version = 1;
    Rect startBounds, endBounds;
    // DefineMorphShape2 only.
    Rect startEdgeBounds, endEdgeBounds;
    bool usesNonScalingStrokes = false;
    bool usesScalingStrokes = false;
    // One style table for the whole morph.
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    // The start edges carry the styles; the end edges give only positions
    // (their style changes matter for their moves alone). Edges pair up one
    // to one in order.
    std::vector<ShapeRecord> startEdges;
    std::vector<ShapeRecord> endEdges;
};

// Reads a DefineMorphShape (version 1) or DefineMorphShape2 (version 2) tag's
// whole contents, id included. Returns nullopt with a reason in error when
// the data is damaged, passes a limit, or its start and end edges do not
// pair up.
std::optional<MorphShape> parseMorphShape(QByteArrayView content, int version, QString& error,
                                          const ShapeLimits& limits = {});

// The morph at ratio (0 = start, 65535 = end) as an ordinary shape with one
// style table: version 3 for DefineMorphShape, 4 for DefineMorphShape2.
Shape morphShapeAt(const MorphShape& morph, std::uint16_t ratio);

} // namespace kavimo::swf
