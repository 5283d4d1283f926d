/*
 * Turns a movie's uncompressed tag stream into an SwfMovie. readSwfMovie hands the file to
 * SwfStream for the header and body. readBody skips the stage rectangle, rate and count, runs
 * MovieReader over the tags, then readExports builds the export names from the finished main
 * timeline. MovieReader reads one timeline per readTimeline call and recurses for each
 * DefineSprite; it files each tag as a frame's control tag, a character by id, a character extra,
 * a video frame or the shared JPEG tables. The first stop records its reason in the movie and
 * marks it partial, and whatever was read before it stays.
 */
#include "swf/SwfMovie.h"

#include "swf/SwfRecordReader.h"
#include "swf/SwfStream.h"

namespace kavimo::swf {

namespace {

// content is a view into the reader's data, so it is only valid while the buffer behind the body
// lives.
struct TagHeader {
    int code = 0;
    QByteArrayView content;
};

// Reads the next tag's header and contents; false when the tags end early.
bool nextTag(SwfRecordReader& in, TagHeader& tag) {
    // The high 10 bits hold the code and the low 6 bits a short length; a short length of 0x3f
    // means a 32-bit length follows. Example: 0x0043 is code 1 with length 3.
    const std::uint16_t codeAndLength = in.u16();
    std::uint32_t length = codeAndLength & 0x3f;
    if (length == 0x3f)
        length = in.u32();
    if (!in.ok())
        return false;
    tag.code = codeAndLength >> 6;
    // A length past the remaining data counts as an early end of the tags, just like a header cut
    // short.
    if (length > std::uint32_t(in.remaining()))
        return false;
    tag.content = in.bytes(qsizetype(length));
    return in.ok();
}

// PlaceObject has no flags, so character id, depth and matrix are always read; if any of them runs
// past the tag the reader fails and readTag drops the placement.
PlaceObject readPlaceObject1(SwfRecordReader& in) {
    PlaceObject p;
    p.version = 1;
    p.characterId = in.u16();
    p.depth = in.u16();
    p.matrix = in.matrix();
    // The colour transform is there only when the tag has room for it.
    if (!in.atEnd())
        p.colorTransform = in.cxform();
    return p;
}

// Reads PlaceObject2 (one flag byte) or PlaceObject3 (a second flag byte). Each optional field
// follows only when its flag is set, in the fixed order below, so the reads must keep this order.
// content is the whole tag, so the filter bytes can be sliced out by position.
PlaceObject readPlaceObject23(SwfRecordReader& in, QByteArrayView content, int version,
                              int swfVersion) {
    PlaceObject p;
    p.version = version;
    const std::uint8_t flags = in.u8();
    std::uint8_t flags3 = 0;
    if (version >= 3)
        flags3 = in.u8();
    const bool hasClipActions = flags & 0x80;
    const bool hasClipDepth = flags & 0x40;
    const bool hasName = flags & 0x20;
    const bool hasRatio = flags & 0x10;
    const bool hasColorTransform = flags & 0x08;
    const bool hasMatrix = flags & 0x04;
    const bool hasCharacter = flags & 0x02;
    p.move = flags & 0x01;
    const bool hasBackground = flags3 & 0x40;
    const bool hasVisible = flags3 & 0x20;
    p.hasImage = flags3 & 0x10;
    const bool hasClassName = flags3 & 0x08;
    const bool hasCacheAsBitmap = flags3 & 0x04;
    const bool hasBlendMode = flags3 & 0x02;
    const bool hasFilters = flags3 & 0x01;

    p.depth = in.u16();
    // A class name is read when its own flag is set, or when hasImage comes with a character id;
    // in both cases it comes before the character id.
    if (hasClassName || (p.hasImage && hasCharacter))
        p.className = in.string().toByteArray();
    if (hasCharacter)
        p.characterId = in.u16();
    if (hasMatrix)
        p.matrix = in.matrix();
    if (hasColorTransform)
        p.colorTransform = in.cxformWithAlpha();
    if (hasRatio)
        p.ratio = in.u16();
    if (hasName)
        p.name = in.string().toByteArray();
    if (hasClipDepth)
        p.clipDepth = in.u16();
    if (hasFilters) {
        // Kept whole for the part that draws them; each filter's length
        // depends on its kind, so the list is walked to find its end.
        const qsizetype start = in.position();
        // On an unknown filter kind the reader fails, filters stays empty, and readTag drops the
        // whole placement.
        skipFilterList(in);
        if (in.ok())
            p.filters = content.sliced(start, in.position() - start).toByteArray();
    }
    if (hasBlendMode)
        p.blendMode = in.u8();
    if (hasCacheAsBitmap)
        p.cacheAsBitmap = in.u8() != 0;
    if (hasVisible)
        p.visible = in.u8() != 0;
    if (hasBackground)
        p.backgroundColor = in.rgba();
    // Clip actions are only read from SWF 5 on, and are then taken as the rest of the tag,
    // unparsed; for earlier versions the flag is ignored.
    if (hasClipActions && swfVersion >= 5)
        p.clipActions = in.rest().toByteArray();
    return p;
}

// Holds the movie being filled, the limits, and m_used, the running memory total. Nested sprites
// are read by the same reader, so that total spans every timeline.
class MovieReader {
  public:
    MovieReader(SwfMovie& movie, const MovieLimits& limits) : m_movie(movie), m_limits(limits) {}

