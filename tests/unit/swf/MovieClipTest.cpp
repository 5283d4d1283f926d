// Display lists and timelines: what the place and remove tags leave on a
// list, sprites keeping their own time, and gotoFrame leaving the same list
// as playing up to the frame would.
#include "swf/MovieClip.h"

#include "ShapeBuilder.h"
#include "SwfWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

const QByteArray kShowFrame = w::tag(TagShowFrame, {});

QByteArray square(std::uint16_t id, Rgba colour) {
    w::ShapeBuilder b(id);
    b.rectangle({0, 200, 0, 200}, b.addSolidFill(colour));
    return b.tag();
}

// A PlaceObject2 (or 3, when a field needs it) tag: a new object, a move,
// or with both move and a character a replacement.
struct Place {
    PlaceObject p;
    explicit Place(std::uint16_t depth) {
        p.version = 2;
        p.depth = depth;
    }
    Place& character(std::uint16_t id) { return p.characterId = id, *this; }
    Place& move() { return p.move = true, *this; }
    Place& at(std::int32_t x, std::int32_t y, double degrees = 0, double scale = 1) {
        return p.matrix = w::placement(x, y, degrees, scale), *this;
    }
    Place& colour(std::int16_t redMult, std::int16_t alphaAdd) {
        ColorTransform c;
        c.redMult = redMult;
        c.alphaAdd = alphaAdd;
        return p.colorTransform = c, *this;
    }
    Place& ratio(std::uint16_t r) { return p.ratio = r, *this; }
    Place& name(const char* n) { return p.name = QByteArray(n), *this; }
    Place& clipDepth(std::uint16_t d) { return p.clipDepth = d, *this; }
    Place& blend(std::uint8_t mode) { return p.version = 3, p.blendMode = mode, *this; }
    Place& cache(bool on) { return p.version = 3, p.cacheAsBitmap = on, *this; }
    Place& visible(bool on) { return p.version = 3, p.visible = on, *this; }
    operator QByteArray() const { return w::tag(w::placeObjectCode(p.version), w::placeObject(p)); }
};

QByteArray remove(std::uint16_t depth) {
    w::BitWriter b;
    b.u16(depth);
    return w::tag(TagRemoveObject2, b.data());
}

QByteArray removeV1(std::uint16_t id, std::uint16_t depth) {
    w::BitWriter b;
    b.u16(id);
    b.u16(depth);
    return w::tag(TagRemoveObject, b.data());
}

QByteArray label(const char* name) {
    return w::tag(TagFrameLabel, QByteArray(name) + '\0');
}

QByteArray sprite(std::uint16_t id, const std::vector<QByteArray>& frames) {
    QByteArray tags;
    for (const QByteArray& f : frames)
        tags += f + kShowFrame;
    return w::tag(TagDefineSprite, w::defineSprite(id, std::uint16_t(frames.size()), tags));
}

std::shared_ptr<const SwfMovie> readMovie(const QByteArray& definitions,
                                          const std::vector<QByteArray>& frames) {
    QByteArray tags = definitions;
    for (const QByteArray& f : frames)
        tags += f + kShowFrame;
    QString error;
    auto movie = readSwfMovie(w::movie(tags, std::uint16_t(frames.size())), &error);
    EXPECT_TRUE(movie) << error.toStdString();
    if (movie) {
        EXPECT_FALSE(movie->partial) << movie->error.toStdString();
    }
    return movie;
}

// A display list as text, one object a line with everything the timeline
// sets on it; sprites show whether they have their own timeline but not its
// frame (a sprite placed anew starts on its first frame however it came).
// A sprite placed without a name gets the next "instanceN": one placed anew
// by a jump has a new number, so the number is left out.
std::string describe(const MovieClip& clip) {
    std::ostringstream out;
    for (const auto& [depth, o] : clip.displayList()) {
        const Matrix& m = o.matrix;
        const ColorTransform& c = o.colorTransform;
        out << "depth " << depth << ": #" << o.characterId << " matrix(" << m.scaleX << ' '
            << m.rotateSkew0 << ' ' << m.rotateSkew1 << ' ' << m.scaleY << ' ' << m.translateX
            << ' ' << m.translateY << ") cx(" << c.redMult << ' ' << c.greenMult << ' '
            << c.blueMult << ' ' << c.alphaMult << ' ' << c.redAdd << ' ' << c.greenAdd << ' '
            << c.blueAdd << ' ' << c.alphaAdd << ") ratio " << o.ratio << " name '"
            << (o.name.startsWith("instance") ? std::string("instance") : o.name.toStdString())
            << "' clip " << o.clipDepth << " blend " << int(o.blendMode)
            << " cache " << o.cacheAsBitmap << " visible " << o.visible << " filters "
            << o.filters.has_value() << (o.clip ? " sprite" : "") << '\n';
    }
    return out.str();
}

