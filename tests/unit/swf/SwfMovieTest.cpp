/*
 * Builds small SWF files from writer helpers, reads them with `readSwfMovie`, and checks what the
 * resulting movie holds: characters by id, the tags of each frame, labels, background colour, the
 * extras kept beside a character, JPEG tables and video frames. The helpers in the anonymous
 * namespace each produce the bytes of one tag, and `smallMovie` joins them into a whole file in
 * either compression. Other tests cut that file short, lower each `MovieLimits` field or nest
 * sprites deeply, and expect a movie marked `partial` with an error rather than a crash. Two tests
 * walk the shared corpus, and every file must read whole.
 */
#include "swf/SwfMovie.h"

#include "SwfWriter.h"
#include "support/SwfCorpus.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

// ShowFrame has an empty body; the tags before it make up the frame it closes.
QByteArray showFrame() {
    return w::tag(TagShowFrame, {});
}

// The tag code follows `version`, so the same helper writes PlaceObject, PlaceObject2 or
// PlaceObject3.
QByteArray place(const PlaceObject& p) {
    return w::tag(w::placeObjectCode(p.version), w::placeObject(p));
}

// A shape with one style table holding one red fill; the first record moves the pen and selects
// fill 1, and one straight edge follows.
QByteArray square(std::uint16_t id) {
    Shape s;
    s.id = id;
    s.bounds = {0, 200, 0, 200};
    FillStyle red;
    red.color = {255, 0, 0, 255};
    s.styleTables.push_back({{red}, {}});
    ShapeRecord start;
    start.hasMoveTo = true;
    start.hasFill1 = true;
    start.fill1 = 1;
    ShapeRecord edge;
    edge.kind = ShapeRecord::Kind::StraightEdge;
    edge.dx = 200;
    s.records = {start, edge};
    return w::tag(TagDefineShape, w::defineShape(s));
}

// A small movie: background, a square, a sprite of two frames holding the
// square, placed, moved, labelled and removed over three frames.
QByteArray smallMovie(Compression compression = Compression::None) {
    // The sprite's two frames: frame 1 places shape 1 at depth 1, and frame 2 removes that depth
    // again.
    PlaceObject inSprite;
    inSprite.version = 2;
    inSprite.depth = 1;
    inSprite.characterId = 1;
    const QByteArray spriteTags = place(inSprite) + showFrame() +
                                  w::tag(TagRemoveObject2, QByteArray("\x01\x00", 2)) + showFrame();
    PlaceObject p1;
    // Version 1 always carries a character id and a matrix, so p1 sets both; the test reads them
    // back.
    p1.version = 1;
    p1.depth = 2;
    p1.characterId = 1;
    p1.matrix = Matrix{1, 1, 0, 0, 40, 60};
    PlaceObject p2;
    p2.version = 2;
    p2.depth = 3;
    p2.characterId = 2;
    // A move with no character id changes only the matrix of the object at depth 3.
    PlaceObject moved;
    moved.version = 2;
    moved.depth = 3;
    moved.move = true;
    moved.matrix = Matrix{1, 1, 0, 0, 100, 0};
    QByteArray remove1;
    remove1.append("\x01\x00\x02\x00", 4);
    // The definitions go before the first ShowFrame and are not frame tags: frame 1 holds the two
    // placements, frame 2 the label and the move, and frame 3 the removal; 3 is the stated frame
    // count.
    return w::movie(w::tag(TagSetBackgroundColor, QByteArray("\x10\x20\x30", 3)) + square(1) +
                        w::tag(TagDefineSprite, w::defineSprite(2, 2, spriteTags)) + place(p1) +
                        place(p2) + showFrame() + w::tag(TagFrameLabel, QByteArray("two\0", 4)) +
                        place(moved) + showFrame() + w::tag(TagRemoveObject, remove1) + showFrame(),
                    3, 10, compression);
}

std::shared_ptr<const SwfMovie> read(const QByteArray& file, QString* error = nullptr,
                                     const MovieLimits& limits = {}) {
    return readSwfMovie(file, error, limits);
}

} // namespace