    // Reads tags into timeline until End or the data ends; false on an error
    // (already set in the movie).
    bool readTimeline(QByteArrayView data, Timeline& timeline, int nesting) {
        SwfRecordReader in(data);
        // frame collects control tags until a ShowFrame moves it into the timeline; tags left in
        // it when the function returns are dropped.
        Frame frame;
        while (!in.atEnd()) {
            TagHeader tag;
            if (!nextTag(in, tag))
                return stop(QStringLiteral("the movie ends inside a tag"));
            if (tag.code == TagEnd)
                return true;
            // Every tag except End is charged, including tags that readTag then skips.
            if (!charge(tag.content.size()))
                return false;
            if (!readTag(tag, timeline, frame, nesting))
                return false;
        }
        // A timeline without End still keeps its frames; the movie's own
        // end is checked by the caller.
        return true;
    }

    // Keeps only the first reason, so an error inside a nested sprite is not overwritten by the
    // outer timeline's. It always returns false, so callers can return its result directly.
    bool stop(const QString& why) {
        if (m_movie.error.isEmpty())
            m_movie.error = why;
        m_movie.partial = true;
        return false;
    }

  private:
    bool charge(qsizetype bytes) {
        // Example: a 100-byte tag adds 164 to m_used.
        m_used += std::uint64_t(bytes) + 64; // each kept tag costs some bookkeeping too
        if (m_used > m_limits.maxMemory)
            return stop(QStringLiteral("the movie needs too much memory"));
        return true;
    }

    // The limit is checked before the insert, so once the map is full even a duplicate id, which
    // would be ignored, stops the read.
    bool define(std::uint16_t id, Character character) {
        if (m_movie.characters.size() >= m_limits.maxCharacters)
            return stop(QStringLiteral("the movie has too many characters"));
        // A second definition of an id is ignored: the first one stays.
        m_movie.characters.try_emplace(id, std::make_shared<const Character>(std::move(character)));
        return true;
    }

    bool addControl(Frame& frame, ControlTag tag) {
        if (frame.tags.size() >= m_limits.maxTagsPerFrame)
            return stop(QStringLiteral("a frame has too many tags"));
        frame.tags.push_back(std::move(tag));
        return true;
    }

