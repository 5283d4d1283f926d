// The player control draws an animation's frames: the picture follows the
// frame control, the scale mode, and a movie that is still arriving.
#include "TestMedia.h"

#include "ShapeBuilder.h"
#include "SwfWriter.h"
#include "platform/gui/FlashControl.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Colours in failure messages as #rrggbb.
inline void PrintTo(const QColor& colour, std::ostream* out) {
    *out << colour.name(QColor::HexArgb).toStdString();
}

namespace kavimo {
namespace {

namespace w = swf::writer;

constexpr int kWait = 20000;
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0), kMagenta(255, 0, 255);
// Where the picture shows the frame's colour and the sprite's.
const QPoint kStageSpot(150, 100), kSpriteSpot(30, 30);

// A 200 x 150 stage at one frame a second: frames 1, 2 and 3 fill it red,
// green and blue; a sprite in the top left corner turns yellow and magenta
// in turn, one of its own frames per tick.
struct ColourMovie {
    QByteArray file;
    qsizetype frameEnd[3] = {}; // where each frame's ShowFrame ends in file
};

ColourMovie colourMovie() {
    auto square = [](std::uint16_t id, swf::Rect r, swf::Rgba colour) {
        w::ShapeBuilder b(id);
        b.rectangle(r, b.addSolidFill(colour));
        return b.tag();
    };
    auto place = [](std::uint16_t depth, std::optional<std::uint16_t> id, bool move,
                    swf::Matrix m = {}) {
        swf::PlaceObject p;
        p.version = 2;
        p.depth = depth;
        p.characterId = id;
        p.move = move;
        if (!move)
            p.matrix = m;
        return w::tag(w::placeObjectCode(2), w::placeObject(p));
    };
    const QByteArray showFrame = w::tag(swf::TagShowFrame, {});
    const swf::Rect stage{0, 4000, 0, 3000}, corner{0, 800, 0, 800};

    QByteArray frames[3];
    frames[0] = square(1, stage, {255, 0, 0, 255}) + square(2, stage, {0, 255, 0, 255}) +
                square(3, stage, {0, 0, 255, 255}) + square(4, corner, {255, 255, 0, 255}) +
                square(5, corner, {255, 0, 255, 255}) +
                w::tag(swf::TagDefineSprite,
                       w::defineSprite(
                           10, 2, place(1, 4, false) + showFrame + place(1, 5, true) + showFrame)) +
                place(1, 1, false) + place(2, 10, false, w::placement(200, 200)) + showFrame;
    frames[1] = place(1, 2, true) + showFrame;
    frames[2] = place(1, 3, true) + showFrame;

    ColourMovie movie;
    movie.file =
        w::movie(frames[0] + frames[1] + frames[2], 3, 10, swf::Compression::None, stage, 1 * 256);
    qsizetype end = w::movie({}, 3, 10, swf::Compression::None, stage, 256).size() - 2;
    for (int i = 0; i < 3; ++i) {
        end += frames[i].size();
        movie.frameEnd[i] = end;
    }
    return movie;
}

class FlashAnimationPicture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::prepareMpvForTests(); }
    void SetUp() override {
        control.resize(200, 150);
        control.show();
    }
    // As the client loads an animation.
    void load(const QString& movie) {
        control.setBackgroundColor(0);
        control.setScaleMode(2);
        control.setMovie(movie);
        control.setLoop(false);
    }
    QImage picture() { return control.stage()->grab().toImage(); }
    QColor stageColour() { return picture().pixelColor(kStageSpot); }
    bool showsStage(const QColor& colour) { return stageColour() == colour; }

    FlashControl control;
};