// Runs the same checks on the uncompressed and the zlib-compressed forms, whose signatures start
// with 'F' and 'C'.
TEST(SwfMovie, ReadsASmallMovie) {
    for (Compression c : {Compression::None, Compression::Zlib}) {
        SCOPED_TRACE(int(c));
        const QByteArray file = smallMovie(c);
        EXPECT_EQ(file[0], c == Compression::None ? 'F' : 'C');
        QString error;
        const auto movie = read(file, &error);
        ASSERT_TRUE(movie);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_FALSE(movie->partial);
        EXPECT_EQ(movie->backgroundColor, (Rgba{0x10, 0x20, 0x30, 255}));
        ASSERT_EQ(movie->timeline.frames.size(), 3u);
        EXPECT_EQ(movie->timeline.declaredFrameCount, 3);

        ASSERT_TRUE(movie->character(1));
        EXPECT_TRUE(std::holds_alternative<Shape>(*movie->character(1)));
        const auto* sprite = std::get_if<Sprite>(movie->character(2));
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->timeline.declaredFrameCount, 2);
        ASSERT_EQ(sprite->timeline.frames.size(), 2u);
        ASSERT_EQ(sprite->timeline.frames[1].tags.size(), 1u);
        EXPECT_EQ(std::get<RemoveObject>(sprite->timeline.frames[1].tags[0]).depth, 1);

        const Frame& first = movie->timeline.frames[0];
        // Only the two place tags count as frame 1 tags; the background colour, the shape and the
        // sprite are stored elsewhere.
        ASSERT_EQ(first.tags.size(), 2u);
        const auto& p1 = std::get<PlaceObject>(first.tags[0]);
        EXPECT_EQ(p1.version, 1);
        EXPECT_EQ(p1.characterId, 1);
        EXPECT_EQ(p1.depth, 2);
        EXPECT_EQ(p1.matrix, (Matrix{1, 1, 0, 0, 40, 60}));
        EXPECT_FALSE(p1.colorTransform);

        const Frame& second = movie->timeline.frames[1];
        // The label belongs to the frame it appears in and is kept without its terminating zero.
        EXPECT_EQ(second.label, QByteArray("two"));
        ASSERT_EQ(second.tags.size(), 2u);
        EXPECT_TRUE(std::get<PlaceObject>(second.tags[1]).move);

        const auto& removed = std::get<RemoveObject>(movie->timeline.frames[2].tags[0]);
        EXPECT_EQ(removed.characterId, 1);
        EXPECT_EQ(removed.depth, 2);
    }
}

// Writes each PlaceObject through the writer, reads it back, and compares every field, so a flag
// or field missed on either side shows up.
TEST(SwfMovie, PlaceObjectFieldCombinations) {
    ColorTransform fade;
    fade.alphaMult = 128;
    fade.redAdd = -20;
    const QByteArray filters = QByteArray::fromHex("02"
                                                   "01"
                                                   "00000100"
                                                   "00000100"
                                                   "01" // blur
                                                   "06") +
                               QByteArray(80, '\x01'); // colour matrix
    struct Case {
        const char* name;
        PlaceObject p;
    };
    std::vector<Case> cases;
    {
        PlaceObject p;
        p.version = 2;
        p.depth = 5;
        p.move = true;
        cases.push_back({"move only", p});
        // The same depth, move flag and new character make a replacement.
        p.characterId = 9;
        cases.push_back({"replace", p});
        // `p` keeps growing, so this case carries every version 2 field at once.
        p.move = false;
        p.matrix = Matrix{2, 0.5, 0.25, -0.25, -10, 10};
        p.colorTransform = fade;
        p.ratio = 65535;
        p.name = QByteArray("star");
        p.clipDepth = 7;
        p.clipActions = QByteArray::fromHex("0000"
                                            "01000000"
                                            "00000000"); // kept as stored
        cases.push_back({"all of version 2", p});
        // `q` starts as a copy of the full version 2 case and adds every field only version 3 can
        // carry.
        PlaceObject q = p;
        q.version = 3;
        q.className = QByteArray("Star");
        q.filters = filters;
        q.blendMode = 3;
        q.cacheAsBitmap = true;
        q.visible = false;
        q.backgroundColor = Rgba{1, 2, 3, 4};
        cases.push_back({"all of version 3", q});
        // Only the blend mode is set, so the reader must take every other version 3 field as
        // absent.
        PlaceObject r;
        r.version = 3;
        r.depth = 1;
        r.move = true;
        r.blendMode = 14;
        cases.push_back({"version 3 blend only", r});
        PlaceObject one;
        one.version = 1;
        one.characterId = 3;
        one.depth = 4;
        one.matrix = Matrix{1, 1, 0, 0, 5, 5};
        one.colorTransform = ColorTransform{256, 128, 256, 256, 10, 0, 0, 0};
        cases.push_back({"version 1 with colour", one});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A one-frame movie whose only tag is the placement under test.
        const auto movie = read(w::movie(place(c.p) + showFrame(), 1, 10));
        ASSERT_TRUE(movie);
        EXPECT_FALSE(movie->partial) << movie->error.toStdString();
        ASSERT_EQ(movie->timeline.frames.size(), 1u);
        ASSERT_EQ(movie->timeline.frames[0].tags.size(), 1u);
        const auto& got = std::get<PlaceObject>(movie->timeline.frames[0].tags[0]);
        EXPECT_EQ(got.version, c.p.version);
        EXPECT_EQ(got.depth, c.p.depth);
        EXPECT_EQ(got.move, c.p.move);
        EXPECT_EQ(got.characterId, c.p.characterId);
        EXPECT_EQ(got.matrix, c.p.matrix);
        EXPECT_EQ(got.colorTransform, c.p.colorTransform);
        EXPECT_EQ(got.ratio, c.p.ratio);
        EXPECT_EQ(got.name, c.p.name);
        EXPECT_EQ(got.clipDepth, c.p.clipDepth);
        EXPECT_EQ(got.clipActions, c.p.clipActions);
        EXPECT_EQ(got.className, c.p.className);
        EXPECT_EQ(got.filters, c.p.filters);
        EXPECT_EQ(got.blendMode, c.p.blendMode);
        EXPECT_EQ(got.cacheAsBitmap, c.p.cacheAsBitmap);
        EXPECT_EQ(got.visible, c.p.visible);
        EXPECT_EQ(got.backgroundColor, c.p.backgroundColor);
    }
}