    bool readTag(const TagHeader& tag, Timeline& timeline, Frame& frame, int nesting) {
        const int swfVersion = m_movie.header.version;
        SwfRecordReader in(tag.content);
        switch (tag.code) {
        case TagShowFrame:
            // maxFrames applies to each timeline on its own, not to the movie as a whole.
            if (timeline.frames.size() >= m_limits.maxFrames)
                return stop(QStringLiteral("the movie has too many frames"));
            timeline.frames.push_back(std::move(frame));
            // The frame is reset after the move so the next frame starts empty.
            frame = Frame();
            return true;
        case TagSetBackgroundColor:
            // Only the first SetBackgroundColor on the main timeline that has at least 3 bytes is
            // used; later ones and any inside sprites are ignored.
            if (nesting == 0 && !m_movie.backgroundColor && tag.content.size() >= 3)
                m_movie.backgroundColor = in.rgb();
            return true;
        case TagPlaceObject:
        case TagPlaceObject2:
        case TagPlaceObject3: {
            const int version = tag.code == TagPlaceObject    ? 1
                                : tag.code == TagPlaceObject2 ? 2
                                                              : 3;
            PlaceObject p = version == 1 ? readPlaceObject1(in)
                                         : readPlaceObject23(in, tag.content, version, swfVersion);
            if (!in.ok())
                return true; // a damaged placement is dropped; the frame goes on
            return addControl(frame, std::move(p));
        }
        case TagRemoveObject: {
            RemoveObject r;
            r.characterId = in.u16();
            r.depth = in.u16();
            // A short RemoveObject is dropped and reading goes on; otherwise the per-frame tag
            // limit applies.
            return !in.ok() || addControl(frame, r);
        }
        case TagRemoveObject2: {
            RemoveObject r;
            r.depth = in.u16();
            return !in.ok() || addControl(frame, r);
        }
        case TagFrameLabel: {
            FrameLabel l;
            l.name = in.string().toByteArray();
            if (!in.ok())
                return true;
            // The anchor byte is optional, and only the value 1 marks an anchor.
            l.anchor = !in.atEnd() && in.u8() == 1;
            // frame.label keeps the frame's first label, but every label still goes into the frame
            // as a control tag.
            if (!frame.label)
                frame.label = l.name;
            return addControl(frame, std::move(l));
        }
        case TagDefineShape:
        case TagDefineShape2:
        case TagDefineShape3:
        case TagDefineShape4: {
            const int version = tag.code == TagDefineShape    ? 1
                                : tag.code == TagDefineShape2 ? 2
                                : tag.code == TagDefineShape3 ? 3
                                                              : 4;
            QString error;
            std::optional<Shape> shape = parseShape(tag.content, version, error, m_limits.shape);
            if (!shape)
                return stop(error); // later tags may use it: stop here with what we have
            // Records cost memory beyond the tag's own bytes.
            if (!charge(qsizetype(shape->records.size() * sizeof(ShapeRecord))))
                return false;
            // The id is read before the call because the order of argument evaluation is
            // unspecified and shape is moved from.
            const std::uint16_t id = shape->id;
            return define(id, std::move(*shape));
        }
        case TagDefineSprite: {
            Sprite sprite;
            sprite.id = in.u16();
            sprite.timeline.declaredFrameCount = in.u16();
            if (!in.ok())
                return stop(QStringLiteral("a sprite is damaged"));
            // nesting counts sprite levels, with the main timeline at 0. With a limit of 16, a
            // sprite found at nesting 16 would be level 17 and stops the read.
            if (nesting + 1 > m_limits.maxSpriteNesting)
                return stop(QStringLiteral("sprites are nested too deeply"));
            // The sprite's tags are read by this same reader, so they count toward the shared
            // memory total and their errors stop the whole movie.
            const bool whole = readTimeline(in.rest(), sprite.timeline, nesting + 1);
            // A sprite read in part is kept: its frames so far can play.
            const std::uint16_t id = sprite.id;
            // define runs even when the sprite was cut short, and the result is false if either
            // step failed.
            return define(id, std::move(sprite)) && whole;
        }
        default:
            break;
        }
        // VideoFrame holds a stream id and a frame number, then the encoded frame; maxFrames
        // bounds each stream's frame count, as it does each timeline's.
        if (tag.code == TagVideoFrame) {
            const std::uint16_t stream = in.u16();
            const std::uint16_t number = in.u16();
            if (!in.ok())
                return true; // too short to hold a frame
            // operator[] creates the stream's map on first use, before the limit is checked.
            std::map<std::uint16_t, QByteArray>& frames = m_movie.videoFrames[stream];
            if (frames.size() >= m_limits.maxFrames)
                return stop(QStringLiteral("a video has too many frames"));
            frames.try_emplace(number, in.rest().toByteArray());
            return true;
        }
        if (tag.code == 8) { // JPEGTables
            // Only the first JPEGTables tag is kept.
            if (!m_movie.jpegTables)
                m_movie.jpegTables = tag.content.toByteArray();
            return true;
        }
        // An extra's first two bytes name the character it adds to. It is filed under that id
        // whether or not the character exists yet, and its content keeps those id bytes.
        if (isExtra(tag.code)) {
            RawDefinition d;
            d.code = tag.code;
            d.id = in.u16();
            if (!in.ok())
                return true;
            d.content = tag.content.toByteArray();
            std::vector<RawDefinition>& extras = m_movie.characterExtras[d.id];
            if (extras.size() >= 16)
                return true; // more than a character can use
            extras.push_back(std::move(d));
            return true;
        }
        if (isDefinition(tag.code)) {
            RawDefinition d;
            d.code = tag.code;
            d.id = in.u16();
            if (!in.ok())
                return true; // too short to define anything
            // content keeps the id bytes, so readers of a RawDefinition parse from the start of
            // the tag.
            d.content = tag.content.toByteArray();
            return define(d.id, std::move(d));
        }
        // Kept control tags go into the current frame unread, as RawTag, and count toward the
        // per-frame tag limit.
        if (isKeptControl(tag.code))
            return addControl(frame, RawTag{tag.code, tag.content.toByteArray()});
        return true; // unknown or not needed: skipped
    }

