// Files a movie loads from its own folder into clips and levels: which
// names may be read, what shows and when, and what loaders hear.
#include "swfrender/FileLoading.h"
#include "swfrender/SwfPlayer.h"

#include "ShapeBuilder.h"
#include "SwfWriter.h"
#include "TempTree.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;
namespace a = kavimo::swf::writer::actions;

namespace {

// Encodes a size by size square of one colour as PNG bytes in memory, for tests to write into the
// movie's folder.
QByteArray png(QColor colour, int size = 20) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Like a method call, with one more action after the call so it stands as a statement.
QByteArray callStatement(const QByteArray& object, QByteArrayView method, const QByteArray& args,
                         int count) {
    return args + a::pushInt(count) + object + a::pushString(method) + a::op(0x52) + a::op(0x17);
}

using a::setMember;

// function (target, why) { body }, pushed.
QByteArray function(const QByteArray& body) {
    // The name is a single zero byte, so it is empty. Each of the two parameters is written as its
    // bytes and then a zero terminator, and the body follows the action.
    w::BitWriter b;
    b.u8(0); // no name
    b.u16(2);
    for (const char* param : {"target", "why"}) {
        b.bytes(QByteArray(param));
        b.u8(0);
    }
    b.u16(std::uint16_t(body.size()));
    return a::op(0x9B, b.data()) + body;
}

// The stage, with tree as the movie's folder.
struct Loading : ::testing::Test {
    kavimo::test::TempTree tree;