TEST_F(FlashAnimationPicture, FollowsTheFrameControl) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("colours.swf"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(colourMovie().file);
    out.close();

    load(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.ReadyState() == 4; }, kWait));
    ASSERT_EQ(control.FrameNum(), 1);
    QImage shown = picture();
    EXPECT_EQ(shown.pixelColor(kStageSpot), kRed);
    EXPECT_EQ(shown.pixelColor(kSpriteSpot), kYellow);

    // Playing steps every frame: the sprite has taken its own step too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.FrameNum() == 2; }, kWait));
    shown = picture();
    EXPECT_EQ(shown.pixelColor(kStageSpot), kGreen);
    EXPECT_EQ(shown.pixelColor(kSpriteSpot), kMagenta);

    // GotoFrame shows its frame at once, forwards and back, and stops there.
    control.GotoFrame(2);
    EXPECT_EQ(stageColour(), kBlue);
    control.GotoFrame(0);
    EXPECT_EQ(stageColour(), kRed);
    EXPECT_FALSE(control.IsPlaying());
    QTest::qWait(1500);
    EXPECT_EQ(control.FrameNum(), 1);
    EXPECT_EQ(stageColour(), kRed);

    control.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.FrameNum() == 2; }, kWait));
    EXPECT_EQ(stageColour(), kGreen);
    control.Stop();
    const int held = control.FrameNum();
    const QColor heldColour = stageColour();
    QTest::qWait(1500);
    EXPECT_EQ(control.FrameNum(), held);
    EXPECT_EQ(stageColour(), heldColour);

    // Looping from the last frame back to the first.
    control.setLoop(true);
    control.GotoFrame(2);
    control.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.FrameNum() == 1; }, kWait));
    EXPECT_EQ(stageColour(), kRed);

    // Without its movie the stage shows its colour again.
    control.setMovie(QString());
    EXPECT_EQ(stageColour(), QColor(Qt::black));
}

TEST_F(FlashAnimationPicture, DrawsTheStageByScaleMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("colours.swf"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(colourMovie().file);
    out.close();
    control.resize(400, 150);

    struct Case {
        int mode;
        QColor left; // at (20, 75): the stage, or the border beside it
    } cases[] = {{0, Qt::black}, {2, kRed}, {3, Qt::black}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        load(path);
        control.setScaleMode(c.mode);
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.ReadyState() == 4; }, kWait));
        control.GotoFrame(0);
        const QImage shown = picture();
        EXPECT_EQ(shown.pixelColor(20, 75), c.left);
        EXPECT_EQ(shown.pixelColor(200, 75), kRed);
    }
}

// An http server that states the whole movie's length and sends it in the
// pieces the test hands it, holding the connection between them.
class PieceServer {
  public:
    explicit PieceServer(qsizetype length) : m_length(length) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                if (m_socket)
                    continue;
                m_socket = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (m_answered || !m_request.contains("\r\n\r\n"))
                        return;
                    m_answered = true;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/x-shockwave-flash\r\n"
                        "Content-Length: " +
                        QByteArray::number(m_length) + "\r\n\r\n" + m_pending);
                    m_pending.clear();
                });
            }
        });
    }
    void send(const QByteArray& piece) {
        if (m_answered)
            m_socket->write(piece);
        else
            m_pending += piece;
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/T0KEN/P2P/9.swf").arg(m_server.serverPort());
    }

  private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    qsizetype m_length;
    QByteArray m_request;
    QByteArray m_pending;
    bool m_answered = false;
};

TEST_F(FlashAnimationPicture, StartsDrawingWhenTheFirstFrameHasArrived) {
    const ColourMovie movie = colourMovie();
    PieceServer server(movie.file.size());
    load(server.url());

    // The header and most of the first frame: nothing to draw yet.
    server.send(movie.file.left(movie.frameEnd[0] - 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.ReadyState() == 3; }, kWait));
    QTest::qWait(200);
    EXPECT_EQ(stageColour(), QColor(Qt::black));

    server.send(movie.file.mid(movie.frameEnd[0] - 1, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsStage(kRed); }, kWait));
    EXPECT_EQ(control.ReadyState(), 3);

    // The clock waits on frame 1 for frame 2; once it is here it shows.
    server.send(movie.file.mid(movie.frameEnd[0], movie.frameEnd[1] - movie.frameEnd[0]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsStage(kGreen); }, kWait));
    EXPECT_EQ(control.ReadyState(), 3);

    server.send(movie.file.mid(movie.frameEnd[1]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return control.ReadyState() == 4; }, kWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsStage(kBlue); }, kWait));
    EXPECT_EQ(control.FrameNum(), 3);
}

} // namespace
} // namespace kavimo