    // Definitions kept as RawDefinition. Shapes and sprites are parsed in readTag's switch, so
    // their codes are not listed here.
    static bool isDefinition(int code) {
        switch (code) {
        case 6:  // DefineBits
        case 7:  // DefineButton
        case 10: // DefineFont
        case 11: // DefineText
        case 14: // DefineSound
        case 20: // DefineBitsLossless
        case 21: // DefineBitsJPEG2
        case 33: // DefineText2
        case 34: // DefineButton2
        case 35: // DefineBitsJPEG3
        case 36: // DefineBitsLossless2
        case 37: // DefineEditText
        case 46: // DefineMorphShape
        case 48: // DefineFont2
        case 60: // DefineVideoStream
        case 75: // DefineFont3
        case 84: // DefineMorphShape2
        case 90: // DefineBitsJPEG4
        case 91: // DefineFont4
            return true;
        default:
            return false;
        }
    }

    // Tags that add to an earlier character; they are filed in characterExtras by that character's
    // id.
    static bool isExtra(int code) {
        switch (code) {
        case 13: // DefineFontInfo
        case 17: // DefineButtonSound
        case 23: // DefineButtonCxform
        case 62: // DefineFontInfo2
        case 73: // DefineFontAlignZones
            return true;
        default:
            return false;
        }
    }

    // Control tags kept as RawTag in their frame; readExports later reads ExportAssets (56) back
    // out of them.
    static bool isKeptControl(int code) {
        switch (code) {
        case 12: // DoAction
        case 15: // StartSound
        case 18: // SoundStreamHead
        case 19: // SoundStreamBlock
        case 45: // SoundStreamHead2
        case 56: // ExportAssets
        case 59: // DoInitAction
        case 69: // FileAttributes
        case 76: // SymbolClass
        case 82: // DoABC
        case 89: // StartSound2
            return true;
        default:
            return false;
        }
    }