TEST(SwfMovie, SpritesNestUpToTheLimit) {
    // Sprite 1 holds sprite 2 holds ... holds sprite depth.
    auto nested = [](int depth) {
        QByteArray inner = showFrame();
        for (int id = depth; id >= 1; --id)
            inner = w::tag(TagDefineSprite, w::defineSprite(std::uint16_t(id), 1, inner)) +
                    (id > 1 ? showFrame() : QByteArray());
        return w::movie(inner + showFrame(), 1);
    };
    MovieLimits limits;
    limits.maxSpriteNesting = 4;
    // A limit of 4 takes exactly four levels whole, with four characters; five levels stop with a
    // partial movie and this fixed message.
    const auto ok = read(nested(4), nullptr, limits);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->partial) << ok->error.toStdString();
    EXPECT_EQ(ok->characters.size(), 4u);
    const auto deep = read(nested(5), nullptr, limits);
    ASSERT_TRUE(deep);
    EXPECT_TRUE(deep->partial);
    EXPECT_EQ(deep->error, QStringLiteral("sprites are nested too deeply"));
    // The default limit holds against a very deep file without exhausting the stack.
    const auto hostile = read(nested(5000));
    ASSERT_TRUE(hostile);
    EXPECT_TRUE(hostile->partial);
}

TEST(SwfMovie, EveryTruncationIsAnErrorNotACrash) {
    const QByteArray file = smallMovie();
    const auto whole = read(file);
    ASSERT_TRUE(whole && !whole->partial);
    // Tries every prefix, from empty up to one byte short; each must set an error, and any movie
    // returned must be partial with no more frames than the whole file.
    for (qsizetype cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE(cut);
        QString error;
        const auto movie = read(file.first(cut), &error);
        EXPECT_FALSE(error.isEmpty());
        if (movie) {
            EXPECT_TRUE(movie->partial);
            EXPECT_LE(movie->timeline.frames.size(), whole->timeline.frames.size());
        }
    }
}

TEST(SwfMovie, LimitsStopReadingWithAPartialMovie) {
    const QByteArray file = smallMovie();
    struct Case {
        const char* name;
        MovieLimits limits;
        std::size_t frames;
    };
    MovieLimits frames;
    frames.maxFrames = 2;
    MovieLimits memory;
    memory.maxMemory = 100;
    MovieLimits characters;
    characters.maxCharacters = 1;
    MovieLimits tags;
    tags.maxTagsPerFrame = 1;
    // Each limit is smaller than the small movie needs; only the frame limit lets any frame
    // finish, since frame 1 needs two characters defined and two place tags.
    const Case cases[] = {{"frames", frames, 2},
                          {"memory", memory, 0},
                          {"characters", characters, 0},
                          {"tags per frame", tags, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = read(file, nullptr, c.limits);
        ASSERT_TRUE(movie);
        EXPECT_TRUE(movie->partial);
        EXPECT_FALSE(movie->error.isEmpty());
        EXPECT_EQ(movie->timeline.frames.size(), c.frames);
    }
}

TEST(SwfMovie, UnknownAndKeptTagsAreSkippedOrStored) {
    const QByteArray tags =
        w::tag(1000 & 0x3ff, QByteArray(100, 'x'), true) + // unknown, long form
        w::tag(12, QByteArray("\x07\x00", 2)) +            // DoAction: kept
        w::tag(20, QByteArray("\x05\x00\x03", 3)) +        // a lossless bitmap: raw
        w::tag(13, QByteArray("\x05\x00\x01", 3)) +        // font info for id 5: beside it
        w::tag(8, QByteArray("\xff\xd8", 2)) +             // JPEG tables: the movie's
        w::tag(TagRemoveObject2, QByteArray("\x01", 1)) +  // too short: dropped
        showFrame();
    // Only the DoAction tag reaches the frame; the other tags become a definition, an extra of
    // character 5 or the movie's JPEG tables, or are skipped or dropped.
    const auto movie = read(w::movie(tags, 1));
    ASSERT_TRUE(movie);
    EXPECT_FALSE(movie->partial) << movie->error.toStdString();
    ASSERT_EQ(movie->timeline.frames.size(), 1u);
    ASSERT_EQ(movie->timeline.frames[0].tags.size(), 1u);
    EXPECT_EQ(std::get<RawTag>(movie->timeline.frames[0].tags[0]).code, 12);
    const auto* bitmap = std::get_if<RawDefinition>(movie->character(5));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->code, 20);
    EXPECT_EQ(bitmap->content, QByteArray("\x05\x00\x03", 3));
    ASSERT_EQ(movie->characterExtras.count(5), 1u);
    ASSERT_EQ(movie->characterExtras.at(5).size(), 1u);
    EXPECT_EQ(movie->characterExtras.at(5)[0].code, 13);
    EXPECT_EQ(movie->jpegTables, QByteArray("\xff\xd8", 2));
}