// Shapes 1-3 and a three-frame sprite 10 whose depth 1 shows shapes 1, 2, 3 in turn.
QByteArray library() {
    return square(1, {255, 0, 0, 255}) + square(2, {0, 255, 0, 255}) + square(3, {0, 0, 255, 255}) +
           sprite(10, {Place(1).character(1), Place(1).move().character(2),
                       Place(1).move().character(3)});
}

// Eight frames that exercise every change a timeline makes to a depth:
// moves of each property, replacement (and back), removal and placing anew
// at the same depth, masks, a sprite removed and placed again, a depth whose
// place tag finds it taken, and a frame without tags.
std::vector<QByteArray> script() {
    return {
        // 1
        Place(1).character(1).at(100, 200).name("a") + Place(2).character(2).at(300, 0) +
            Place(5).character(3).clipDepth(7) + Place(6).character(10).at(0, 500),
        // 2
        Place(1).move().at(150, 250, 30).ratio(100) + Place(2).move().colour(128, -20).blend(5) +
            Place(3).character(3).at(10, 10),
        // 3
        remove(2) + Place(1).move().character(2) + Place(5).move().clipDepth(8) +
            Place(6).move().at(40, 40, 0, 2) + Place(7).character(1).blend(3).at(5, 5),
        // 4: depth 2 anew; a place tag on a taken depth changes nothing
        Place(2).character(2) + Place(3).character(1).at(999, 999) + Place(7).move().blend(0),
        // 5
        remove(6) + Place(6).character(10) + Place(3).move().visible(false).clipDepth(4),
        // 6: back to the first character
        Place(1).move().character(1).ratio(200).colour(-256, 255) + removeV1(3, 3),
        // 7
        Place(3).character(3) + Place(7).move().character(10).at(1, 2),
        // 8
        QByteArray(),
    };
}

// What playing from the start leaves at each frame (index 0 = frame 1).
std::vector<std::string> playedLists(ClipContext& context, const Timeline& timeline) {
    MovieClip clip(context, timeline);
    std::vector<std::string> lists{describe(clip)};
    while (clip.currentFrame() < clip.totalFrames()) {
        clip.tick();
        lists.push_back(describe(clip));
    }
    return lists;
}

// For every frame played to and every frame gone to from there.
void expectGotoMatchesPlaying(ClipContext& context, const Timeline& timeline,
                              const std::function<MovieClip&()>& freshClip) {
    const std::vector<std::string> played = playedLists(context, timeline);
    const int frames = int(played.size());
    ASSERT_GT(frames, 1);
    for (int from = 1; from <= frames; ++from) {
        for (int to = 1; to <= frames; ++to) {
            SCOPED_TRACE(testing::Message() << "from frame " << from << " to " << to);
            MovieClip& clip = freshClip();
            while (clip.currentFrame() < from)
                clip.tick();
            clip.stop();
            clip.gotoFrame(to);
            EXPECT_EQ(clip.currentFrame(), to);
            EXPECT_EQ(describe(clip), played[std::size_t(to - 1)]);
            // And the list goes on from there as playing does.
            clip.play();
            clip.tick();
            EXPECT_EQ(describe(clip), played[std::size_t(to % frames)]);
        }
    }
}

