// The player control with Flash animations: loading (file and http), the
// frame clock through the control's methods, the stage colour, and the demo
// animation's still end with its button.
#include "LoopbackHttpServer.h"
#include "SwfCorpus.h"
#include "TestMedia.h"

#include "DemoAnimation.h"
#include "platform/gui/FlashControl.h"
#include "platform/gui/FlashStage.h"
#include "swf/BlankMovie.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace kavimo {
namespace {

// Upper bound in milliseconds for each wait below.
constexpr int kWait = 20000;

// Joins a file name, read as Latin-1, onto the corpus folder given by the KAVIMO_SWF_CORPUS macro.
QString corpus(const char* file) {
    return QStringLiteral(KAVIMO_SWF_CORPUS "/") + QString::fromLatin1(file);
}

// Each test gets a fresh 200 x 150 control that is shown. The unique_ptr destroys the control when
// the test's fixture goes.
class FlashAnimation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::prepareMpvForTests(); }
    void SetUp() override {
        KAVIMO_REQUIRE_SWF_CORPUS(corpus("cases.tsv"));
        control = std::make_unique<FlashControl>();
        control->resize(200, 150);
        control->show();
    }
    // As the client loads an animation.
    void load(const QString& movie) {
        // The calls follow the client's order: colour 0, scale mode 2, the movie, and then loop
        // off. With loop off, the movie stops on its last frame instead of wrapping.
        control->setBackgroundColor(0);
        control->setScaleMode(2);
        control->setMovie(movie);
        control->setLoop(false);
    }
    std::unique_ptr<FlashControl> control;
};

TEST_F(FlashAnimation, RunsItsFramesToTheEnd) {
    // 60 frames at 60 frames per second.
    load(corpus("ruffle/from_shumway__acid__acid-blend-2/test.swf"));
    EXPECT_EQ(control->movieKind(), FlashControl::MovieKind::Animation);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->ReadyState() == 4; }, kWait));
    EXPECT_EQ(control->TotalFrames(), 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->IsPlaying(); }, kWait));
    // CurrentFrame counts from 0, so the last of 60 frames is 59.
    EXPECT_EQ(control->CurrentFrame(), 59);
    // The frame number counts from 1: the last frame is the total.
    EXPECT_EQ(control->FrameNum(), 60);

    // GotoFrame takes the 0-based number: 10 gives CurrentFrame 10 and FrameNum 11, and the movie
    // is left stopped.
    control->GotoFrame(10);
    EXPECT_EQ(control->CurrentFrame(), 10);
    EXPECT_EQ(control->FrameNum(), 11);
    EXPECT_FALSE(control->IsPlaying());
    QTest::qWait(200);
    EXPECT_EQ(control->CurrentFrame(), 10);
    control->Play();
    EXPECT_TRUE(control->IsPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->CurrentFrame() > 10; }, kWait));
    control->Stop();
    // After Stop, the frame must hold through 200 ms.
    const int stoppedAt = control->CurrentFrame();
    QTest::qWait(200);
    EXPECT_EQ(control->CurrentFrame(), stoppedAt);
    EXPECT_FALSE(control->IsPlaying());
}

TEST_F(FlashAnimation, LoadsOverHttp) {
    QFile file(corpus("swfdec/background-5.swf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string body = file.readAll().toStdString();
    test::LoopbackHttpServer server([&](const std::string&, const std::string& path) {
        // Only this path is served. Every other path gets a 404 with an empty body.
        if (path != "/T0KEN/P2P/77.swf")
            return test::LoopbackHttpServer::Response{404, "", {}};
        return test::LoopbackHttpServer::Response{
            200, body, {{"Content-Type", "application/x-shockwave-flash"}}};
    });
    load(QString::fromStdString(server.url("/T0KEN/P2P/77.swf")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->ReadyState() == 4; }, kWait));
    EXPECT_EQ(control->TotalFrames(), 366);
    // A movie loaded over http starts playing without a Play call.
    EXPECT_TRUE(control->IsPlaying());

    // An address the server does not have never completes.
    load(QString::fromStdString(server.url("/T0KEN/P2P/78.swf")));
    QTest::qWait(500);
    // A 404 leaves the control with no movie: ReadyState stays 0 and there are no frames, even
    // after 500 ms.
    EXPECT_EQ(control->ReadyState(), 0);
    EXPECT_EQ(control->TotalFrames(), 0);
}

TEST_F(FlashAnimation, StageShowsTheBackgroundColour) {
    QTemporaryDir dir;
    const QString red = dir.filePath(QStringLiteral("red.swf"));
    QFile out(red);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A blank movie whose own background colour is 0xff0000, red.
    out.write(swf::makeBlankMovie(200, 150, 12 * 256, 0xff0000));
    out.close();

    // Without a colour of its own the control shows the movie's.
    control->setMovie(red);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->ReadyState() == 4; }, kWait));
    QImage stage = control->grab().toImage();
    EXPECT_EQ(stage.pixelColor(100, 75), QColor(Qt::red));
    // The client's colour 0 wins.
    control->setBackgroundColor(0);
    // The new colour shows in the next grab without reloading the movie.
    stage = control->grab().toImage();
    EXPECT_EQ(stage.pixelColor(100, 75), QColor(Qt::black));
}

