#pragma once

#include "swf/SwfHeader.h"
#include "swf/SwfRecords.h"
#include "swf/SwfShape.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kavimo::swf {

// Tag codes the reader knows by name.
enum TagCode : int {
    TagEnd = 0,
    TagShowFrame = 1,
    TagDefineShape = 2,
    TagPlaceObject = 4,
    TagRemoveObject = 5,
    TagSetBackgroundColor = 9,
    TagDefineShape2 = 22,
    TagPlaceObject2 = 26,
    TagRemoveObject2 = 28,
    TagDefineShape3 = 32,
    TagDefineSprite = 39,
    TagFrameLabel = 43,
    TagDefineMorphShape = 46,
    TagDefineVideoStream = 60,
    TagVideoFrame = 61,
    TagPlaceObject3 = 70,
    TagDefineShape4 = 83,
    TagDefineMorphShape2 = 84,
};

// PlaceObject, PlaceObject2 and PlaceObject3 as one record: what the older
// tags cannot say is absent. PlaceObject (version 1) always places a new
// character, so it has a character id and a matrix.
struct PlaceObject {
    int version = 1; // 1, 2 or 3
    std::uint16_t depth = 0;
    bool move = false; // changes (or, with a character id, replaces) what is at depth
    std::optional<std::uint16_t> characterId;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> colorTransform;
    std::optional<std::uint16_t> ratio;
    std::optional<QByteArray> name;
    std::optional<std::uint16_t> clipDepth;
    // PlaceObject3 only.
    std::optional<QByteArray> className; // with a character id it names the class only
    bool hasImage = false;
    std::optional<std::uint8_t> blendMode; // 0 and 1 both mean normal
    std::optional<bool> cacheAsBitmap;
    std::optional<bool> visible;
    std::optional<Rgba> backgroundColor;
    // The filter list as stored (count byte included), for a later part to read.
    std::optional<QByteArray> filters;
    // The clip action list as stored, for the action machine to read.
    std::optional<QByteArray> clipActions;
};

struct RemoveObject {
    std::uint16_t depth = 0;
    std::optional<std::uint16_t> characterId; // RemoveObject (version 1) only
};

struct FrameLabel {
    QByteArray name;
    bool anchor = false;
};

// One control tag kept as it is for a later part (actions, sound streams...).
struct RawTag {
    int code = 0;
    QByteArray content;
};

using ControlTag = std::variant<PlaceObject, RemoveObject, FrameLabel, RawTag>;

// The control tags between two ShowFrame tags, in file order.
struct Frame {
    std::vector<ControlTag> tags;
    std::optional<QByteArray> label; // the first FrameLabel of the frame, if any
};

struct Timeline {
    // The frames that were closed by a ShowFrame. Tags after the last
    // ShowFrame (before End) form no frame.
    std::vector<Frame> frames;
    std::uint16_t declaredFrameCount = 0; // as the header or DefineSprite states
};

struct Sprite {
    std::uint16_t id = 0;
    Timeline timeline;
};

// A definition tag kept as stored (bitmaps, fonts, texts, sounds, buttons,
// morph shapes) for the parts that read them. content excludes the tag header.
struct RawDefinition {
    int code = 0;
    std::uint16_t id = 0;
    QByteArray content;
};

using Character = std::variant<Shape, Sprite, RawDefinition>;

// Limits that keep a hostile movie from taking the client down. Passing one
// ends the reading with an error; what was read before stays.
struct MovieLimits {
    int maxSpriteNesting = 16;
    std::uint32_t maxFrames = 100'000; // per timeline
    std::uint32_t maxTagsPerFrame = 100'000;
    std::uint32_t maxCharacters = 65'536;
    // Bytes kept for characters and control tags together, beyond the file.
    std::uint64_t maxMemory = 512ull * 1024 * 1024;
    ShapeLimits shape;
};

// A movie read whole and never changed after: the header, the stage colour,
// the characters by id, and the main timeline. Shared read-only between a
// player and whatever draws it.
class SwfMovie {
  public:
    SwfHeader header;
    std::optional<Rgba> backgroundColor;
    std::map<std::uint16_t, std::shared_ptr<const Character>> characters;
    // Tags that add to a character defined before them (font infos and
    // align zones, button sounds and colour transforms), by that character's id.
    std::map<std::uint16_t, std::vector<RawDefinition>> characterExtras;
    // The JPEG tables that every DefineBits of the movie shares.
    std::optional<QByteArray> jpegTables;
    // The frames of each embedded video stream, by stream id and frame
    // number: the encoded data as stored, without the id and number. A
    // frame number given twice keeps its first data.
    std::map<std::uint16_t, std::map<std::uint16_t, QByteArray>> videoFrames;
    Timeline timeline;
    // Set when reading stopped early (damage, truncation or a limit): the
    // frames and characters before that point are still there.
    QString error;
    bool partial = false;

    const Character* character(std::uint16_t id) const;
    // The characters the main timeline's ExportAssets tags give linkage
    // names, by the name case-folded (scripts look them up without case);
    // the first tag to name one wins.
    std::map<QString, std::uint16_t> exports;
    // The character exported under name; 0 when none is.
    std::uint16_t exported(const QString& name) const;
};

// Reads a whole movie file (FWS, CWS or ZWS). Returns nullptr with a reason
// in error when there is not even a header; otherwise a movie that may be
// partial (its error says why).
std::shared_ptr<const SwfMovie> readSwfMovie(QByteArrayView file, QString* error = nullptr,
                                             const MovieLimits& limits = {});

// Reads an uncompressed body (after the 8-byte prologue, starting at the
// stage rectangle) given the header fields from that prologue.
std::shared_ptr<const SwfMovie> readSwfBody(const SwfHeader& header, QByteArrayView body,
                                            const MovieLimits& limits = {});

} // namespace kavimo::swf