TEST(MovieClip, TheScriptPlaysAsItsTagsSay) {
    auto movie = readMovie(library(), script());
    ASSERT_TRUE(movie);
    ClipContext context{movie};
    MovieClip clip(context, movie->timeline);
    auto at = [&](std::uint16_t depth) -> const DisplayObject* {
        auto it = clip.displayList().find(depth);
        return it == clip.displayList().end() ? nullptr : &it->second;
    };
    // Frame 1 shows at once.
    ASSERT_EQ(clip.currentFrame(), 1);
    ASSERT_TRUE(at(1) && at(2) && at(5) && at(6));
    EXPECT_EQ(at(5)->clipDepth, 7);
    ASSERT_TRUE(at(6)->clip);
    const std::uint64_t firstSerial = at(1)->serial;

    clip.tick(); // 2: a move keeps what it does not name
    EXPECT_EQ(at(1)->characterId, 1);
    EXPECT_EQ(at(1)->name, "a");
    EXPECT_EQ(at(1)->ratio, 100);
    EXPECT_EQ(at(1)->matrix.translateX, 150);
    EXPECT_EQ(at(2)->colorTransform.redMult, 128);
    EXPECT_EQ(at(2)->colorTransform.alphaAdd, -20);
    EXPECT_EQ(at(2)->matrix.translateX, 300);

    clip.tick(); // 3: replaced, removed
    EXPECT_EQ(at(1)->characterId, 2);
    EXPECT_EQ(at(1)->matrix.translateX, 150);
    EXPECT_EQ(at(1)->ratio, 100);
    EXPECT_NE(at(1)->serial, firstSerial);
    EXPECT_EQ(at(2), nullptr);
    EXPECT_EQ(at(5)->clipDepth, 8);
    EXPECT_EQ(at(7)->blendMode, 3);

    clip.tick(); // 4: a taken depth keeps its object
    EXPECT_EQ(at(3)->characterId, 3);
    EXPECT_EQ(at(3)->matrix.translateX, 10);
    EXPECT_EQ(at(2)->characterId, 2);
    EXPECT_EQ(at(2)->colorTransform, ColorTransform{});

    clip.tick(); // 5
    clip.tick(); // 6: RemoveObject with a character id removes the depth too
    EXPECT_EQ(at(3), nullptr);
    EXPECT_EQ(at(1)->characterId, 1);
    EXPECT_EQ(at(1)->colorTransform.redMult, -256);

    clip.tick(); // 7: a move naming a sprite does not turn a shape into a clip
    EXPECT_EQ(at(7)->characterId, 1);
    EXPECT_FALSE(at(7)->clip);
    EXPECT_EQ(at(7)->matrix.translateX, 1);
}

TEST(MovieClip, GotoLeavesTheListPlayingWouldInTheMainTimeline) {
    auto movie = readMovie(library(), script());
    ASSERT_TRUE(movie);
    ClipContext context{movie};
    std::unique_ptr<MovieClip> clip;
    expectGotoMatchesPlaying(context, movie->timeline, [&]() -> MovieClip& {
        clip = std::make_unique<MovieClip>(context, movie->timeline);
        return *clip;
    });
    clip.reset();
    EXPECT_EQ(context.liveObjects, 0u);
}

TEST(MovieClip, GotoLeavesTheListPlayingWouldInsideASprite) {
    // The same eight frames as a sprite's timeline, the sprite on the main one.
    std::vector<QByteArray> frames = script();
    auto movie = readMovie(library() + sprite(30, frames), {Place(100).character(30)});
    ASSERT_TRUE(movie);
    const auto* s = std::get_if<Sprite>(movie->character(30));
    ASSERT_TRUE(s);
    ClipContext context{movie};
    std::unique_ptr<MovieClip> root;
    expectGotoMatchesPlaying(context, s->timeline, [&]() -> MovieClip& {
        root = std::make_unique<MovieClip>(context, movie->timeline);
        return *root->displayList().at(100).clip;
    });
}

// An object kept across a backwards goto loses the caching flag and the name
// that later frames gave it.
TEST(MovieClip, NamesAndCachingTurnBackOnABackwardsGoto) {
    // A move may name an object or turn caching on; an object kept across a
    // backwards goto must lose what frames after the target gave it.
    auto movie =
        readMovie(library(), {Place(1).character(1).name("a") + Place(2).character(2),
                              Place(1).move().name("b").cache(true) + Place(2).move().name("n"),
                              QByteArray()});
    ASSERT_TRUE(movie);
    ClipContext context{movie};
    MovieClip played(context, movie->timeline);
    const std::string first = describe(played);
    played.tick();
    played.tick();
    played.gotoFrame(1);
    EXPECT_EQ(describe(played), first);
}