TEST(FlashAnimationDemo, ItsScriptStopsItAndItsButtonPlaysItAgain) {
    // The demo installation's animation in the client's control, its stage
    // drawn at its own size so that stage pixels are the widget's.
    test::prepareMpvForTests();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("demo.swf"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(swf::demo::demoAnimation());
    out.close();
    FlashControl control;
    control.resize(550, 400);
    control.show();
    control.setMovie(file);
    // With loop on, the stop at the last frame can only come from the movie's script, not from the
    // control.
    control.setLoop(true); // the stop at the end is the movie's own script
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.ReadyState() == 4; }, kWait));
    EXPECT_EQ(control.movieKind(), FlashControl::MovieKind::Animation);
    EXPECT_EQ(control.TotalFrames(), swf::demo::kDemoFrames);
    // Starting 12 frames before the end reaches the script's stop quickly.
    control.GotoFrame(swf::demo::kDemoFrames - 12);
    control.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control.IsPlaying(); }, kWait));
    EXPECT_EQ(control.FrameNum(), swf::demo::kDemoFrames);
    // A further 200 ms checks that the stop holds and the loop does not restart the movie.
    QTest::qWait(200);
    EXPECT_EQ(control.FrameNum(), swf::demo::kDemoFrames) << "it stays on its last frame";

    auto* stage = control.findChild<FlashStage*>();
    ASSERT_TRUE(stage);
    // The button's point is in control coordinates. mapFrom turns it into the stage's coordinates,
    // because every mouse event below goes to the stage.
    const QPoint button = stage->mapFrom(
        &control, QPointF(swf::demo::kPlayAgainX, swf::demo::kPlayAgainY).toPoint());
    // Hovering the button gives the pointing hand, and moving 80 px below it brings the arrow
    // back, with 2000 ms allowed for each.
    QTest::mouseMove(stage, button);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return stage->cursor().shape() == Qt::PointingHandCursor; }, 2000));
    QTest::mouseMove(stage, button + QPoint(0, 80));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stage->cursor().shape() == Qt::ArrowCursor; }, 2000));

    // A click on the button sends the movie back to its start, playing.
    QTest::mouseMove(stage, button);
    QTest::mousePress(stage, Qt::LeftButton, {}, button);
    QTest::mouseRelease(stage, Qt::LeftButton, {}, button);
    EXPECT_TRUE(control.IsPlaying());
    // Straight after the click the frame is under 10. 300 ms later the movie is still playing,
    // past frame 1 and under 40.
    EXPECT_LT(control.FrameNum(), 10);
    QTest::qWait(300);
    EXPECT_TRUE(control.IsPlaying());
    EXPECT_GT(control.FrameNum(), 1);
    EXPECT_LT(control.FrameNum(), 40);
}

