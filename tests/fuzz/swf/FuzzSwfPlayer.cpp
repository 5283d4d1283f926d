// Plays arbitrary bytes as a whole movie: reads it, steps through its first
// frames with their sound mixed, goes back to the first, and draws at both
// qualities into a small image, once at a very large scale; moves the
// pointer over it and presses keys.
#include "swfrender/SwfPlayer.h"

#include <QGuiApplication>
#include <cstdint>
#include <vector>

using namespace kavimo::swf;

// The system's font library keeps what it looked up in caches of its own,
// which the leak checker cannot see through; our code has no part in them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Device texts look up system fonts, which needs a GUI application; the
    // offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MovieLimits limits;
    // Small enough that a hostile input cannot run the fuzzer out of memory.
    limits.maxMemory = 64u * 1024 * 1024;
    QString error;
    std::shared_ptr<const SwfMovie> movie = readSwfMovie(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), &error, limits);
    if (!movie)
        return 0;
    SwfPlayer player(movie, true);
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    player.render(image, RenderQuality::Low);
    // A fixed span of sound a tick: a movie's own frame rate could ask for
    // a minute of it.
    std::vector<std::int16_t> sound(2 * 2048);
    for (int i = 0; i < 8; ++i) {
        player.mixAudio(sound.data(), 2048);
        player.tick();
    }
    player.render(image, RenderQuality::High);
    // The pointer across the stage, pressing and releasing on the way, and
    // a few keys, between frames: buttons change looks and queue blocks.
    const QSize stage = player.stageSize();
    for (int i = 0; i < 16; ++i) {
        player.mouseMove(QPointF(stage.width() * (i % 4) / 3.0, stage.height() * (i / 4) / 3.0));
        if (i % 3 == 0)
            player.mousePress();
        if (i % 3 == 2)
            player.mouseRelease();
        if (i % 5 == 0)
            player.tick();
    }
    player.keyPress(Qt::Key_Tab, QStringLiteral("\t"));
    // The focused object pressed by the keyboard, the focus walked back,
    // and its rectangle drawn.
    player.keyPress(Qt::Key_Return, QStringLiteral("\r"));
    player.keyPress(Qt::Key_Backtab, {});
    player.keyPress(Qt::Key_Space, QStringLiteral(" "));
    player.render(image, RenderQuality::Medium);
    player.focusLost();
    player.keyPress(Qt::Key_A, QStringLiteral("a"));
    (void)player.cursorIsHand();
    (void)player.takeButtonActions();
    player.root().gotoFrame(1);
    player.render(image, RenderQuality::Low, 2);
    player.tick();
    // A stage drawn hundreds of times its size: only the image's corner is
    // seen, but everything is placed at that scale.
    const SwfHeader& h = movie->header;
    SwfRenderer renderer(movie);
    const QTransform huge =
        SwfRenderer::stageTransform(Rect{h.xMin, h.xMax, h.yMin, h.yMax}, QSizeF(64, 48), 0) *
        QTransform::fromScale(500, 500);
    renderer.render(image, player.root(), huge, RenderQuality::High);
    return 0;
}