    // The movie is a single frame that runs code. setFolder tells the player where its local files
    // live, and the result is nullptr when the movie can't be read.
    std::unique_ptr<SwfPlayer> play(const QByteArray& code, int version = 8) {
        auto movie = readSwfMovie(
            w::movie(a::doAction(code + a::end()) + w::tag(TagShowFrame, {}), 1, version));
        if (!movie)
            return nullptr;
        auto player = std::make_unique<SwfPlayer>(movie);
        player->setFolder(tree.path());
        return player;
    }
};

TEST_F(Loading, OnlyPlainNamesInTheMoviesOwnFolderAreRead) {
    tree.write("pic.png", png(Qt::red));
    tree.write("sub/deep.png", png(Qt::red));
    kavimo::test::TempTree elsewhere;
    const QString outside = elsewhere.write("out.png", png(Qt::red));
    // link.png sits in the folder, but it is a link to a file outside it, and the loop below must
    // refuse it.
    ASSERT_TRUE(QFile::link(outside, tree.path("link.png")));
    const QString real = localFileFor(tree.path(), "pic.png").value_or(QString());
    EXPECT_TRUE(real.endsWith("/pic.png"));
    // A percent-escaped spelling and a query string both resolve to the same real file. The escape
    // is decoded and everything from "?" on is dropped.
    EXPECT_EQ(localFileFor(tree.path(), "p%69c.png"), real);
    EXPECT_EQ(localFileFor(tree.path(), "pic.png?frame=2"), real);
    for (const QString& refused :
         {QStringLiteral("../pic.png"), QStringLiteral(".."), QStringLiteral("sub/deep.png"),
          QStringLiteral("sub%2Fdeep.png"), tree.path("pic.png"),
          QStringLiteral("http://host/pic.png"), QStringLiteral("file://") + tree.path("pic.png"),
          QStringLiteral("C:\\pic.png"), QStringLiteral("link.png"), QStringLiteral("missing.png"),
          QString()})
        EXPECT_FALSE(localFileFor(tree.path(), refused)) << refused.toStdString();
    // A movie read from the network has no folder and loads nothing.
    EXPECT_FALSE(localFileFor(QString(), "pic.png"));
}

TEST_F(Loading, APictureShowsInItsClipFromTheNextFrameWhereTheClipSits) {
    tree.write("pic.png", png(Qt::red));
    // Creates clip c at depth 1, moves it 30 pixels right and asks it to load the picture, all in
    // the first frame.
    auto player =
        play(callStatement(a::getVariable("this"), "createEmptyMovieClip",
                           a::pushInt(1) + a::pushString("c"), 2) +
             setMember(a::getVariable("c"), "_x", a::pushInt(30)) +
             callStatement(a::getVariable("c"), "loadMovie", a::pushString("pic.png"), 1));
    ASSERT_TRUE(player);
    // In the frame that asked for it, the picture is not drawn yet.
    EXPECT_EQ(player->render(QSize(), RenderQuality::Low).pixelColor(35, 5), QColor(Qt::white));
    player->tick();
    const QImage shown = player->render(QSize(), RenderQuality::Low);
    EXPECT_EQ(shown.pixelColor(35, 5), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(25, 5), QColor(Qt::white));  // left of the clip
    // The picture is 20 pixels square from the clip's origin at x 30, so x 35 is inside it while x
    // 25 and y 25 are outside.
    EXPECT_EQ(shown.pixelColor(35, 25), QColor(Qt::white)); // below the picture
}

TEST_F(Loading, LoadersHearHowEachLoadWent) {
    tree.write("pic.png", png(Qt::red));
    // The first 60 bytes of a valid PNG: the load starts, then fails.
    tree.write("damaged.png", png(Qt::red).left(60));
    QByteArray code =
        callStatement(a::getVariable("this"), "createEmptyMovieClip",
                      a::pushInt(1) + a::pushString("c"), 2) +
        a::setVariable("l", a::pushInt(0) + a::pushString("MovieClipLoader") + a::op(0x40));
    const struct {
        const char* file;
        const char* heard;
    } cases[] = {
        {"pic.png", "start,init"},
        {"damaged.png", "start,error LoadNeverCompleted"},
        {"../pic.png", "error URLNotFound"},
        {"http://example.com/pic.png", "error URLNotFound"},
        {"/etc/passwd", "error URLNotFound"},
    };
    // Names that localFileFor refuses fail at once with URLNotFound, with no start heard. Each
    // case gets a fresh player and fresh handlers.
    for (const auto& c : cases) {
        auto player = play(code +
                           setMember(a::getVariable("l"), "onLoadStart",
                                     function(a::trace(a::pushString("start")))) +
                           setMember(a::getVariable("l"), "onLoadInit",
                                     function(a::trace(a::pushString("init")))) +
                           setMember(a::getVariable("l"), "onLoadError",
                                     function(a::trace(a::pushString("error ") +
                                                       a::getVariable("why") + a::op(0x47)))) +
                           callStatement(a::getVariable("l"), "loadClip",
                                         a::getVariable("c") + a::pushString(c.file), 2));
        ASSERT_TRUE(player);
        EXPECT_TRUE(player->scripts().traces().empty())
            << "nothing is heard in the frame that asks";
        // Ticking to the next frame is what delivers the load and its callbacks.
        player->tick();
        QStringList heard;
        for (const QString& t : player->scripts().traces())
            heard << t;
        EXPECT_EQ(heard.join(','), QString::fromLatin1(c.heard)) << c.file;
    }
}

TEST_F(Loading, AMovieLoadedIntoALevelDrawsOverTheMainOneAndLendsItsStageColour) {
    // A level movie: a blue stage and a green square at its top left.
    w::BitWriter colour;
    colour.rgb(Rgba{0, 0, 255, 255});
    // The square is 200 twips, 10 pixels, wide, so pixel (5,5) lies inside it and (50,50) does
    // not.
    w::ShapeBuilder b(1);
    b.rectangle(Rect{0, 200, 0, 200}, b.addSolidFill(Rgba{0, 255, 0, 255}));
    const QByteArray square = b.tag();
    PlaceObject p;
    p.version = 2;
    p.depth = 1;
    p.characterId = 1;
    tree.write("level.swf", w::movie(w::tag(TagSetBackgroundColor, colour.data()) + square +
                                         w::tag(w::placeObjectCode(2), w::placeObject(p)) +
                                         w::tag(TagShowFrame, {}),
                                     1, 8));
    // getURL("level.swf", "_level1")
    w::BitWriter url;
    // The URL and the target are each written as bytes followed by a zero terminator, the URL
    // first.
    url.bytes(QByteArray("level.swf"));
    url.u8(0);
    url.bytes(QByteArray("_level1"));
    url.u8(0);
    auto player = play(a::op(0x83, url.data()));
    ASSERT_TRUE(player);
    player->tick();
    ASSERT_TRUE(player->level(1));
    const QImage shown = player->render(QSize(), RenderQuality::Low);
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::green));
    // Where the level draws nothing, its blue stage colour shows instead of the main movie's.
    EXPECT_EQ(shown.pixelColor(50, 50), QColor(Qt::blue));
}

} // namespace