TEST(FlashAnimationDemo, TabReachesItsButtonAndEnterPressesIt) {
    // A child without a mouse: Tab goes to the movie's button (not to the
    // window's next widget) and Enter replays the song.
    test::prepareMpvForTests();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("demo.swf"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(swf::demo::demoAnimation());
    out.close();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* control = new FlashControl(&window);
    auto* other = new QLineEdit(&window); // where Qt's focus chain would go next
    layout->addWidget(control);
    layout->addWidget(other);
    window.resize(550, 450);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    control->setMovie(file);
    control->setLoop(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->ReadyState() == 4; }, kWait));
    // Starting two frames before the end reaches the still end quickly.
    control->GotoFrame(swf::demo::kDemoFrames - 2);
    control->Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->IsPlaying(); }, kWait));
    auto* stage = control->findChild<FlashStage*>();
    ASSERT_TRUE(stage);
    stage->setFocus();
    QTest::keyClick(stage, Qt::Key_Tab);
    // Tab must keep focus away from the line edit and must not start the movie.
    EXPECT_FALSE(other->hasFocus());
    EXPECT_FALSE(control->IsPlaying());
    // Return on the stage presses the focused button, and the movie restarts near its start.
    QTest::keyClick(stage, Qt::Key_Return);
    EXPECT_TRUE(control->IsPlaying());
    EXPECT_LT(control->FrameNum(), 10);
}

TEST_F(FlashAnimation, MissingMovieNeverCompletes) {
    // A path with no file and an empty string must both leave the control with no movie.
    for (const QString& movie : {QStringLiteral("/no/such/movie.swf"), QString()}) {
        load(movie);
        QTest::qWait(100);
        EXPECT_EQ(control->ReadyState(), 0);
        EXPECT_EQ(control->TotalFrames(), 0);
        EXPECT_EQ(control->FrameNum(), 0);
        EXPECT_FALSE(control->IsPlaying());
        // GotoFrame with no movie loaded must not throw.
        EXPECT_NO_THROW(control->GotoFrame(3));
    }
}

// An http server that answers every request with a long stated length, sends
// only its first bytes and then holds the connection: it shows whether the
// client drops a transfer it no longer needs.
class HeldServer {
public:
    // The stated length of 100000000 is far beyond m_head, so the transfer never completes by
    // length. It ends only when one side closes the connection.
    explicit HeldServer(QByteArray head) : m_head(std::move(head)) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // m_open counts connections that were accepted and have not yet disconnected.
                ++m_open;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    // m_request and m_answered are shared by all sockets. Only the first request
                    // whose headers are complete gets an answer, and later sockets get nothing.
                    if (!m_request.contains("\r\n\r\n") || m_answered)
                        return;
                    m_answered = true;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/x-shockwave-flash\r\n"
                        "Content-Length: 100000000\r\n\r\n" +
                        m_head);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    // Each disconnect lowers the count and frees its socket once control returns
                    // to the event loop.
                    --m_open;
                    socket->deleteLater();
                });
            }
        });
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/T0KEN/P2P/5.swf").arg(m_server.serverPort());
    }
    bool answered() const { return m_answered; }
    // Connections the client still holds.
    int open() const { return m_open; }

private:
    QTcpServer m_server;
    QByteArray m_head;
    QByteArray m_request;
    bool m_answered = false;
    int m_open = 0;
};

TEST(FlashAnimationDownload, EndsWhenTheMovieNeedsNoMoreBytes) {
    test::prepareMpvForTests();
    // A whole local movie, used both as the body sent and as the replacement in the last case.
    const QByteArray movie = swf::makeBlankMovie(200, 150, 12 * 256, 0x00ff00);
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("local.swf"));
    QFile out(local);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(movie);
    out.close();

    struct Case {
        const char* what;
        QByteArray head;
        int readyState; // once the head has arrived
        bool replace;   // the client moves on to another movie
    } cases[] = {
        {"the whole movie came, the server would send more", movie, 4, false},
        {"bytes that are no movie", QByteArray("<html>not found</html>"), 0, false},
        {"all but the end of a movie, then another movie is set", movie.chopped(2), 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldServer server(c.head);
        FlashControl control;
        control.setMovie(server.url());
        // Waits until the server has answered and exactly one connection is open before the ready
        // state is checked.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return server.answered() && server.open() == 1; }, kWait));
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.ReadyState() == c.readyState; }, kWait));
        if (c.replace) {
            // With all but the end of a movie, the connection is still held after 100 ms, until
            // another movie replaces it.
            QTest::qWait(100);
            EXPECT_EQ(server.open(), 1);
            control.setMovie(local);
        }
        // In every case the client must close the connection: when the whole movie has come, when
        // the bytes are no movie, and when the movie is replaced.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.open() == 0; }, kWait))
            << "the transfer still runs";
        if (c.replace) {
            // The replacing local file must then load fully.
            EXPECT_TRUE(QTest::qWaitFor([&] { return control.ReadyState() == 4; }, kWait));
        }
    }
}

} // namespace
} // namespace kavimo