TEST(MovieClip, SpritesRunAtTheMovieRateFromTheirFirstFrame) {
    // Sprite 11 runs two frames and holds sprite 10 (three frames), so both
    // step on every tick of the movie. It is placed in frame 2 and again in 4.
    auto movie = readMovie(library() + sprite(11, {Place(1).character(10), QByteArray()}),
                           {Place(1).character(1), Place(6).character(11), QByteArray(),
                            Place(7).character(11), QByteArray(), QByteArray()});
    ASSERT_TRUE(movie);
    ClipContext context{movie};
    MovieClip root(context, movie->timeline);

    struct Step {
        int rootFrame;
        int first, firstInner; // sprite at depth 6 and its sprite (0 = not there)
        int second;            // sprite at depth 7
    } steps[] = {
        {2, 1, 1, 0}, // placed this frame: its frame 1
        {3, 2, 2, 0}, {4, 1, 3, 1}, {5, 2, 1, 2},
        {6, 1, 2, 1}, {1, 2, 3, 0}, // the movie loops; objects of frame 1 stay, the sprites go
    };
    for (const Step& step : steps) {
        root.tick();
        SCOPED_TRACE(testing::Message() << "main frame " << step.rootFrame);
        ASSERT_EQ(root.currentFrame(), step.rootFrame);
        const auto& list = root.displayList();
        auto frameAt = [&](std::uint16_t depth) {
            auto it = list.find(depth);
            return it == list.end() || !it->second.clip ? 0 : it->second.clip->currentFrame();
        };
        if (step.rootFrame == 1) {
            EXPECT_EQ(list.count(6), 0u);
            EXPECT_EQ(list.count(7), 0u);
            continue;
        }
        EXPECT_EQ(frameAt(6), step.first);
        EXPECT_EQ(frameAt(7), step.second);
        const MovieClip& outer = *list.at(6).clip;
        const DisplayObject& inner = outer.displayList().at(1);
        ASSERT_TRUE(inner.clip);
        EXPECT_EQ(inner.clip->currentFrame(), step.firstInner);
        // The inner sprite's list shows its frame's shape.
        EXPECT_EQ(inner.clip->displayList().at(1).characterId, step.firstInner);
    }
}

TEST(MovieClip, ASpriteKeepsItsTimeWhileTheMovieIsStopped) {
    auto movie = readMovie(library(), {Place(1).character(10), QByteArray()});
    ASSERT_TRUE(movie);
    ClipContext context{movie};
    MovieClip root(context, movie->timeline);
    root.stop();
    root.tick();
    root.tick();
    EXPECT_EQ(root.currentFrame(), 1);
    EXPECT_FALSE(root.isPlaying());
    EXPECT_EQ(root.displayList().at(1).clip->currentFrame(), 3);
    // A one-frame movie is as good as stopped, and its sprites still play.
    auto still = readMovie(library(), {Place(1).character(10)});
    ASSERT_TRUE(still);
    ClipContext stillContext{still};
    MovieClip single(stillContext, still->timeline);
    single.tick();
    EXPECT_EQ(single.currentFrame(), 1);
    EXPECT_EQ(single.displayList().at(1).clip->currentFrame(), 2);
}

TEST(MovieClip, ObjectsKeptAcrossABackwardsGoKeepTheirOwnFrame) {
    // Sprites placed in frame 1 (depth 1), in frame 3 (depth 2), and placed
    // in frame 1, removed in 3, placed again in 4 (depth 3). Sprite 12 runs
    // ten frames so that its frame tells how many ticks it has lived.
    std::vector<QByteArray> ten(10);
    auto movie =
        readMovie(library() + sprite(12, ten),
                  {Place(1).character(12) + Place(3).character(12), QByteArray(),
                   Place(2).character(12) + remove(3), Place(3).character(12), QByteArray()});
    ASSERT_TRUE(movie);
    ClipContext context{movie};
    MovieClip root(context, movie->timeline);
    for (int i = 0; i < 4; ++i)
        root.tick();
    ASSERT_EQ(root.currentFrame(), 5);
    const auto& list = root.displayList();
    auto frameAt = [&](std::uint16_t depth) { return list.at(depth).clip->currentFrame(); };
    auto serialAt = [&](std::uint16_t depth) { return list.at(depth).serial; };
    EXPECT_EQ(frameAt(1), 5);
    EXPECT_EQ(frameAt(2), 3);
    EXPECT_EQ(frameAt(3), 2);
    const std::uint64_t serials[3] = {serialAt(1), serialAt(2), serialAt(3)};

    root.gotoFrame(4); // all three are the objects frame 4 holds
    EXPECT_EQ(frameAt(1), 5);
    EXPECT_EQ(frameAt(2), 3);
    EXPECT_EQ(frameAt(3), 2);
    EXPECT_EQ(serialAt(3), serials[2]);

    root.gotoFrame(2); // depth 2 goes; depth 3 of frame 2 is frame 1's object
    EXPECT_EQ(frameAt(1), 5);
    EXPECT_EQ(serialAt(1), serials[0]);
    EXPECT_EQ(list.count(2), 0u);
    EXPECT_NE(serialAt(3), serials[2]);
    EXPECT_EQ(frameAt(3), 1);

    root.gotoFrame(3); // forwards: depth 2 is placed anew, the others keep their time
    EXPECT_EQ(frameAt(1), 5);
    EXPECT_EQ(frameAt(2), 1);
    EXPECT_NE(serialAt(2), serials[1]);
    EXPECT_EQ(list.count(3), 0u);

    // Looping from the last frame keeps what frame 1 also holds, which has
    // taken its tick first.
    root.gotoFrame(5);
    root.play();
    root.tick();
    ASSERT_EQ(root.currentFrame(), 1);
    EXPECT_EQ(serialAt(1), serials[0]);
    EXPECT_EQ(frameAt(1), 6);
    EXPECT_EQ(frameAt(3), 1);
    EXPECT_EQ(list.count(2), 0u);
}