    SwfMovie& m_movie;
    const MovieLimits& m_limits;
    std::uint64_t m_used = 0;
};

} // namespace

// Returns nullptr for an id that was never defined.
const Character* SwfMovie::character(std::uint16_t id) const {
    const auto it = characters.find(id);
    return it == characters.end() ? nullptr : it->second.get();
}

// The key is case-folded just as readExports folds it, so lookups ignore case. An export of
// character 0 cannot be told apart from no export.
std::uint16_t SwfMovie::exported(const QString& name) const {
    const auto it = exports.find(name.toCaseFolded());
    return it == exports.end() ? 0 : it->second;
}

namespace {

// The linkage names of the main timeline's ExportAssets tags: a count,
// then (id, null-terminated name) pairs.
void readExports(SwfMovie& movie) {
    // Runs after the main timeline is read, so it searches only frames closed by a ShowFrame, and
    // never the timelines of sprites.
    for (const Frame& frame : movie.timeline.frames)
        for (const ControlTag& tag : frame.tags) {
            const auto* raw = std::get_if<RawTag>(&tag);
            if (!raw || raw->code != 56)
                continue;
            SwfRecordReader r(raw->content);
            // When the count is larger than the entries present, the loop ends as soon as the
            // reader fails.
            const int count = r.u16();
            // Ids are 16 bits: more names than that only repeat them.
            for (int i = 0; i < count && r.ok() && movie.exports.size() < 65536; ++i) {
                const std::uint16_t id = r.u16();
                const QByteArrayView name = r.string();
                // A truncated entry is not added, and emplace keeps the first id given for a name.
                if (r.ok())
                    movie.exports.emplace(QString::fromUtf8(name).toCaseFolded(), id);
            }
        }
}

// body starts at the stage rectangle. The rectangle, rate and count are read only to skip them,
// since header already holds them. A movie always comes back, possibly empty and partial.
std::shared_ptr<SwfMovie> readBody(const SwfHeader& header, QByteArrayView body,
                                   const MovieLimits& limits) {
    auto movie = std::make_shared<SwfMovie>();
    movie->header = header;
    movie->timeline.declaredFrameCount = header.frameCount;
    SwfRecordReader in(body);
    in.rect();
    in.u16();
    in.u16();
    MovieReader reader(*movie, limits);
    if (!in.ok()) {
        reader.stop(QStringLiteral("damaged header"));
        return movie;
    }
    // The result is not checked: any error is already in the movie, and exports are read from
    // whatever frames were kept.
    reader.readTimeline(in.rest(), movie->timeline, 0);
    readExports(*movie);
    return movie;
}

} // namespace

// Wraps readBody to hand the movie out as const.
std::shared_ptr<const SwfMovie> readSwfBody(const SwfHeader& header, QByteArrayView body,
                                            const MovieLimits& limits) {
    return readBody(header, body, limits);
}

std::shared_ptr<const SwfMovie> readSwfMovie(QByteArrayView file, QString* error,
                                             const MovieLimits& limits) {
    // The whole file is appended and finished at once, so the stream can decompress it in one go
    // and tell whether it is truncated.
    SwfStream stream;
    stream.append(file);
    stream.finish();
    if (!stream.hasHeader()) {
        if (error)
            *error = stream.failed() ? stream.error() : QStringLiteral("damaged header");
        return nullptr;
    }
    std::shared_ptr<SwfMovie> movie = readBody(stream.header(), stream.body(), limits);
    // A stream failure or a short file marks the movie partial even when the tags read cleanly; a
    // reason set while reading the tags keeps priority.
    if (stream.failed() || stream.isTruncated()) {
        movie->partial = true;
        if (movie->error.isEmpty())
            movie->error =
                stream.failed() ? stream.error() : QStringLiteral("the movie is cut short");
    }
    // error receives the movie's reason, which stays empty for a complete read.
    if (error)
        *error = movie->error;
    return movie;
}

} // namespace kavimo::swf