// Walks every `.swf` under the corpus root, through all subdirectories.
TEST(SwfMovie, ReadsTheWholeCorpus) {
    const QString root = QStringLiteral(KAVIMO_SWF_CORPUS);
    KAVIMO_REQUIRE_SWF_CORPUS(root + QStringLiteral("/cases.tsv"));
    int files = 0;
    int fewerFrames = 0;
    QDirIterator it(root, {QStringLiteral("*.swf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString error;
        const auto movie = readSwfMovie(f.readAll(), &error);
        ++files;
        ASSERT_TRUE(movie) << error.toStdString();
        // Every file of the corpus is whole and within the limits.
        EXPECT_FALSE(movie->partial) << movie->error.toStdString();
        // Some hand-made movies state more frames than they mark with
        // ShowFrame (the player holds the last one); none marks more.
        EXPECT_LE(movie->timeline.frames.size(), movie->header.frameCount);
        // Counts the movies that mark fewer frames than they state; a tenth of the files is
        // allowed.
        if (movie->timeline.frames.size() != movie->header.frameCount)
            ++fewerFrames;
    }
    EXPECT_GT(files, 300);
    // Most movies mark exactly the frames they state; a reader that lost
    // ShowFrame tags would show up here.
    EXPECT_LT(fewerFrames, files / 10) << fewerFrames << " of " << files;
}

TEST(SwfMovie, KeepsVideoFramesByStreamAndNumber) {
    const QByteArray tags =
        w::tag(TagDefineVideoStream, w::defineVideoStream(3, 2, 16, 16, 0, false, 2)) +
        w::tag(TagVideoFrame, w::videoFrame(3, 0, "first")) +
        w::tag(TagVideoFrame, w::videoFrame(3, 0, "again")) + // the first data stays
        w::tag(TagVideoFrame, QByteArray("\x03\x00\x01", 3)) + // too short: dropped
        showFrame() +
        w::tag(TagDefineSprite,
               w::defineSprite(9, 1,
                               w::tag(TagVideoFrame, w::videoFrame(3, 1, "in a sprite")) +
                                   showFrame())) +
        w::tag(TagVideoFrame, w::videoFrame(4, 7, "")) + showFrame();
    const auto movie = read(w::movie(tags, 2));
    ASSERT_TRUE(movie);
    EXPECT_FALSE(movie->partial) << movie->error.toStdString();
    // Frames are kept by stream id and then by frame number: stream 3 gets one frame from the main
    // timeline and one from inside a sprite, and stream 4 gets one although no stream 4 is
    // defined.
    ASSERT_EQ(movie->videoFrames.size(), 2u);
    const auto& stream = movie->videoFrames.at(3);
    ASSERT_EQ(stream.size(), 2u);
    EXPECT_EQ(stream.at(0), QByteArray("first"));
    EXPECT_EQ(stream.at(1), QByteArray("in a sprite"));
    EXPECT_EQ(movie->videoFrames.at(4).at(7), QByteArray());
    // The stream definition itself is kept as a raw definition under id 3.
    EXPECT_TRUE(std::get_if<RawDefinition>(movie->character(3)));

    // Video frames count against the memory limit like every kept tag.
    MovieLimits limits;
    // Two frames of 3000 bytes each against 4096: the first fits and the second goes over, so
    // reading stops partial with one frame kept.
    limits.maxMemory = 4096;
    const QByteArray big = w::tag(TagVideoFrame, w::videoFrame(3, 0, QByteArray(3000, 'v'))) +
                           w::tag(TagVideoFrame, w::videoFrame(3, 1, QByteArray(3000, 'v'))) +
                           showFrame();
    const auto limited = read(w::movie(big, 1), nullptr, limits);
    ASSERT_TRUE(limited);
    EXPECT_TRUE(limited->partial);
    EXPECT_EQ(limited->videoFrames.at(3).size(), 1u);
}