TEST(MovieClip, StopPlayAndGotoClamp) {
    auto movie = readMovie(library(), {Place(1).character(1), Place(1).move().character(2),
                                       Place(1).move().character(3)});
    ASSERT_TRUE(movie);
    ClipContext context{movie};
    MovieClip root(context, movie->timeline);
    auto shown = [&] { return root.displayList().at(1).characterId; };

    root.stop();
    root.tick();
    EXPECT_EQ(root.currentFrame(), 1);
    // A goto does not start or stop the clip.
    root.gotoFrame(3);
    EXPECT_FALSE(root.isPlaying());
    EXPECT_EQ(shown(), 3);
    root.play();
    root.gotoFrame(2);
    EXPECT_TRUE(root.isPlaying());
    root.tick();
    EXPECT_EQ(root.currentFrame(), 3);
    root.tick(); // the last frame goes on to the first
    EXPECT_EQ(root.currentFrame(), 1);
    EXPECT_EQ(shown(), 1);

    struct Case {
        int target, frame;
    } cases[] = {{0, 1}, {-5, 1}, {4, 3}, {60000, 3}};
    for (const Case& c : cases) {
        root.gotoFrame(2);
        root.gotoFrame(c.target);
        EXPECT_EQ(root.currentFrame(), c.frame) << c.target;
        EXPECT_EQ(shown(), c.frame) << c.target;
    }
}

TEST(MovieClip, LabelsNameTheirFrames) {
    auto movie = readMovie(
        library() + sprite(13, {QByteArray(), label("Inner")}),
        {label("start") + Place(1).character(13), QByteArray(), label("Middle"), QByteArray()});
    ASSERT_TRUE(movie);
    ClipContext context{movie};
    MovieClip root(context, movie->timeline);
    struct Case {
        const char* label;
        int frame;
    } cases[] = {{"start", 1}, {"middle", 3}, {"MIDDLE", 3}, {"Middl", 0}, {"", 0}, {"Inner", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(root.frameOfLabel(c.label), c.frame) << c.label;
    const MovieClip& inner = *root.displayList().at(1).clip;
    EXPECT_EQ(inner.frameOfLabel("inner"), 2);
    EXPECT_EQ(inner.frameOfLabel("start"), 0);
}

TEST(MovieClip, MovesAndRemovalsOfEmptyDepthsChangeNothing) {
    auto movie = readMovie(library(), {Place(4).move().at(5, 5) + remove(9) + Place(1).character(1),
                                       Place(2).move().character(2) + Place(1).character(2)});
    ASSERT_TRUE(movie);
    ClipContext context{movie};
    MovieClip root(context, movie->timeline);
    EXPECT_EQ(root.displayList().size(), 1u);
    root.tick();
    const auto& list = root.displayList();
    // A replacement needs something to replace; a place on a taken depth
    // keeps the object.
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(1).characterId, 1);
}

TEST(MovieClip, SpritesThatPlaceThemselvesAreBounded) {
    // Sprite 20 places itself: the nesting stops at the context's bound.
    auto movie = readMovie(sprite(20, {Place(1).character(20) + Place(2).character(20)}),
                           {Place(1).character(20)});
    ASSERT_TRUE(movie);
    ClipContext context{movie};
    context.maxNesting = 6;
    context.maxObjects = 40;
    {
        MovieClip root(context, movie->timeline);
        EXPECT_LE(context.liveObjects, context.maxObjects);
        int depth = 0;
        for (const MovieClip* c = &root; c; ++depth) {
            auto it = c->displayList().find(1);
            c = it == c->displayList().end() ? nullptr : it->second.clip.get();
        }
        EXPECT_LE(depth, context.maxNesting);
        root.tick();
        root.gotoFrame(1);
        EXPECT_LE(context.liveObjects, context.maxObjects);
    }
    EXPECT_EQ(context.liveObjects, 0u);
}

} // namespace
