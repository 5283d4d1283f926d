#pragma once

#include "swf/BitmapSurface.h"
#include "swf/SwfRecords.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kavimo::swf {

struct GradientRecord {
    std::uint8_t ratio = 0; // 0..255 along the gradient
    Rgba color;
};

enum class SpreadMode : std::uint8_t { Pad = 0, Reflect = 1, Repeat = 2, Reserved = 3 };
enum class InterpolationMode : std::uint8_t {
    Normal = 0,
    Linear = 1,
    Reserved2 = 2,
    Reserved3 = 3
};

struct Gradient {
    SpreadMode spread = SpreadMode::Pad;
    InterpolationMode interpolation = InterpolationMode::Normal;
    std::vector<GradientRecord> records;
    double focalPoint = 0; // -1..1, focal radial gradients only
};

struct FillStyle {
    // The type byte as stored: 0x00 solid, 0x10 linear, 0x12 radial,
    // 0x13 focal radial, 0x40 repeating bitmap, 0x41 clipped bitmap,
    // 0x42 repeating unsmoothed, 0x43 clipped unsmoothed.
    enum Type : std::uint8_t {
        Solid = 0x00,
        LinearGradient = 0x10,
        RadialGradient = 0x12,
        FocalGradient = 0x13,
        RepeatingBitmap = 0x40,
        ClippedBitmap = 0x41,
        RepeatingBitmapHard = 0x42,
        ClippedBitmapHard = 0x43,
    };
    Type type = Solid;
    Rgba color;                      // Solid
    Matrix matrix;                   // gradients and bitmaps
    Gradient gradient;               // gradients
    std::uint16_t bitmapId = 0xffff; // bitmaps; 0xffff means none
    // A script's pixel picture in place of a bitmap character, read as it
    // is each time the fill is drawn.
    std::shared_ptr<const BitmapSurface> surface;

    bool isGradient() const { return type >= LinearGradient && type <= FocalGradient; }
    bool isBitmap() const { return type >= RepeatingBitmap && type <= ClippedBitmapHard; }
    bool bitmapRepeats() const { return type == RepeatingBitmap || type == RepeatingBitmapHard; }
    bool bitmapSmoothed() const { return type == RepeatingBitmap || type == ClippedBitmap; }
};

enum class CapStyle : std::uint8_t { Round = 0, None = 1, Square = 2 };
enum class JoinStyle : std::uint8_t { Round = 0, Bevel = 1, Miter = 2 };

// One line style. DefineShape 1-3 give width and colour only (the LINESTYLE
// record); DefineShape4 adds the rest (LINESTYLE2), whose defaults here
// match what the older record means.
struct LineStyle {
    std::uint16_t width = 0; // twips; 0 draws a hairline
    Rgba color;
    CapStyle startCap = CapStyle::Round;
    CapStyle endCap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    bool noHScale = false;
    bool noVScale = false;
    bool pixelHinting = false;
    bool noClose = false;
    double miterLimit = 3;         // 8.8, join == Miter only
    std::optional<FillStyle> fill; // LINESTYLE2 with a fill instead of a colour
};

// One shape record. Style indices are 1-based into the styles in force when
// the record is drawn (0 = none); a record with newStyles replaces them, its
// own indices included (they are stored before the new table but, being
// read with the old table's bit widths, only a later record can pick a
// style past the old table's size).
struct ShapeRecord {
    enum class Kind : std::uint8_t { StyleChange, StraightEdge, CurvedEdge };
    Kind kind = Kind::StyleChange;

    // StyleChange: each part is present only when its flag is set.
    bool hasMoveTo = false;
    std::int32_t moveX = 0, moveY = 0; // absolute, twips
    bool hasFill0 = false, hasFill1 = false, hasLine = false;
    std::uint32_t fill0 = 0, fill1 = 0, line = 0;
    bool hasNewStyles = false;        // then the records' styles index into newStyles below
    std::uint32_t newStylesIndex = 0; // into Shape::styleTables

    // Edges: deltas in twips. A straight edge uses dx, dy; a curve goes
    // by its control point (cx, cy) to the anchor (ax, ay), each relative.
    std::int32_t dx = 0, dy = 0;
    std::int32_t cx = 0, cy = 0, ax = 0, ay = 0;
};

struct StyleTable {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};

// DefineShape, DefineShape2, DefineShape3 (alpha in colours) or DefineShape4.
struct Shape {
    std::uint16_t id = 0;
    int version = 1; // 1..4
    Rect bounds;
    // DefineShape4 only.
    Rect edgeBounds;
    bool usesFillWindingRule = false;
    bool usesNonScalingStrokes = false;
    bool usesScalingStrokes = false;
    // styleTables[0] is the initial table; each new-styles record adds one.
    std::vector<StyleTable> styleTables;
    std::vector<ShapeRecord> records;
};

// Limits on what a shape may hold; past them the shape is refused.
struct ShapeLimits {
    std::uint32_t maxRecords = 1'000'000;
    std::uint32_t maxStyles = 65'535; // fills or lines in one table
    std::uint32_t maxStyleTables = 10'000;
};

// Reads a DefineShape tag's contents (version 1 to 4). Returns nullopt with
// a reason in error when the data is damaged or passes a limit.
std::optional<Shape> parseShape(QByteArrayView content, int version, QString& error,
                                const ShapeLimits& limits = {});

class SwfRecordReader;
// Reads one FILLSTYLE / LINESTYLE(2) array; exposed for morph shapes later.
bool readFillStyles(SwfRecordReader& in, int version, std::vector<FillStyle>& out,
                    const ShapeLimits& limits);
bool readLineStyles(SwfRecordReader& in, int version, std::vector<LineStyle>& out,
                    const ShapeLimits& limits);
// Reads a SHAPE's index widths and records up to its end record, appending
// to shape.records (and, for version 2 and later, shape.styleTables). Morph
// shapes read their start and end edges with it.
bool readShapeRecords(SwfRecordReader& in, Shape& shape, const ShapeLimits& limits, QString& error);

} // namespace kavimo::swf
